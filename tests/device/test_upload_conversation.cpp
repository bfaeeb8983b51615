// The upload conversation against the stand-in device, without a window: the road's order,
// the answers it takes, and how its waits behave under an event pump that stalls or raises.
#include "StandInDevice.h"
#include "TempDir.h"

#include "device/UploadConversation.h"

#include "platform/FtpClient.h"
#include "platform/HttpClient.h"
#include "platform/PlatformError.h"
#include "platform/Transport.h"
#include "platform/UdpClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// What a caller going away raises through the pump.
struct Leaving {};

// Each test gets its own FTP home, local folder, device and clients. The conversation is built
// over the fixture's clients, so their state, such as the FTP connection, can be checked after a
// run.
class UploadConversationTest : public ::testing::Test {
protected:
    // The event pump is process-wide; clearing it stops one test's sleeping or throwing pump from
    // reaching the next test.
    void TearDown() override { platform::setEventPump(nullptr); }

    // The base script serves FTP from m_home, grants room and answers CUE requests; tests change
    // copies of it.
    VirtualDevice device()
    {
        VirtualDevice d;
        d.ftpHome = m_home.path();
        d.roomReply = QByteArray("OK_FTP;C:\\Ulvo\\In");
        d.cueReply = QByteArray("OK_CUE;/media/In/Album/Album.cue");
        return d;
    }
    bool start(const VirtualDevice &d)
    {
        // Assigning a new unique_ptr destroys any device started earlier in the same test.
        m_device = std::make_unique<StandInDevice>(QList<VirtualDevice>{d});
        return m_device->start();
    }
    UploadConversation conversation()
    {
        // Log lines are appended under m_logLock, and log() returns a copy under the same lock, so
        // reads never see a half-made append.
        return UploadConversation({m_udp, m_ftp, m_http}, [this](const QString &line) {
            std::lock_guard held(m_logLock);
            m_log.append(line);
        });
    }
    QStringList log()
    {
        std::lock_guard held(m_logLock);
        return m_log;
    }
    // Returns only the FTP records with the given event name.
    QList<QJsonObject> ftp(const QString &event) const { return m_device->received(QStringLiteral("ftp"), event); }
    // The events of a road, as text, in order.
    UploadConversation::Events recording(QStringList &seen)
    {
        // Each event appends one line to seen, which is captured by reference and must outlive the
        // returned Events. "storing" shows the index, the more flag as 1 or 0, and the file name
        // only.
        UploadConversation::Events e;
        e.refused = [&seen](const QString &m) { seen << "refused " + m; };
        e.granted = [&seen] { seen << "granted"; };
        e.storing = [&seen](int i, bool more, const QString &path) {
            seen << QStringLiteral("storing %1 %2 %3").arg(i).arg(more).arg(QFileInfo(path).fileName());
        };
        e.ftp.workBegin = [&seen](qint64 size) { seen << QStringLiteral("begin %1").arg(size); };
        e.ftp.workEnd = [&seen] { seen << "end"; };
        return e;
    }

    TempDir m_home;  // the device's login folder
    TempDir m_local; // what is sent
    std::unique_ptr<StandInDevice> m_device;
    platform::UdpClient m_udp;
    platform::FtpClient m_ftp;
    platform::HttpClient m_http;
    std::mutex m_logLock;
    QStringList m_log;
};

} // namespace

TEST_F(UploadConversationTest, FilesAreStoredInOrderThenEachAnnouncement)
{
    ASSERT_TRUE(start(device()));
    const QString a = m_local.write("a.mkv", QByteArray(3000, 'a'));
    const QString b = m_local.write("b film.iso", QByteArray(10, 'b'));
    UploadConversation c = conversation();
    QStringList seen;
    UploadConversation::Plan plan;
    plan.deviceIp = QStringLiteral("127.0.0.1");
    plan.files = {a, b};
    plan.size = 3000;
    ASSERT_TRUE(c.run(plan, recording(seen)));
    // "granted" comes once, then for each file its storing line and the FTP begin (with the file
    // size) and end.
    EXPECT_EQ(seen, (QStringList{"granted", "storing 0 1 a.mkv", "begin 3000", "end", "storing 1 0 b film.iso",
                                 "begin 10", "end"}));
    EXPECT_EQ(c.host(), QStringLiteral("127.0.0.1"));
    // The folder from the room reply is given a trailing backslash.
    EXPECT_EQ(c.remoteFolder(), QStringLiteral("C:\\Ulvo\\In\\"));
    EXPECT_TRUE(log().contains("Send File:" + a + " NEED OTHER:True"));
    EXPECT_TRUE(log().contains("Send File:" + b + " NEED OTHER:False"));
    const auto stored = ftp(QStringLiteral("stored"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].value(QStringLiteral("path")).toString(), QStringLiteral("b film.iso"));

    // With false as the third argument, the URL carries no_notify_ulvogui. The id comes from the
    // device's counter, which starts at 1001.
    const UploadConversation::Announced first = c.announce(c.remoteFolder() + "a.mkv", 3, false);
    EXPECT_FALSE(first.failed);
    EXPECT_EQ(first.id, 1001);
    EXPECT_EQ(first.idText, QStringLiteral("1001"));
    EXPECT_TRUE(first.url.endsWith(QStringLiteral("%5Ca.mkv&media_type=3&no_notify_ulvogui")))
        << first.url.toStdString();
    EXPECT_TRUE(log().contains(first.url));
    // close() drops the FTP connection.
    c.close();
    EXPECT_FALSE(m_ftp.connected());
}

TEST_F(UploadConversationTest, AnAnswerWaitingFromTheDeviceItselfIsNoAnswerToTheRoomRequest)
{
    // A late "OK_FTP" from the chosen device (to an earlier request that timed out) waits on
    // the socket; the device now has no room.
    VirtualDevice d = device();
    // The device refuses room, so only the stale OK_FTP sent below could make the run go on.
    d.roomReply = QByteArray("KO_FTP");
    ASSERT_TRUE(start(d));
    platform::UdpClient late; // sends from 127.0.0.1, the device's address
    late.setHost(QStringLiteral("127.0.0.1"));
    late.setPort(m_udp.localPort());
    late.send(QStringLiteral("OK_FTP;C:\\Stale"));
    // The pause lets the stale datagram arrive before run() sends its request.
    QThread::msleep(50);

    UploadConversation c = conversation();
    QStringList seen;
    UploadConversation::Plan plan;
    plan.deviceIp = QStringLiteral("127.0.0.1");
    plan.files = {m_local.write("a.mkv", "a")};
    EXPECT_FALSE(c.run(plan, recording(seen)));
    EXPECT_EQ(seen, QStringList{"refused " + Upload::kNoRoom});
    // A refused run never opens an FTP connection.
    EXPECT_TRUE(ftp(QStringLiteral("connect")).isEmpty());
}

TEST_F(UploadConversationTest, AWindowBusyLongerThanTheLimitsFailsNothingTheDeviceAnswered)
{
    // A slow device and short reply limits: the pump stalls far longer than any limit (a box
    // held open), while the device takes the file and answers within them.
    VirtualDevice d = device();
    // At 200,000 bytes per second, the 600,000-byte file takes about 3 s, as long as the 3 s
    // limits set below.
    d.ftpReadBytesPerSecond = 200'000;
    d.cueDelayMs = 2000;
    ASSERT_TRUE(start(d));
    platform::FtpClient::Timeouts t;
    t.controlReplySeconds = 3;
    t.dataStallSeconds = 3;
    m_ftp.setTimeouts(t);
    const QByteArray bytes(600'000, 'x');
    const QString file = m_local.write("Album/01 song.flac", bytes);

    bool stalled = false;
    // The pump sleeps 8 s on its first call only, far past the 3 s limits, and after that just
    // processes events.
    platform::setEventPump([&] {
        if (!stalled) {
            stalled = true;
            QThread::sleep(8);
        }
        QCoreApplication::processEvents();
    });
    UploadConversation c = conversation();
    QStringList seen;
    UploadConversation::Plan plan;
    plan.deviceIp = QStringLiteral("127.0.0.1");
    plan.folderMode = true;
    plan.folder = QFileInfo(file).path();
    plan.files = {QStringLiteral("01 song.flac")};
    plan.size = bytes.size();
    // No exception, a final "end" and a stored file of full size show the stall failed nothing the
    // device had answered.
    EXPECT_NO_THROW(c.run(plan, recording(seen)));
    EXPECT_TRUE(stalled);
    EXPECT_EQ(seen.last(), QStringLiteral("end"));
    ASSERT_EQ(ftp(QStringLiteral("stored")).size(), 1);
    EXPECT_EQ(ftp(QStringLiteral("stored")).first().value(QStringLiteral("size")).toInteger(), bytes.size());

    // The CUE reply comes after 2 s while the window is busy for 12 s: past the 10 s limit,
    // yet it came within it.
    stalled = false;
    // stalled is reset so the new pump again sleeps once, this time for 12 s.
    platform::setEventPump([&] {
        if (!stalled) {
            stalled = true;
            QThread::sleep(12);
        }
        QCoreApplication::processEvents();
    });
    const UploadConversation::CueReply cue = c.cue(c.remoteFolder(), QStringLiteral("Album"));
    EXPECT_FALSE(cue.readFailed);
    EXPECT_EQ(cue.reply, QStringLiteral("OK_CUE;/media/In/Album/Album.cue"));
}

TEST_F(UploadConversationTest, ACallerThatLeavesCutsTheStoreAtOnceAndNothingFollows)
{
    VirtualDevice d = device();
    // At 100,000 bytes per second, the 2,000,000-byte file takes about 20 s, leaving time to leave
    // in the middle of the store.
    d.ftpReadBytesPerSecond = 100'000;
    ASSERT_TRUE(start(d));
    const QString a = m_local.write("a.mkv", QByteArray(2'000'000, 'a'));
    const QString b = m_local.write("b.mkv", QByteArray(1000, 'b'));
    QElapsedTimer clock;
    bool leaving = false;
    // Two seconds after the clock starts, the pump throws Leaving once. The restart makes the
    // later elapsed() measure from the throw to run's return.
    platform::setEventPump([&] {
        if (clock.isValid() && clock.elapsed() > 2000 && !leaving) {
            leaving = true;
            clock.restart();
            throw Leaving{};
        }
        QCoreApplication::processEvents();
    });
    UploadConversation c = conversation();
    QStringList seen;
    UploadConversation::Events events = recording(seen);
    // workBegin is replaced so that it starts the clock at the first store instead of recording.
    events.ftp.workBegin = [&](qint64) {
        if (!clock.isValid())
            clock.start();
    };
    UploadConversation::Plan plan;
    plan.deviceIp = QStringLiteral("127.0.0.1");
    plan.files = {a, b};
    // Leaving thrown by the pump must pass out of run unchanged.
    EXPECT_THROW(c.run(plan, events), Leaving);
    EXPECT_LT(clock.elapsed(), 1500) << "the store ends within moments of the caller leaving";
    EXPECT_FALSE(m_ftp.connected());
    // The device sees its connection go (the bytes it holds still drain at its own pace).
    EXPECT_TRUE(
        m_device->waitFor([&](const QList<QJsonObject> &) { return !ftp(QStringLiteral("disconnect")).isEmpty(); }));
    // The pause gives the device time to record any command that might still follow.
    QThread::msleep(500);
    QStringList commands;
    for (const QJsonObject &r : ftp(QStringLiteral("command")))
        commands << r.value(QStringLiteral("cmd")).toString() + ' ' + r.value(QStringLiteral("arg")).toString();
    EXPECT_TRUE(commands.contains(QStringLiteral("STOR a.mkv")));
    EXPECT_FALSE(commands.contains(QStringLiteral("STOR b.mkv"))) << "nothing more was sent";
    EXPECT_FALSE(commands.contains(QStringLiteral("QUIT ")))
        << "no goodbye is waited for" << commands.join("|").toStdString();
}
