#include "cuesheet/CueSheetText.h"

#include "platform/TextCodecs.h"
#include "platform/TextHelpers.h"

namespace cuesheet {

QString decodeSheetText(const QByteArray &bytes)
{
    // The byte-order mark is never text, in either reading.
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    if (platform::isAscii(body))
        return QString::fromLatin1(body);
    if (auto text = platform::codecs::decodeUtf8Strict(body); text && !text->isEmpty())
        return *std::move(text);
    return platform::codecs::fromWindows1252(body);
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    forEachLine(text, [&lines](QStringView line) { lines.append(line.toString()); });
    return lines;
}

} // namespace cuesheet
