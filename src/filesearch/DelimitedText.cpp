/*
 * Splits a text into fields at a delimiter, the way the header describes. The main loop skips
 * leading characters of code 1 to 32, reads one field (quoted through readQuoted or bare up to a
 * break or delimiter), skips the breaks after it, then takes at most one delimiter and the breaks
 * after that. Each pass of the loop appends exactly one field.
 */
#include "filesearch/DelimitedText.h"

namespace {

constexpr QChar kQuote = QLatin1Char('"');

bool isBreak(QChar c)
{
    // Code 0 is not a break, so it stays inside a bare field.
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Reads the quoted string that starts at text[pos] and leaves pos after its closing quote.
QString readQuoted(const QString &text, qsizetype &pos)
{
    QString out;
    ++pos; // opening quote
    const qsizetype n = text.size();
    while (pos < n) {
        const QChar c = text.at(pos);
        if (c == kQuote) {
            // A doubled quote inside the string stands for one quote character and does not end
            // the string.
            if (pos + 1 < n && text.at(pos + 1) == kQuote) {
                out += kQuote;
                pos += 2;
                continue;
            }
            ++pos; // closing quote
            return out;
        }
        out += c;
        ++pos;
    }
    return out;
}

} // namespace

QStringList readDelimitedText(const QString &text, QChar delimiter)
{
    QStringList fields;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n && isBreak(text.at(pos)))
        ++pos;
    while (pos < n) {
        if (text.at(pos) == kQuote) {
            fields.append(readQuoted(text, pos));
        } else {
            const qsizetype start = pos;
            while (pos < n && !isBreak(text.at(pos)) && text.at(pos) != delimiter)
                ++pos;
            fields.append(text.mid(start, pos - start));
        }
        while (pos < n && isBreak(text.at(pos)))
            ++pos;
        if (pos < n && text.at(pos) == delimiter) {
            // The loop ends once the delimiter is consumed, so the trailing empty field is added
            // here: "a,b," gives "a", "b" and "".
            if (pos + 1 == n)
                fields.append(QString());
            ++pos;
            while (pos < n && isBreak(text.at(pos)))
                ++pos;
        }
    }
    return fields;
}
