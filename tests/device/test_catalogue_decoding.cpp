#include "device/CatalogueDecoding.h"

#include <gtest/gtest.h>

namespace {

TEST(WrapCatalogue, AddsFourteenCharactersBeforeAndTwoAfter)
{
    const QString kept = "[]";
    EXPECT_EQ(wrapCatalogue(kept), QStringLiteral("{ \"ArrayData\":[] }"));
    EXPECT_EQ(kept, "[]");
    EXPECT_EQ(wrapCatalogue(QString()), QStringLiteral("{ \"ArrayData\": }"));
    EXPECT_EQ(wrapCatalogue(decodeCatalogueBody("[1]")), QStringLiteral("{ \"ArrayData\":[1] }"));
    EXPECT_EQ(wrapCatalogue(decodeCatalogueBody("[\"Citt\xC3\xA0\"]")),
              QStringLiteral("{ \"ArrayData\":[\"Citt\u00e0\"] }"));
}

TEST(DecodeCatalogueBody, DoubleDecoding)
{
    struct Case {
        const char *what;
        QByteArray body;
        QString text;
    };
    const Case cases[] = {
        {"ASCII passes unchanged", "[{\"a\":\"\\u00e8\"}]", "[{\"a\":\"\\u00e8\"}]"},
        {"empty body", "", ""},
        {"plain UTF-8 keeps its accent", "Citt\xC3\xA0", QStringLiteral("Citt\u00e0")},
        {"plain UTF-8 outside the code page stays", "\xE6\x97\xA5\xE6\x9C\xAC", QStringLiteral("\u65e5\u672c")},
        {"twice encoded \u00e8", "perch\xC3\x83\xC2\xA8", QStringLiteral("perch\u00e8")},
        {"twice encoded \u00c8 through Windows-1252", "\xC3\x83\xCB\x86", QStringLiteral("\u00c8")},
        {"twice encoded \u00c8 through Latin-1", "\xC3\x83\xC2\x88", QStringLiteral("\u00c8")},
        {"twice encoded euro sign", "\xC3\xA2\xE2\x80\x9A\xC2\xAC", QStringLiteral("\u20ac")},
        {"twice encoded 4-byte sequence", "\xC3\xB0\xC5\xB8\xC5\xBD\xC2\xAC", QString::fromUtf8("\xF0\x9F\x8E\xAC")},
        {"plain and twice encoded in one body", "Citt\xC3\xA0 / perch\xC3\x83\xC2\xA8",
         QStringLiteral("Citt\u00e0 / perch\u00e8")},
        {"twice encoded overlong form stays", "\xC3\x80\xC2\x80", QStringLiteral("\u00c0\u0080")},
        {"twice encoded surrogate stays", "\xC3\xAD\xC2\xA0\xC2\x80", QStringLiteral("\u00ed\u00a0\u0080")},
        {"truncated second sequence stays", "\xC3\x83", QStringLiteral("\u00c3")},
        {"bytes that are not UTF-8",
         "a\xFF"
         "b\xC3",
         QStringLiteral("a\ufffdb\ufffd")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeCatalogueBody(c.body), c.text) << c.what;
}

} // namespace
