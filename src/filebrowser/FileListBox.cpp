#include "filebrowser/FileListBox.h"

#include "filesearch/TypeAheadFind.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

namespace {

// Row of a file or folder entry: icon at the left, the shown text beside it, one height
// for every row so that long listings need no per-row layout.
class FileElementDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(FileListBox::RowHeight);
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant shown = index.data(FileListBox::ShownTextRole);
        if (shown.isValid())
            option->text = shown.toString();
    }
};

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

} // namespace

FileListBox::FileListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setItemDelegate(new FileElementDelegate(this));
}

void FileListBox::keyboardSearch(const QString &search)
{
    // One character, no buffer of its own: the type-ahead proper runs on key release.
    const int row = TypeAheadFind::firstBeginningWithKey(
        count(), [this](int r) { return item(r)->text(); }, search);
    if (row < 0)
        return;
    selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
    scrollToItem(item(row));
}

void FileListBox::focusInEvent(QFocusEvent *event)
{
    if (currentIndex().isValid()) {
        QListWidget::focusInEvent(event);
        return;
    }
    // Qt makes the first entry current when a list without a current entry gets the focus
    // by Tab or by its window being activated; "OK" would then return an entry nobody chose.
    const QSignalBlocker blocker(selectionModel());
    QListWidget::focusInEvent(event);
    selectionModel()->clearCurrentIndex();
}

void FileListBox::keyReleaseEvent(QKeyEvent *event)
{
    QListWidget::keyReleaseEvent(event);
    // A held key repeats its press, not its release; modifier keys alone carry no release
    // of their own.
    if (event->isAutoRepeat() || isModifierKey(event->key()))
        return;
    Q_EMIT keyUp(event->key(), TypeAheadFind::keyChar(event->key(), event->modifiers(), event->text()));
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT dblClick();
}
