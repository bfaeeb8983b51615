/*
 * Backs the entry list with a private flat model whose rows pair a display text with a shared
 * entry. Every method of the list box reads or changes that vector through the model, so a view
 * row and a vector index name the same row. Whole-list changes go through a model reset, one
 * addition through a row insert and a text change through dataChanged. The selection model's
 * current-row change becomes the box's own signal, with -1 for none.
 */
#include "mainwindow/EntryListBox.h"

#include "device/TMovieInfo.h"
#include "filesearch/TypeAheadFind.h"

#include <QItemSelectionModel>

// Rows are held by value in a vector; the view reads them only through rowCount and data, while
// the list box reaches into rows directly for its lookups.
class TEntryListBox::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    struct Row {
        QString text;
        std::shared_ptr<TMovieInfo> entry;
    };
    std::vector<Row> rows;

    // A flat list has rows only under the invisible root: any valid parent has none.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // An index can point past the end of the vector; such an index shows nothing.
        if (!index.isValid() || index.row() >= int(rows.size()))
            return {};
        if (role == Qt::DisplayRole) {
            // The view shapes the whole text to cut it at the row's end, at every paint;
            // past this many characters nothing more can show in a row.
            constexpr qsizetype kShown = 1024;
            // A 50,000-character title reaches the view as its first 1024 characters; any role but
            // DisplayRole gets an empty variant.
            const QString &text = rows[std::size_t(index.row())].text;
            return text.size() > kShown ? text.left(kShown) : text;
        }
        return {};
    }

    void reset(std::vector<Row> newRows)
    {
        beginResetModel();
        rows = std::move(newRows);
        endResetModel();
    }
    template <typename Fill> void refill(Fill &&fill)
    {
        // Clearing keeps the vector's capacity, so a refill of about the same size allocates
        // nothing; fill pushes the new rows while the view knows a reset is under way.
        beginResetModel();
        rows.clear(); // keeps the room
        fill(rows);
        endResetModel();
    }
    void append(Row row)
    {
        // The insertion is announced before the push, as a model must announce rows it adds.
        beginInsertRows({}, int(rows.size()), int(rows.size()));
        rows.push_back(std::move(row));
        endInsertRows();
    }
    void setText(int row, const QString &text)
    {
        // No bounds check here; setItemText makes it.
        rows[std::size_t(row)].text = text;
        const QModelIndex i = index(row);
        Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
    }
};

TEntryListBox::TEntryListBox(QWidget *parent) : QListView(parent), m_model(new Model(this))
{
    setModel(m_model);
    setUniformItemSizes(true); // rows all alike: no per-row layout pass
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Turns the current index into a row number, -1 when the index is invalid.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { Q_EMIT currentRowChanged(current.isValid() ? current.row() : -1); });
}

int TEntryListBox::count() const
{
    return int(m_model->rows.size());
}

void TEntryListBox::clear()
{
    m_model->reset({});
}

void TEntryListBox::setEntries(std::vector<std::shared_ptr<TMovieInfo>> entries)
{
    // Each row's text is the title at listing time; a later change to MovieTitle shows only
    // through setItemText. The shared pointers are moved out of the argument.
    std::vector<Model::Row> rows;
    rows.reserve(entries.size());
    for (std::shared_ptr<TMovieInfo> &entry : entries) {
        QString text = entry->MovieTitle;
        rows.push_back({std::move(text), std::move(entry)});
    }
    m_model->reset(std::move(rows));
}

void TEntryListBox::setEntries(const TMovieStore &store, const TEntryFilter &filter)
{
    m_model->refill([&](std::vector<Model::Row> &rows) {
        // One pass object serves the whole refill; each store item's string and entry go to it,
        // and an entry that passes keeps store order.
        TEntryFilterPass pass(filter);
        for (const TMovieStore::Item &item : store.items()) {
            if (pass.passes(item.string, *item.object))
                rows.push_back({item.object->MovieTitle, item.object});
        }
    });
}

void TEntryListBox::addEntry(std::shared_ptr<TMovieInfo> entry)
{
    QString text = entry->MovieTitle;
    m_model->append({std::move(text), std::move(entry)});
}

QString TEntryListBox::itemText(int row) const
{
    // A row outside the list gives an empty text.
    return row >= 0 && row < count() ? m_model->rows[std::size_t(row)].text : QString();
}

void TEntryListBox::setItemText(int row, const QString &text)
{
    if (row >= 0 && row < count())
        m_model->setText(row, text);
}

TMovieInfo *TEntryListBox::entryAt(int row) const
{
    // Outside the list: null.
    return row >= 0 && row < count() ? m_model->rows[std::size_t(row)].entry.get() : nullptr;
}

std::shared_ptr<TMovieInfo> TEntryListBox::entryRefAt(int row) const
{
    return row >= 0 && row < count() ? m_model->rows[std::size_t(row)].entry : nullptr;
}

int TEntryListBox::rowOf(const TMovieInfo *entry) const
{
    // A linear scan by pointer; the first row holding the entry wins.
    for (int row = 0; row < count(); ++row)
        if (m_model->rows[std::size_t(row)].entry.get() == entry)
            return row;
    return -1;
}

int TEntryListBox::currentRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TEntryListBox::setCurrentRow(int row)
{
    // Any row outside the list clears both the current index and the selection, so
    // setCurrentRow(-1) leaves nothing selected.
    if (row < 0 || row >= count()) {
        selectionModel()->clearCurrentIndex();
        selectionModel()->clearSelection();
        return;
    }
    setCurrentIndex(m_model->index(row));
}

void TEntryListBox::keyboardSearch(const QString &search)
{
    const int row = TypeAheadFind::firstBeginningWithKey(
        count(), [this](int r) { return m_model->rows[std::size_t(r)].text; }, search);
    // Only a different row is made current and scrolled to: when the current row is already the
    // first match, nothing happens and no signal is sent.
    if (row >= 0 && row != currentRow()) {
        setCurrentRow(row);
        scrollTo(currentIndex());
    }
}
