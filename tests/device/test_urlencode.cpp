/*
 * Checks URLEncode against a table and against every UTF-16 unit below 256. Letters, digits and
 * the six characters & . / : = _ pass unchanged. Every other unit becomes '%' plus its value in
 * upper-case hex, with at least two digits: 0 gives %00, U+0101 gives %101, U+20AC gives %20AC. A
 * character beyond the BMP is escaped as its two surrogate units, and an existing "%20" is escaped
 * again.
 */
#include "device/QuorvelURLUtils.h"

#include <gtest/gtest.h>

TEST(URLEncode, Table)
{
    struct Case {
        QString text, expected;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("/ulvo/img/repo/norm/Generic.jpg"), QStringLiteral("/ulvo/img/repo/norm/Generic.jpg")},
        {QStringLiteral("My Film (2).jpg"), QStringLiteral("My%20Film%20%282%29.jpg")},
        {QStringLiteral("a-b_c"), QStringLiteral("a%2Db_c")},
        {QStringLiteral("a+b"), QStringLiteral("a%2Bb")},
        {QStringLiteral("x?y=1&z"), QStringLiteral("x%3Fy=1&z")},
        {QStringLiteral("50%"), QStringLiteral("50%25")},
        {QStringLiteral("Citt\u00e0"), QStringLiteral("Citt%E0")},
        {QStringLiteral("\\"), QStringLiteral("%5C")},
        {QStringLiteral("\u20ac"), QStringLiteral("%20AC")},
        {QStringLiteral("\u0101"), QStringLiteral("%101")},
        {QStringLiteral("%20"), QStringLiteral("%2520")},                 // escapes are not recognised
        {QString::fromUcs4(U"\U0001F600"), QStringLiteral("%D83D%DE00")}, // a surrogate pair: two escapes
        {QStringLiteral("\u00ff\u0100"), QStringLiteral("%FF%100")},
        {QString(QChar(0)), QStringLiteral("%00")},
        {QStringLiteral("http://192.168.1.20/ulvo/img/repo/norm/Blue Sky.jpg"),
         QStringLiteral("http://192.168.1.20/ulvo/img/repo/norm/Blue%20Sky.jpg")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(URLEncode(c.text), c.expected) << c.text.toStdString();
}

TEST(URLEncode, EveryUnitBelow256IsKeptOnlyWhenSafe)
{
    const QString safe = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&./:=_");
    int kept = 0;
    // Each unit is kept only if it is in the safe list; otherwise it must equal URLEncodeChar's
    // result and be exactly three characters long, so no unit below 256 needs more than two hex
    // digits.
    for (ushort u = 0; u < 256; ++u) {
        const QString encoded = URLEncode(QString(QChar(u)));
        if (encoded.size() == 1) {
            ++kept;
            EXPECT_TRUE(safe.contains(QChar(u)));
        } else {
            EXPECT_EQ(encoded, URLEncodeChar(QChar(u)));
            EXPECT_EQ(encoded.size(), 3);
        }
    }
    // 26 upper-case letters, 26 lower-case letters, 10 digits and 6 punctuation marks make 68, so
    // nothing outside the safe list is kept; '-', '?' and '+' are always escaped.
    EXPECT_EQ(kept, 68);
}
