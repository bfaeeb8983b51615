#pragma once

#include <QCheckBox>

// A check box whose mouse click is reported before the box toggles. The report comes after
// the mouse event has ended, so that a receiver may ask a modal question: the box toggles
// once the receivers have returned, whatever the question did to the focus meanwhile
// (a modal box that takes the focus makes a plain button forget a press it is handling).
// Toggling from the keyboard works as in any check box and reports nothing.
class ClickFirstCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

Q_SIGNALS:
    // A mouse click, before the box toggles.
    void clickedBeforeToggle();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The whole box takes clicks, not only its mark and text.
    bool hitButton(const QPoint &pos) const override;

private:
    void clickNow();

    bool m_clickPending = false;
};
