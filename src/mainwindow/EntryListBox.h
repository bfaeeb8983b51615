#pragma once

#include "device/MovieStore.h"
#include "mainlogic/EntryFilter.h"

#include <QAbstractListModel>
#include <QListView>

#include <memory>
#include <vector>

class TMovieInfo;

// The entry list: each row shows the title an entry had when it was listed and carries the
// entry itself, which it keeps alive while it is listed. A view over a flat model, because a catalogue of tens of
// thousands of entries is listed again at every filter change, and building one widget item per row costs more than the
// whole filter.
class TEntryListBox : public QListView {
    Q_OBJECT

public:
    explicit TEntryListBox(QWidget *parent = nullptr);

    int count() const;
    // Empties the list; the selection goes with it.
    void clear();
    // Replaces the rows at once: one per entry, with its current MovieTitle as text.
    void setEntries(std::vector<std::shared_ptr<TMovieInfo>> entries);
    // The same with the entries of the store that pass the filter, in store order. The rows'
    // room is reused from one refill to the next: a fresh block of that size would cost a
    // page fault per 4 KiB at every refill.
    void setEntries(const TMovieStore &store, const TEntryFilter &filter);
    void addEntry(std::shared_ptr<TMovieInfo> entry);

    QString itemText(int row) const;
    void setItemText(int row, const QString &text);
    TMovieInfo *entryAt(int row) const;
    // The same, held: it stays valid after the list lets it go.
    std::shared_ptr<TMovieInfo> entryRefAt(int row) const;
    // The row that shows this entry, -1 when it is not listed.
    int rowOf(const TMovieInfo *entry) const;

    int currentRow() const;
    void setCurrentRow(int row);

    // A pressed character key selects the first entry whose text begins with it, letters
    // compared without case, as in the file browser's list; keys are not chained.
    void keyboardSearch(const QString &search) override;

Q_SIGNALS:
    // The user or the program made another row current (-1: none).
    void currentRowChanged(int row);

private:
    class Model;
    Model *m_model;
};
