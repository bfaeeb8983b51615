#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// The test implementation: records every box and answers from a queue (the default
// answer when the queue is empty).
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Message, MessageDlg, InputBox, Error };
    struct Shown {
        Kind kind;
        QString text;    // message text, or the prompt of an input box
        QString caption; // input box only
        DialogType type = DialogType::Custom;
        DialogButtons buttons = 0;
    };

    void showMessage(const QString &text) override;
    ModalResult messageDlg(const QString &text, DialogType type, DialogButtons buttons) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &defaultText) override;
    void showError(const QString &text) override;

    void queueAnswer(ModalResult answer) { m_answers.append(answer); }
    void queueInput(const QString &text) { m_inputs.append(text); }
    void setDefaultAnswer(ModalResult answer) { m_defaultAnswer = answer; }
    // Runs as each box comes up, before it answers: a test looks at the program's state
    // at the moment of the question.
    void setOnShow(std::function<void(const Shown &)> onShow) { m_onShow = std::move(onShow); }

    const QList<Shown> &shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    void record(Shown shown);

    QList<Shown> m_shown;
    QList<ModalResult> m_answers;
    QList<QString> m_inputs;
    ModalResult m_defaultAnswer = ModalResult::No;
    std::function<void(const Shown &)> m_onShow;
};

} // namespace platform
