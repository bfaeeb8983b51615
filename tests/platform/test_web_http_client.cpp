// The configurable web client against scripted local HTTP and HTTPS servers; the HTTPS
// server's CA and certificate are made with openssl for each test.
#include "TempDir.h"
#include "WebTestServer.h"

#include "platform/PlatformError.h"
#include "platform/WebHttpClient.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using platform::PlatformError;
using platform::WebHttpClient;

namespace {

std::string str(const QString &s)
{
    return s.toStdString();
}

// code holds the PlatformError's errorCode, which for an HTTP failure is the status code.
struct Outcome {
    QString error; // empty: no error
    int code = 0;
    QByteArray body;
};
// Only PlatformError is caught. On failure the body stays empty and an empty message becomes a
// placeholder, so an error is never mistaken for success.
Outcome fetch(WebHttpClient &web, const QString &url)
{
    Outcome o;
    try {
        o.body = web.get(url);
    } catch (const PlatformError &e) {
        o.error = e.message().isEmpty() ? QStringLiteral("<empty message>") : e.message();
        o.code = e.errorCode();
    }
    return o;
}

// The server records headers as [name, value] pairs. Names are compared ignoring case, and every
// matching value is returned in order, so a header sent twice shows up twice.
QStringList headerValues(const QJsonObject &request, const QString &name)
{
    QStringList values;
    for (const QJsonValue &h : request["headers"].toArray())
        if (h.toArray()[0].toString().compare(name, Qt::CaseInsensitive) == 0)
            values << h.toArray()[1].toString();
    return values;
}

// A fixed user agent, three extra headers and a redirect limit of 15. The first test checks each
// header arrives exactly once.
WebHttpClient::Options searchOptions()
{
    WebHttpClient::Options o;
    o.userAgent = QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) Test");
    o.headers = {{"Proxy-Connection", "keep-alive"}, {"Cache-control", "no-cache"}, {"Accept", "text/html"}};
    o.maxRedirects = 15;
    return o;
}

} // namespace

TEST(WebHttpClient, SpeaksHttp11WithItsOwnHeadersAndKeepsNoCookies)
{
    WebTestServer server({{"/page", route(200, "page", {{"Set-Cookie", "id=42; Path=/"}})},
                          {"/gone", route(404, "nothing here")},
                          {"/odd", QJsonObject{{"status", 410}, {"reason", "Sparito"}, {"body", ""}}}});
    ASSERT_TRUE(server.start());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    WebHttpClient web(searchOptions());
    EXPECT_EQ(web.get(base + "/page"), "page");
    EXPECT_EQ(str(web.lastStatusLine()), "HTTP/1.1 200 OK");
    // The second request comes after a Set-Cookie answer. The loop below checks that no Cookie
    // header went out.
    EXPECT_EQ(web.get(base + "/page"), "page");
    const Outcome gone = fetch(web, base + "/gone");
    // A failed status becomes the error text, its code becomes errorCode, and lastStatusCode is
    // updated even though get threw.
    EXPECT_EQ(str(gone.error), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(gone.code, 404);
    EXPECT_EQ(web.lastStatusCode(), 404);
    EXPECT_EQ(str(fetch(web, base + "/odd").error), "HTTP/1.1 410 Sparito");

    const QList<QJsonObject> requests = server.requests();
    // Four requests for four calls: no failed status was retried.
    ASSERT_EQ(requests.size(), 4);
    for (const QJsonObject &r : requests) {
        EXPECT_EQ(str(r["version"].toString()), "HTTP/1.1");
        EXPECT_EQ(headerValues(r, "User-Agent"), QStringList{"Mozilla/5.0 (X11; Linux x86_64) Test"});
        EXPECT_EQ(headerValues(r, "Proxy-Connection"), QStringList{"keep-alive"});
        EXPECT_EQ(headerValues(r, "Cache-control"), QStringList{"no-cache"});
        EXPECT_EQ(headerValues(r, "Accept"), QStringList{"text/html"});
        EXPECT_EQ(headerValues(r, "Cookie"), QStringList{}) << "no cookie is kept or sent";
        EXPECT_EQ(headerValues(r, "Upgrade"), QStringList{}) << "no HTTP/2 upgrade";
    }
}

TEST(WebHttpClient, RedirectsAreFollowedOnlyToTheWebAndOnlySoFar)
{
    QJsonObject routes{{"/final", route(200, "final")}};
    const auto redirect = [](const QString &to) { return route(302, {}, {{"Location", to}}); };
    routes.insert("/to-final", redirect("/final"));
    routes.insert("/to-ftp", redirect("ftp://127.0.0.1/final"));
    routes.insert("/to-file", redirect("file:///etc/hostname"));
    routes.insert("/to-gopher", redirect("gopher://127.0.0.1/final"));
    // chain1 to chain4 and then /final takes four redirects. A limit of 4 succeeds while 3 fails,
    // and a limit of 0 fails on the very first redirect.
    for (int i = 1; i <= 4; ++i)
        routes.insert(QStringLiteral("/chain%1").arg(i),
                      redirect(i == 4 ? "/final" : QStringLiteral("/chain%1").arg(i + 1)));
    WebTestServer server(routes);
    ASSERT_TRUE(server.start());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    const struct {
        int maxRedirects;
        QString path;
        QByteArray body; // empty: fails
    } cases[] = {
        {15, "/to-final", "final"}, {15, "/chain1", "final"}, {4, "/chain1", "final"}, {3, "/chain1", {}},
        {15, "/to-ftp", {}},        {15, "/to-file", {}},     {15, "/to-gopher", {}},  {0, "/to-final", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(str(c.path) + " max " + std::to_string(c.maxRedirects));
        WebHttpClient::Options o = searchOptions();
        o.maxRedirects = c.maxRedirects;
        WebHttpClient web(o);
        const Outcome got = fetch(web, base + c.path);
        EXPECT_EQ(got.body, c.body);
        EXPECT_EQ(got.error.isEmpty(), !c.body.isEmpty()) << str(got.error);
        // Any newline in the body would point to a local file, such as the file: target, having
        // been read.
        EXPECT_FALSE(got.body.contains('\n')) << "nothing local was read";
    }
    WebHttpClient::Options o = searchOptions();
    o.maxRedirects = 0;
    WebHttpClient noRedirects(o);
    // With redirects off, the 302 itself is reported as the error, with its full status line.
    EXPECT_EQ(str(fetch(noRedirects, base + "/to-final").error), "HTTP/1.1 302 Found");
}

TEST(WebHttpClient, AnAddressWithoutAWebSchemeIsNoAddress)
{
    WebTestServer server({{"/final", route(200, "final")}});
    ASSERT_TRUE(server.start());
    const QString port = QString::number(server.port());
    WebHttpClient web(searchOptions());
    // Each address lacks an http or https scheme at its very start, whether it has no scheme, is
    // scheme-relative, starts with a space, or uses ftp or file. Each is refused before anything
    // is sent.
    const QString addresses[] = {
        "127.0.0.1:" + port + "/final",
        "localhost:" + port + "/final",
        "//127.0.0.1:" + port + "/final",
        "/final",
        "",
        " http://127.0.0.1:" + port + "/final",
        "ftp://127.0.0.1:" + port + "/final",
        "file:///etc/hostname",
    };
    for (const QString &a : addresses) {
        SCOPED_TRACE(str(a));
        const Outcome got = fetch(web, a);
        EXPECT_FALSE(got.error.isEmpty());
        EXPECT_TRUE(got.body.isEmpty());
    }
    EXPECT_EQ(server.requests().size(), 0) << "nothing was guessed";
    // The scheme is matched without regard to case.
    EXPECT_EQ(web.get("HTTP://127.0.0.1:" + port + "/final"), "final") << "the scheme's case does not matter";

    WebHttpClient::Options plain = searchOptions();
    // With only http allowed, an https address is refused.
    plain.allowedProtocols = "http";
    WebHttpClient pictures(plain);
    EXPECT_FALSE(fetch(pictures, "https://localhost:" + port + "/final").error.isEmpty());
}

TEST(WebHttpClient, HttpsTrustsTheExtraCaBesideTheSystemStoreOnlyForItsNames)
{
    TempDir dir;
    TestCertificates certs;
    // The helper writes a CA, a certificate and its key into the temporary directory.
    ASSERT_TRUE(makeTestCertificates(dir.path(), &certs));
    WebTestServer https({{"/search", route(200, "results")}}, certs.certificate, certs.key);
    ASSERT_TRUE(https.start());
    const QString good = QStringLiteral("https://localhost:%1/search").arg(https.port());
    const QString wrongName = QStringLiteral("https://127.0.0.1:%1/search").arg(https.port());

    // The extra CA comes after the system bundle in the store the client builds: trusting it
    // shows the whole bundle was read.
    WebHttpClient::Options trusting = searchOptions();
    trusting.extraCaFile = certs.caFile;
    WebHttpClient web(trusting);
    EXPECT_EQ(web.get(good), "results");
    EXPECT_EQ(str(web.lastStatusLine()), "HTTP/1.1 200 OK");
    EXPECT_FALSE(fetch(web, wrongName).error.isEmpty()) << "the certificate names localhost only";

    // Without the extra CA, the system store alone does not trust this server.
    WebHttpClient untrusting(searchOptions());
    const Outcome refused = fetch(untrusting, good);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(refused.body.isEmpty());

    WebHttpClient::Options missing = searchOptions();
    missing.extraCaFile = dir.file("no-such-ca.pem");
    // A missing CA file is rejected when the client is built, not at its first request.
    EXPECT_THROW(WebHttpClient{missing}, PlatformError);

    // A redirect from plain HTTP to the trusted HTTPS server is followed; with only https allowed
    // for redirects, one to plain HTTP is not.
    WebTestServer plain({{"/to-https", route(302, {}, {{"Location", good}})},
                         {"/to-http", route(302, {}, {{"Location", "/plain"}})},
                         {"/plain", route(200, "plain")}});
    ASSERT_TRUE(plain.start());
    const QString plainBase = QStringLiteral("http://127.0.0.1:%1").arg(plain.port());
    // A redirect from http to the trusted https server is followed.
    EXPECT_EQ(web.get(plainBase + "/to-https"), "results");
    WebHttpClient::Options httpsOnly = trusting;
    // redirectProtocols limits only the targets of redirects. The first plain-http request is
    // still made, the hop to https is followed, and the hop to /plain is refused before the server
    // ever sees it.
    httpsOnly.redirectProtocols = "https";
    WebHttpClient strict(httpsOnly);
    EXPECT_EQ(strict.get(plainBase + "/to-https"), "results");
    EXPECT_FALSE(fetch(strict, plainBase + "/to-http").error.isEmpty());
    EXPECT_FALSE(plain.targets().contains("/plain"));
}

TEST(WebHttpClient, ARequestOnAWorkerEndsSoonAfterItIsCancelled)
{
    WebTestServer server({{"/hang", route(200, {}, {}, "hang")}});
    ASSERT_TRUE(server.start());
    std::atomic<bool> stop = false;
    Outcome got;
    qint64 afterStop = -1;
    QElapsedTimer clock;
    std::thread worker([&] {
        WebHttpClient::Options o = searchOptions();
        // The client calls this predicate while the request waits, and a true result ends the
        // request.
        o.cancelled = [&] { return stop.load(); };
        WebHttpClient web(o);
        got = fetch(web, QStringLiteral("http://127.0.0.1:%1/hang").arg(server.port()));
        // clock starts just before stop is set, so afterStop measures how long the request took to
        // end after cancelling.
        afterStop = clock.elapsed();
    });
    // 500 ms lets the request reach the hanging server before it is cancelled.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    clock.start();
    stop = true;
    worker.join();
    EXPECT_TRUE(got.error.contains("cancelled")) << str(got.error);
    EXPECT_LT(afterStop, 5000) << "long before the request's own stall limit";
}
