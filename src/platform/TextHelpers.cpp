/*
 * Small text helpers: trimming of leading and trailing units up to U+0020, strict 32-bit integer
 * parsing with a default-value wrapper, comparison unit by unit, and a high-bit test on bytes read
 * eight at a time.
 */
#include "platform/TextHelpers.h"

#include <cstring>

namespace platform {

QString trimControls(const QString &text)
{
    const QStringView trimmed = trimControls(QStringView(text));
    // The view points into text, so its offset from constData is where mid starts; an all-blank
    // text gives an empty string.
    return text.mid(trimmed.data() - text.constData(), trimmed.size());
}

QStringView trimControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Any unit up to U+0020 counts, so NUL, tab, CR and LF go as well as space.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.sliced(begin, end - begin);
}

std::optional<qint32> readInt32(QStringView text, LeadingBlanks leadingBlanks)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (leadingBlanks == LeadingBlanks::Skip) {
        // Only spaces are skipped, and only before the number; a tab or a trailing space makes the
        // text fail.
        while (i < n && text[i] == u' ')
            ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text, blanks only or a bare sign gives no value.
    if (i == n)
        return std::nullopt;
    // The magnitude may reach 2^31 for a negative value; stop as soon as it cannot fit.
    const qint64 limit = negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    qint64 magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c - u'0');
        // Stopping here keeps a long run of digits from overflowing: "-2147483648" reaches exactly
        // 2^31 and passes, while "2147483648" passes 2^31-1 and fails.
        if (magnitude > limit)
            return std::nullopt;
    }
    return qint32(negative ? -magnitude : magnitude);
}

qint32 strToIntDef(QStringView text, qint32 defaultValue)
{
    // Any text readInt32 rejects gives the default, including a trailing blank or a value out of
    // range.
    return readInt32(text, LeadingBlanks::Skip).value_or(defaultValue);
}

qint32 strToIntDef(const QString &text, qint32 defaultValue)
{
    return strToIntDef(QStringView(text), defaultValue);
}

QString upperCaseAZ(QString text)
{
    QChar *p = text.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        p[i] = QChar(upperCaseAZ(p[i].unicode()));
    return text;
}

bool equalsIgnoringCaseAZ(QStringView a, QStringView b)
{
    // Texts of different lengths never match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (upperCaseAZ(a[i].unicode()) != upperCaseAZ(b[i].unicode()))
            return false;
    }
    return true;
}

bool isAscii(QByteArrayView bytes)
{
    // Eight bytes at a time; the compiler vectorises the loop.
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        // A byte with its high bit set sets one of these bits, so one test covers eight bytes; the
        // loop below handles the last up to seven.
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i) {
        if (uchar(p[i]) & 0x80)
            return false;
    }
    return true;
}

} // namespace platform
