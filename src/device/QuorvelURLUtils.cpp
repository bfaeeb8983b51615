/*
 * Percent-encodes request addresses, using a table of kept bytes built at compile time.
 */
#include "device/QuorvelURLUtils.h"

#include <array>

namespace {
constexpr std::array<bool, 256> makeSafeTable()
{
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (char c : {'&', '.', '/', ':', '=', '_'})
        table[uchar(c)] = true;
    return table;
}
constexpr std::array<bool, 256> URLSafeChars = makeSafeTable();
} // namespace

QString URLEncodeChar(QChar c)
{
    // arg pads to two hexadecimal digits and toUpper raises them, so a line feed gives "%0A" and
    // U+00E9 gives "%E9".
    return QLatin1Char('%') + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
}

QString URLEncode(const QString &text)
{
    QString result;
    result.reserve(text.size() * 3);
    for (QChar c : text) {
        // Units above 0xFF never index the 256-entry table and are always encoded.
        if (c.unicode() <= 0xFF && URLSafeChars[c.unicode()])
            result.append(c);
        else
            result.append(URLEncodeChar(c));
    }
    return result;
}
