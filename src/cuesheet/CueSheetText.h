#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Text handling shared by the sheet reader and the wave check.
namespace cuesheet {

// A sheet's text: strict UTF-8 after an optional byte-order mark; when that yields no
// text (empty, or not valid UTF-8) the bytes are read as Windows-1252 instead.
QString decodeSheetText(const QByteArray &bytes);
// The UTF-8 reading of decodeSheetText alone: no value when the sheet is read as
// Windows-1252.
std::optional<QString> decodeSheetUtf8(const QByteArray &bytes);

// Calls f with each line of text, split at CR LF, LF and a lone CR. A line break at the
// very end gives no empty last line; empty lines inside the text are passed on.
template <typename F> void forEachLine(QStringView text, F &&f)
{
    const QChar *const data = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = data[i].unicode();
        if (c != u'\n' && c != u'\r') {
            ++i;
            continue;
        }
        f(QStringView(data + start, i - start));
        i += (c == u'\r' && i + 1 < n && data[i + 1] == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < n)
        f(QStringView(data + start, n - start));
}

QStringList splitLines(QStringView text);

} // namespace cuesheet
