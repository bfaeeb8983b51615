#include "mainwindow/ClickFirstCheckBox.h"

#include <QMouseEvent>
#include <QTimer>

void ClickFirstCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = event->button() == Qt::LeftButton && isDown() && hitButton(event->position().toPoint());
    if (!click) {
        QCheckBox::mouseReleaseEvent(event);
        return;
    }
    // The press is taken over here: the box comes up at once, and the toggle waits for
    // the click's receivers.
    setDown(false);
    event->accept();
    if (m_clickPending)
        return;
    m_clickPending = true;
    QTimer::singleShot(0, this, &ClickFirstCheckBox::clickNow);
}

void ClickFirstCheckBox::clickNow()
{
    m_clickPending = false;
    Q_EMIT clickedBeforeToggle();
    if (isEnabled())
        toggle();
}

bool ClickFirstCheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
