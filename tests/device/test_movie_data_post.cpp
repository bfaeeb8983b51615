/*
 * Checks the multipart body that buildMovieDataBody makes from a TMovieInfo: one part per field in
 * a fixed order, each with a fixed content type and transfer encoding, and the bytes that encoding
 * gives. expectBody builds the body once and compares its parts by position against an
 * ExpectedPart list. The first test runs a full entry and an empty one through the same headers.
 * The second test feeds one value to the three quoted-printable fields and checks that they write
 * one byte per character, with '?' for anything past U+00FF.
 */
#include "device/MovieDataPost.h"
#include "device/TUlvoServer.h"

#include <gtest/gtest.h>

namespace {

// One expected part. The text fields are compared through QLatin1String, so they must be plain
// ASCII; data holds the exact bytes expected on the wire.
struct ExpectedPart {
    const char *name;
    const char *contentType;
    const char *transferEncoding;
    QByteArray data;
};

void expectBody(const TMovieInfo &entry, const std::vector<ExpectedPart> &expected)
{
    const platform::MultipartBody body = buildMovieDataBody(entry);
    // A fatal assert here stops the loop before at() could index past the real part list when the
    // counts differ.
    ASSERT_EQ(body.parts().size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const platform::MultipartPart &part = body.parts().at(qsizetype(i));
        const ExpectedPart &want = expected[i];
        EXPECT_EQ(part.name, QLatin1String(want.name)) << i;
        EXPECT_TRUE(part.fileName.isEmpty()) << want.name;
        EXPECT_EQ(part.contentType, QLatin1String(want.contentType)) << want.name;
        EXPECT_EQ(part.transferEncoding, QLatin1String(want.transferEncoding)) << want.name;
        // The actual bytes are printed so that a failing encoding shows what was written.
        EXPECT_EQ(part.data, want.data) << want.name << ": " << part.data.toStdString();
    }
}

constexpr const char *kPlain = "text/plain";
// Fields that carry UTF-8 are labelled with the charset; the plain text/plain fields are not.
constexpr const char *kUtf8 = "text/plain; charset=\"utf-8\"";
constexpr const char *kQp = "quoted-printable";
constexpr const char *k8bit = "8bit";

// Every part's headers are fixed by its field, whatever the entry holds; an empty entry
// sends every part, empty.
TEST(MovieDataPost, PartsHeadersAndBytes)
{
    const auto device = std::make_shared<TUlvoServer>("192.168.1.20", "A7", "Sala", 3);
    TMovieInfo full("42", QStringLiteral("Perch\u00e8 no\nSeconda riga"), "c.jpg", device);
    // A null director still yields a "director" part, with empty data, rather than dropping the
    // part.
    full.MovieDirector = QString();
    full.MovieCast = QStringLiteral("Anna Magnani, \u65e5\u672c");
    full.MovieDuration = QStringLiteral("120 min");
    full.MovieYear = QStringLiteral("1999 \u00e8");
    full.MovieGenre = QStringLiteral("Commedia \u00e8 \u20ac \u65e5");
    full.MoviePlot = QStringLiteral("Trama: \u00e0");
    // A null device is accepted, and every field is empty.
    const TMovieInfo empty("", "", "", nullptr);

    const std::vector<ExpectedPart> fullParts = {
        {"movie_id", kPlain, kQp, "42"},
        {"film_name", kUtf8, k8bit, "Perch\xC3\xA8 no\nSeconda riga"},
        {"director", kUtf8, k8bit, ""},
        {"cast", kUtf8, k8bit, "Anna Magnani, \xE6\x97\xA5\xE6\x9C\xAC"},
        {"duration", kPlain, kQp, "120 min"},
        {"year", kPlain, kQp, "1999 =E8"},
        {"genre", kPlain, k8bit, "Commedia \xE8 ? ?"},
        {"plot", kUtf8, k8bit, "Trama: \xC3\xA0"},
    };
    // The empty entry expects the same names and headers as the full one, with only the data
    // cleared.
    std::vector<ExpectedPart> emptyParts = fullParts;
    for (ExpectedPart &part : emptyParts)
        part.data.clear();
    {
        // SCOPED_TRACE tags any failure inside expectBody with the entry that caused it.
        SCOPED_TRACE("full entry");
        expectBody(full, fullParts);
    }
    {
        SCOPED_TRACE("empty entry");
        expectBody(empty, emptyParts);
    }
}

TEST(MovieDataPost, QuotedPrintableFieldsUseTheOneByteForm)
{
    // "=" becomes "=3D" because it is the escape character; a trailing space becomes "=20"; CRLF
    // passes through as a line break.
    const std::pair<QString, QByteArray> cases[] = {
        {QStringLiteral("1999"), "1999"},     {QStringLiteral("\u00ff"), "=FF"},
        {QStringLiteral("\u0100"), "?"}, // beyond U+00FF: '?'
        {QStringLiteral("a=b"), "a=3Db"},     {QStringLiteral("trailing "), "trailing=20"},
        {QStringLiteral("1\r\n2"), "1\r\n2"},
    };
    for (const auto &[value, wire] : cases) {
        // The value is also the id, so movie_id, duration and year all carry it.
        TMovieInfo entry(value, "", "", nullptr);
        entry.MovieYear = value;
        entry.MovieDuration = value;
        const platform::MultipartBody body = buildMovieDataBody(entry);
        for (const char *name : {"movie_id", "duration", "year"}) {
            // Parts are found by name, so this test does not depend on their order.
            const auto part =
                std::find_if(body.parts().begin(), body.parts().end(),
                             [&](const platform::MultipartPart &p) { return p.name == QLatin1String(name); });
            ASSERT_NE(part, body.parts().end());
            EXPECT_EQ(part->data, wire) << name << ' ' << value.toStdString();
        }
    }
}

} // namespace
