#pragma once

#include <QChar>
#include <QStringList>

// Reads a delimited text into fields the way string lists read theirs, rules the filter
// masks depend on:
// - characters of code 1 to 32 at the start are skipped;
// - besides the delimiter, a run of characters of code 1 to 32 ends a field and is dropped;
//   such a run next to a delimiter adds no field of its own;
// - a field that begins with a double quote is a quoted string, "" inside standing for ";
//   text right after the closing quote starts the next field;
// - an empty field between two delimiters counts, and a delimiter at the very end yields
//   a last, empty field.
// An unterminated quoted string runs to the end of the text and keeps every character.
QStringList readDelimitedText(const QString &text, QChar delimiter = QLatin1Char(','));
