#pragma once

#include "platform/Dialogs.h"

namespace platform {

// The real boxes, drawn with Qt's QMessageBox and QInputDialog.
class QtDialogs : public Dialogs {
public:
    void showMessage(const QString &text) override;
    ModalResult messageDlg(const QString &text, DialogType type, DialogButtons buttons) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
    void showError(const QString &text) override;
};

} // namespace platform
