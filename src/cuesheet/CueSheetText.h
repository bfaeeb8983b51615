#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstring>
#include <optional>

// Text handling shared by the sheet reader and the wave check.
namespace cuesheet {

// A sheet's text: strict UTF-8 after an optional byte-order mark; when that yields no
// text (empty, or not valid UTF-8) the bytes are read as Windows-1252 instead.
QString decodeSheetText(const QByteArray &bytes);
// The UTF-8 reading of decodeSheetText alone: no value when the sheet is read as
// Windows-1252.
std::optional<QString> decodeSheetUtf8(const QByteArray &bytes);

// The position of the first CR or LF at or after i, n when there is none. Four units at a
// time: a block without a unit below 0x0E (CR is 0x0D, LF 0x0A) is passed over whole.
inline qsizetype nextLineBreak(const QChar *data, qsizetype i, qsizetype n)
{
    const auto isBreak = [](char16_t c) { return c == u'\n' || c == u'\r'; };
    for (; i + 4 <= n; i += 4) {
        quint64 block;
        std::memcpy(&block, data + i, sizeof block);
        if (((block - 0x000E000E000E000Eull) & ~block & 0x8000800080008000ull) == 0)
            continue;
        for (qsizetype k = i; k < i + 4; ++k) {
            if (isBreak(data[k].unicode()))
                return k;
        }
    }
    for (; i < n; ++i) {
        if (isBreak(data[i].unicode()))
            return i;
    }
    return n;
}

// Calls f with each line of text, split at CR LF, LF and a lone CR. A line break at the
// very end gives no empty last line; empty lines inside the text are passed on.
template <typename F> void forEachLine(QStringView text, F &&f)
{
    const QChar *const data = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        const qsizetype i = nextLineBreak(data, start, n);
        f(QStringView(data + start, i - start));
        if (i == n)
            return;
        start = i + ((data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n') ? 2 : 1);
    }
}

QStringList splitLines(QStringView text);

} // namespace cuesheet
