#pragma once

#include <QString>
#include <QTextOption>

class QPlainTextEdit;

// Memos that show a text of any length in time linear in its length, with the face they
// have in the form.
//
// Qt lays a paragraph out whole, and three things make a long one slow. Wrapping at word
// boundaries scans a word that is longer than a line to its end again for every line it
// fills, so one long word costs the square of its length (a 400 KB title took a minute).
// After each layout the glyphs are thrown away, so every later cursor query (showing the
// cursor, keeping it in view) shapes the paragraph again. And the edit's own setPlainText
// lays the text out twice (once for the text, once for the format it then applies), and
// once more when the scroll bar appears.

// The wrap mode a memo uses for a text: the form's (at word boundaries, or anywhere in a
// word that does not fit) unless the text holds a word too long for word boundaries to
// matter, which is then wrapped anywhere, as it would be in any case.
QTextOption::WrapMode memoWrapModeFor(const QString &text);

// Makes memo ready for the above; once, before its first text.
void prepareMemo(QPlainTextEdit *memo);

// memo->setPlainText(text) for a memo made ready: the same text, the cursor at the start,
// no undo history, textChanged once.
void setMemoText(QPlainTextEdit *memo, const QString &text);
