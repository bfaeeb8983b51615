#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

#include <functional>

// The file list's type-ahead: the characters of the keys released since the last reset,
// and the search for the next entry that begins with them. Also the lists' own search on
// a pressed key, shared by the entry list and the file list.
class TypeAheadFind {
public:
    // Appends the character of a released key; a key that carries none appends code 0,
    // which no entry holds, so every search fails until the next reset.
    void append(QChar keyChar) { m_text += keyChar; }
    void reset() { m_text.clear(); }
    const QString &text() const { return m_text; }

    // The character a key release carries for the type-ahead: code 0 for Return, Tab,
    // Backspace, Escape, Delete, the arrow, function, Home, End and page keys, the keys of
    // the numeric keypad, and any key whose release gives no printable text.
    static QChar keyChar(int key, Qt::KeyboardModifiers modifiers, const QString &text);

    // `current` itself when its text, without a leading `delimiter`, begins with `find` (a to
    // z compared without case); else the first such entry after it (from the top when
    // current is -1), failing that the first from the top; -1 when none.
    static int findElement(const QStringList &texts, int current, const QString &find, QChar delimiter);

    // The lists' own search on a pressed character key: the first of `count` entries whose
    // text (textAt) begins with the first character of `keyText`, letters compared without
    // case; -1 when none does or keyText is empty. Each key searches alone, from the top.
    static int firstBeginningWithKey(int count, const std::function<QString(int)> &textAt, const QString &keyText);

private:
    QString m_text;
};
