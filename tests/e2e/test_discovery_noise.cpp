// Discovery against junk on the client's socket: the real main window and the stand-in
// device, which sends the junk.
#include "CatalogueRoadFixture.h"

#include <QComboBox>
#include <QElapsedTimer>

namespace {

const QString kJunkSender = QStringLiteral("10.77.0.9");
const QByteArray kJunk = "junk that is no answer";

VirtualDevice sala()
{
    VirtualDevice d;
    d.catalogue = catalogueOf(
        {{"1", "The Matrix", "Generic.jpg", 1, "Wachowski", "Neo"}, {"2", "Heat", "Generic.jpg", 1, "Mann", "Heist"}});
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    return d;
}

// The device list's items, joined by "|".
std::string deviceItems(MainWindowHarness &h)
{
    QStringList out;
    for (int i = 0; i < h.ui().cbUlvoFound->count(); ++i)
        out.append(h.ui().cbUlvoFound->itemText(i));
    return out.join('|').toStdString();
}

} // namespace

TEST(DiscoveryNoise, AfterABurstOfJunkTheNextRefreshFindsTheDeviceAndALateAnswerStillCounts)
{
    // A second device that answered an earlier probe too late.
    VirtualDevice late;
    late.ip = QStringLiteral("10.77.0.4");
    late.id = QStringLiteral("B9");
    late.answersProbe = false;
    StandInDevice device({sala(), late});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    ASSERT_EQ(deviceItems(h), "Sala (127.0.0.1-A7)");
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    const quint16 clientPort = h.form->IdUDPClient1->localPort();

    // Its late answer, then far more junk than the socket can queue.
    ASSERT_TRUE(device.sendDatagram(late.ip, "127.0.0.1", clientPort, "ULVOSYSTEM;B9;3;Tardi"));
    ASSERT_TRUE(device.sendBurst(kJunkSender, "127.0.0.1", clientPort, 1000, kJunk));

    h.form->btnRefreshUlvoClick();
    EXPECT_EQ(deviceItems(h), "Tardi (10.77.0.4-B9)|Sala (127.0.0.1-A7)");
    EXPECT_EQ(h.ui().cbUlvoFound->currentIndex(), 0);
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('|').toStdString();
}

TEST(DiscoveryNoise, DuringAFloodOfJunkTheDeviceIsFoundAndEveryReadingPhaseKeepsItsTime)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    ASSERT_EQ(h.ui().cbUlvoFound->count(), 1);
    const quint16 clientPort = h.form->IdUDPClient1->localPort();

    ASSERT_TRUE(device.startFlood(kJunkSender, "127.0.0.1", clientPort, 10000, 0, kJunk));
    QElapsedTimer clock;
    clock.start();
    // A reading phase with nothing to find: junk neither ends it early nor stretches it.
    h.form->receiveUDPAndAddUlvo();
    const qint64 phaseMs = clock.elapsed();

    clock.restart();
    h.form->btnRefreshUlvoClick();
    const qint64 refreshMs = clock.elapsed();
    const qint64 floodMs = phaseMs + refreshMs;
    qint64 sent = 0;
    ASSERT_TRUE(device.stopFloods(&sent));

    EXPECT_GE(phaseMs, 1450) << "15 x 100 ms of listening";
    EXPECT_LT(phaseMs, 15000) << "generous: the deadline is 1.5 s";
    EXPECT_EQ(deviceItems(h), "Sala (127.0.0.1-A7)");
    EXPECT_EQ(h.form->AllMoviesList.Count(), 2);
    // One phase per probe (255.255.255.255 and each local broadcast address), plus the
    // catalogue: generous.
    const qint64 phases = 1 + h.form->ipBroadCast().size();
    EXPECT_LT(refreshMs, phases * 1500 + 10000) << phases << " phases";
    EXPECT_GT(sent, floodMs) << "the flood ran at a tenth of its rate at least";
}

namespace {

// A host that answers every probe with 40 made-up devices, all before the real ones.
VirtualDevice crowdHost()
{
    VirtualDevice d;
    d.ip = QStringLiteral("10.77.0.3");
    d.id = QStringLiteral("F{n}");
    d.name = QStringLiteral("Finto {n}");
    d.answerRepeat = 40;
    return d;
}

const QString kCrowdItem = QStringLiteral("Finto 1 (10.77.0.3-F1)");

} // namespace

TEST(DiscoveryNoise, AHostThatAnswersWithACrowdHidesNoDeviceAtStartUpNorAtAnyRefresh)
{
    VirtualDevice real = sala();
    real.ip = QStringLiteral("10.77.0.2");
    real.answerDelayMs = 30;
    StandInDevice device({crowdHost(), real});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    const QString expected = kCrowdItem + QStringLiteral("|Sala (10.77.0.2-A7)");
    // The host's first answer lists one device like any other; its 39 others are dropped,
    // in this phase and in the next ones, and none is left over for a later refresh.
    EXPECT_EQ(deviceItems(h), expected.toStdString()) << "start-up";
    for (int refresh = 1; refresh <= 3; ++refresh) {
        h.form->btnRefreshUlvoClick();
        EXPECT_EQ(deviceItems(h), expected.toStdString()) << "refresh " << refresh;
        EXPECT_EQ(h.form->AllMoviesList.Count(), 2) << "refresh " << refresh;
    }
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('|').toStdString();
}

TEST(DiscoveryNoise, FourteenDevicesBehindACrowdAreAllFound)
{
    // With the crowd's first answer, fifteen senders: every read of the phase.
    constexpr int kDevices = 14;
    QList<VirtualDevice> devices{crowdHost()};
    QStringList expected{kCrowdItem};
    for (int i = 1; i <= kDevices; ++i) {
        VirtualDevice d = sala();
        d.ip = QStringLiteral("10.77.0.%1").arg(10 + i);
        d.id = QStringLiteral("D%1").arg(i);
        d.name = QStringLiteral("Sala %1").arg(i);
        d.answerDelayMs = 30 + 5 * i;
        devices.append(d);
        expected << QStringLiteral("Sala %1 (10.77.0.%2-D%1)").arg(i).arg(10 + i);
    }
    expected.sort();
    StandInDevice device(devices);
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    // Answers a few milliseconds apart may come in either order.
    const auto sortedItems = [&] {
        QStringList items = QString::fromStdString(deviceItems(h)).split('|');
        items.sort();
        return items.join('|').toStdString();
    };
    EXPECT_EQ(sortedItems(), expected.join('|').toStdString()) << "start-up";
    h.form->btnRefreshUlvoClick();
    EXPECT_EQ(sortedItems(), expected.join('|').toStdString()) << "refresh";
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('|').toStdString();
}
