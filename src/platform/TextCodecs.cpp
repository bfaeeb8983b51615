#include "platform/TextCodecs.h"

#include <QStringDecoder>

#include <array>

namespace platform::codecs {

QByteArray toAscii7(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    return out;
}

QString fromAscii7(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes)
        out.append(QChar(uchar(b) < 0x80 ? ushort(uchar(b)) : ushort('?')));
    return out;
}

QByteArray toOneByte(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(c.unicode() <= 0xFF ? char(c.unicode()) : '?');
    return out;
}

namespace {
// 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves undefined,
// which decode to the C1 control of the same value.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

QString fromWindows1252(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const uchar u = uchar(b);
        if (u >= 0x80 && u <= 0x9F && kCp1252High[u - 0x80] != 0)
            out.append(QChar(kCp1252High[u - 0x80]));
        else
            out.append(QChar(ushort(u)));
    }
    return out;
}

int windows1252Byte(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] == u && u != 0)
            return 0x80 + i;
        if (kCp1252High[i] == 0 && u == char16_t(0x80 + i))
            return 0x80 + i;
    }
    return -1;
}

QByteArray toWindows1252(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int byte = windows1252Byte(c.unicode());
        out.append(byte < 0 ? '?' : char(byte));
    }
    return out;
}

// Qt's decoder runs whole blocks of ASCII at once and counts every malformed sequence:
// overlong forms, surrogates, code points beyond U+10FFFF, stray continuation bytes and,
// being stateless, a sequence cut off at the end. A leading U+FEFF is kept as text.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QByteArray encodeQuotedPrintable(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    int lineLength = 0;
    auto emit = [&](const char *s, int len) {
        if (lineLength + len > 75) {
            out.append("=\r\n");
            lineLength = 0;
        }
        out.append(s, len);
        lineLength += len;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = uchar(bytes[i]);
        const bool atLineEnd = i + 1 == bytes.size() || bytes[i + 1] == '\r' || bytes[i + 1] == '\n';
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            out.append("\r\n"); // hard line break stays a line break
            lineLength = 0;
            ++i;
            continue;
        }
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !atLineEnd);
        if (literal) {
            const char ch = char(c);
            emit(&ch, 1);
        } else {
            const char esc[3] = {'=', hex[c >> 4], hex[c & 0xF]};
            emit(esc, 3);
        }
    }
    return out;
}

} // namespace platform::codecs
