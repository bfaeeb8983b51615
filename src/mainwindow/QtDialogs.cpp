/*
 * Implements the program's dialog interface with Qt's modal boxes. Each call builds a box on the
 * stack, parents it to the active window, gives it the theme's style sheet and runs it with exec,
 * which returns once the user closes it. messageDlg turns the dialog type into an icon and title
 * and the button flags into Qt buttons, then turns the pressed button back into a result.
 */
#include "mainwindow/QtDialogs.h"

#include "mainwindow/Theme.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {

namespace {
QWidget *parentWindow()
{
    // Null when no window of the program is active; the box then stands alone.
    return QApplication::activeWindow();
}

// Every box wears the theme, whatever window stands under it (the main window, the poster
// window, the file browser, or none when the list refills): its own style sheet, which wins
// over the one it would take from its parent.
void themed(QWidget *box)
{
    // The property is set before the sheet, so the sheet is applied with it already in place.
    box->setProperty("ulvoBackground", true);
    // Read from the resource on the first box and kept for the rest of the run; an empty sheet,
    // when the file cannot be opened, is kept the same way.
    static const QString theme = Theme::styleSheet();
    box->setStyleSheet(theme);
}
} // namespace

void QtDialogs::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, parentWindow());
    themed(&box);
    box.exec();
}

ModalResult QtDialogs::messageDlg(const QString &text, DialogType type, DialogButtons buttons)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    switch (type) {
    case DialogType::Warning:
        icon = QMessageBox::Warning;
        title = QStringLiteral("Warning");
        break;
    case DialogType::Error:
        icon = QMessageBox::Critical;
        title = QStringLiteral("Error");
        break;
    case DialogType::Information:
        icon = QMessageBox::Information;
        title = QStringLiteral("Information");
        break;
    case DialogType::Confirmation:
        icon = QMessageBox::Question;
        title = QStringLiteral("Confirm");
        break;
    case DialogType::Custom:
        title = QApplication::applicationName();
        break;
    }
    QMessageBox::StandardButtons qtButtons;
    // Flags combine: mbYes with mbNo gives both buttons.
    if (buttons & mbYes)
        qtButtons |= QMessageBox::Yes;
    if (buttons & mbNo)
        qtButtons |= QMessageBox::No;
    if (buttons & mbOK)
        qtButtons |= QMessageBox::Ok;
    if (buttons & mbCancel)
        qtButtons |= QMessageBox::Cancel;
    QMessageBox box(icon, title, text, qtButtons, parentWindow());
    themed(&box);
    // Any result besides the four mapped buttons becomes None.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return ModalResult::Yes;
    case QMessageBox::No:
        return ModalResult::No;
    case QMessageBox::Ok:
        return ModalResult::Ok;
    case QMessageBox::Cancel:
        return ModalResult::Cancel;
    default:
        return ModalResult::None;
    }
}

QString QtDialogs::inputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    QInputDialog dialog(parentWindow());
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    themed(&dialog);
    // A cancel returns the default text, so the caller cannot tell a cancel from accepting the
    // default.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : defaultText;
}

void QtDialogs::showError(const QString &text)
{
    // Always the critical icon, the title "Error" and an OK button, whatever the caller's text.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parentWindow());
    themed(&box);
    box.exec();
}

} // namespace platform
