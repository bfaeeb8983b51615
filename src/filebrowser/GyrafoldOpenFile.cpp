/*
 * A modal file-open dialog made of a list of places, a path field, a filter combo filled from a
 * mask text, and a file list that listFolder fills using the masks of the selected filter.
 * ApriConFiltro fills the combo, lists the home folder and runs the dialog. Each move goes through
 * CaricaListBox, which refills the list and highlights the matching place; a move is a double
 * click on ".." or on a folder entry, a click on a place, a filter change, or Enter in the filter
 * field. Key releases in the list build a type-ahead text in strFind, which is cleared 500 ms
 * after the last key. OK stores the path + "/" + the entry in FileName and accepts.
 */
#include "filebrowser/GyrafoldOpenFile.h"

#include "filebrowser/FileListBox.h"
#include "filesearch/FolderListing.h"
#include "mainwindow/Theme.h"
#include "platform/Environment.h"
#include "ui_GyrafoldOpenFile.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

TFormOpenFile *FormOpenFile = nullptr;

namespace {

// Text of the entry that moves one folder up; OK on it never closes the dialog.
const QString kParentEntry = QStringLiteral("..");

// Icons live under ":/filebrowser/", which the constructor registers with Q_INIT_RESOURCE.
QIcon iconResource(const char *name)
{
    return QIcon(QStringLiteral(":/filebrowser/") + QLatin1String(name));
}

// Each place's picture sits in a slot of the list's icon size (33 pixels), whatever the
// picture's own size, so that "Home" and "Volumi" start at the same place.
class PlaceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *view = qobject_cast<const QAbstractItemView *>(option->widget);
        // Only rows that carry a picture get the view's icon size as their decoration size.
        if (view && (option->features & QStyleOptionViewItem::HasDecoration))
            option->decorationSize = view->iconSize();
    }
};

} // namespace

TFormOpenFile::TFormOpenFile(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFormOpenFile>())
{
    // Registers the resources before anything loads from ":/filebrowser", the style sheet and the
    // icons among them.
    Q_INIT_RESOURCE(filebrowser);
    ui->setupUi(this);

    // The widgets are copied into members so that the handlers reach them by their own names.
    Label1 = ui->Label1;
    Panel1 = ui->Panel1;
    edPercorso = ui->edPercorso;
    ListBox1 = ui->ListBox1;
    Panel2 = ui->Panel2;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    edFiltroFile = ui->edFiltroFile;
    cbFiltro = ui->cbFiltro;
    btnOK = ui->btnOK;
    btnCancel = ui->btnCancel;
    listBoxPositions = ui->listBoxPositions;
    Splitter1 = ui->Splitter1;
    listBoxPositions->setItemDelegate(new PlaceDelegate(listBoxPositions));
    // The open filter list draws its rows with the style sheet's item rules.
    cbFiltro->setItemDelegate(new QStyledItemDelegate(cbFiltro));
    // Row 0 is home and row 1 the volumes, the order that showPlaceOf and listBoxPositionsClick
    // rely on.
    ListBoxItem1 = listBoxPositions->item(0);
    ListBoxItem2 = listBoxPositions->item(1);

    // Extra width goes to the file list while the places keep 153 pixels: with a width of 800 and
    // a 5-pixel handle, the file list gets 642.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({153, width() - 153 - Splitter1->handleWidth()});

    TimerResetFind = new QTimer(this);
    TimerResetFind->setObjectName(QStringLiteral("TimerResetFind"));
    // Each key release in the list restarts this interval, so the typed text is cleared only after
    // 500 ms without a key.
    TimerResetFind->setInterval(500);

    QFile styleBook(QStringLiteral(":/filebrowser/filebrowser.qss"));
    // Without the style sheet the dialog keeps its default look.
    if (styleBook.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(styleBook.readAll()));
    // The labels' boxes reach their fields: the texts move inside them to stay clear.
    for (const auto &[label, field] :
         {std::pair<QLabel *, QWidget *>{Label1, edPercorso}, std::pair<QLabel *, QWidget *>{Label2, edFiltroFile},
          std::pair<QLabel *, QWidget *>{Label3, cbFiltro}})
        Theme::keepTextClearOf(label, field, 2);

    connect(btnOK, &QPushButton::clicked, this, &TFormOpenFile::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFormOpenFile::btnCancelClick);
    // Only the user's choice arrives here: code changes the index with signals blocked and
    // runs the handler itself (setFilterIndex).
    connect(cbFiltro, &QComboBox::currentIndexChanged, this, &TFormOpenFile::cbFiltroChange);
    connect(ListBox1, &FileListBox::keyUp, this, &TFormOpenFile::ListBox1KeyUp);
    connect(ListBox1, &FileListBox::dblClick, this, &TFormOpenFile::ListBox1DblClick);
    connect(listBoxPositions, &QListWidget::clicked, this, &TFormOpenFile::listBoxPositionsClick);
    connect(TimerResetFind, &QTimer::timeout, this, &TFormOpenFile::TimerResetFindTimer);
    // Key releases in the filter field reach eventFilter, which turns Enter into a new listing.
    edFiltroFile->installEventFilter(this);

    // Centred by its client area before the first showing: the dialog's own placing guesses
    // the window manager's frame the first time and lands some pixels off.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    // DirDelimiter must be set before any listing, because CaricaListBox, OK and the type-ahead
    // all use it.
    FormCreate();
}

TFormOpenFile::~TFormOpenFile() = default;

void TFormOpenFile::FormCreate()
{
    strFind.reset();
    DirDelimiter = QStringLiteral("/");
}

bool TFormOpenFile::ApriConFiltro(const QString &aFilterMASK)
{
    const QString home = platform::homeFolder();
    {
        // Clearing with signals blocked runs no filter change on an empty combo.
        const QSignalBlocker blocker(cbFiltro);
        cbFiltro->clear();
    }
    ExplodeFiltersMask(cbFiltro, aFilterMASK);
    // Lists the folder of the previous opening, which the home folder then replaces.
    setFilterIndex(0);
    CaricaListBox(home, edFiltroFile->text());
    // True only when OK accepted; exec blocks until OK, Annulla or the close control ends the
    // dialog.
    return exec() == QDialog::Accepted;
}

QString TFormOpenFile::getCurrentPath() const
{
    // The listed folder with a trailing "/", ready for a name to be appended.
    return edPercorso->text() + DirDelimiter;
}

QString TFormOpenFile::getVolumePath() const
{
    // The volumes place stands for the empty path.
    return QString();
}

void TFormOpenFile::CaricaListBox(const QString &aPath, const QString &aFilter)
{
    Q_UNUSED(aFilter); // the selected filter entry alone decides what is listed
    edPercorso->setText(aPath);
    ListBox1->clear();
    // The root and the empty path have no parent, so they get no ".." entry.
    if (!aPath.isEmpty() && aPath != DirDelimiter)
        ListBox1->addItem(kParentEntry);

    const FolderListing listing = listFolder(aPath, selectedMasks());
    // Files come first, then folders, each in listFolder's order; filter 0 gets the movie icon and
    // every other filter the audio one.
    const QIcon fileIcon = iconResource(cbFiltro->currentIndex() == 0 ? "R_FILE_MOVIE" : "R_FILE_AUDIO");
    const QIcon folderIcon = iconResource("R_FILE_FOLDER");
    for (const QString &name : listing.files)
        addEntry(name, name, fileIcon);
    // A folder entry's text is "/" + the name, which the double click and the type-ahead
    // recognise; it shows the bare name.
    for (const QString &name : listing.folders)
        addEntry(DirDelimiter + name, name, folderIcon);
    // A new listing starts at its top, whatever the previous one showed.
    ListBox1->scrollToTop();
    showPlaceOf(aPath);
}

void TFormOpenFile::showPlaceOf(const QString &path)
{
    // The highlighted place is the one listed: none while another folder is.
    const bool home = path == platform::homeFolder();
    const bool volumes = path == getVolumePath();
    // Nothing changes when the right place is already current, so the row just clicked stays as it
    // is.
    const int current = listBoxPositions->currentRow();
    if ((current == 0 && home) || (current == 1 && volumes))
        return;
    const int place = home ? 0 : volumes ? 1 : -1;
    // The place list's current row is set from code with its signals blocked.
    const QSignalBlocker blocker(listBoxPositions);
    if (place < 0) {
        // Both the current row and the selection are cleared, so no place looks chosen.
        listBoxPositions->setCurrentRow(-1);
        listBoxPositions->clearSelection();
    } else {
        listBoxPositions->setCurrentRow(place);
    }
}

void TFormOpenFile::ExplodeFiltersMask(QComboBox *myCombo, const QString &aFilterMASK)
{
    if (!myCombo)
        return;
    // Adding entries selects nothing and runs no change handler.
    const QSignalBlocker blocker(myCombo);
    // QComboBox makes the first item current when one is added to an empty box; setting -1 again
    // keeps a combo that had no current entry without one.
    const int before = myCombo->currentIndex();
    for (const FilterEntry &entry : explodeFiltersMask(aFilterMASK))
        myCombo->addItem(entry.description, entry.masks);
    if (before < 0)
        myCombo->setCurrentIndex(-1);
}

QString TFormOpenFile::AddFilterToCombo(QComboBox *myCombo, const QString &aFilter)
{
    // A text that holds "|" adds nothing, and the result is empty in every case.
    if (!myCombo || aFilter.contains(QLatin1Char('|')))
        return QString();
    const QSignalBlocker blocker(myCombo);
    const int before = myCombo->currentIndex();
    // The one mask is both the shown text and the entry's only mask.
    myCombo->addItem(aFilter, QStringList{aFilter});
    if (before < 0)
        myCombo->setCurrentIndex(-1);
    return QString();
}

void TFormOpenFile::btnOKClick()
{
    const QListWidgetItem *current = ListBox1->currentItem();
    // Nothing is chosen while no entry is current: the dialog stays open.
    if (!current)
        return;
    // FileName is set before the ".." test, so OK on ".." leaves it naming that entry while the
    // dialog stays open.
    FileName = edPercorso->text() + DirDelimiter + current->text();
    if (current->text() == kParentEntry)
        return;
    accept();
}

void TFormOpenFile::btnCancelClick()
{
    // Cancel always leaves FileName empty.
    FileName.clear();
    reject();
}

void TFormOpenFile::cbFiltroChange()
{
    // The masks are joined with no separator and stripped of line ends so the one-line field shows
    // them all; then the current folder is listed again.
    QString masks = selectedMasks().join(QString());
    masks.remove(QLatin1Char('\r'));
    masks.remove(QLatin1Char('\n'));
    edFiltroFile->setText(masks);
    edFiltroFile->setCursorPosition(0); // the list shows from its first mask
    CaricaListBox(edPercorso->text(), edFiltroFile->text());
}

void TFormOpenFile::edFiltroFileKeyUp(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        CaricaListBox(edPercorso->text(), edFiltroFile->text());
}

void TFormOpenFile::ListBox1DblClick()
{
    const QListWidgetItem *current = ListBox1->currentItem();
    if (!current)
        return;
    const QString text = current->text();
    // Going up uses parentFolder on the shown path. A folder entry's text already starts with "/",
    // so "/home/u" and "/Music" give "/home/u/Music". A file only sets FileName, and the dialog
    // stays open until OK.
    if (text == kParentEntry)
        CaricaListBox(parentFolder(edPercorso->text()), edFiltroFile->text());
    else if (text.startsWith(DirDelimiter))
        CaricaListBox(edPercorso->text() + text, edFiltroFile->text());
    else
        FileName = edPercorso->text() + DirDelimiter + text;
}

void TFormOpenFile::ListBox1KeyUp(int key, QChar keyChar)
{
    Q_UNUSED(key);
    // Each release adds its character, so "ab" typed quickly searches for "ab"; stopping and then
    // starting the timer restarts the 500 ms count from this key.
    strFind.append(keyChar);
    FindElement(strFind.text());
    TimerResetFind->stop();
    TimerResetFind->start();
}

void TFormOpenFile::listBoxPositionsClick()
{
    // Any other row, or none, lists nothing.
    switch (listBoxPositions->currentRow()) {
    case 0:
        CaricaListBox(platform::homeFolder(), edFiltroFile->text());
        break;
    case 1:
        CaricaListBox(getVolumePath(), edFiltroFile->text());
        break;
    default:
        break;
    }
}

void TFormOpenFile::TimerResetFindTimer()
{
    // Stopping makes the timer fire once per pause in typing.
    TimerResetFind->stop();
    strFind.reset();
}

void TFormOpenFile::keyPressEvent(QKeyEvent *event)
{
    // The dialog ends only by "OK", "Annulla" or the window's close control.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the event keeps QDialog from rejecting the dialog on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFormOpenFile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edFiltroFile && event->type() == QEvent::KeyRelease) {
        const auto *keyEvent = static_cast<QKeyEvent *>(event);
        // A held key sends repeated releases; only the real one counts, as in the file list.
        if (!keyEvent->isAutoRepeat())
            edFiltroFileKeyUp(keyEvent->key());
    }
    // The event goes on unchanged, so the field still handles the key.
    return QDialog::eventFilter(watched, event);
}

void TFormOpenFile::FindElement(const QString &aText)
{
    QStringList texts;
    texts.reserve(ListBox1->count());
    for (int row = 0; row < ListBox1->count(); ++row)
        texts.append(ListBox1->item(row)->text());
    // TypeAheadFind gets the raw texts (folder entries with their leading "/"), the current row
    // and the delimiter; -1 means no match and leaves the list as it is.
    const int found = TypeAheadFind::findElement(texts, ListBox1->currentRow(), aText, DirDelimiter.at(0));
    if (found < 0)
        return;
    // Entries selected before stay selected.
    ListBox1->setCurrentRow(found, QItemSelectionModel::Select);
    ListBox1->scrollToItem(ListBox1->item(found));
}

void TFormOpenFile::setFilterIndex(int index)
{
    {
        const QSignalBlocker blocker(cbFiltro);
        // The index is set with signals blocked, then cbFiltroChange runs once below even when the
        // index did not change, so every opening lists the folder again.
        cbFiltro->setCurrentIndex(index);
    }
    cbFiltroChange();
}

QStringList TFormOpenFile::selectedMasks() const
{
    // The masks that ExplodeFiltersMask stored with the entry; an empty list when no entry is
    // current.
    return cbFiltro->currentData().toStringList();
}

void TFormOpenFile::addEntry(const QString &text, const QString &shown, const QIcon &icon)
{
    auto *item = new QListWidgetItem(icon, text);
    // The shown text is stored only when it differs, so file entries show their own text.
    if (shown != text)
        item->setData(FileListBox::ShownTextRole, shown);
    ListBox1->addItem(item);
}
