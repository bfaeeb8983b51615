// The catalogue read from its bytes gives what the text's road gives: the same entries with
// the same texts, the same failure, whichever road each element takes.
#include "device/CatalogueDecoding.h"
#include "device/CatalogueParser.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>
#include <vector>

namespace {

// What a road made of a body: every field of every entry (null texts told apart from empty
// ones), and the failure's text.
struct Outcome {
    // Per entry, in store order: its store key, the eleven texts listed below, and the media type.
    QStringList fields;
    // Message of the PlatformError caught, empty when the road ran through.
    QString failure;
    // The store's own count, compared apart from the listed items.
    int count = 0;
};

QString shown(const QString &text)
{
    // Null and empty texts look alike once joined, so a null is shown as a marker.
    return text.isNull() ? QStringLiteral("<null>") : text;
}

// Runs a road on a fresh store and records what it left, whether it finished or not.
Outcome outcomeOf(const std::function<void(TMovieStore &)> &road)
{
    Outcome outcome;
    TMovieStore store;
    // Only PlatformError is caught; any other exception leaves the test as an error.
    try {
        road(store);
    } catch (const platform::PlatformError &failure) {
        outcome.failure = failure.message();
    }
    // Collected after the try, so a road that failed is still compared on the entries it had
    // stored.
    outcome.count = store.Count();
    for (const TMovieStore::Item &item : store.items()) {
        const TMovieInfo &e = *item.object;
        outcome.fields << shown(item.string);
        for (const QString *field : {&e.MovieTitle, &e.MovieDirector, &e.MovieYear, &e.MovieGenre, &e.MovieDuration,
                                     &e.MoviePlot, &e.MovieCast, &e.MovieFile, &e.MoviePath, &e.ImageName, &e.MovieID})
            outcome.fields << shown(*field);
        // The media type as its number, since it is no text.
        outcome.fields << QString::number(e.MediaType);
    }
    return outcome;
}

// One device for both roads, so whatever a parser takes from it is the same on each side.
const std::shared_ptr<TUlvoServer> kDevice =
    std::make_shared<TUlvoServer>(QStringLiteral("192.168.1.20"), QStringLiteral("A7"), QStringLiteral("Sala"), 3);

// The text road: the body decoded to text, wrapped, then parsed.
Outcome byText(const QByteArray &body)
{
    return outcomeOf(
        [&](TMovieStore &store) { parseCatalogue(wrapCatalogue(decodeCatalogueBody(body)), kDevice, store); });
}

// The bytes handed over as the client hands them: its own, so they may go back as they are read.
Outcome byBytes(const QByteArray &body)
{
    // QByteArray(constData, size) makes a deep copy. Nothing the byte road does to its buffer can
    // reach body, which the text road also reads.
    return outcomeOf(
        [&](TMovieStore &store) { parseCatalogueBody(QByteArray(body.constData(), body.size()), kDevice, store); });
}

void expectSame(const QByteArray &body, const char *what)
{
    const Outcome text = byText(body);
    const Outcome bytes = byBytes(body);
    // Compared as std::string so gtest prints a mismatch as readable text. The failure messages
    // must match to the character.
    EXPECT_EQ(bytes.failure.toStdString(), text.failure.toStdString()) << what;
    EXPECT_EQ(bytes.count, text.count) << what;
    // The fields are joined with 0x1F, so a difference anywhere shows as one string mismatch, with
    // the name of the case.
    EXPECT_EQ(bytes.fields.join(QChar(0x1F)).toStdString(), text.fields.join(QChar(0x1F)).toStdString()) << what;
}

// One element with the twelve members; each value raw JSON, replaceable.
QByteArray element(int n, const QByteArray &title = {}, const QByteArray &extra = {})
{
    // element(3) gives id "3", film_name "Film 3", position "c3.jpg" and path "/m/3". title
    // replaces the film_name value as raw JSON, with empty meaning the default. extra is put in
    // before the closing brace.
    const QByteArray s = QByteArray::number(n);
    return "{\"id\":\"" + s + "\",\"film_name\":" + (title.isEmpty() ? "\"Film " + s + "\"" : title) +
           ",\"position\":\"c" + s + ".jpg\",\"director\":\"Regista\",\"year\":1999,\"genre\":\"Dramma\"," +
           "\"duration\":\"120\",\"plot\":\"Trama\",\"cast\":\"Attori\",\"iso\":\"f.iso\",\"path\":\"/m/" + s +
           "\",\"media_type\":2" + extra + "}";
}

} // namespace

TEST(CatalogueBytes, EachKindOfBodyGivesWhatTheTextGives)
{
    const QByteArray e1 = element(1);
    const QByteArray e2 = element(2);
    // Bodies that parse, bodies with odd but valid content, and broken ones; each must end the
    // same way on both roads, failure text included. Bodies holding a NUL use the length-taking
    // constructor, as a plain literal would stop at the NUL.
    const struct {
        const char *what;
        QByteArray body;
    } cases[] = {
        {"plain", "[" + e1 + "," + e2 + "]"},
        {"blanks everywhere", " \r\n\t[ " + e1 + " ,\n" + e2 + " ]\n "},
        {"empty array", "[]"},
        {"empty array with blanks", " [ \n ] "},
        {"escapes", "[" + element(1, R"("Perch\u00e8 \"no\" a\/b \\ \b\f\n\r\t \u0000 \u20AC")") + "]"},
        {"twice-encoded accents", "[" + element(1, "\"Citt\xC3\x83\xC2\xA0 e Perch\xC3\x83\xC2\xA8\"") + "]"},
        {"plain UTF-8 accents", "[" + element(1, "\"Citt\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x8E\xAC\"") + "]"},
        {"bytes that are no UTF-8", "[" + element(1, "\"a\xFF\xC3 b\xE2\x82\"") + "]"},
        {"a run of 8-bit bytes longer than sixteen", "[" + element(1, "\"" + QByteArray(40, '\xC3') + "x\"") + "]"},
        {"escaped surrogate pair", "[" + element(1, R"("\ud83c\udfac")") + "]"},
        {"lone escaped low surrogate", "[" + element(1, R"("\udc00")") + "]"},
        {"lone escaped high surrogate", "[" + element(1, R"("\ud83c x")") + "]"},
        {"numbers", "[" + element(1, "-0") + "," + element(2, "1.50e3") + "," + element(3, "1e400") + "," +
                        element(4, QByteArray(400, '9')) + "]"},
        {"number media type", "[" + element(1, {}, ",\"media_type\":4") + "]"},
        {"float media type", "[" + element(1).replace("\"media_type\":2", "\"media_type\":4.7e0") + "]"},
        {"string media type", "[" + element(1).replace("\"media_type\":2", "\"media_type\":\" 4\"") + "]"},
        {"literals", "[" + element(1, "null") + "," + element(2, "true") + "," + element(3, "false") + "]"},
        {"empty text", "[" + element(1, "\"\"") + "]"},
        {"unknown members", "[" + element(1, {}, ",\"zz\":\"x\\u00e0\xC3\xA0\",\"n\":-1.5,\"b\":true") + "]"},
        {"duplicated member", "[" + element(1, {}, ",\"film_name\":\"Altro\"") + "]"},
        {"object value", "[" + element(1, "{\"a\":[1,{}]}") + "]"},
        {"array value", "[" + element(1, "[\"x\"]") + "]"},
        {"escaped member name", "[" + element(1).replace("\"year\"", "\"y\\u0065ar\"") + "]"},
        {"8-bit member name", "[" + element(1).replace("\"genre\"", "\"g\xC3\xA9nre\"") + "]"},
        {"missing member", "[" + e1 + "," + element(2).replace("\"plot\":\"Trama\",", "") + "," + e1 + "]"},
        {"element no object", "[" + e1 + ",3," + e2 + "]"},
        {"trailing comma", "[" + e1 + ",]"},
        {"comma missing", "[" + e1 + " " + e2 + "]"},
        {"after the array", "[" + e1 + "] x"},
        {"two arrays", "[" + e1 + "],[" + e2 + "]"},
        {"unclosed", "[" + e1 + "," + e2},
        {"unclosed string", "[" + element(1, "\"abc")},
        {"control character in a text", "[" + element(1, "\"a\tb\"") + "]"},
        {"NUL in a text", "[" + element(1, QByteArray("\"a\0b\"", 5)) + "]"},
        {"NUL after the array", QByteArray("[]\0", 3)},
        {"byte order mark", "\xEF\xBB\xBF[" + e1 + "]"},
        {"no array", "{\"a\":1}"},
        {"bad numbers", "[" + element(1, "01") + "," + element(2, "1.") + "," + element(3, "-") + "]"},
        {"bad literal", "[" + element(1, "nul") + "]"},
        {"bad escape", "[" + element(1, R"("\x")") + "]"},
        {"empty body", ""},
    };
    // Every case is checked, since one mismatch does not stop the rest.
    for (const auto &c : cases)
        expectSame(c.body, c.what);
}

// A catalogue long enough that the reader has given back its first bytes before it meets
// an element of another kind: the text's road reads on from there, and the whole is what
// that road gives for the whole body (the failure's element number and offset included).
TEST(CatalogueBytes, AnElementOfAnotherKindLateInALargeCatalogue)
{
    // Elements are added until the head reaches 9 << 20 bytes, that is 9437184. n then ends as the
    // first number not used, so the late elements carry on the numbering.
    QByteArray head = "[";
    int n = 0;
    for (; head.size() < (qsizetype(9) << 20); ++n)
        head += element(n, "\"Film \xC3\x83\xC2\xA8 " + QByteArray::number(n) + "\"") + ",";
    // Each tail closes the array its own way; the comment beside each tells what the text road
    // gives for it.
    const QByteArray late[] = {
        element(n, "1.5") + "," + element(n + 1) + "]",                             // read on, no failure
        element(n, "{\"x\":1}") + "]",                                              // the same
        element(n).replace("\"plot\":\"Trama\",", "") + "," + element(n + 1) + "]", // element failure
        element(n) + " x]",                                                         // JSON failure after it
        element(n, "\"a\tb\"") + "]",                                               // JSON failure inside
        element(n) + ",7]",                                                         // no object
        element(n) + "]  ]",                                                        // after the array
    };
    for (const QByteArray &tail : late) {
        const QByteArray body = head + tail;
        // The last 40 bytes of the tail label a failure, since the body is far too long to print.
        expectSame(body, tail.right(40).constData());
    }
}

// Random catalogues of plain and odd elements, texts with every escape and 8-bit bytes.
TEST(CatalogueBytes, RandomCataloguesGiveWhatTheTextGives)
{
    // A fixed seed, so every run builds the same 300 bodies.
    std::mt19937 random(11);
    // Title pieces: letters, a blank, each kind of escape, UTF-8 and twice-encoded bytes, a byte
    // outside UTF-8, an escaped surrogate pair and a sixteen-character run.
    const QByteArray pieces[] = {"a",
                                 "Z",
                                 " ",
                                 "\\\"",
                                 "\\\\",
                                 "\\/",
                                 "\\u00e0",
                                 "\\u0041",
                                 "\\n",
                                 "\xC3\x83\xC2\xA0",
                                 "\xC3\xA8",
                                 "\xE2\x82\xAC",
                                 "\xFF",
                                 "\\ud83c\\udfac",
                                 "0123456789abcdef"};
    // Non-string values, which replace a whole title one time in four.
    const QByteArray values[] = {"12", "-3", "0.5", "true", "null", "\"\"", "[]", "{}"};
    for (int round = 0; round < 300; ++round) {
        QByteArray body = "[";
        // Zero to five elements, so the empty array comes up too.
        const int elements = int(random() % 6);
        for (int i = 0; i < elements; ++i) {
            QByteArray title = "\"";
            // Up to 29 pieces per title.
            for (int k = int(random() % 30); k > 0; --k)
                title += pieces[random() % std::size(pieces)];
            title += "\"";
            if (random() % 4 == 0)
                title = values[random() % std::size(values)];
            // One element in five gets a second film_name member holding a number.
            body += (i ? "," : "") + element(i, title, random() % 5 == 0 ? ",\"film_name\":1" : "");
        }
        body += "]";
        // One body in ten loses a byte at a random place; the check keeps the modulo from dividing
        // by zero.
        if (random() % 10 == 0 && !body.isEmpty())
            body.remove(qsizetype(random() % std::size_t(body.size())), 1); // a byte missing anywhere
        // Labelled with the first 200 bytes of the body.
        expectSame(body, body.left(200).constData());
    }
}
