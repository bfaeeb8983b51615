#include "mainwindow/DeviceTraffic.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace {
// Input waits this long at the start of a request, so short ones (most covers) neither
// drop a click nor flicker the controls; after it the device actions are disabled.
constexpr qint64 kHoldActionsAfterMs = 250;
} // namespace

DeviceTraffic::Request::Request(DeviceTraffic &traffic) : m_traffic(traffic)
{
    if (m_traffic.m_requests++ == 0)
        m_traffic.m_requestClock.start();
}

DeviceTraffic::Request::~Request()
{
    if (--m_traffic.m_requests == 0 && m_traffic.m_held)
        m_traffic.hold(false);
}

DeviceTraffic::Upload::Upload(DeviceTraffic &traffic) : m_traffic(traffic)
{
    m_traffic.m_upload = true;
    m_traffic.setUploadActions(false);
}

DeviceTraffic::Upload::~Upload()
{
    m_traffic.m_upload = false;
    m_traffic.setUploadActions(true);
}

void DeviceTraffic::setUploadActions(bool enabled)
{
    for (QWidget *action : m_controls.uploadActions)
        action->setEnabled(enabled);
}

void DeviceTraffic::leaveIfClosed() const
{
    if (m_closed)
        throw WindowClosed{};
}

void DeviceTraffic::pump()
{
    leaveIfClosed();
    if (m_requests > 0 && !m_held && m_requestClock.elapsed() >= kHoldActionsAfterMs)
        hold(true);
    const bool inputWaits = m_requests > 0 && !m_held;
    QCoreApplication::processEvents(inputWaits ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    // A close among those events ends the request now.
    leaveIfClosed();
}

void DeviceTraffic::hold(bool on)
{
    if (on) {
        // A disabled widget passes the focus on; it must not land in the filter field,
        // whose focus asks the unsaved-changes prompt.
        QWidget *focus = QApplication::focusWidget();
        m_focusBeforeHold = m_controls.actions.contains(focus) ? focus : nullptr;
        if (m_focusBeforeHold)
            focus->clearFocus();
        m_heldStates.clear();
        for (QWidget *w : m_controls.actions) {
            m_heldStates.append({w, w->isEnabled()});
            w->setEnabled(false);
        }
        // The editors stay readable and scrollable; a save copies them before its request,
        // and a selection fills them after its cover, so typing now would be lost.
        for (QPlainTextEdit *memo : m_controls.memos) {
            m_heldStates.append({memo, memo->isReadOnly()});
            memo->setReadOnly(true);
        }
        for (QLineEdit *edit : m_controls.edits) {
            m_heldStates.append({edit, edit->isReadOnly()});
            edit->setReadOnly(true);
        }
    } else {
        for (const auto &[widget, state] : m_heldStates) {
            if (!widget)
                continue;
            if (auto *memo = qobject_cast<QPlainTextEdit *>(widget))
                memo->setReadOnly(state);
            else if (auto *edit = qobject_cast<QLineEdit *>(widget))
                edit->setReadOnly(state);
            else
                widget->setEnabled(state);
        }
        m_heldStates.clear();
        if (m_focusBeforeHold && m_focusBeforeHold->isEnabled())
            m_focusBeforeHold->setFocus();
        m_focusBeforeHold = nullptr;
    }
    m_held = on;
}
