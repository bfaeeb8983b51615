#include "mainwindow/Theme.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <algorithm>

static void initUlvoResources()
{
    // The resources live in a static library: name them once so the linker keeps them.
    static const bool done = [] {
        Q_INIT_RESOURCE(ulvo);
        return true;
    }();
    (void)done;
}

namespace Theme {

QString styleSheet()
{
    initUlvoResources();
    QFile file(QStringLiteral(":/ulvo/ulvo.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

static QPixmap picture(const char *name)
{
    initUlvoResources();
    return QPixmap(QStringLiteral(":/ulvo/pictures/") + QLatin1String(name));
}

void usePixelFontSizes(QWidget *root)
{
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!w->testAttribute(Qt::WA_SetFont) || w->font().pointSize() <= 0)
            continue;
        QFont font = w->font();
        font.setPixelSize(font.pointSize());
        w->setFont(font);
    }
}

void useStyledDropDowns(QWidget *root)
{
    for (QComboBox *combo : root->findChildren<QComboBox *>())
        combo->setItemDelegate(new QStyledItemDelegate(combo));
}

void keepAbove(QAbstractScrollArea *editor, const QWidget *below, int gap)
{
    const int overlap = editor->geometry().bottom() - (below->y() - gap) + 1;
    // The style sheet's margin shrinks the frame with everything in it.
    editor->setStyleSheet(
        QStringLiteral("#%1 { margin-bottom: %2px; }").arg(editor->objectName()).arg(std::max(0, overlap)));
}

// The pixels a label's own painting covers, in its coordinates; labels draw no ground.
static QRect inkOf(QLabel *label)
{
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

void keepTextClearOf(QLabel *label, const QWidget *field, int gap)
{
    label->ensurePolished();
    const QRect keepOut = field->geometry().adjusted(-gap, -gap, gap, gap);
    const bool below = field->y() >= label->y() + label->height() / 2;
    // The label lays its text out in whole pixels but not always one for one with its
    // margins: move a pixel at a time and look again.
    for (int step = 0; step < label->height() + label->width(); ++step) {
        const QRect ink = inkOf(label);
        if (ink.isNull() || !ink.translated(label->pos()).intersects(keepOut))
            return;
        if ((below && ink.top() <= 0) || (!below && ink.left() <= 0))
            return; // the box allows no more
        QMargins margins = label->contentsMargins();
        if (below) {
            margins.setTop(margins.top() - 1);
            margins.setBottom(margins.bottom() + 1);
        } else {
            margins.setLeft(margins.left() - 1);
            margins.setRight(margins.right() + 1);
        }
        label->setContentsMargins(margins);
    }
}

QPixmap panelPicture()
{
    return picture("panel.png");
}
QPixmap connectorPicture()
{
    return picture("connector.png");
}
QPixmap leftArrowPicture()
{
    return picture("arrow_left.png");
}
QPixmap rightArrowPicture()
{
    return picture("arrow_right.png");
}

} // namespace Theme
