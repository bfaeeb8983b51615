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
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    ASSERT_EQ(deviceItems(h), "Sala (127.0.0.1-A7)");
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    const quint16 clientPort = h.form->IdUDPClient1->localPort();

    // An answer that came late, then far more junk than the socket can queue.
    ASSERT_TRUE(device.sendDatagram("127.0.0.1", "127.0.0.1", clientPort, "ULVOSYSTEM;B9;3;Tardi"));
    ASSERT_TRUE(device.sendBurst(kJunkSender, "127.0.0.1", clientPort, 1000, kJunk));

    h.form->btnRefreshUlvoClick();
    EXPECT_EQ(deviceItems(h), "Tardi (127.0.0.1-B9)|Sala (127.0.0.1-A7)");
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
    EXPECT_LT(phaseMs, 5000) << "generous: the deadline is 1.5 s";
    EXPECT_EQ(deviceItems(h), "Sala (127.0.0.1-A7)");
    EXPECT_EQ(h.form->AllMoviesList.Count(), 2);
    // One phase per probe (255.255.255.255 and each local broadcast address), plus the
    // catalogue: generous.
    const qint64 phases = 1 + h.form->ipBroadCast().size();
    EXPECT_LT(refreshMs, phases * 1500 + 10000) << phases << " phases";
    EXPECT_GT(sent, floodMs * 10 / 3) << "the flood ran at a good part of its rate";
}
