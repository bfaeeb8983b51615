// The FTP client against the stand-in device's FTP side (pyftpdlib), which records every
// command and stores the data connection's bytes exactly as they arrive.
#include "PumpWatch.h"
#include "StandInDevice.h"
#include "TempDir.h"
#include "WebTestServer.h"

#include "platform/FtpClient.h"
#include "platform/PlatformError.h"
#include "platform/Transport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using platform::FtpClient;
using platform::PlatformError;

namespace {

// The password that connect() sends by default; the login tests also check that it never shows up
// in any status text.
const QString kPassword = QStringLiteral("dadezoz");

std::string str(const QString &s)
{
    return s.toStdString();
}

// Returns an empty string only when f raised nothing. An empty message becomes a visible marker,
// so a raise is never mistaken for success; other exception types pass through.
QString raisedBy(const std::function<void()> &f)
{
    try {
        f();
    } catch (const PlatformError &e) {
        return e.message().isEmpty() ? QStringLiteral("<empty message>") : e.message();
    }
    return {};
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // The "<missing>" marker makes a missing file differ even from expected empty bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray randomBytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    // The fixed seed 7 gives the same bytes on every run; each byte is the low 8 bits of one
    // 32-bit draw.
    QRandomGenerator rng(7);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(rng.generate() & 0xff);
    return b;
}

class FtpClientTest : public ::testing::Test {
protected:
    // Some tests install a pump that captures their locals by reference; resetting it here keeps
    // that pump from being called after those locals are gone.
    void TearDown() override { platform::setEventPump(nullptr); }

    bool startDevice(VirtualDevice sala = {})
    {
        // The login folder is always m_home, whatever the caller set, so the tests can find stored
        // files there.
        sala.ftpHome = m_home.path();
        m_device = std::make_unique<StandInDevice>(QList<VirtualDevice>{sala});
        return m_device->start();
    }
    // The commands the device received, as "CMD arg" (PASS masked by the device).
    QStringList commands() const
    {
        QStringList list;
        for (const QJsonObject &r : m_device->received("ftp"))
            if (r["event"].toString() == "command")
                list.append((r["cmd"].toString() + ' ' + r["arg"].toString()).trimmed());
        return list;
    }
    QList<QJsonObject> ftpEvents(const QString &event) const { return m_device->received("ftp", event); }
    void connect(FtpClient &ftp, const QString &password = kPassword)
    {
        ftp.connect(QStringLiteral("127.0.0.1"), 21, QStringLiteral("ADM"), password);
    }
    // A device that holds back one reply for a minute, and a client connected to it that
    // waits 2 s at most for a reply.
    bool connectToDeviceHolding(FtpClient &ftp, const QString &reply)
    {
        VirtualDevice stuck;
        // The delay is keyed by a command or a reply code, as in "MKD" or "226"; 60 s is far past
        // the 2 s reply limit, so the client always gives up first.
        stuck.ftpDelaysMs = {{reply, 60000}};
        if (!startDevice(stuck))
            return false;
        FtpClient::Timeouts t;
        t.controlReplySeconds = 2;
        ftp.setTimeouts(t);
        connect(ftp);
        return true;
    }

    TempDir m_home;  // the device's login folder
    TempDir m_local; // files to send
    std::unique_ptr<StandInDevice> m_device;
};

} // namespace

TEST_F(FtpClientTest, AFolderUploadSpeaksTheWireTheDeviceExpects)
{
    ASSERT_TRUE(startDevice());
    const QString a = m_local.write("01 Intro.flac", "first");
    const QString b = m_local.write("02 Outro.flac", "second");

    QStringList events;
    FtpClient ftp;
    // The four callbacks are status, begin with the file's size, progress (unset here) and end.
    ftp.setEvents({[&](const QString &s) { events << "status " + s; },
                   [&](qint64 size) { events << QStringLiteral("begin %1").arg(size); },
                   {},
                   [&] { events << "end"; }});
    connect(ftp);
    EXPECT_TRUE(ftp.connected());
    // Marks where the login's events stop, so the begin/end check further down sees only the
    // stores.
    const int loginEvents = int(events.size());
    EXPECT_TRUE(events.contains("status Logged in")) << str(events.join(" | "));
    ftp.makeDirAndEnter(QStringLiteral("Album"));
    ftp.store(a, QStringLiteral("01 Intro.flac"));
    ftp.store(b, QStringLiteral("02 Outro.flac"));
    ftp.disconnect();
    EXPECT_FALSE(ftp.connected());

    // Waiting for exactly one disconnect makes sure the device has recorded the whole session
    // before its commands are read.
    ASSERT_TRUE(m_device->waitFor([](const QList<QJsonObject> &records) {
        return std::count_if(records.begin(), records.end(),
                             [](const QJsonObject &r) { return r["event"].toString() == "disconnect"; }) == 1;
    }));
    const QStringList wire = commands();
    SCOPED_TRACE(str(wire.join(" | ")));
    EXPECT_EQ(wire.mid(0, 2), (QStringList{"USER ADM", "PASS ***"}));
    EXPECT_EQ(wire.count("USER ADM"), 1) << "one login for every store";
    // Neither passive mode, extended active mode nor ASCII type may appear.
    EXPECT_EQ(wire.filter(QRegularExpression("^EPRT|^EPSV|^PASV|^TYPE A")), QStringList{});
    // The order that matters, each command once, with nothing of the folder's in between.
    const QStringList expected = {"MKD Album",          "CWD Album",          "TYPE I",
                                  "STOR 01 Intro.flac", "STOR 02 Outro.flac", "QUIT"};
    // at moves just past each match, so every expected command has to appear after the previous
    // one; a missing command gives -1 and fails EXPECT_GE.
    qsizetype at = 0;
    for (const QString &want : expected) {
        const qsizetype found = wire.indexOf(QRegularExpression("^" + QRegularExpression::escape(want)), at);
        EXPECT_GE(found, at) << "missing or out of order: " << str(want);
        if (found >= 0)
            at = found + 1;
    }
    // An exact list, so any repeated or extra folder or file command fails the test.
    EXPECT_EQ(wire.filter(QRegularExpression("^(MKD|CWD|STOR|RMD|DELE)")),
              (QStringList{"MKD Album", "CWD Album", "STOR 01 Intro.flac", "STOR 02 Outro.flac"}));
    // An active data connection announced by PORT for each store, just before it.
    const QStringList dataCommands = wire.filter(QRegularExpression("^(PORT|STOR)"));
    // Four entries, PORT STOR PORT STOR, so indices 0 and 2 must be the PORTs, each naming the
    // loopback address.
    ASSERT_EQ(dataCommands.size(), 4);
    EXPECT_TRUE(dataCommands[0].startsWith("PORT 127,0,0,1,") && dataCommands[2].startsWith("PORT 127,0,0,1,"));

    EXPECT_EQ(fileBytes(m_home.file("Album/01 Intro.flac")), "first");
    EXPECT_EQ(fileBytes(m_home.file("Album/02 Outro.flac")), "second");
    for (const QJsonObject &stored : ftpEvents("stored")) {
        EXPECT_EQ(str(stored["type"].toString()), "I");
        EXPECT_TRUE(stored["complete"].toBool());
    }
    // Login is reported before anything is stored; each store begins and ends.
    EXPECT_EQ(events.mid(loginEvents).filter(QRegularExpression("^(begin|end)")),
              (QStringList{"begin 5", "end", "begin 6", "end"}));
    EXPECT_EQ(events.last(), "status Disconnected");
}

TEST_F(FtpClientTest, BytesAndNamesArriveUnchanged)
{
    ASSERT_TRUE(startDevice());
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    const struct {
        QString name;
        QByteArray bytes;
    } files[] = {
        {"line ends.txt", "a\nb\r\nc\n\r\n\n\r\r\nend"},
        {"bytes.bin", everyByte.repeated(300)},
        {"empty.mkv", {}},
        {"Film [1080p] #1 100% a*b?.mkv", "pattern characters are no pattern"},
        {QStringLiteral("Caff\u00e8 \u00e0 l'aube.flac"), "non-ASCII name"},
        {"big.iso", randomBytes(3'500'000)},
    };
    FtpClient ftp;
    connect(ftp);
    for (const auto &f : files) {
        SCOPED_TRACE(str(f.name));
        ftp.store(m_local.write(f.name, f.bytes), f.name);
        // Checked right after each store, so store() must not return before the device holds all
        // the bytes.
        EXPECT_EQ(fileBytes(m_home.file(f.name)), f.bytes);
    }
    ftp.disconnect();
    const QStringList stores = commands().filter(QRegularExpression("^STOR "));
    ASSERT_EQ(stores.size(), qsizetype(std::size(files)));
    for (size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(str(stores[qsizetype(i)]), str("STOR " + files[i].name)) << "the bare name, its bytes as UTF-8";
}

TEST_F(FtpClientTest, ProgressCountsTheBytesOfEachStoreUpToItsSize)
{
    ASSERT_TRUE(startDevice());
    const QString big = m_local.write("big.bin", randomBytes(5'000'000));
    const QString empty = m_local.write("empty.bin", {});
    struct Seen {
        qint64 begin = -1;
        QList<qint64> work;
        int ends = 0;
    };
    QList<Seen> seen;
    FtpClient ftp;
    ftp.setEvents({{},
                   [&](qint64 size) {
                       // Each begin starts a new entry, so the progress and end calls that follow
                       // land on the store that is running.
                       seen.append(Seen{});
                       seen.last().begin = size;
                   },
                   [&](qint64 sent) { seen.last().work.append(sent); },
                   [&] { ++seen.last().ends; }});
    connect(ftp);
    ftp.store(big, "big.bin");
    ftp.store(empty, "empty.bin");
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].begin, 5'000'000);
    ASSERT_FALSE(seen[0].work.isEmpty());
    // Progress must come in several steps, never go down, start above zero and end at exactly the
    // file's size.
    EXPECT_GT(seen[0].work.size(), 2) << "more than one step for 5 MB";
    EXPECT_TRUE(std::is_sorted(seen[0].work.begin(), seen[0].work.end()));
    EXPECT_GT(seen[0].work.first(), 0);
    EXPECT_EQ(seen[0].work.last(), 5'000'000);
    EXPECT_EQ(seen[0].ends, 1);
    EXPECT_EQ(seen[1].begin, 0);
    // An empty file may report no progress at all, or a single 0.
    EXPECT_TRUE(seen[1].work.isEmpty() || seen[1].work == QList<qint64>{0});
    EXPECT_EQ(seen[1].ends, 1);
}

TEST_F(FtpClientTest, ARefusedLoginRaisesBeforeAnyStoreAndNeverShowsThePassword)
{
    ASSERT_TRUE(startDevice());
    QStringList statuses;
    FtpClient ftp;
    ftp.setEvents({[&](const QString &s) { statuses << s; }, {}, {}, {}});
    const QString wrong = QStringLiteral("secret-wrong-pw");
    const QString message = raisedBy([&] { connect(ftp, wrong); });
    EXPECT_FALSE(message.isEmpty()) << "the login was refused";
    EXPECT_FALSE(message.contains(wrong)) << str(message);
    EXPECT_FALSE(ftp.connected());
    EXPECT_FALSE(statuses.contains("Logged in"));
    // Neither the wrong password nor the default one may appear in any status.
    for (const QString &s : statuses)
        EXPECT_FALSE(s.contains(wrong) || s.contains(kPassword)) << str(s);
    // Nothing can be stored without a login.
    EXPECT_FALSE(raisedBy([&] { ftp.store(m_local.write("x.mkv", "x"), "x.mkv"); }).isEmpty());
    // The command list is read only once the device has recorded the failed login, so nothing
    // later is missed.
    EXPECT_TRUE(m_device->waitFor([](const QList<QJsonObject> &records) {
        return std::any_of(records.begin(), records.end(),
                           [](const QJsonObject &r) { return r["event"].toString() == "login_failed"; });
    }));
    EXPECT_EQ(commands().filter(QRegularExpression("^(STOR|MKD)")), QStringList{});
}

TEST_F(FtpClientTest, AnExistingFolderStopsTheUpload)
{
    ASSERT_TRUE(QDir(m_home.path()).mkdir("Album"));
    ASSERT_TRUE(startDevice());
    FtpClient ftp;
    connect(ftp);
    const QString message = raisedBy([&] { ftp.makeDirAndEnter("Album"); });
    EXPECT_TRUE(message.contains("Album")) << str(message);
    // After MKD is refused, CWD must not be sent, and a later store must raise without sending
    // anything to the device.
    EXPECT_EQ(commands().filter(QRegularExpression("^(MKD|CWD|STOR)")), QStringList{"MKD Album"})
        << "no CWD after a refused MKD";
    EXPECT_FALSE(ftp.connected()) << "the road ends with the failure";
    EXPECT_FALSE(raisedBy([&] { ftp.store(m_local.write("after.mkv", "after"), "after.mkv"); }).isEmpty());
    EXPECT_EQ(commands().filter(QRegularExpression("^(MKD|STOR)")), QStringList{"MKD Album"});
}

TEST_F(FtpClientTest, LocalFilesThatCannotBeSentRaiseBeforeTheStore)
{
    ASSERT_TRUE(startDevice());
    const QString fifo = m_local.file("pipe.mkv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    m_local.write("folder.mkv/inside", "x");
    const struct {
        QString path;
        QString remote;
        QString expectedPart;
    } cases[] = {
        {m_local.file("vanished.mkv"), "vanished.mkv", "vanished.mkv"},
        {fifo, "pipe.mkv", "non è un file"},
        {m_local.file("folder.mkv"), "folder.mkv", "non è un file"},
        {m_local.write("ok.mkv", "ok"), "a/b.mkv", "non può essere inviato"},
        {m_local.write("ok2.mkv", "ok"), "x\r\nDELE y", "non può essere inviato"},
    };
    FtpClient ftp;
    connect(ftp);
    for (const auto &c : cases) {
        SCOPED_TRACE(str(c.path));
        QElapsedTimer clock;
        clock.start();
        const QString message = raisedBy([&] { ftp.store(c.path, c.remote); });
        EXPECT_TRUE(message.contains(c.expectedPart)) << str(message);
        // The 15 s bound fails a store that would block opening the FIFO while it waits for a
        // writer.
        EXPECT_LT(clock.elapsed(), 15000);
    }
    EXPECT_EQ(commands().filter(QRegularExpression("^(STOR|DELE)")), QStringList{});
    EXPECT_FALSE(raisedBy([&] { ftp.makeDirAndEnter("a/b"); }).isEmpty());
    EXPECT_FALSE(raisedBy([&] { ftp.makeDirAndEnter("x\r\nRMD y"); }).isEmpty());
    EXPECT_EQ(commands().filter(QRegularExpression("^(MKD|RMD)")), QStringList{});
    // After all these refusals, the same connection must still store a normal file.
    ftp.store(m_local.write("good.mkv", "good"), "good.mkv");
    EXPECT_EQ(fileBytes(m_home.file("good.mkv")), "good") << "the connection survived";
}

TEST_F(FtpClientTest, ThePumpRunsWhileTheDeviceDelaysItsReplies)
{
    VirtualDevice slow;
    // The MKD reply and the transfer-complete reply are each held back for 2.5 s.
    slow.ftpDelaysMs = {{"MKD", 2500}, {"226", 2500}};
    ASSERT_TRUE(startDevice(slow));
    const QString file = m_local.write("song.flac", randomBytes(200'000));

    PumpWatch pump;
    FtpClient ftp;
    connect(ftp);
    pump.restart();
    ftp.makeDirAndEnter("Slow");
    // At least 3 pump calls, never more than 1.5 s apart, while the client waits for a reply.
    EXPECT_GE(pump.calls(), 3) << "during a 2.5 s wait for the MKD reply";
    EXPECT_LE(pump.longestGapMs(), 1500);

    pump.restart();
    QElapsedTimer clock;
    clock.start();
    ftp.store(file, "song.flac");
    // At least 2 s shows the delay really happened, so the pump counts below were taken during a
    // wait.
    EXPECT_GE(clock.elapsed(), 2000) << "the transfer-complete reply was delayed";
    EXPECT_GE(pump.calls(), 2) << "during a 2.5 s wait for the reply after the store";
    EXPECT_LE(pump.longestGapMs(), 1500);
    EXPECT_EQ(fileBytes(m_home.file("Slow/song.flac")).size(), 200'000);
}

TEST_F(FtpClientTest, AReplyThatNeverComesEndsAtTheReplyTimeOut)
{
    FtpClient ftp;
    ASSERT_TRUE(connectToDeviceHolding(ftp, "MKD"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(raisedBy([&] { ftp.makeDirAndEnter("Never"); }).isEmpty());
    // The 2 s reply limit: at least 1.5 s for timer slack, and well below the device's 60 s hold.
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 20000);
    clock.restart();
    ftp.disconnect();
    EXPECT_LT(clock.elapsed(), 15000) << "closing a hung connection is bounded";
}

TEST_F(FtpClientTest, ALostConnectionIsNotMadeAgainBehindTheUploadsBack)
{
    VirtualDevice sala;
    ASSERT_TRUE(startDevice(sala));
    FtpClient ftp;
    connect(ftp);
    ftp.makeDirAndEnter("Album");
    // The device goes away and comes back: the control connection is gone.
    VirtualDevice withoutFtp = m_device->devices().first();
    withoutFtp.ftpHome.clear();
    ASSERT_TRUE(m_device->update({withoutFtp}));
    // If the first update left the device without a login folder, it gets m_home back; otherwise
    // withoutFtp is used as it is. Either way the client's earlier control connection is gone.
    ASSERT_TRUE(m_device->update({m_device->devices().first().ftpHome.isEmpty() ? [&] {
        VirtualDevice d = withoutFtp;
        d.ftpHome = m_home.path();
        return d;
    }()
                                                                                   : withoutFtp}));
    const QString message = raisedBy([&] { ftp.store(m_local.write("track.flac", "x"), "track.flac"); });
    EXPECT_FALSE(message.isEmpty());
    // A silent new login would land in the login folder rather than in Album, so the file must not
    // be there and no STOR may be sent.
    EXPECT_FALSE(QFile::exists(m_home.file("track.flac"))) << "stored into the login folder of a new login";
    EXPECT_EQ(commands().filter(QRegularExpression("^STOR")), QStringList{});
}

TEST_F(FtpClientTest, AHungGoodbyeIsBounded)
{
    VirtualDevice stuck;
    // QUIT is held back for 2 minutes, so both disconnect() and the destructor must give up on its
    // reply by themselves.
    stuck.ftpDelaysMs = {{"QUIT", 120000}};
    ASSERT_TRUE(startDevice(stuck));
    QElapsedTimer clock;
    {
        FtpClient ftp;
        connect(ftp);
        clock.start();
        ftp.disconnect();
        EXPECT_LT(clock.elapsed(), 15000);
        // Connected again, so the destructor at the end of the block also has a hung goodbye to
        // end.
        connect(ftp);
        clock.restart();
    } // the destructor says goodbye too
    EXPECT_LT(clock.elapsed(), 15000);
}

TEST_F(FtpClientTest, AConnectionThatIsNeverSetUpEndsAtTheConnectLimit)
{
    // Connections to this port are never set up, so only the connect limit can end the attempt.
    FullBacklogPort blackhole;
    ASSERT_NE(blackhole.port(), 0);
    FtpClient ftp;
    FtpClient::Timeouts t;
    t.connectMs = 2000;
    ftp.setTimeouts(t);
    int pumped = 0;
    platform::setEventPump([&] { ++pumped; });
    QElapsedTimer clock;
    clock.start();
    const QString message = raisedBy([&] { ftp.connect("127.0.0.1", blackhole.port(), "ADM", kPassword); });
    EXPECT_TRUE(message.contains("Nessuna connessione")) << str(message);
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 15000) << "the login's reply limits do not lengthen the connection's";
    // At least 15 pump calls in about 2 s: the pump keeps being called throughout the connection
    // attempt.
    EXPECT_GE(pumped, 15);
    EXPECT_FALSE(ftp.connected());
}

TEST_F(FtpClientTest, ALoginSlowerThanTheConnectLimitHasTheReplyLimitForEachReply)
{
    VirtualDevice slow;
    // The greeting comes 2.5 s late, past the 1.5 s connect limit. Login must still succeed,
    // because the connect limit covers only setting up the connection and each reply has its own
    // limit.
    slow.ftpDelaysMs = {{"220", 2500}, {"331", 1000}};
    ASSERT_TRUE(startDevice(slow));
    FtpClient ftp;
    FtpClient::Timeouts t;
    t.connectMs = 1500;
    ftp.setTimeouts(t);
    connect(ftp);
    EXPECT_TRUE(ftp.connected());
}

TEST_F(FtpClientTest, AStoreWhoseDataConnectionTheDeviceCutsFailsWhateverTheReply)
{
    // Far more than the socket buffers of both sides hold: the cut is met while sending.
    const QString big = m_local.write("big.iso", randomBytes(1 << 20).repeated(24));
    // All of it fits in the buffers: sent before the cut is seen, only the reply can tell.
    const QString small = m_local.write("small.mkv", randomBytes(200'000));
    const QString sendFailed = QStringLiteral("Failed sending data to the peer: ");
    struct Case {
        QString file;
        qint64 dropAfter;
        QString reply;
        QStringList messageStarts; // any of these
    };
    // Each case gives a file, the byte count after which the device cuts the data connection, and
    // the reply it sends after the cut. Even a "226" reply cannot make a cut store count as done.
    const QList<Case> cases = {
        {big, 256 * 1024, "426 Connection closed; transfer aborted.", {sendFailed}},
        {big, 256 * 1024, "451 Local error", {sendFailed}},
        // The lie cannot hide bytes that could not be sent.
        {big, 256 * 1024, "226 Transfer complete.", {sendFailed}},
        {small, 50'000, "426 Connection closed; transfer aborted.", {sendFailed, "426 Connection closed"}},
        {small, 0, "451 Local error", {sendFailed, "451 Local error"}},
    };
    ASSERT_TRUE(startDevice());
    const VirtualDevice sane = m_device->devices().first();
    FtpClient ftp;
    int ends = 0;
    ftp.setEvents({{}, {}, {}, [&] { ++ends; }});
    for (const Case &c : cases) {
        const QString name = QFileInfo(c.file).fileName();
        SCOPED_TRACE(str(name + " cut after " + QString::number(c.dropAfter) + ", then " + c.reply));
        VirtualDevice cutting = sane;
        cutting.ftpDropAfterBytes = c.dropAfter;
        cutting.ftpDropReply = c.reply;
        // The device is reconfigured for each case and the client connects again, because each
        // failed store leaves it disconnected.
        ASSERT_TRUE(m_device->update({cutting}));
        const int storedBefore = int(ftpEvents("stored").size());
        ends = 0;
        connect(ftp);
        QElapsedTimer clock;
        clock.start();
        const QString message = raisedBy([&] { ftp.store(c.file, name); });
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_TRUE(std::any_of(c.messageStarts.begin(), c.messageStarts.end(), [&](const QString &start) {
            return message.startsWith(start);
        })) << str(message);
        EXPECT_EQ(ends, 0) << "no store was answered as done";
        EXPECT_FALSE(ftp.connected());
        ASSERT_TRUE(m_device->waitFor(
            [&](const QList<QJsonObject> &) { return ftpEvents("stored").size() == storedBefore + 1; }));
        const QJsonObject stored = ftpEvents("stored").last();
        EXPECT_TRUE(stored["dropped"].toBool()) << "the device did cut it";
        // The device stored exactly the bytes it took before the cut.
        EXPECT_EQ(stored["size"].toInteger(), c.dropAfter);
    }

    // The next upload to a sane device goes through.
    ASSERT_TRUE(m_device->update({sane}));
    connect(ftp);
    ftp.store(big, "big.iso");
    EXPECT_EQ(ends, 1);
    // 24 << 20 is 25,165,824 bytes, the whole of big.iso, so the next full upload after the cuts
    // goes through untouched.
    EXPECT_EQ(QFileInfo(m_home.file("big.iso")).size(), 24 << 20);
    EXPECT_TRUE(ftpEvents("stored").last()["complete"].toBool());
}

TEST_F(FtpClientTest, AReplyThatNeverComesAfterTheDataIsToldAsATimeOut)
{
    // libcurl leaves a text of its own in the error buffer when it takes the data connection;
    // the failure must not be shown with it.
    FtpClient ftp;
    ASSERT_TRUE(connectToDeviceHolding(ftp, "226"));
    const QString message = raisedBy([&] { ftp.store(m_local.write("song.flac", randomBytes(100'000)), "song.flac"); });
    // The text must be the client's own timeout message, exactly.
    EXPECT_EQ(str(message), "Nessuna risposta da ULVO a STOR entro il tempo limite");
}

TEST_F(FtpClientTest, ARefusedStoreShowsTheDevicesOwnWords)
{
    const QString file = m_local.write("film.mkv", randomBytes(10'000));
    // startDevice() replaces the device each time round the loop, so each refusal is tested on a
    // new device and a new login.
    for (const QString reply : {QStringLiteral("550 Permission denied."), QStringLiteral("552 Disk full"),
                                QStringLiteral("421 Service not available, closing control connection.")}) {
        SCOPED_TRACE(str(reply));
        VirtualDevice d;
        d.ftpStorReply = reply;
        ASSERT_TRUE(startDevice(d));
        FtpClient ftp;
        connect(ftp);
        EXPECT_EQ(str(raisedBy([&] { ftp.store(file, "film.mkv"); })), str(reply));
        EXPECT_FALSE(ftp.connected());
    }
}

TEST_F(FtpClientTest, HostsThatWouldChangeTheAddressAreRefusedBeforeAnyConnection)
{
    ASSERT_TRUE(startDevice());
    // Characters that would change the URL's user, path, query or fragment, a space, and an empty
    // host must all be refused.
    for (const char *host : {"evil@127.0.0.1", "127.0.0.1/x", "127.0.0.1?x", "127.0.0.1#x", "127.0.0.1 x", ""}) {
        SCOPED_TRACE(host);
        FtpClient ftp;
        EXPECT_TRUE(
            raisedBy([&] { ftp.connect(QString::fromLatin1(host), 21, "ADM", kPassword); }).contains("non valido"));
        EXPECT_FALSE(ftp.connected());
    }
    // The short pause gives the device time to record any connection before the check that it saw
    // none.
    QThread::msleep(200);
    EXPECT_TRUE(ftpEvents("connect").isEmpty());
}

TEST_F(FtpClientTest, AFileThatGrowsDuringItsStoreSendsTheSizeItHadWhenItBegan)
{
    VirtualDevice slow;
    // The device reads 500,000 bytes a second, so the 1 MB store lasts about 2 s, enough time for
    // the file to grow while it runs.
    slow.ftpReadBytesPerSecond = 500'000;
    ASSERT_TRUE(startDevice(slow));
    const QByteArray original = randomBytes(1'000'000);
    const QString path = m_local.write("growing.mkv", original);
    FtpClient ftp;
    bool grown = false;
    qint64 announced = -1;
    ftp.setEvents({{},
                   [&](qint64 size) { announced = size; },
                   [&](qint64) {
                       if (grown)
                           return;
                       grown = true;
                       QFile f(path);
                       ASSERT_TRUE(f.open(QIODevice::Append));
                       f.write(QByteArray(3'000'000, 'g'));
                   },
                   {}});
    platform::setEventPump([] { QCoreApplication::processEvents(); });
    connect(ftp);
    ftp.store(path, "growing.mkv");
    EXPECT_TRUE(grown);
    EXPECT_EQ(announced, 1'000'000);
    EXPECT_EQ(fileBytes(m_home.file("growing.mkv")), original);
}

TEST_F(FtpClientTest, AFileThatFailsToReadIsToldWithItsNameAndTheSystemsReason)
{
    ASSERT_TRUE(startDevice());
    const QString path = m_local.write("bad sector.mkv", randomBytes(3'000'000));
    FtpClient ftp;
    qint64 taken = 0;
    // Reads pass through until 1,000,000 bytes have been taken; after that each read fails with
    // EIO.
    ftp.setReader([&](int fd, void *buffer, size_t size) -> ssize_t {
        if (taken >= 1'000'000) {
            errno = EIO;
            return -1;
        }
        const ssize_t n = ::read(fd, buffer, size);
        taken += n > 0 ? n : 0;
        return n;
    });
    int ends = 0;
    ftp.setEvents({{}, {}, {}, [&] { ++ends; }});
    connect(ftp);
    const QString message = raisedBy([&] { ftp.store(path, "bad sector.mkv"); });
    // The message gives the path in quotes and the system's text for EIO.
    EXPECT_EQ(str(message), str(QStringLiteral("Impossibile leggere \"%1\": %2").arg(path, qt_error_string(EIO))));
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(ftp.connected());
}
