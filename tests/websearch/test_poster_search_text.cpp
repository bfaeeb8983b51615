/*
 * Checks how an entry becomes search text and how a cover file gets its name. Media types 4 and 5
 * search with the stored title plus " AUDIO CD COVER"; every other type, zero and negative ones
 * included, uses the memo plus " LOCANDINA". coverFileName joins the filtered identifier and the
 * filtered title with "_" and adds ".jpg". RemoveNonFSChars keeps only ASCII letters and digits,
 * and joinPath puts one slash between folder and name.
 */
#include "websearch/PosterSearchText.h"

#include <QList>

#include <gtest/gtest.h>

#include <array>

TEST(PosterSearchText, FromTheEntry)
{
    struct Case {
        const char *what;
        qint32 mediaType;
        QString memo, stored, expected;
    };
    // In the memo, LF and CR LF vanish but a lone CR becomes a blank. In the stored audio title,
    // CR LF gives one blank ("A\r\nB" gives "A B"). Leading white space goes, while a trailing
    // blank stays: "\t  Heat \n" gives "Heat" plus two blanks before the suffix. An empty video
    // title gives the suffix alone.
    const QList<Case> cases = {
        {"video: memo lines run together", 1, "ALPHA\nBETA", "stored", "ALPHABETA LOCANDINA"},
        {"video: CR LF line ends vanish too", 2, "ALPHA\r\nBETA\r\n", "stored", "ALPHABETA LOCANDINA"},
        {"video: a lone CR inside a line is a blank", 3, "A\rB", "stored", "A B LOCANDINA"},
        {"video: inner double blank stays", 1, "X ", "stored", "X  LOCANDINA"},
        {"video: a line ending in a blank keeps it", 1, "ALPHA \nBETA", "", "ALPHA BETA LOCANDINA"},
        {"video: the ends are trimmed", 1, "\t  Heat \n", "", "Heat  LOCANDINA"},
        {"media type 0 is video", 0, "Zero", "stored", "Zero LOCANDINA"},
        {"negative is video", -3, "Neg", "stored", "Neg LOCANDINA"},
        {"audio: the stored title, not the memo", 4, "memo", "A\r\nB", "A B AUDIO CD COVER"},
        {"audio: LF dropped", 4, "", "A\nB", "AB AUDIO CD COVER"},
        {"5 searches as audio", 5, "memo", "Album", "Album AUDIO CD COVER"},
        {"empty video title", 1, "", "", "LOCANDINA"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(posterSearchText(c.mediaType, c.memo, c.stored), c.expected) << c.what;
}

TEST(PosterSearchText, CoverFileNames)
{
    // With an empty identifier there is no "_". The identifier loses slashes, backslashes and NUL
    // but keeps dots, so "../x" becomes "..x" and "/" vanishes. A title with no ASCII letter or
    // digit leaves just ".jpg".
    const QList<std::array<QString, 3>> cases = {
        {"42", "Il Postino (1994)", "42_IlPostino1994.jpg"},
        {"7", "Matrix: Reloaded!", "7_MatrixReloaded.jpg"},
        {"", QStringLiteral("\u00e8\u00e0\u65e5"), ".jpg"},
        {"", "Heat", "Heat.jpg"},
        // The identifier comes from the device: it can never lead out of the folder.
        {"../x", "T", "..x_T.jpg"},
        {"a\\b/c", "T", "abc_T.jpg"},
        {QStringLiteral("1") + QChar(0) + "2", "T", "12_T.jpg"},
        {"/", "T", "T.jpg"},
    };
    for (const auto &[id, title, name] : cases)
        EXPECT_EQ(coverFileName(id, title), name) << id.toStdString() << " / " << title.toStdString();
    // The hyphen, blank, underscore, dot, accented capital and tab all go.
    EXPECT_EQ(RemoveNonFSChars(QStringLiteral("a-Z 0_9.\u00c0\t")), QStringLiteral("aZ09"));
    // The ends of each range, and the characters just outside them.
    const std::pair<char, bool> bounds[] = {
        {'a', true},  {'z', true},  {'A', true},  {'Z', true},  {'0', true},  {'9', true},
        {'`', false}, {'{', false}, {'@', false}, {'[', false}, {'/', false}, {':', false},
    };
    for (const auto &[c, kept] : bounds)
        EXPECT_EQ(RemoveNonFSChars(QStringLiteral("x") + QLatin1Char(c) + QStringLiteral("y")),
                  kept ? QStringLiteral("x") + QLatin1Char(c) + QStringLiteral("y") : QStringLiteral("xy"))
            << c;
    // A trailing slash on the folder is not doubled.
    EXPECT_EQ(joinPath("/tmp", "x.jpg"), QStringLiteral("/tmp/x.jpg"));
    EXPECT_EQ(joinPath("/tmp/", "x.jpg"), QStringLiteral("/tmp/x.jpg"));
}
