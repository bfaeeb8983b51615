#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// One picture slot of the poster search window: it holds a bitmap and shows it fitted
// into its box, keeping its proportions. A double-click is reported with the slot.
class TImageSlot : public QWidget {
    Q_OBJECT

public:
    explicit TImageSlot(QWidget *parent = nullptr);

    const QImage &bitmap() const { return m_bitmap; }
    // Replaces the bitmap with a picture.
    void setBitmap(const QImage &picture);
    // Fills the bitmap with a transparent colour; its size stays.
    void clearBitmap();
    // True while the slot shows a picture it was given (not cleared, not empty).
    bool showsPicture() const { return m_showsPicture; }

Q_SIGNALS:
    void doubleClicked(TImageSlot *slot);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage m_bitmap;
    QPixmap m_shown; // the bitmap fitted to the box, made when needed
    bool m_showsPicture = false;
};
