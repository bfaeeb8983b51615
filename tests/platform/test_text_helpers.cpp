/*
 * Checks the text helpers table by table: trimming of control codes, strict 32-bit decimal parsing
 * with a default, upper-casing and comparison that fold only A to Z, and a byte scan for any high
 * bit. Where a helper has two entry points, each table row goes through both, so the two are held
 * to the same answers.
 */
#include "platform/TextHelpers.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace {

using namespace platform;

TEST(TrimControls, StripsCodesUpToBlankAtBothEnds)
{
    // Trimming drops every character up to and including the space (0x20) at either end and keeps
    // blanks inside. 0x7F and 0xA0 lie above that bound, so they stay. An all-blank text gives an
    // empty QString.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral(" \t A7 \r\n"), QStringLiteral("A7")},
        {QString(QChar(0)) + QStringLiteral("A7") + QChar(0x1F), QStringLiteral("A7")},
        {QStringLiteral(" A 7 "), QStringLiteral("A 7")},
        {QString(QChar(0x7F)) + QStringLiteral("A7") + QChar(0xA0), QString(QChar(0x7F)) + "A7" + QChar(0xA0)},
        {QStringLiteral(" \t\r\n"), QString()},
    };
    for (const auto &[text, trimmed] : cases) {
        EXPECT_EQ(trimControls(text), trimmed) << text.toStdString();
        // The QStringView overload must give exactly what the QString overload gives, row by row.
        EXPECT_EQ(trimControls(QStringView(text)), trimmed) << text.toStdString();
    }
}

TEST(StrToIntDef, ReadsOnlyA32BitSignedDecimal)
{
    // A result of -99 is the default, so it marks a refused text. The minimum is written as
    // -2147483647 - 1 to keep the expression an int. Any number of leading spaces and leading
    // zeros are read: 22 digits that come to 42 still give 42, so overflow is judged on the value,
    // not on the digit count. A trailing blank, a leading tab, a decimal point, an exponent, hex
    // prefixes and non-ASCII digits are all refused.
    const std::pair<QString, qint32> cases[] = {
        {"3", 3},
        {"+3", 3},
        {"-3", -3},
        {"   7", 7},
        {"007", 7},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0000000000000000000042", 42},
        {"2147483648", -99},
        {"-2147483649", -99},
        {"99999999999999999999999", -99},
        {"", -99},
        {"-", -99},
        {"+", -99},
        {"  ", -99},
        {"3 ", -99},
        {"\t3", -99},
        {"3.0", -99},
        {"1e3", -99},
        {"x", -99},
        {"4x", -99},
        {"- 3", -99},
        {"$1F", -99},
        {"0x1F", -99},
        {QString(QChar(0x0663)), -99}, // ARABIC-INDIC DIGIT THREE
        {QString(QChar(0xFF13)), -99}, // FULLWIDTH DIGIT THREE
    };
    for (const auto &[text, value] : cases) {
        EXPECT_EQ(strToIntDef(text, -99), value) << '"' << text.toStdString() << '"';
        // readInt32 with leading blanks skipped must agree with strToIntDef on every row once its
        // nullopt is mapped to -99.
        EXPECT_EQ(readInt32(text, LeadingBlanks::Skip).value_or(-99), value) << '"' << text.toStdString() << '"';
        // Refusing leading blanks changes only the texts that have them.
        const std::optional<qint32> refusing = readInt32(text, LeadingBlanks::Refuse);
        // Only a space counts as a leading blank here, because the tab row is refused anyway. So "
        // 7" turns from 7 into nullopt, while "  " is refused either way.
        if (text.startsWith(u' '))
            EXPECT_EQ(refusing, std::nullopt) << '"' << text.toStdString() << '"';
        else
            EXPECT_EQ(refusing.value_or(-99), value) << '"' << text.toStdString() << '"';
    }
}

TEST(UpperCaseAZ, FoldsOnlyAtoZ)
{
    // Only ASCII a to z change. The accented e, sharp s and dotless i, as well as digits and
    // punctuation, pass through untouched.
    EXPECT_EQ(upperCaseAZ(QStringLiteral("The Matrix 2 - perch\u00e8 \u00df \u0131")),
              QStringLiteral("THE MATRIX 2 - PERCH\u00e8 \u00df \u0131"));
    EXPECT_EQ(upperCaseAZ(QString()), QString());
}

TEST(EqualsIgnoringCaseAZ, FoldsOnlyAtoZ)
{
    struct Case {
        QString a;
        QString b;
        bool equal;
    };
    // '[' and '{', like '@' and '`', differ by 0x20 just as a letter's two cases do. A fold that
    // flipped that bit without checking the A to Z range would wrongly call them equal.
    const Case cases[] = {
        {"avi", "AVI", true},
        {"Avi", "aVI", true},
        {"", "", true},
        {"avi", "avis", false},
        {"\u00e0vi", "\u00c0VI", false}, // accented letters do not fold
        {"[", "{", false},               // neighbours of the letters stay apart
        {"@", "`", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(equalsIgnoringCaseAZ(c.a, c.b), c.equal) << c.a.toStdString() << " / " << c.b.toStdString();
        // Each pair is checked in both orders, so the comparison must be symmetric.
        EXPECT_EQ(equalsIgnoringCaseAZ(c.b, c.a), c.equal) << c.b.toStdString() << " / " << c.a.toStdString();
    }
}

TEST(IsAscii, ChecksEveryByte)
{
    EXPECT_TRUE(isAscii(QByteArray()));
    // 37 bytes is four eight-byte steps plus a 5-byte tail, so the loop below puts the high byte
    // both inside the steps and in the tail.
    const QByteArray plain(37, 'a');
    EXPECT_TRUE(isAscii(plain));
    // A high byte at every place, inside the eight-byte steps and in the tail.
    for (qsizetype at = 0; at < plain.size(); ++at) {
        QByteArray bytes = plain;
        // 0x80 is the lowest byte value with the high bit set.
        bytes[at] = char(0x80);
        EXPECT_FALSE(isAscii(bytes)) << at;
    }
}

} // namespace
