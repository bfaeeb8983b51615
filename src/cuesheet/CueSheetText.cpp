/*
 * Turns a sheet's bytes into text. The byte-order mark is dropped first. Pure ASCII is taken as it
 * is, valid non-empty UTF-8 is decoded strictly, and any other bytes fall back to Windows-1252.
 * splitLines gathers the lines that forEachLine yields.
 */
#include "cuesheet/CueSheetText.h"

#include "platform/TextCodecs.h"
#include "platform/TextHelpers.h"

namespace cuesheet {

namespace {
// The byte-order mark is never text, in either reading.
QByteArray withoutByteOrderMark(const QByteArray &bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
}
} // namespace

std::optional<QString> decodeSheetUtf8(const QByteArray &bytes)
{
    const QByteArray body = withoutByteOrderMark(bytes);
    // An empty or mark-only sheet gives no UTF-8 reading, so decodeSheetText hands it to the
    // Windows-1252 path.
    if (body.isEmpty())
        return std::nullopt;
    if (platform::isAscii(body))
        return QString::fromLatin1(body);
    if (auto text = platform::codecs::decodeUtf8Strict(body); text && !text->isEmpty())
        return text;
    return std::nullopt;
}

QString decodeSheetText(const QByteArray &bytes)
{
    if (auto text = decodeSheetUtf8(bytes))
        return *std::move(text);
    return platform::codecs::fromWindows1252(withoutByteOrderMark(bytes));
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    forEachLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
    return lines;
}

} // namespace cuesheet
