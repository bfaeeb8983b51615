/*
 * Tests wrapCatalogue and decodeCatalogueBody, the helpers that turn a downloaded body into the
 * text the catalogue parser reads. wrapCatalogue frames an answer as the value of an "ArrayData"
 * member. decodeCatalogueBody decodes UTF-8, repairs sequences that were encoded twice, keeps
 * plain UTF-8 and turns bytes that are not UTF-8 into replacement characters. The piece tests
 * check that decoding a body in chunks with decodeCatalogueBodyInPieces gives the same text as
 * decoding it whole. They also check that an rvalue body is emptied when nothing else holds its
 * bytes and left unchanged when a copy shares them.
 */
#include "device/CatalogueDecoding.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(WrapCatalogue, AddsFourteenCharactersBeforeAndTwoAfter)
{
    const QString kept = "[]";
    // The frame "{ \"ArrayData\":" is fourteen characters and " }" two, so the two-character "[]"
    // becomes an eighteen-character document.
    EXPECT_EQ(wrapCatalogue(kept), QStringLiteral("{ \"ArrayData\":[] }"));
    // The argument is taken by const reference, so the caller's text must come back unchanged.
    EXPECT_EQ(kept, "[]");
    // A null text still gets the frame, leaving nothing between the colon and the closing brace.
    EXPECT_EQ(wrapCatalogue(QString()), QStringLiteral("{ \"ArrayData\": }"));
    // Decoding and then wrapping is the order the download uses, so the two helpers are checked
    // together here.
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
    // Each case holds a label, the raw body bytes and the expected text. A sequence is repaired
    // only when undoing the second encoding gives a valid UTF-8 sequence; the overlong, surrogate
    // and truncated cases keep their once-decoded characters.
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
    // The label is streamed into the failure message so that a failing case can be found among the
    // others.
    for (const Case &c : cases)
        EXPECT_EQ(decodeCatalogueBody(c.body), c.text) << c.what;
}

// Bodies are decoded a piece at a time (each piece's bytes given back once decoded): the text
// must not depend on where the pieces end. Random bodies of 7-bit text, sequences encoded once
// and twice, sequences cut short or broken by a 7-bit byte, stray continuation bytes and long
// runs without a 7-bit byte, against the body decoded as one piece.
TEST(DecodeCatalogueBody, PiecesGiveTheTextOfTheWholeBody)
{
    const QByteArray fragments[] = {"a",
                                    "\"",
                                    " ",
                                    "\\u00e8",
                                    "\xC3\xA0",
                                    "\xC3\x83\xC2\xA8",
                                    "\xC3\xA2\xE2\x80\x9A\xC2\xAC",
                                    "\xE6\x97\xA5",
                                    "\xF0\x9F\x8E\xAC",
                                    "\xC3",
                                    "\xE2\x80",
                                    "\x80",
                                    "\xFF",
                                    "\xEF\xBB\xBF",
                                    "\xC3\x83",
                                    "\xC2\xA8",
                                    "\x7F",
                                    "\x01",
                                    "a run of more than sixteen 7-bit bytes"};
    // The fixed seed gives the same bodies on every run, so a failure printed as hex can be
    // reproduced.
    std::mt19937 random(21);
    for (int round = 0; round < 300; ++round) {
        QByteArray body;
        // A body holds 0 to 59 fragments, so the empty body is also among the candidates.
        const int count = int(random() % 60);
        for (int i = 0; i < count; ++i)
            body += fragments[random() % std::size(fragments)];
        // A piece size larger than the body means a single piece, and that result is the reference
        // text for the round.
        const QString whole = decodeCatalogueBodyInPieces(body, body.size() + 1);
        // Piece sizes from 1 to 13 put cuts inside sequences of every length up to four bytes and
        // inside longer 7-bit runs.
        for (const qsizetype piece : {1, 2, 3, 5, 8, 13})
            ASSERT_EQ(decodeCatalogueBodyInPieces(body, piece), whole) << body.toHex().constData() << " in " << piece;
        EXPECT_EQ(decodeCatalogueBody(body), whole);
        // This copy gets its own buffer rather than sharing body's data, so the decoder may take
        // it over.
        QByteArray own(body.constData(), body.size()); // bytes nobody else holds, given back as decoded
        EXPECT_EQ(decodeCatalogueBody(std::move(own)), whole);
        // Once it is decoded, the unshared rvalue is left empty.
        EXPECT_TRUE(own.isEmpty());
    }
}

TEST(DecodeCatalogueBody, ABodyOfManyPagesHandedOverGivesTheSameTextAndLeavesACopyWhole)
{
    // Several pieces and many pages, plain and twice-encoded text mixed.
    QByteArray body;
    // Each element carries its index, so the text differs throughout. The loop stops at the first
    // size of at least 9 MiB, so decoding has to cover many pages.
    for (int i = 0; body.size() < 9 * 1024 * 1024; ++i)
        body += "{\"film_name\":\"Citt\xC3\xA0 perch\xC3\x83\xC2\xA8 " + QByteArray::number(i) + "\"},";
    // std::as_const makes the call take a const lvalue, which cannot take over the bytes, so its
    // result is the reference text.
    const QString expected = decodeCatalogueBody(std::as_const(body));
    const QByteArray before(body.constData(), body.size());
    // After this copy, shared and body point to the same implicitly shared data. Moving shared in
    // therefore hands over a buffer that body still reads.
    QByteArray shared = body; // a copy shares the bytes: they must stay as they are
    EXPECT_EQ(decodeCatalogueBody(std::move(shared)), expected);
    // body is compared with the deep copy made before the call, which proves that its shared bytes
    // were not written to.
    EXPECT_TRUE(body == before);
    EXPECT_EQ(decodeCatalogueBody(QByteArray(body.constData(), body.size())), expected);
    EXPECT_TRUE(expected.endsWith(QStringLiteral("\"},")));
    EXPECT_TRUE(expected.startsWith(QStringLiteral("{\"film_name\":\"Citt\u00e0 perch\u00e8 0\"},")));
}

} // namespace
