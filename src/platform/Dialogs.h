#pragma once

#include <QList>
#include <QString>

namespace platform {

enum class DialogType { Warning, Error, Information, Confirmation, Custom };

enum DialogButton { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4, mbCancel = 0x8 };
using DialogButtons = int;

enum class ModalResult { None, Ok, Cancel, Yes, No };

// Every modal box of the program goes through this seam. The program shows them through
// dialogs(); the Qt implementation draws real boxes, the scripted one (tests) records the
// texts and gives prepared answers. Nothing else knows which one runs.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain message box with an OK button.
    virtual void showMessage(const QString &text) = 0;
    // A message dialog of a type with a set of buttons; returns the button chosen.
    virtual ModalResult messageDlg(const QString &text, DialogType type, DialogButtons buttons) = 0;
    // An input box; Cancel gives back the default text.
    virtual QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) = 0;
    // The application's default error box for a failure nobody caught.
    virtual void showError(const QString &text) = 0;
};

Dialogs &dialogs();
// Installs the implementation; the caller keeps ownership. nullptr restores the fallback,
// which writes to stderr and answers No / Cancel.
void setDialogs(Dialogs *implementation);

} // namespace platform
