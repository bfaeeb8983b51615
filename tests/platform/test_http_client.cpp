// The HTTP client against the stand-in device on 127.0.0.1: the device records every request
// as it arrived and parses multipart bodies with Python's standard MIME parser.
#include "StandInDevice.h"
#include "TestImages.h"

#include "platform/HttpClient.h"
#include "platform/MultipartBody.h"
#include "platform/PlatformError.h"
#include "platform/TextCodecs.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using platform::HttpClient;
using platform::MultipartBody;
using platform::MultipartPart;
using platform::PlatformError;
namespace codecs = platform::codecs;

namespace {

// Every URL in the tests is built on this base, so all traffic goes to the device on the default
// HTTP port.
const QString kDevice = QStringLiteral("http://127.0.0.1");
const QString kCatalogue = kDevice + QStringLiteral("/ulvo/desk/movie_list.php");
const QString kPostData = kDevice + QStringLiteral("/ulvo/desk/post_movie_data.php");

// Converting to std::string lets a failing EXPECT_EQ print the text itself.
std::string str(const QString &s)
{
    return s.toStdString();
}

// The error a call raises: its message and code; "<no error>" when it raises none.
struct Raised {
    QString message = QStringLiteral("<no error>");
    int code = -1;
};
// Runs f and catches only PlatformError, so any other exception still escapes and fails the test.
// When f returns normally, the default Raised comes back with code -1, and tests match against its
// "<no error>" message.
Raised raised(const std::function<void()> &f)
{
    try {
        f();
    } catch (const PlatformError &e) {
        return {e.message(), e.errorCode()};
    }
    return {};
}

// Each entry of request["headers"] is an array whose element 0 is the header name. Names are
// lower-cased because HTTP header names ignore case, and the set drops order and duplicates so a
// test can compare the exact set sent.
QSet<QString> headerNames(const QJsonObject &request)
{
    QSet<QString> names;
    for (const QJsonValue &h : request["headers"].toArray())
        names.insert(h.toArray()[0].toString().toLower());
    return names;
}

class HttpClientTest : public ::testing::Test {
protected:
    // The default timeouts are static to HttpClient, and some tests shorten them. Restoring them
    // here keeps a later test from inheriting a short time-out.
    void TearDown() override { HttpClient::setDefaultTimeouts(HttpClient::Timeouts{}); }

    // Replacing m_device destroys any device started earlier, so a test may call this once per
    // case, as the header-judging test does. Tests ASSERT on the result because nothing else works
    // if the device failed to start.
    bool startDevice(QList<VirtualDevice> devices = {VirtualDevice{}})
    {
        m_device = std::make_unique<StandInDevice>(std::move(devices));
        return m_device->start();
    }
    // Only valid after startDevice; before that m_device is null.
    StandInDevice &device() { return *m_device; }

    std::unique_ptr<StandInDevice> m_device;
};

} // namespace

TEST_F(HttpClientTest, SendsTheDevicesHeadersAndNothingElse)
{
    ASSERT_TRUE(startDevice());
    HttpClient http;
    http.get(kCatalogue);
    MultipartBody body;
    body.addPart({"movie_id", {}, "text/plain", "quoted-printable", "7"});
    http.post(kPostData, body);

    const QList<QJsonObject> requests = device().received("http");
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonObject &r : requests) {
        SCOPED_TRACE(str(r["method"].toString()));
        EXPECT_EQ(str(r["version"].toString()), "HTTP/1.1");
        EXPECT_EQ(StandInDevice::headers(r, "Accept"), QStringList{"text/html, */*"});
        EXPECT_EQ(StandInDevice::headers(r, "User-Agent"), QStringList{"Mozilla/3.0 (compatible; Indy Library)"});
        EXPECT_EQ(StandInDevice::headers(r, "Host"), QStringList{"127.0.0.1"});
    }
    // An exact set comparison: any extra header the client adds makes the test fail.
    EXPECT_EQ(headerNames(requests[0]), (QSet<QString>{"host", "user-agent", "accept"}));
    EXPECT_EQ(headerNames(requests[1]),
              (QSet<QString>{"host", "user-agent", "accept", "content-length", "content-type"}))
        << "no Expect, no compression, no chunking";
    EXPECT_TRUE(StandInDevice::header(requests[1], "Content-Type").startsWith("multipart/form-data; boundary="));
    // The declared length must equal the number of body bytes the device actually counted.
    EXPECT_EQ(StandInDevice::header(requests[1], "Content-Length").toInt(), requests[1]["bodyLength"].toInt());
}

// libcurl asks for "100 Continue" before a body over 1 MiB unless told not to; the device
// does not answer it, and a cover upload posts such bodies.
TEST_F(HttpClientTest, APostOverOneMebibyteCarriesNoExpect)
{
    ASSERT_TRUE(startDevice());
    // One byte past 1 MiB, just over the size at which libcurl starts asking for 100 Continue. The
    // fill does not repeat every 256 bytes, so a shifted or dropped byte shows: byte 251 is
    // 251*7+1 = 1758, stored as 0xDE.
    QByteArray picture(1024 * 1024 + 1, '\0');
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 7 + i / 251);
    MultipartBody body;
    body.addPart({"movie_id", {}, "text/plain", "quoted-printable", "7"});
    body.addPart({"file", "cover.jpg", "image/jpeg", "binary", picture});
    HttpClient http;
    http.post(kPostData, body);

    const QList<QJsonObject> requests = device().received("http");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(headerNames(requests[0]),
              (QSet<QString>{"host", "user-agent", "accept", "content-length", "content-type"}));
    EXPECT_EQ(StandInDevice::headers(requests[0], "Expect"), QStringList{});
    const QJsonArray parts = requests[0]["parts"].toArray();
    ASSERT_EQ(parts.size(), 2);
    // Part 1 is the picture. Its raw bytes must match exactly, with no encoding applied to a
    // binary part.
    EXPECT_EQ(StandInDevice::bytes(parts[1].toObject()["raw"]), picture);
}

TEST_F(HttpClientTest, ReturnsTheBodyBytesUnchanged)
{
    VirtualDevice sala;
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // 256 * 20000 = 5,120,000 bytes, every value from 0 to 255 appearing 20000 times.
    sala.catalogue = all.repeated(20000); // about 5 MB, every byte value
    // A zero-length cover checks that an empty 200 answer returns an empty array rather than
    // raising.
    sala.covers = {{"empty.jpg", QByteArray()}};
    ASSERT_TRUE(startDevice({sala}));

    HttpClient http;
    EXPECT_EQ(http.get(kCatalogue), sala.catalogue);
    EXPECT_EQ(str(http.lastStatusLine()), "HTTP/1.1 200 OK");
    EXPECT_EQ(http.get(kDevice + "/ulvo/img/repo/norm/empty.jpg"), QByteArray());
}

TEST_F(HttpClientTest, AStatusOutside2xxRaisesWithTheStatusLineAndNoRedirectIsFollowed)
{
    struct Case {
        int status;
        QString reason;
        QString expected; // the message; empty: no error
    };
    // The 2xx cases, including an unnamed 299 with its own reason, must pass. Every other status
    // must raise the status line exactly as sent, so the custom reason "Vietato" appears verbatim
    // in the message.
    const Case cases[] = {
        {200, {}, {}},
        {201, {}, {}},
        {204, {}, {}},
        {299, "Fine", {}},
        {404, {}, "HTTP/1.1 404 Not Found"},
        {500, {}, "HTTP/1.1 500 Internal Server Error"},
        {403, "Vietato", "HTTP/1.1 403 Vietato"},
        {301, {}, "HTTP/1.1 301 Moved Permanently"},
        {302, {}, "HTTP/1.1 302 Found"},
        {307, {}, "HTTP/1.1 307 Temporary Redirect"},
        {400, {}, "HTTP/1.1 400 Bad Request"},
    };
    VirtualDevice sala;
    for (const Case &c : cases) {
        HttpRoute route;
        route.status = c.status;
        route.reason = c.reason;
        // A 204 carries no body in HTTP, so that route sends none.
        route.body = c.status == 204 ? QByteArray() : QByteArray("body");
        // Every route offers a Location header, and /moved exists and would answer 200. A followed
        // redirect would therefore succeed quietly, which is why the received requests are checked
        // afterwards.
        route.headers = {{"Location", "/moved"}};
        sala.routes.insert("/status/" + QString::number(c.status), route);
    }
    sala.routes.insert("/moved", HttpRoute{});
    ASSERT_TRUE(startDevice({sala}));

    HttpClient http; // one client for all: a failure leaves it usable
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const Raised r = raised([&] { http.get(kDevice + "/status/" + QString::number(c.status)); });
        if (c.expected.isEmpty()) {
            EXPECT_EQ(str(r.message), "<no error>");
        } else {
            EXPECT_EQ(str(r.message), str(c.expected));
            // The error code is the HTTP status number itself.
            EXPECT_EQ(r.code, c.status);
        }
    }
    // The device logs every request, so any request to /moved proves a redirect was taken.
    for (const QJsonObject &request : device().received("http"))
        EXPECT_NE(str(request["path"].toString()), "/moved") << "a redirect was followed";
}

TEST_F(HttpClientTest, APostRefusedByTheDeviceRaisesWithTheStatusLine)
{
    VirtualDevice sala;
    // Only the post route answers 500; the rest of the device behaves normally.
    sala.postStatus = 500;
    ASSERT_TRUE(startDevice({sala}));
    MultipartBody body;
    body.addPart({"movie_id", {}, "text/plain", "quoted-printable", "7"});
    HttpClient http;
    EXPECT_EQ(str(raised([&] { http.post(kPostData, body); }).message), "HTTP/1.1 500 Internal Server Error");
}

TEST_F(HttpClientTest, ARefusedConnectionRaisesConnectionRefused)
{
    VirtualDevice silent;
    // With HTTP switched off the port refuses connections. GET and POST must both report the same
    // message.
    silent.httpMode = "off";
    ASSERT_TRUE(startDevice({silent}));
    HttpClient http;
    EXPECT_EQ(str(raised([&] { http.get(kCatalogue); }).message), "Connection refused");
    MultipartBody body;
    body.addPart({"movie_id", {}, "text/plain", "quoted-printable", "7"});
    EXPECT_EQ(str(raised([&] { http.post(kPostData, body); }).message), "Connection refused");
}

TEST_F(HttpClientTest, AConnectionClosedWithoutAnAnswerRaises)
{
    VirtualDevice rude;
    // The request must reach the device, as the last check shows, before the connection closes
    // unanswered. Only a non-empty message is required, not a particular one.
    rude.httpMode = "drop";
    ASSERT_TRUE(startDevice({rude}));
    HttpClient http;
    const Raised r = raised([&] { http.get(kCatalogue); });
    EXPECT_NE(str(r.message), "<no error>");
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(device().received("http").size(), 1) << "the request reached the device";
}

TEST_F(HttpClientTest, AStalledAnswerIsAbandonedAfterTheStallTimeOut)
{
    VirtualDevice stuck;
    stuck.httpMode = "hang";
    ASSERT_TRUE(startDevice({stuck}));
    // Short timeouts keep the test quick; TearDown puts the defaults back.
    HttpClient::setDefaultTimeouts({5000, 2, 120});

    MultipartBody body;
    body.addPart({"movie_id", {}, "text/plain", "quoted-printable", "7"});
    const std::pair<const char *, std::function<void(HttpClient &)>> requests[] = {
        {"GET", [](HttpClient &h) { h.get(kCatalogue); }},
        {"POST", [&](HttpClient &h) { h.post(kPostData, body); }},
    };
    for (const auto &[name, request] : requests) {
        SCOPED_TRACE(name);
        // A fresh client for each method, so a client that gave up on the GET cannot affect the
        // POST.
        HttpClient http;
        QElapsedTimer clock;
        clock.start();
        const Raised r = raised([&] { request(http); });
        const qint64 waited = clock.elapsed();
        EXPECT_NE(str(r.message), "<no error>");
        // The lower bound shows the client actually waited out the stall instead of failing at
        // once.
        EXPECT_GE(waited, 1500) << "gave up before the stall time-out";
        EXPECT_LT(waited, 60000) << "returned within a generous bound";
    }
}

TEST_F(HttpClientTest, ASlowAnswerThatComesWithinTheStallTimeOutIsTaken)
{
    VirtualDevice slow;
    // The device waits 500 ms before answering, well inside the timeouts set below, so the answer
    // must be taken.
    slow.httpDelayMs = 500;
    slow.catalogue = "[]";
    ASSERT_TRUE(startDevice({slow}));
    HttpClient::setDefaultTimeouts({5000, 5, 120});
    HttpClient http;
    EXPECT_EQ(http.get(kCatalogue), "[]");
}

TEST_F(HttpClientTest, MultipartPartsArriveWithTheirHeadersAndBytesUnchanged)
{
    ASSERT_TRUE(startDevice());

    // 10 words of 8 characters plus 20 of 9 make 260 characters with no line break, so the
    // quoted-printable form must be split with soft line breaks.
    QString longPlot;
    for (int i = 0; i < 30; ++i)
        longPlot += QStringLiteral("parola%1 ").arg(i);
    // Mixes a quote, an '=', a bare LF, a CR LF, a tab before a CR LF and a trailing blank: each
    // is a quoted-printable edge case.
    const QString plot =
        QStringLiteral("Trama = \u00e8 \"bella\" \n seconda riga\r\nterza \t\r\n") + longPlot + "fine ";
    QByteArray binary;
    for (int b = 0; b < 256; ++b)
        binary.append(char(b));
    // All 256 byte values, then text shaped like multipart delimiters, then a JPEG. This checks
    // that the part is neither split at a false boundary nor altered.
    binary += "\r\n--\r\n\r\n--boundary--\r\n" + testJpeg();

    struct Expected {
        MultipartPart part;
        QByteArray decoded; // the value once the transfer encoding is undone
        QString text;       // the value read in the part's charset (Latin-1 when none)
    };
    const QString title = QStringLiteral("Caff\u00e8\r\nNero \u2615");
    // U+20AC is above 0xFF, so the one-byte form turns it into '?' while U+00E8 stays as byte
    // 0xE8; hence the expected text "Drammatico è ?".
    const QString genre = QStringLiteral("Drammatico \u00e8 \u20ac");
    // The utf-8 parts are read back as UTF-8 and the rest as Latin-1. director and year check that
    // zero-length values survive both transfer encodings.
    const Expected expected[] = {
        {{"movie_id", {}, "text/plain", "quoted-printable", codecs::encodeQuotedPrintable("12")}, "12", "12"},
        {{"film_name", {}, R"(text/plain; charset="utf-8")", "8bit", title.toUtf8()}, title.toUtf8(), title},
        {{"genre", {}, "text/plain", "8bit", codecs::toOneByte(genre)},
         codecs::toOneByte(genre),
         QStringLiteral("Drammatico \u00e8 ?")},
        {{"plot", {}, "text/plain", "quoted-printable", codecs::encodeQuotedPrintable(codecs::toOneByte(plot))},
         codecs::toOneByte(plot),
         plot},
        {{"director", {}, R"(text/plain; charset="utf-8")", "8bit", {}}, {}, {}},
        {{"year", {}, "text/plain", "quoted-printable", {}}, {}, {}},
        {{"file", "cover.jpg", "image/jpeg", "binary", binary}, binary, QString::fromLatin1(binary)},
    };
    MultipartBody body;
    for (const Expected &e : expected)
        body.addPart(e.part);
    HttpClient http;
    http.post(kPostData, body);

    const QList<QJsonObject> posts = device().received("http");
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject post = posts[0];
    // A multipartError entry means the device's parser rejected the body; its text is printed to
    // show why.
    ASSERT_FALSE(post.contains("multipartError")) << str(post["multipartError"].toString());
    const QJsonArray parts = post["parts"].toArray();
    ASSERT_EQ(parts.size(), std::size(expected));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QJsonObject got = parts[i].toObject();
        const MultipartPart &want = expected[i].part;
        SCOPED_TRACE(str(want.name));
        EXPECT_EQ(str(got["name"].toString()), str(want.name)) << "parts keep their order";
        // The filename parameter is added only when the part has one, e.g. form-data; name="file";
        // filename="cover.jpg".
        const QString disposition = "form-data; name=\"" + want.name + "\"" +
                                    (want.fileName.isEmpty() ? QString() : "; filename=\"" + want.fileName + "\"");
        EXPECT_EQ(StandInDevice::headers(got, "Content-Disposition"), QStringList{disposition});
        EXPECT_EQ(StandInDevice::headers(got, "Content-Type"), QStringList{want.contentType});
        EXPECT_EQ(StandInDevice::headers(got, "Content-Transfer-Encoding"), QStringList{want.transferEncoding});
        // Three views of each part: bytes on the wire, bytes after the transfer encoding is
        // undone, and text in the part's charset.
        EXPECT_EQ(StandInDevice::bytes(got["raw"]), want.data) << "the bytes on the wire";
        EXPECT_EQ(StandInDevice::bytes(got["decoded"]), expected[i].decoded) << "as the standard parser decodes";
        EXPECT_EQ(got["text"].toString(), expected[i].text);
    }
}

TEST_F(HttpClientTest, APostOrAnErrorIsJudgedByItsHeadersWhateverTheBodyDoes)
{
    struct Case {
        const char *name;
        bool post;
        int status;
        HttpShape shape;
        const char *error; // nullptr: answered
    };
    // 1000 bytes at one byte per second would take about 1000 s, far past the time bound below, so
    // the client must decide from the status line and headers alone.
    HttpShape drip;
    drip.dripBytesPerSecond = 1;
    drip.generate = GeneratedBody::junk(1000);
    HttpShape hang;
    // No body byte is ever sent after the headers.
    hang.hangAfterBytes = 0;
    hang.generate = GeneratedBody::junk(1000);
    const Case cases[] = {
        {"post, body drips", true, 200, drip, nullptr},
        {"post, hangs after the headers", true, 201, hang, nullptr},
        {"post, error status, body hangs", true, 500, hang, "HTTP/1.1 500 Internal Server Error"},
        {"get, error status, body drips", false, 404, drip, "HTTP/1.1 404 Not Found"},
        {"get, 400, body hangs", false, 400, hang, "HTTP/1.1 400 Bad Request"},
        {"post, 400, body hangs", true, 400, hang, "HTTP/1.1 400 Bad Request"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDevice d;
        // The post and catalogue routes share the status and shape, so one device serves whichever
        // method the case uses.
        d.postStatus = c.status;
        d.postShape = c.shape;
        d.catalogueStatus = c.status;
        d.catalogueShape = c.shape;
        ASSERT_TRUE(startDevice({d}));
        MultipartBody body;
        body.addPart({"movie_id", {}, "text/plain", "quoted-printable", "7"});
        HttpClient http;
        QElapsedTimer clock;
        clock.start();
        const Raised r = raised([&] {
            const QByteArray answer = c.post ? http.post(kPostData, body) : http.get(kCatalogue);
            // For the cases that succeed, the returned body must be empty: the client stops after
            // the headers instead of reading the dripping or hanging body.
            EXPECT_TRUE(answer.isEmpty());
        });
        EXPECT_LT(clock.elapsed(), 15000) << "well before the 20 s stall limit";
        EXPECT_EQ(str(r.message), c.error ? c.error : "<no error>");
    }
}

TEST_F(HttpClientTest, AnAnswerPastItsCapStopsThereAndKeepsWhatArrived)
{
    VirtualDevice d;
    // 64 MiB of the repeating digits "0123456789", far beyond the cap set below.
    d.catalogueShape.generate = GeneratedBody::junk(qint64(64) * 1024 * 1024, "0123456789");
    ASSERT_TRUE(startDevice({d}));
    platform::TransferLimits limits = HttpClient::defaultLimits();
    // The cap is not a multiple of 10, so the cut falls inside the pattern and the tail shows
    // exactly where reading stopped.
    limits.maxBodyBytes = 1000003;
    HttpClient http;
    const Raised r = raised([&] { http.get(kCatalogue, limits); });
    EXPECT_EQ(str(r.message), "Risposta troppo grande (oltre 1000003 byte)");
    // The bytes read up to the cap are kept for the caller. Taking them clears them, so the second
    // call returns nothing.
    const QByteArray kept = http.takePartialBody();
    ASSERT_EQ(kept.size(), 1000003);
    EXPECT_TRUE(kept.startsWith("0123456789012"));
    EXPECT_EQ(kept.right(3), "012"); // byte 1,000,000 is a '0'
    EXPECT_TRUE(http.takePartialBody().isEmpty());
}
