/*
 * Keeps a bitmap and paints a cached, aspect-fitted copy centred in the widget. A new bitmap, a
 * clear or a resize drops the cache, so the next paint scales it again.
 */
#include "postersearch/ImageSlot.h"

#include <QMouseEvent>
#include <QPainter>

TImageSlot::TImageSlot(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TImageSlot::setBitmap(const QImage &picture)
{
    m_bitmap = picture;
    m_showsPicture = !picture.isNull();
    m_shown = QPixmap();
    update();
}

void TImageSlot::clearBitmap()
{
    if (!m_bitmap.isNull()) {
        // Filling with a transparent colour needs an alpha format; without one, the fill would
        // paint an opaque colour.
        if (!m_bitmap.hasAlphaChannel())
            m_bitmap = m_bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        m_bitmap.fill(QColor::fromRgba(0x00FFAAFF));
    }
    m_showsPicture = false;
    m_shown = QPixmap();
    update();
}

void TImageSlot::paintEvent(QPaintEvent *)
{
    // A cleared slot keeps its bitmap, so this flag, not the bitmap, decides whether anything is
    // drawn.
    if (!m_showsPicture || m_bitmap.isNull())
        return;
    if (m_shown.isNull())
        m_shown = QPixmap::fromImage(m_bitmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QPainter painter(this);
    painter.drawPixmap((width() - m_shown.width()) / 2, (height() - m_shown.height()) / 2, m_shown);
}

void TImageSlot::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a left double-click is reported; the base handler still runs for every button.
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked(this);
    QWidget::mouseDoubleClickEvent(event);
}

void TImageSlot::resizeEvent(QResizeEvent *event)
{
    m_shown = QPixmap();
    QWidget::resizeEvent(event);
}
