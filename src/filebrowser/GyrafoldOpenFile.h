#pragma once

#include "filebrowser/FileListBox.h"
#include "filesearch/FilterMasks.h"
#include "filesearch/TypeAheadFind.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTimer;

namespace Ui {
class TFormOpenFile;
}

// The program's own modal file and folder browser. Callers open it with a filter mask
// (ApriConFiltro) and, when it returns true, read FileName, or getCurrentPath() joined with
// the text of each selected entry of ListBox1.
class TFormOpenFile : public QDialog {
    Q_OBJECT
public:
    explicit TFormOpenFile(QWidget *parent = nullptr);
    ~TFormOpenFile() override;

    // Opens the dialog modally on the home folder; true when the user closed it with "OK".
    bool ApriConFiltro(const QString &aFilterMASK);
    // The current folder followed by "/" ("/" at the root).
    QString getCurrentPath() const;
    // The folder the place "Volumi" lists: the root.
    QString getVolumePath() const;
    // Lists the folder aPath with the masks of the selected filter entry. aFilter, the
    // text of the mask field, takes no part in it.
    void CaricaListBox(const QString &aPath, const QString &aFilter);
    // Appends one entry per filter of the mask text; each entry carries its masks as item
    // data (a QStringList). Does not empty the combo first.
    void ExplodeFiltersMask(QComboBox *myCombo, const QString &aFilterMASK);
    // For a text without "|", appends an entry that is its own description and only mask.
    QString AddFilterToCombo(QComboBox *myCombo, const QString &aFilter);

    // The path of the chosen entry: the current folder, "/" and the entry's text.
    QString FileName;

    // The form's components.
    QLabel *Label1 = nullptr;
    QFrame *Panel1 = nullptr;
    QLineEdit *edPercorso = nullptr;
    FileListBox *ListBox1 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *edFiltroFile = nullptr;
    QComboBox *cbFiltro = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QListWidget *listBoxPositions = nullptr;
    QSplitter *Splitter1 = nullptr;
    QListWidgetItem *ListBoxItem1 = nullptr;
    QListWidgetItem *ListBoxItem2 = nullptr;
    QTimer *TimerResetFind = nullptr;

public Q_SLOTS:
    void FormCreate();
    void btnOKClick();
    void btnCancelClick();
    void cbFiltroChange();
    void edFiltroFileKeyUp(int key);
    void ListBox1DblClick();
    void ListBox1KeyUp(int key, QChar keyChar);
    void listBoxPositionsClick();
    void TimerResetFindTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FindElement(const QString &aText);
    // Selects a filter entry from code; like the user's choice it runs cbFiltroChange, also
    // when the index stays the same.
    void setFilterIndex(int index);
    QStringList selectedMasks() const;
    void addEntry(const QString &text, const QString &shown, const QIcon &icon);
    // Highlights the place that path is ("Home", "Volumi"), or none.
    void showPlaceOf(const QString &path);

    std::unique_ptr<Ui::TFormOpenFile> ui;
    QString DirDelimiter;
    TypeAheadFind strFind;
};

// The single instance, created at start-up.
extern TFormOpenFile *FormOpenFile;
