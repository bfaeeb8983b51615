/*
 * Tests parseCatalogue and parseCatalogueBeginning, which read a wrapped catalogue into a
 * TMovieStore, appending one TMovieInfo per array element and sharing the fixture's device pointer
 * with every entry. The helper element builds one JSON element with twelve members. The fixture
 * wraps an answer, parses it and reports a PlatformError as false. The tests pin down how any JSON
 * value becomes a field's text, how media_type becomes an integer, and which entries survive a
 * failing element or a text cut short. They also cover which documents are refused outright, the
 * nesting depth limit, and that entries own their texts.
 */
#include "device/CatalogueDecoding.h"
#include "device/CatalogueParser.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace {

using platform::PlatformError;

// One catalogue element: the twelve members with plain values; a test replaces a member's
// raw JSON value, removes it (nullopt) or adds members.
QString element(const std::map<QString, std::optional<QString>> &changes = {}, const QString &suffix = "1")
{
    std::vector<std::pair<QString, QString>> members = {
        {"id", "\"" + suffix + "\""},
        {"film_name", "\"Film " + suffix + "\""},
        {"position", "\"cover" + suffix + ".jpg\""},
        {"director", "\"Director " + suffix + "\""},
        {"year", "\"1999\""},
        {"genre", "\"Drama\""},
        {"duration", "\"120\""},
        {"plot", "\"Plot " + suffix + "\""},
        {"cast", "\"Cast " + suffix + "\""},
        {"iso", "\"film" + suffix + ".iso\""},
        {"path", "\"/media/film" + suffix + "\""},
        {"media_type", "\"2\""},
    };
    // Members that appear in changes are replaced by the given raw value. Members mapped to
    // nullopt are dropped, which lets a test remove a required member.
    QStringList parts;
    for (const auto &[name, value] : members) {
        const auto change = changes.find(name);
        if (change == changes.end())
            parts << "\"" + name + "\":" + value;
        else if (change->second)
            parts << "\"" + name + "\":" + *change->second;
    }
    // Changes that name none of the twelve members are appended after them, in the map's key
    // order. An unknown name mapped to nullopt adds nothing.
    for (const auto &[name, value] : changes) {
        const bool known = std::any_of(members.begin(), members.end(), [&](const auto &m) { return m.first == name; });
        if (!known && value)
            parts << "\"" + name + "\":" + *value;
    }
    return "{" + parts.join(",") + "}";
}

class CatalogueParser : public ::testing::Test {
protected:
    // The answer text as the download hands it over: wrapped, then parsed (the text handed
    // over as an rvalue).
    bool parse(const QString &answer)
    {
        return succeeds([&] { parseCatalogue(wrapCatalogue(answer), device, store); });
    }

    // A wrapped text that the caller keeps.
    bool parseWrapped(const QString &wrapped)
    {
        return succeeds([&] { parseCatalogue(wrapped, device, store); });
    }

    // Only a PlatformError counts as a refused parse; any other exception escapes to the test
    // framework and fails the test.
    static bool succeeds(const std::function<void()> &parsing)
    {
        try {
            parsing();
            return true;
        } catch (const PlatformError &) {
            return false;
        }
    }

    // The value text that a member's raw JSON value gives, read through "year".
    std::optional<QString> yearText(const QString &rawValue)
    {
        // The store is cleared first, so a count of one means this element alone was read.
        store.Clear();
        // nullopt marks a refused parse or a wrong entry count, which lets callers tell a refusal
        // apart from an empty text.
        if (!parse("[" + element({{"year", rawValue}}) + "]") || store.Count() != 1)
            return std::nullopt;
        // In these cases the year field comes out as the plain value text, as the ValueTextRule
        // results show, so it exposes that rule.
        return store.Objects(0)->MovieYear;
    }

    QStringList storeStrings() const
    {
        QStringList strings;
        for (int i = 0; i < store.Count(); ++i)
            strings << store.Strings(i);
        return strings;
    }

    // The fixture holds one reference to the device and each stored entry adds one more, so
    // use_count counts the live entries.
    std::shared_ptr<TUlvoServer> device = std::make_shared<TUlvoServer>("192.168.1.20", "A7", "Sala", 3);
    TMovieStore store;
};

TEST_F(CatalogueParser, ElementFillsEveryField)
{
    // Members in another order, plus one the client does not know.
    const QString answer = "[{\"media_type\":\"4\",\"path\":\"/p\",\"iso\":\"f.iso\",\"cast\":\"C\",\"plot\":\"P\","
                           "\"duration\":\"90\",\"genre\":\"G\",\"year\":\"2001\",\"director\":\"D\","
                           "\"extra\":{\"x\":[1]},\"position\":\"c.jpg\",\"film_name\":\"T\",\"id\":\"17\"}]";
    ASSERT_TRUE(parse(answer));
    ASSERT_EQ(store.Count(), 1);
    const TMovieInfo &e = *store.Objects(0);
    // Strings(i) gives the entry's title, the same text as MovieTitle.
    EXPECT_EQ(store.Strings(0), "T");
    EXPECT_EQ(e.MovieTitle, "T");
    EXPECT_EQ(e.MovieID, "17");
    EXPECT_EQ(e.ImageName, "c.jpg");
    EXPECT_EQ(e.MovieDirector, "D");
    EXPECT_EQ(e.MovieYear, "2001");
    EXPECT_EQ(e.MovieGenre, "G");
    EXPECT_EQ(e.MovieDuration, "90");
    EXPECT_EQ(e.MoviePlot, "P");
    EXPECT_EQ(e.MovieCast, "C");
    EXPECT_EQ(e.MovieFile, "f.iso");
    EXPECT_EQ(e.MoviePath, "/p");
    EXPECT_EQ(e.MediaType, 4);
    // The entry holds the fixture's own device pointer, not a copy of the device.
    EXPECT_EQ(e.UlvoServer, device);
}

TEST_F(CatalogueParser, ValueTextRule)
{
    // Cases map a raw JSON value to a text. Strings are unescaped: a lone escaped low surrogate
    // gives U+FFFD, while a raw unpaired surrogate is kept. Integers keep the digits as written at
    // any length. Other numbers are printed with at most fifteen significant digits, so
    // "123456789012345.6" gives "123456789012346". They switch to exponent form from 1E15 up and
    // below 0.0001. Overflow gives INF or -INF and underflow gives 0. null, booleans, objects and
    // arrays give an empty text.
    const std::pair<QString, QString> cases[] = {
        {R"("1999")", "1999"},
        {R"("")", ""},
        {R"("a\"b\\c\/d\n\te")", "a\"b\\c/d\n\te"},
        {R"("perch\u00e8")", QStringLiteral("perch\u00e8")},
        {R"("\ud83c\udfac")", QString::fromUtf8("\xF0\x9F\x8E\xAC")},
        {R"("a\udc00b")", QStringLiteral("a\ufffdb")}, // a low surrogate on its own
        {R"("\u0000")", QString(QChar(0))},
        {"\"a" + QString(QChar(0xDC00)) + "b\"", "a" + QString(QChar(0xDC00)) + "b"}, // kept as it is
        {"\"Citt\xc3\xa0\"", QStringLiteral("Citt\u00e0")},
        {"1999", "1999"},
        {"-7", "-7"},
        {"0", "0"},
        {"-0", "0"},
        {"9223372036854775807", "9223372036854775807"},
        {"18446744073709551616", "18446744073709551616"},                     // 2^64
        {"123456789012345678901234567890", "123456789012345678901234567890"}, // digits as written
        {"-98765432109876543210987654321", "-98765432109876543210987654321"},
        {"4.0", "4"},
        {"1e3", "1000"},
        {"1E3", "1000"},
        {"2.50", "2.5"},
        {"-1.5", "-1.5"},
        {"0.1", "0.1"},
        {"0.0001", "0.0001"},
        {"0.00001", "1E-5"},
        {"1.5e-7", "1.5E-7"},
        {"123456789012345.6", "123456789012346"},
        {"999999999999999.0", "999999999999999"},
        {"1e15", "1E15"},
        {"1e20", "1E20"},
        {"-2.5e+300", "-2.5E300"},
        {"0.1e-400", "0"},
        {"-0.0", "0"},
        {"10e308", "INF"},
        {"-10e308", "-INF"},
        // Out of the double range, or with more digits than the reader takes at once: valid
        // JSON all the same, and read by the same rule.
        {"1e309", "INF"},
        {"-1e309", "-INF"},
        {"1E+400", "INF"},
        {"2.5e99999999999", "INF"},
        {"0e400", "0"},
        {"0.001e310", "1E307"},
        {"1e-99999999999", "0"},
        {QString(400, QLatin1Char('9')), QString(400, QLatin1Char('9'))},
        {"-" + QString(400, QLatin1Char('7')), "-" + QString(400, QLatin1Char('7'))},
        {"1" + QString(400, QLatin1Char('0')) + ".5", "INF"},
        {"1" + QString(400, QLatin1Char('0')) + "e-395", "100000"},
        {"null", ""},
        {"true", ""},
        {"false", ""},
        {"{}", ""},
        {R"({"a":[1,{"b":"c"}]})", ""},
        {"[]", ""},
        {R"([1,"2",[3]])", ""},
    };
    for (const auto &[raw, text] : cases) {
        // Each raw value goes through a whole wrapped parse, so the rule is checked as the parser
        // applies it.
        const std::optional<QString> year = yearText(raw);
        ASSERT_TRUE(year.has_value()) << raw.toStdString();
        EXPECT_EQ(*year, text) << raw.toStdString();
    }
}

TEST_F(CatalogueParser, ValueTextOfParsedValues)
{
    const std::pair<const char *, QString> cases[] = {
        {R"("perch\u00e8")", QStringLiteral("perch\u00e8")},
        {"1999", "1999"},
        {"-7", "-7"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"4.0", "4"},
        {"1e3", "1000"},
        {"1e20", "1E20"},
        {"1.5e-7", "1.5E-7"},
        {"null", ""},
        {"true", ""},
        {"false", ""},
        {"{\"a\":1}", ""},
        {"[1]", ""},
    };
    for (const auto &[json, text] : cases) {
        rapidjson::Document document;
        // The full-precision flag makes rapidjson convert decimal numbers exactly rather than with
        // its faster approximation, so the printed digits are stable.
        document.Parse<rapidjson::kParseFullPrecisionFlag>(json);
        ASSERT_FALSE(document.HasParseError()) << json;
        // The values sit at the limits of the 64-bit integer types and are printed as whole
        // digits.
        EXPECT_EQ(jsonValueText(document), text) << json;
    }
}

TEST_F(CatalogueParser, NumbersTheReaderRefusesLoadWherever)
{
    // After a key, first in an array, after another value in an array, in members nobody
    // reads, and as media_type.
    const QString big = "1e309";
    // The out-of-range number appears after a key, first in an array, after another value and
    // nested in an array, all inside a member that is not kept.
    const QString answer = "[" + element({{"year", big}, {"extra", "[" + big + "," + big + ",[" + big + "]]"}}, "1") +
                           "," + element({{"media_type", QString(350, QLatin1Char('4'))}}, "2") + "]";
    ASSERT_TRUE(parse(answer));
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Objects(0)->MovieYear, "INF");
    EXPECT_EQ(store.Objects(1)->MediaType, 0);
    EXPECT_EQ(store.Objects(1)->MovieTitle, "Film 2");
    // Still refused where JSON is not valid.
    for (const QString &bad : {QStringLiteral("1e"), QStringLiteral("01e400"), QStringLiteral("1.e400"),
                               QStringLiteral("--1e400"), QStringLiteral("1e400x")}) {
        store.Clear();
        EXPECT_FALSE(parse("[" + element({{"year", bad}}) + "]")) << bad.toStdString();
        EXPECT_EQ(store.Count(), 0);
    }
}

TEST_F(CatalogueParser, ACatalogueCutShortKeepsTheElementsThatArrivedWhole)
{
    // The second element's plot holds an escaped quote, a brace and a comma inside a string, so
    // only a scan that tracks strings finds where the elements really end.
    const QString whole = "[" + element({{"media_type", "23"}}, "1") + ",\n " +
                          element({{"plot", R"("a \"quoted\" }, plot")"}}, "2") + "," + element({}, "3") + "]";
    // Where each element's closing brace stands.
    QList<qsizetype> ends;
    int level = 0;
    bool inString = false;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const QChar c = whole.at(i);
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++level;
        } else if (c == '}' && --level == 0) {
            ends << i;
        }
    }
    ASSERT_EQ(ends.size(), 3);
    // Every cut is tried, the whole text included. Each one must end in a PlatformError with a
    // message, and the entries kept are the elements whose closing brace lies before the cut.
    for (qsizetype cut = 0; cut <= whole.size(); ++cut) {
        store.Clear();
        const int expected = int(std::count_if(ends.begin(), ends.end(), [&](qsizetype end) { return end < cut; }));
        QString why;
        try {
            parseCatalogueBeginning(wrapCatalogueBeginning(whole.left(cut)), device, store);
        } catch (const PlatformError &e) {
            why = e.message();
        }
        EXPECT_FALSE(why.isEmpty());
        ASSERT_EQ(store.Count(), expected) << "cut at " << cut << ": " << why.toStdString();
        if (expected > 0)
            EXPECT_EQ(store.Objects(0)->MediaType, 23) << "cut at " << cut; // never a cut number
    }
    // What arrived must read as the beginning of a catalogue.
    for (const QString &bad : {"[" + element({}, "1") + ",x", QStringLiteral("{}"), "[" + element({}, "1") + "] x"}) {
        store.Clear();
        EXPECT_THROW(parseCatalogueBeginning(wrapCatalogueBeginning(QString(bad)), device, store), PlatformError);
        EXPECT_EQ(store.Count(), 0) << bad.toStdString();
    }
    // An element failing before the cut ends the catalogue there, as in a whole one.
    store.Clear();
    // The second element lacks plot and the third is cut after twenty characters. The failure
    // comes first, so only the first entry is kept.
    const QString failing =
        "[" + element({}, "1") + "," + element({{"plot", std::nullopt}}, "2") + "," + element({}, "3").left(20);
    EXPECT_THROW(parseCatalogueBeginning(wrapCatalogueBeginning(QString(failing)), device, store), PlatformError);
    EXPECT_EQ(store.Count(), 1);
}

TEST_F(CatalogueParser, MediaTypeIsTheValueTextAsInteger)
{
    // The value text is read as a 32-bit integer. A leading space is accepted and a trailing one
    // is not. "4.0" and "40e-1" both give the text "4", and "4.5" is not an integer, so it gives
    // 0. 2147483648 is one past the 32-bit maximum, and any text that does not convert gives 0.
    const std::pair<QString, qint32> cases[] = {
        {R"("4")", 4},
        {"4", 4},
        {"4.0", 4},
        {"40e-1", 4},
        {R"(" 4")", 4},
        {"null", 0},
        {"true", 0},
        {"false", 0},
        {R"("x")", 0},
        {R"("")", 0},
        {"4.5", 0},
        {R"("4 ")", 0},
        {"[4]", 0},
        {R"({"v":4})", 0},
        {"-7", -7},
        {"5", 5},
        {R"("2147483648")", 0},
        {"2147483648", 0},
        {"1e20", 0},
    };
    for (const auto &[raw, mediaType] : cases) {
        store.Clear();
        ASSERT_TRUE(parse("[" + element({{"media_type", raw}}) + "]")) << raw.toStdString();
        ASSERT_EQ(store.Count(), 1);
        EXPECT_EQ(store.Objects(0)->MediaType, mediaType) << raw.toStdString();
    }
}

TEST_F(CatalogueParser, FirstOccurrenceOfADuplicatedNameWins)
{
    // id, film_name, plot and media_type each appear twice. The null plot gives an empty text, and
    // the later "late" is still ignored.
    const QString answer = R"([{"id":"first","film_name":"Title A","position":"a.jpg","director":"","year":"",)"
                           R"("genre":"","duration":"","plot":null,"cast":"","iso":"","path":"","media_type":"4",)"
                           R"("id":"second","film_name":"Title B","plot":"late","media_type":"1"}])";
    ASSERT_TRUE(parse(answer));
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Objects(0)->MovieID, "first");
    EXPECT_EQ(store.Objects(0)->MovieTitle, "Title A");
    EXPECT_EQ(store.Strings(0), "Title A");
    EXPECT_EQ(store.Objects(0)->MoviePlot, "");
    EXPECT_EQ(store.Objects(0)->MediaType, 4);
}

TEST_F(CatalogueParser, EntriesAreAppendedInArrayOrderAfterTheStoresOwn)
{
    const auto other = std::make_shared<TUlvoServer>("192.168.1.30", "B1", "Studio", 1);
    // The store is first filled from another device, so the new entries must come after that one,
    // each holding its own device.
    parseCatalogue(wrapCatalogue("[" + element({}, "x") + "]"), other, store);
    ASSERT_TRUE(parse("[" + element({}, "1") + "," + element({}, "2") + "," +
                      element({{"film_name", R"("Film 1")"}}, "3") + "]"));
    // Titles may repeat: the third element is titled "Film 1" like the first.
    EXPECT_EQ(storeStrings(), QStringList({"Film x", "Film 1", "Film 2", "Film 1"}));
    EXPECT_EQ(store.Objects(0)->UlvoServer, other);
    EXPECT_EQ(store.Objects(3)->UlvoServer, device);
    EXPECT_EQ(store.Objects(3)->MovieID, "3");
}

TEST_F(CatalogueParser, EmptyArrayAddsNothing)
{
    EXPECT_TRUE(parse("[]"));
    // Whitespace around and inside an empty array is accepted.
    EXPECT_TRUE(parse(" [ ]\r\n"));
    EXPECT_EQ(store.Count(), 0);
}

TEST_F(CatalogueParser, ElementFailingMidwayKeepsTheEarlierEntries)
{
    // The failing elements lack a required member or are not objects at all. "Plot" does not stand
    // for "plot" because member names are compared exactly.
    const QString bad[] = {
        element({{"plot", std::nullopt}}, "3"),
        element({{"media_type", std::nullopt}}, "3"),
        element({{"id", std::nullopt}}, "3"),
        element({{"Plot", R"("case differs")"}, {"plot", std::nullopt}}, "3"),
        "42",
        R"("text")",
        "null",
        "[]",
        "{}",
    };
    for (const QString &failing : bad) {
        store.Clear();
        const QString answer =
            "[" + element({}, "1") + "," + element({}, "2") + "," + failing + "," + element({}, "4") + "]";
        EXPECT_FALSE(parse(answer)) << failing.toStdString();
        // Parsing stops at the failing element: the two before it stay and the fourth is never
        // added.
        EXPECT_EQ(storeStrings(), QStringList({"Film 1", "Film 2"})) << failing.toStdString();
    }
}

TEST_F(CatalogueParser, FailingElementInTextThatIsNoJsonAddsNothing)
{
    // The text as a whole is not valid JSON, so even the element before the failure is dropped,
    // unlike the previous test.
    EXPECT_FALSE(parse("[" + element({}, "1") + ",42," + element({}, "3") + "] trailing"));
    EXPECT_FALSE(parse("[" + element({}, "1") + "," + element({{"plot", std::nullopt}}) + ",{"));
    EXPECT_EQ(store.Count(), 0);
}

TEST_F(CatalogueParser, RecordsOfAFailedParseAreReleased)
{
    // Every entry holds its device: the device's holders count the live entries.
    QStringList many;
    // Five hundred elements come before the failure, so a leak of dropped entries would show in
    // the device's use_count.
    for (int i = 0; i < 500; ++i)
        many << element({}, QString::number(i));
    const std::pair<QString, int> cases[] = {
        {"[" + many.join(",") + "] trailing", 0},                            // no JSON text
        {"[" + many.join(",") + "," + element({{"plot", std::nullopt}}), 0}, // cut short
        {"[" + many.join(",") + ",42," + element({}, "x") + "]", 500},       // element not an object
        {"[" + many.join(",") + "," + element({{"iso", std::nullopt}}, "x") + "]", 500},
    };
    for (const auto &[answer, kept] : cases) {
        store.Clear();
        EXPECT_FALSE(parse(answer));
        EXPECT_EQ(store.Count(), kept);
        // Entries that are not kept must have released their reference to the device.
        EXPECT_EQ(device.use_count(), 1 + kept);
    }
    store.Clear();
    EXPECT_EQ(device.use_count(), 1);
}

TEST_F(CatalogueParser, AnswersThatAreNoCatalogueAddNothing)
{
    // "{\"ArrayData\":[]}" is an object once wrapped, not an array. The last answer becomes a
    // whole document followed by "{ }", which is refused as trailing text.
    const QString answers[] = {
        "",
        "   ",
        "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>",
        "HTTP/1.1 404 Not Found",
        "{}",
        R"({"ArrayData":[]})",
        R"("text")",
        "42",
        "null",
        "[",
        "[]]",
        "[] []",
        "[" + element() + "",
        "[" + element() + ",]",
        "['single']",
        "[{\"id\":1,}]",
        "[1e400]",
        "[NaN]",
        "[Infinity]",
        "[01]",
        "[\"unterminated]",
        "[\"control\tchar\"]",
        "[\"bad escape \\x\"]",
        "[\"lone \\ud800 surrogate\"]",
        "[] , \"Other\": 1 } {",
    };
    for (const QString &answer : answers) {
        EXPECT_FALSE(parse(answer)) << answer.toStdString();
        EXPECT_EQ(store.Count(), 0) << answer.toStdString();
    }
}

TEST_F(CatalogueParser, WrappedDocumentShape)
{
    // Members before and after "ArrayData" are allowed. The first "ArrayData" decides the case,
    // whatever follows it.
    const std::pair<QString, bool> cases[] = {
        {"[]", false},                                   // not wrapped: not an object
        {"{ \"Other\":[] }", false},                     // no "ArrayData"
        {"{ \"ArrayData\":{} }", false},                 // not an array
        {"{ \"arraydata\":[] }", false},                 // names are compared exactly
        {"{ \"ArrayData\":[], \"ArrayData\":5 }", true}, // the first "ArrayData" counts
        {"{ \"ArrayData\":5, \"ArrayData\":[] }", false},
        {"{ \"Before\":[1,{}], \"ArrayData\":[] , \"After\":{\"x\":[]} }", true},
    };
    for (const auto &[wrapped, ok] : cases)
        EXPECT_EQ(parseWrapped(wrapped), ok) << wrapped.toStdString();
}

TEST_F(CatalogueParser, NulAndByteOrderMarkAreRejected)
{
    const QString nul(QChar(0));
    EXPECT_FALSE(parse("[]" + nul + "garbage"));
    // Once wrapped, a complete document stands before the NUL, and the text is still refused.
    EXPECT_FALSE(parse("[] }" + nul + "{ \"what follows\": 1")); // a whole document before the NUL
    EXPECT_FALSE(parse("[" + element({{"film_name", "\"a" + nul + "b\""}}) + "]"));
    // A byte order mark before the wrapped text is refused.
    EXPECT_FALSE(parseWrapped(QChar(0xFEFF) + wrapCatalogue("[]")));
    // A body starting with the UTF-8 byte order mark is refused after decoding as well.
    EXPECT_FALSE(parse(decodeCatalogueBody("\xEF\xBB\xBF[]")));
    EXPECT_EQ(store.Count(), 0);
}

TEST_F(CatalogueParser, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    // Builds depth opening brackets followed by depth closing ones.
    const auto nested = [](int depth) { return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']')); };
    const int kHuge = 200000;
    EXPECT_FALSE(parse(QString(kHuge, QLatin1Char('['))));
    EXPECT_FALSE(parse(QString(kHuge, QLatin1Char('{'))));
    EXPECT_FALSE(parse(nested(kHuge)));
    // Huge nesting is refused without recursion deep enough to overflow the stack, whether it
    // comes at the top or inside a member.
    EXPECT_FALSE(parse("[" + element({{"plot", nested(kHuge)}}) + "]"));
    EXPECT_FALSE(parse("[" + element({{"plot", nested(998)}}) + "]")); // 1001 levels with the wrap
    EXPECT_EQ(store.Count(), 0);

    // Deep but within bounds: accepted, the member's text is empty.
    ASSERT_TRUE(parse("[" + element({{"plot", nested(997)}}) + "]"));
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Objects(0)->MoviePlot, "");
}

TEST_F(CatalogueParser, BodyToEntries)
{
    // One title uses a JSON escape and the other raw UTF-8 bytes; both must reach the store as the
    // same kind of accented text.
    const QByteArray body = "[" + element({{"film_name", R"("Perch\u00e8 no")"}}).toUtf8() + "," +
                            element({{"film_name", "\"Citt\xC3\xA0\""}}, "2").toUtf8() + "]";
    ASSERT_TRUE(parse(decodeCatalogueBody(body)));
    EXPECT_EQ(storeStrings(), QStringList({QStringLiteral("Perch\u00e8 no"), QStringLiteral("Citt\u00e0")}));
}

} // namespace

namespace {

// A JSON string literal of text with every kind of escape the device may write, spread so
// that escapes fall at every place within and across the parser's eight-unit steps.
QString randomJsonString(std::mt19937 &random, QString &expected)
{
    // Each pair holds an escape as written and the text it stands for. The surrogate-pair escape
    // stands for one character outside the Basic Multilingual Plane.
    static const std::pair<const char *, const char16_t *> kEscapes[] = {
        {"\\\"", u"\""},        {"\\\\", u"\\"},        {"\\/", u"/"},
        {"\\n", u"\n"},         {"\\t", u"\t"},         {"\\b", u"\b"},
        {"\\u00e0", u"\u00e0"}, {"\\u20AC", u"\u20ac"}, {"\\ud83c\\udfac", u"\U0001F3AC"},
    };
    static const char16_t kPlain[] = u"abcXYZ 019.,-'\u00e8\u0153\u20ac";
    QString literal = "\"";
    expected.clear();
    const int length = int(random() % 40);
    for (int i = 0; i < length; ++i) {
        // About one item in five is an escape.
        if (random() % 5 == 0) {
            const auto &[escape, text] = kEscapes[random() % std::size(kEscapes)];
            literal += QLatin1String(escape);
            expected += QString::fromUtf16(text);
        } else {
            // The minus one leaves out the array's terminating NUL.
            const QChar c(kPlain[random() % (std::size(kPlain) - 1)]);
            literal += c;
            expected += c;
        }
    }
    return literal + "\"";
}

} // namespace

TEST_F(CatalogueParser, TextsWithEscapesComeOutWhole)
{
    // Members the client does not keep lie between the kept ones, with escapes of their own.
    std::mt19937 random(7);
    // With a fixed seed, the forty rounds of thirty elements are the same on every run.
    for (int round = 0; round < 40; ++round) {
        QStringList elements;
        std::vector<std::array<QString, 3>> expected;
        for (int i = 0; i < 30; ++i) {
            std::array<QString, 3> texts;
            QString skipped;
            const QString title = randomJsonString(random, texts[0]);
            const QString unknown = randomJsonString(random, skipped);
            const QString plot = randomJsonString(random, texts[1]);
            const QString cast = randomJsonString(random, texts[2]);
            // The unknown "zz" member gets an escaped text of its own, which is generated and then
            // discarded.
            elements << element({{"film_name", title}, {"zz", unknown}, {"plot", plot}, {"cast", cast}},
                                QString::number(i));
            expected.push_back(texts);
        }
        store.Clear();
        ASSERT_TRUE(parse("[" + elements.join(",") + "]"));
        ASSERT_EQ(store.Count(), 30);
        for (int i = 0; i < 30; ++i) {
            const TMovieInfo &e = *store.Objects(i);
            ASSERT_EQ(e.MovieTitle, expected[std::size_t(i)][0]) << round << " " << i;
            ASSERT_EQ(store.Strings(i), expected[std::size_t(i)][0]);
            ASSERT_EQ(e.MoviePlot, expected[std::size_t(i)][1]);
            ASSERT_EQ(e.MovieCast, expected[std::size_t(i)][2]);
            ASSERT_EQ(e.MovieID, QString::number(i));
            ASSERT_EQ(e.MoviePath, "/media/film" + QString::number(i));
        }
    }
}

TEST_F(CatalogueParser, AnEntryOutlivesTheRestOfItsCatalogue)
{
    ASSERT_TRUE(parse("[" + element({}, "1") + "," + element({{"plot", "\"Trama \\u00e8 lunga\""}}, "2") + "," +
                      element({}, "3") + "]"));
    // entry returns a shared pointer, so the entry outlives the Clear that follows.
    std::shared_ptr<TMovieInfo> kept = store.entry(1);
    store.Clear();
    // The texts are whole, and end as every text does.
    EXPECT_EQ(kept->MovieTitle, "Film 2");
    EXPECT_EQ(kept->MoviePlot, QString::fromUtf16(u"Trama \u00e8 lunga"));
    EXPECT_EQ(kept->MovieYear, "1999");
    for (const QString *field : {&kept->MovieTitle, &kept->MoviePlot, &kept->MoviePath, &kept->MovieID})
        EXPECT_EQ(field->utf16()[field->size()], 0);

    // Editing one field changes that field alone, whatever else shares its text.
    const QString titleBefore = kept->MovieTitle;
    // Growing the title by 500 characters must change neither the earlier copy of the title nor
    // any other field.
    kept->MovieTitle += QString(500, 'x');
    // The director was "Director 2"; replacing its first character gives "director 2".
    kept->MovieDirector.replace(0, 1, "d");
    // The id "2" loses its only character and becomes empty.
    kept->MovieID.chop(1);
    EXPECT_EQ(titleBefore, "Film 2");
    EXPECT_EQ(kept->MovieTitle, "Film 2" + QString(500, 'x'));
    EXPECT_EQ(kept->MovieDirector, "director 2");
    EXPECT_EQ(kept->MovieID, "");
    EXPECT_EQ(kept->ImageName, "cover2.jpg");
    EXPECT_EQ(kept->MoviePlot, QString::fromUtf16(u"Trama \u00e8 lunga"));
    EXPECT_EQ(kept->MovieDuration, "120");
}

TEST_F(CatalogueParser, EntriesKeepOnlyTheirOwnTexts)
{
    // Each element carries 100 KB the client does not keep: the entries' texts must not hold
    // on to the catalogue's text around them.
    const QString bulk = "\"" + QString(100 * 1024, 'b') + "\"";
    QStringList elements;
    for (int i = 0; i < 20; ++i)
        elements << element({{"notes", bulk}, {"year", QString::number(1990 + i)}}, QString::number(i));
    ASSERT_TRUE(parse("[" + elements.join(",") + "]"));
    ASSERT_EQ(store.Count(), 20);
    EXPECT_EQ(store.Objects(19)->MovieYear, "2009");
    // The first kept text starts the shared buffer, so its capacity is the buffer's.
    EXPECT_LT(store.Objects(0)->MovieID.capacity(), 20 * 1024);
}
