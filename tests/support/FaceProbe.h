#pragma once

// Looking at rendered controls: where a label's glyphs fall, where text starts in a row,
// what colour a spot has. Header-only, for widget tests.
#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>

namespace face {

// The box, in the parent's coordinates, of every pixel a label's own painting covers
// (its glyphs: labels draw no ground of their own). Null when it paints nothing.
inline QRect glyphBox(QLabel *label)
{
    label->ensurePolished();
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box.isNull() ? box : box.translated(label->pos());
}

// The first column, from the left, of the band [top, bottom] that holds a pixel matching
// `ink`; -1 when none.
inline int firstInkColumn(const QImage &image, int top, int bottom, const std::function<bool(QRgb)> &ink)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = qMax(0, top); y <= qMin(bottom, image.height() - 1); ++y)
            if (ink(image.pixel(x, y)))
                return x;
    return -1;
}

inline bool anyPixel(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &match)
{
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (match(image.pixel(x, y)))
                return true;
    return false;
}

// The colour of a list's row (e.g. an open drop-down list's) a pixel in from its left edge,
// as it is drawn now.
inline QColor rowColour(QAbstractItemView *view, int row)
{
    const QRect r = view->visualRect(view->model()->index(row, 0));
    return QColor(view->viewport()->grab().toImage().pixel(r.left() + 1, r.center().y()));
}

// What is wrong with the frame of a combo's open list: the outer line all round must be
// `frame`, and nothing light may lie between it and the rows. Opens and closes the list;
// empty when all is well.
inline QStringList dropDownFrameFaults(QComboBox *combo, const QColor &frame)
{
    QStringList faults;
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QWidget *popup = view->window();
    if (!QTest::qWaitForWindowExposed(popup))
        return {QStringLiteral("the list did not open")};
    QTest::qWait(300); // its fade-in
    const QImage image = popup->grab().toImage();
    const QPoint border[] = {{image.width() / 2, 0},
                             {image.width() / 2, image.height() - 1},
                             {0, image.height() / 2},
                             {image.width() - 1, image.height() / 2}};
    for (const QPoint &p : border)
        if (QColor(image.pixel(p)) != frame)
            faults.append(
                QStringLiteral("border at %1,%2 is %3").arg(p.x()).arg(p.y()).arg(QColor(image.pixel(p)).name()));
    const QPoint rowsAt = view->viewport()->mapTo(popup, QPoint());
    const QRect first = view->visualRect(view->model()->index(0, 0)).translated(rowsAt);
    const QRect last = view->visualRect(view->model()->index(view->model()->rowCount() - 1, 0)).translated(rowsAt);
    auto light = [](QRgb c) { return qGray(c) > 0x80 && qAbs(qRed(c) - qBlue(c)) < 0x20; };
    if (anyPixel(image, QRect(1, 1, image.width() - 2, first.top() - 1), light))
        faults.append(QStringLiteral("light line above the rows"));
    if (anyPixel(image, QRect(1, last.bottom() + 1, image.width() - 2, image.height() - last.bottom() - 2), light))
        faults.append(QStringLiteral("light line below the rows"));
    combo->hidePopup();
    return faults;
}

inline bool isWhite(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

inline bool isTickRed(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}

} // namespace face
