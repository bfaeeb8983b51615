/*
 * Each box call appends a record and runs the on-show hook before any answer is taken, so the hook
 * already finds the box in shown(); questions answer from the answer queue, input boxes from their
 * own queue.
 */
#include "ScriptedDialogs.h"

namespace platform {

void ScriptedDialogs::showMessage(const QString &text)
{
    record({Kind::Message, text, {}, DialogType::Custom, mbOK});
}

ModalResult ScriptedDialogs::messageDlg(const QString &text, DialogType type, DialogButtons buttons)
{
    record({Kind::MessageDlg, text, {}, type, buttons});
    // An empty queue gives the default answer, No unless setDefaultAnswer changed it.
    return m_answers.isEmpty() ? m_defaultAnswer : m_answers.takeFirst();
}

QString ScriptedDialogs::inputBox(const QString &caption, const QString &prompt, const QString &defaultText)
{
    record({Kind::InputBox, prompt, caption, DialogType::Custom, mbOK | mbCancel});
    return m_inputs.isEmpty() ? defaultText : m_inputs.takeFirst();
}

void ScriptedDialogs::showError(const QString &text)
{
    record({Kind::Error, text, {}, DialogType::Error, mbOK});
}

void ScriptedDialogs::record(Shown shown)
{
    m_shown.append(shown);
    if (m_onShow)
        m_onShow(m_shown.last());
}

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const Shown &s : m_shown)
        out.append(s.text);
    return out;
}

} // namespace platform
