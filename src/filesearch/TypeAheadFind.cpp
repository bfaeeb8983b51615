#include "filesearch/TypeAheadFind.h"

#include "platform/TextHelpers.h"

namespace {

bool beginsWith(const QString &text, const QString &find, QChar delimiter)
{
    QStringView view(text);
    if (view.startsWith(delimiter))
        view = view.mid(1);
    return view.size() >= find.size() && platform::equalsIgnoringCaseAZ(view.first(find.size()), find);
}

// The first character of a text, a surrogate pair taken whole, without case.
char32_t firstFolded(QStringView text)
{
    if (text.isEmpty())
        return 0;
    char32_t c = text[0].unicode();
    if (QChar::isHighSurrogate(c) && text.size() > 1 && text[1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[0], text[1]);
    return QChar::toCaseFolded(c);
}

} // namespace

int TypeAheadFind::firstBeginningWithKey(int count, const std::function<QString(int)> &textAt, const QString &keyText)
{
    if (keyText.isEmpty())
        return -1;
    const char32_t key = firstFolded(keyText);
    for (int i = 0; i < count; ++i) {
        const QString text = textAt(i);
        if (!text.isEmpty() && firstFolded(text) == key)
            return i;
    }
    return -1;
}

int TypeAheadFind::findElement(const QStringList &texts, int current, const QString &find, QChar delimiter)
{
    const int count = int(texts.size());
    // The list's own key press has usually made the first entry beginning with the typed
    // character current already: a search that moved on from it would skip what the user
    // asked for. So a current entry that begins with the text stays; a longer text that it
    // no longer begins with goes on from there.
    if (current >= 0 && current < count && beginsWith(texts.at(current), find, delimiter))
        return current;
    for (int i = current < 0 ? 0 : current + 1; i < count; ++i) {
        if (beginsWith(texts.at(i), find, delimiter))
            return i;
    }
    for (int i = 0; i < count; ++i) {
        if (beginsWith(texts.at(i), find, delimiter))
            return i;
    }
    return -1;
}

QChar TypeAheadFind::keyChar(int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (modifiers & Qt::KeypadModifier)
        return QChar(0);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return QChar(0);
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return QChar(0);
    if (text.isEmpty())
        return QChar(0);
    const QChar c = text.at(0);
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return QChar(0);
    return c;
}
