#pragma once

#include "ScriptedDialogs.h"

namespace platform {

// The scripted boxes with the side effects of a real modal box under a window manager.
// Each box is a small modal window that takes the focus while the question stands: the
// asking window is deactivated and its focus widget loses the focus, so a button that was
// being pressed forgets its press. The box answers from the script once it is the active
// window, closes, and activates the window that was active before, which gives the focus
// back to that window's focus widget later, from the event loop, with
// Qt::ActiveWindowFocusReason, as the window manager does.
//
// A handler that asks again whenever the focus comes back would ask without end; after
// `focusTakingLimit` boxes the rest answer without taking the focus, so such a test ends
// and can count the boxes.
class FocusTakingDialogs : public ScriptedDialogs {
public:
    void showMessage(const QString &text) override;
    ModalResult messageDlg(const QString &text, DialogType type, DialogButtons buttons) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
    void showError(const QString &text) override;

    void setFocusTakingLimit(int limit) { m_limit = limit; }

private:
    void takeFocus();

    int m_limit = 20;
    int m_boxes = 0;
};

} // namespace platform
