#include "FocusTakingDialogs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace platform {

void FocusTakingDialogs::showMessage(const QString &text)
{
    ScriptedDialogs::showMessage(text);
    takeFocus();
}

ModalResult FocusTakingDialogs::messageDlg(const QString &text, DialogType type, DialogButtons buttons)
{
    const ModalResult answer = ScriptedDialogs::messageDlg(text, type, buttons);
    takeFocus();
    return answer;
}

QString FocusTakingDialogs::inputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    const QString answer = ScriptedDialogs::inputBox(caption, prompt, defaultText);
    takeFocus();
    return answer;
}

void FocusTakingDialogs::showError(const QString &text)
{
    ScriptedDialogs::showError(text);
    takeFocus();
}

void FocusTakingDialogs::takeFocus()
{
    if (++m_boxes > m_limit)
        return;
    const QPointer<QWidget> previous = QApplication::activeWindow();

    // Parented to the asking window, as the program's real boxes are.
    QDialog box(previous);
    box.setWindowTitle(QStringLiteral("Scripted box"));
    auto *layout = new QVBoxLayout(&box);
    auto *button = new QPushButton(QStringLiteral("OK"), &box);
    layout->addWidget(button);
    button->setDefault(true);

    // The answer comes once the box holds the focus (or after a while on a platform that
    // never activates it).
    const QDeadlineTimer deadline(2000);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        if (box.isActiveWindow() || deadline.hasExpired())
            box.done(QDialog::Accepted);
    });
    poll.start();
    box.exec();

    // What the window manager does once the box is gone.
    if (previous)
        previous->activateWindow();
}

} // namespace platform
