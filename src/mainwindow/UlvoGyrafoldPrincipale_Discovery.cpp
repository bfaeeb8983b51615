// Device discovery: broadcast probes, answers, the device list and the no-device warning.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "device/DiscoveryAnswer.h"
#include "device/DiscoveryReading.h"
#include "device/UlvoDevice.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "platform/Dialogs.h"
#include "platform/LocalAddresses.h"
#include "platform/PlatformError.h"
#include "platform/TextCodecs.h"

#include <QElapsedTimer>

void TForm1::DumpBindings()
{
    IpList = platform::localAddresses();
    IpBroadCast.clear();
    for (const QString &address : IpList)
        IpBroadCast.append(broadcastAddressFor(address));
}

void TForm1::btnRefreshUlvoClick()
{
    AllMoviesList.Clear();
    {
        // Emptying the device list runs no change handler; the entry list keeps its items.
        const QSignalBlocker blocker(ui->cbUlvoFound);
        ui->cbUlvoFound->clear();
    }
    if (DataEdited)
        AskToSaveChanges();

    IdUDPClient1->setBroadcastEnabled(true);

    // A failed broadcast (an unreachable network, say) is dropped without a word.
    try {
        IdUDPClient1->setHost(UlvoDevice::kBroadcastAll);
        sendProbe();
        receiveUDPAndAddUlvo();
    } catch (const std::exception &) {
    }
    for (const QString &address : IpBroadCast) {
        IdUDPClient1->setHost(address);
        try {
            sendProbe();
            receiveUDPAndAddUlvo();
        } catch (const std::exception &) {
        }
    }
    // Enabling a running timer does not restart its count.
    if (!TimerFindUlvo->isActive())
        TimerFindUlvo->start();
}

void TForm1::sendProbe()
{
    // Junk queued on the socket would leave the device's answer no room in the system's
    // queue; answers already there (late ones of earlier probes) are kept, in order.
    IdUDPClient1->dropQueued(isDiscoveryAnswer);
    IdUDPClient1->send(UlvoDevice::kProbe);
}

void TForm1::receiveUDPAndAddUlvo()
{
    QElapsedTimer clock;
    clock.start();
    DiscoveryReading phase(clock.elapsed());
    while (!phase.over(clock.elapsed())) {
        // A closed window (a box's own events may bring the close) asks no further device.
        m_traffic.leaveIfClosed();
        qint64 handlingSince = -1;
        // A failed read is used up like any other; its message is handling time.
        const auto failed = [&] {
            if (handlingSince < 0) {
                phase.readUsed();
                handlingSince = clock.elapsed();
            }
        };
        try {
            QString senderIp;
            QByteArray datagram;
            if (!IdUDPClient1->receiveBytes(phase.waitMs(clock.elapsed()), datagram, &senderIp, nullptr)) {
                phase.readUsed();
                continue;
            }
            // Not an answer, or a sender's answer after its first in this phase: dropped,
            // and the read is not used up.
            if (!isDiscoveryAnswer(datagram) || !phase.firstAnswerFrom(senderIp))
                continue;
            phase.readUsed();
            handlingSince = clock.elapsed();
            listDiscoveryAnswer(platform::codecs::fromAscii7(datagram), senderIp);
        } catch (const platform::PlatformError &e) {
            failed();
            platform::dialogs().showMessage(QStringLiteral("Errore:") + e.message());
        } catch (const std::exception &e) {
            failed();
            platform::dialogs().showMessage(QStringLiteral("Errore:") + QString::fromLocal8Bit(e.what()));
        }
        // Listing a device, its catalogue and a message box do not eat the listening time.
        if (handlingSince >= 0)
            phase.setAside(clock.elapsed() - handlingSince);
    }
}

void TForm1::listDiscoveryAnswer(const QString &text, const QString &senderIp)
{
    TDiscoveryAnswer answer;
    if (!parseDiscoveryAnswer(text, answer))
        return;
    const QString itemText = ulvoItemText(answer, senderIp);
    if (answer.id.isEmpty() || UlvoInList(answer.id))
        return;
    auto server = std::make_shared<TUlvoServer>(senderIp, answer.id, answer.name, answer.version);
    {
        // Qt would select a first item by itself; the selection below is ours.
        const QSignalBlocker blocker(ui->cbUlvoFound);
        addDeviceItem(itemText, server);
        if (ui->cbUlvoFound->count() == 1)
            ui->cbUlvoFound->setCurrentIndex(-1);
    }
    if (ui->cbUlvoFound->count() == 1)
        selectComboIndex(ui->cbUlvoFound, 0, &TForm1::cbUlvoFoundChange);
    getJSonMovieList(server);
}

bool TForm1::UlvoInList(const QString &aID) const
{
    for (int i = 0; i < ui->cbUlvoFound->count(); ++i) {
        const std::shared_ptr<TUlvoServer> server = deviceAt(i);
        if (server && server->UlvoID == aID)
            return true;
    }
    return false;
}

void TForm1::btnAddUlvoManuallyClick()
{
    IdUDPClient1->setBroadcastEnabled(false);
    const QString address =
        platform::dialogs().inputBox(QStringLiteral("Inserisci Indirizzo Ulvo:"), QStringLiteral("IP"), QString());
    if (address.isEmpty())
        return;
    // Not guarded: a failed send reaches the default error box and no reading follows.
    IdUDPClient1->setHost(address);
    sendProbe();
    receiveUDPAndAddUlvo();
}

void TForm1::TimerFindUlvoTimer()
{
    TimerFindUlvo->stop();
    if (ui->cbUlvoFound->count() == 0)
        platform::dialogs().messageDlg(
            QStringLiteral("Impossibile trovare ULVO\r\nVerificare che il sistema sia in rete\r\nEd Aggiornato"),
            platform::DialogType::Error, platform::mbOK);
}

void TForm1::selectComboIndex(QComboBox *combo, int index, void (TForm1::*changeHandler)())
{
    {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
    // A programmatic selection runs the change handler even when the index stays the same;
    // a failure in it goes to whoever made the selection.
    (this->*changeHandler)();
}

TUlvoServer *TForm1::selectedDevice() const
{
    return deviceAt(ui->cbUlvoFound->currentIndex()).get();
}

void TForm1::addDeviceItem(const QString &text, std::shared_ptr<TUlvoServer> server)
{
    // The list holds its devices; entries and an upload hold theirs too.
    ui->cbUlvoFound->addItem(text, QVariant::fromValue(std::move(server)));
}

std::shared_ptr<TUlvoServer> TForm1::deviceAt(int index) const
{
    if (index < 0 || index >= ui->cbUlvoFound->count())
        return nullptr;
    return ui->cbUlvoFound->itemData(index).value<std::shared_ptr<TUlvoServer>>();
}
