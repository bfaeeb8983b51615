// The transport core's limits, event pump and path handling, through the device's HTTP client
// against a scripted local server that records every request target.
#include "PumpWatch.h"
#include "WebTestServer.h"

#include "platform/HttpClient.h"
#include "platform/PlatformError.h"
#include "platform/Transport.h"
#include "platform/WebHttpClient.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <thread>

using platform::HttpClient;
using platform::PlatformError;
using platform::TransferLimits;

namespace {

std::string str(const QString &s)
{
    return s.toStdString();
}

// Result of one timed call. error holds the PlatformError message or a placeholder, body holds the
// answer, and ms holds the wall time including any throw.
struct Outcome {
    QString error; // empty: no error
    QByteArray body;
    qint64 ms = 0;
};
// Only PlatformError is caught, so any other exception still escapes and fails the test. An empty
// message is replaced by "<empty message>" because an empty error means success to every caller.
Outcome timed(const std::function<QByteArray()> &f)
{
    Outcome o;
    QElapsedTimer clock;
    clock.start();
    try {
        o.body = f();
    } catch (const PlatformError &e) {
        o.error = e.message().isEmpty() ? QStringLiteral("<empty message>") : e.message();
    }
    o.ms = clock.elapsed();
    return o;
}

// Copies each key of extra into route, overwriting keys already there, so one route can be given
// extra server settings such as size or delayMs.
QJsonObject with(QJsonObject route, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        route.insert(it.key(), it.value());
    return route;
}

// Starts from the device defaults and shortens the stall limit and the low-speed window to 2 s
// with a floor of 1000 bytes/s, so a broken answer ends in seconds.
TransferLimits shortLimits()
{
    TransferLimits l = HttpClient::deviceLimits();
    l.stallSeconds = 2;
    l.lowSpeedBytesPerSecond = 1000;
    l.lowSpeedSeconds = 2;
    return l;
}

class TransportTest : public ::testing::Test {
protected:
    // The installed pump captures a test's locals. Clearing it keeps the next test from calling
    // into a dead stack frame.
    void TearDown() override { platform::setEventPump(nullptr); }
    QString url(const QString &path) const
    {
        // The path is appended as it stands, so dot segments and percent escapes reach the client
        // unchanged.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->port()).arg(path);
    }
    bool startServer(const QJsonObject &routes)
    {
        m_server = std::make_unique<WebTestServer>(routes);
        return m_server->start();
    }
    std::unique_ptr<WebTestServer> m_server;
};

} // namespace

TEST_F(TransportTest, AnswersThatBreakALimitEndWithinBoundsAndSayWhy)
{
    ASSERT_TRUE(startServer({
        {"/hang", route(200, {}, {}, "hang")},
        {"/hangBody", with(route(200, {}, {}, "hangBody"), {{"size", 1000}})},
        {"/drip", with(route(200, {}, {}, "drip"), {{"size", 100000}, {"intervalMs", 100}})},
        {"/big", with(route(200, {}, {}, "partial"), {{"size", 10'000'000}, {"send", 2'000'000}})},
        {"/bigError", with(route(500, {}, {}, "partial"), {{"size", 10'000'000}, {"send", 100'000}})},
        {"/fast", with(route(200, {}, {}, "huge"), {{"size", 20'000'000}})},
        {"/capped", with(route(200, {}, {}, "huge"), {{"size", 1'000'000}})},
        {"/lateStart", with(route(200, "[]"), {{"delayMs", 3500}})},
        {"/endlessHeaders", route(200, {}, {}, "endlessHeaders")},
    }));
    // /capped sends exactly 1,000,000 bytes and must succeed. /big sends 2,000,000 of a declared
    // 10,000,000 and must fail as too large, so the cap is inclusive.
    TransferLimits capped = shortLimits();
    capped.maxBodyBytes = 1'000'000;
    // Ends that must come long before any time limit: a stall limit far beyond the bound.
    TransferLimits cappedLongStall = capped;
    cappedLongStall.stallSeconds = 60;
    // With a 60 s stall limit, /bigError can only end on its 500 status. The server sends only
    // 100,000 of 10,000,000 bytes, so the client must report the status without waiting for the
    // whole body.
    TransferLimits longStall = shortLimits();
    longStall.stallSeconds = 60;
    // The floor's window passes before the first byte, which comes within the stall limit:
    // the floor counts from the answer's first byte, so the answer is taken.
    TransferLimits slowStart = shortLimits();
    // The 6 s stall limit covers the 3.5 s delay. The 2 s floor window has already passed when the
    // first byte comes, so the floor must count from that byte. minMs 3000 proves the delay really
    // happened.
    slowStart.stallSeconds = 6;
    const struct {
        const char *path;
        TransferLimits limits;
        QString errorPart; // empty: the request succeeds
        qint64 minMs, maxMs;
    } cases[] = {
        {"/hang", shortLimits(), "Nessun dato ricevuto per 2 s", 1500, 15000},
        {"/hangBody", shortLimits(), "Nessun dato ricevuto per 2 s", 1500, 15000},
        {"/drip", shortLimits(), "più lento di 1000 byte/s per 2 s", 1500, 15000},
        {"/big", cappedLongStall, "troppo grande", 0, 15000},
        {"/bigError", longStall, "HTTP/1.1 500 Internal Server Error", 0, 15000}, // read a little, not all
        {"/fast", HttpClient::deviceLimits(), {}, 0, 60000},
        {"/capped", capped, {}, 0, 60000}, // exactly at the cap
        {"/lateStart", slowStart, {}, 3000, 60000},
        // Headers that never end are cut at 256 KB, long before any time limit.
        {"/endlessHeaders", HttpClient::deviceLimits(), "Intestazioni della risposta troppo grandi (oltre 262144 byte)",
         0, 15000},
    };
    HttpClient http;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Every case reuses one client, so a request that failed must leave the client ready for
        // the next one.
        const Outcome o = timed([&] { return http.get(url(c.path), c.limits); });
        if (c.errorPart.isEmpty()) {
            EXPECT_EQ(str(o.error), "");
        } else {
            // Only part of the message is matched. The expected parts name the limit that was
            // broken, such as the 2 s stall or the 1000 byte/s floor.
            EXPECT_TRUE(o.error.contains(c.errorPart)) << str(o.error);
        }
        // Lower bounds of 1500 ms against 2 s limits leave slack for the timer, and the upper
        // bounds catch a limit that never fires.
        EXPECT_GE(o.ms, c.minMs);
        EXPECT_LT(o.ms, c.maxMs);
    }
}

TEST_F(TransportTest, APostWhoseBytesGoOutSlowlyButSteadilyOutlastsTheStallLimit)
{
    // The device takes the body at 8 MB/s: 48 MB keep going out for about 6 s, three times
    // the stall limit, with nothing received until the answer.
    constexpr int kBodyBytes = 48 * 1024 * 1024;
    // 48 MiB read at 8 MiB/s takes about 6 s. The 4000 ms minimum below confirms the body really
    // went out slowly while the 2 s stall limit did not end it.
    constexpr int kReadRate = 8 * 1024 * 1024;
    ASSERT_TRUE(startServer({{"/post", with(route(200, "OK"), {{"readBytesPerSecond", kReadRate}})}}));
    TransferLimits limits = shortLimits();
    limits.stallSeconds = 2;
    platform::MultipartBody body;
    body.addPart({"cover", "big.jpg", "image/jpeg", "binary", QByteArray(kBodyBytes, 'j')});
    HttpClient http;
    const Outcome o = timed([&] { return http.post(url("/post"), body, limits); });
    EXPECT_EQ(str(o.error), "");
    EXPECT_GE(o.ms, 4000) << "the device read the body slowly";
}

TEST_F(TransportTest, TheDevicesDefaultsEndADripButNotASlowStart)
{
    ASSERT_TRUE(startServer({
        {"/drip", with(route(200, {}, {}, "drip"), {{"size", 100000}, {"intervalMs", 100}})},
        {"/late", with(route(200, "[]"), {{"delayMs", 4000}})},
    }));
    HttpClient http;
    // With the default limits, an answer whose first byte comes after 4 s must still be taken.
    EXPECT_EQ(http.get(url("/late")), "[]") << "a device slow to begin its answer is waited for";
    const Outcome drip = timed([&] { return http.get(url("/drip")); });
    EXPECT_TRUE(drip.error.contains("più lento")) << str(drip.error);
    // At roughly 10 bytes/s, the 100,000-byte drip would last about 10,000 s. The default floor
    // must end it well within 40 s.
    EXPECT_LT(drip.ms, 40000) << "10 bytes/s ends after the floor's time, not after 100,000 s";
    const TransferLimits d = HttpClient::deviceLimits();
    // A totalSeconds of 0 means the defaults have no overall time cap.
    EXPECT_EQ(d.totalSeconds, 0) << "a 210 MB catalogue over 100 Mbit needs ~17 s; no total cap";
    EXPECT_GE(d.maxBodyBytes, qint64(300) * 1000 * 1000);
}

TEST_F(TransportTest, APathIsSentAsItsBytesWithoutResolvingDotSegments)
{
    ASSERT_TRUE(startServer({}));
    // Each target carries dot segments, either plain or percent-encoded in both cases. The server
    // must record each one byte for byte, in the order sent.
    const QString targets[] = {
        "/ulvo/img/repo/norm/../../../../etc/passwd",
        "/ulvo/img/repo/norm/../../desk/post_movie_data.php",
        "/ulvo/img/repo/norm/./a/../b.jpg",
        "/ulvo/img/repo/norm/%2e%2e/%2E%2E/x.jpg",
        "/ulvo/img/repo/norm/..",
    };
    HttpClient http;
    for (const QString &t : targets)
        timed([&] { return http.get(url(t)); }); // 404: nothing is served
    EXPECT_EQ(m_server->targets(), QList<QString>(std::begin(targets), std::end(targets)));
}

TEST_F(TransportTest, ThePumpRunsWhileARequestWaitsAndOnlyOnItsOwnThread)
{
    ASSERT_TRUE(
        startServer({{"/hang", route(200, {}, {}, "hang")},
                     {"/slow", with(route(200, "late"), {{"mode", "drip"}, {"size", 10}, {"intervalMs", 100}})}}));
    // PumpWatch's counters are reset by restart before each phase, so each phase is measured on
    // its own.
    PumpWatch pump;
    TransferLimits l = shortLimits();
    l.stallSeconds = 3;
    HttpClient http;
    pump.restart();
    const Outcome o = timed([&] { return http.get(url("/hang"), l); });
    EXPECT_FALSE(o.error.isEmpty());
    // About every 50 ms for 3 s; the bounds leave room for a loaded machine.
    EXPECT_GE(pump.calls(), 10);
    EXPECT_LE(pump.longestGapMs(), 1500);

    // A worker's requests never call the pump of the thread that installed it.
    pump.restart();
    // The worker builds and uses its own WebHttpClient. The pump installed on the main thread must
    // see neither foreign calls nor any calls at all.
    std::thread worker([&] {
        platform::WebHttpClient::Options options;
        platform::WebHttpClient web(options);
        web.get(url("/slow"));
    });
    worker.join();
    EXPECT_EQ(pump.foreignCalls(), 0);
    EXPECT_EQ(pump.calls(), 0);
}

TEST_F(TransportTest, APumpThatAsksTheBusyClientAgainGetsAnErrorAndTheFirstRequestGoesOn)
{
    ASSERT_TRUE(
        startServer({{"/slow", with(route(200, "0123456789"), {{"mode", "drip"}, {"size", 10}, {"intervalMs", 100}})},
                     {"/other", route(200, "other")}}));
    HttpClient http, other;
    QStringList seen;
    bool inside = false;
    // The inside flag stops the pump from re-entering itself while its own nested requests pump.
    // seen is filled only on the first pass.
    platform::setEventPump([&] {
        if (inside)
            return;
        inside = true;
        // A second request on the client that is still busy must fail with an "in progress"
        // message. The request on the other client must succeed meanwhile.
        const Outcome again = timed([&] { return http.get(url("/other")); });
        const Outcome second = timed([&] { return other.get(url("/other")); });
        if (seen.isEmpty())
            seen << again.error << QString::fromLatin1(second.body);
        inside = false;
    });
    const Outcome o = timed([&] { return http.get(url("/slow")); });
    EXPECT_EQ(str(o.error), "");
    // The outer request still finishes with its whole body despite the nested calls made from the
    // pump.
    EXPECT_EQ(o.body, "xxxxxxxxxx");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_TRUE(seen[0].contains("ancora in corso")) << str(seen[0]);
    EXPECT_EQ(str(seen[1]), "other") << "another client may run meanwhile";
}

TEST_F(TransportTest, AConnectionThatIsNeverSetUpEndsAtTheConnectLimitWithThePumpRunning)
{
    // A connection to this port is never set up, so only the 2000 ms connect limit can end the
    // request. The pump must keep running the whole time.
    FullBacklogPort blackhole;
    ASSERT_NE(blackhole.port(), 0);
    PumpWatch pump;
    TransferLimits l = HttpClient::deviceLimits();
    l.connectMs = 2000;
    HttpClient http;
    const Outcome o = timed([&] { return http.get(QStringLiteral("http://127.0.0.1:%1/x").arg(blackhole.port()), l); });
    EXPECT_FALSE(o.error.isEmpty());
    EXPECT_GE(o.ms, 1500);
    EXPECT_LT(o.ms, 15000);
    EXPECT_GE(pump.calls(), 8) << "about every 50 ms while the connection is set up";
    EXPECT_LE(pump.longestGapMs(), 1500);
}
