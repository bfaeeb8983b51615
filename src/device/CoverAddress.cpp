/*
 * Builds the address of an entry's cover picture, and judges whether a picture name could leave
 * the covers' folder. A name is checked for dot segments, percent-decoded, and checked again,
 * until decoding changes nothing or the rounds run out.
 */
#include "device/CoverAddress.h"

#include "device/QuorvelURLUtils.h"
#include "device/UlvoDevice.h"

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// One round of percent-decoding; "%" not followed by two hexadecimal digits stays.
QString percentDecoded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The bound keeps both digits inside the text, so a '%' in either of the last two places
        // is copied as it is: "%2e" gives "." but "%2" and "%zz" stay.
        if (text[i] == QLatin1Char('%') && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            out.append(QChar(char16_t(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]))));
            i += 2;
        } else {
            out.append(text[i]);
        }
    }
    return out;
}

bool hasPlainDotSegment(const QString &path)
{
    qsizetype start = 0;
    // The index runs one past the end so the last segment, which has no separator after it, is
    // judged too: for "a/.." the end closes the segment "..", giving true.
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != QLatin1Char('/') && path[i] != QLatin1Char('\\'))
            continue;
        const qsizetype length = i - start;
        if ((length == 1 || length == 2) && path[start] == QLatin1Char('.') &&
            (length == 1 || path[start + 1] == QLatin1Char('.')))
            return true;
        start = i + 1;
    }
    return false;
}

} // namespace

QString coverUrl(const QString &address, const QString &imageName)
{
    return URLEncode(UlvoDevice::httpUrl(address, UlvoDevice::kCoverFolderPath + imageName));
}

bool hasDotSegment(const QString &imageName)
{
    // Servers decode once, some twice; a name still encoded after this many rounds is
    // nothing a device would have made.
    constexpr int kRounds = 4;
    QString name = imageName;
    // Five checks and four decodings: "%252e%252e" decodes to "%2e%2e", then to "..", which is
    // caught on the third check.
    for (int round = 0; round <= kRounds; ++round) {
        if (hasPlainDotSegment(name))
            return true;
        const QString decoded = percentDecoded(name);
        if (decoded == name)
            return false;
        name = decoded;
    }
    return true;
}
