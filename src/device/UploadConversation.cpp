#include "device/UploadConversation.h"

#include "device/UlvoDevice.h"

#include "platform/HttpClient.h"
#include "platform/PlatformError.h"
#include "platform/Transport.h"
#include "platform/UdpClient.h"

namespace {
// The pause before each announcement: the device files what it has just stored.
constexpr int kAnnouncementPauseMs = 500;

// Ends a worker's wait for a reply when its caller is going.
struct WaitLeft {};
} // namespace

UploadConversation::UploadConversation(Clients clients, Log log) : m_clients(clients), m_log(std::move(log)) {}

void UploadConversation::logDropped(const QString &sender) const
{
    m_log(QStringLiteral("Answer from ") + sender + QStringLiteral(" dropped"));
}

bool UploadConversation::run(const Plan &plan, const Events &events)
{
    // Every name the device will get must arrive as it is sent: refused before asking for room.
    QStringList names;
    if (plan.folderMode) {
        names = plan.files;
        names.prepend(Upload::namePart(plan.folder));
    } else {
        for (const QString &path : plan.files)
            names.append(Upload::namePart(path));
    }
    for (const QString &name : names) {
        const QString refusal = Upload::uncarriableName(name);
        if (!refusal.isEmpty())
            throw platform::PlatformError(refusal);
    }

    m_deviceIp = plan.deviceIp;
    const QString reply = askRoom(plan.deviceIp, plan.size);
    switch (Upload::classifyRoomReply(reply, &m_remoteFolder)) {
    case Upload::RoomAnswer::NoRoom:
        events.refused(Upload::kNoRoom);
        return false;
    case Upload::RoomAnswer::Unexpected:
        events.refused(Upload::kUnexpectedAnswer);
        return false;
    case Upload::RoomAnswer::Granted:
        break;
    }
    // Only the chosen device answers (see askRoom): the session goes to it.
    m_host = plan.deviceIp;
    events.granted();

    platform::FtpClient &ftp = m_clients.ftp;
    ftp.setEvents(events.ftp);
    ftp.connect(m_host, UlvoDevice::kFtpPort, UlvoDevice::kFtpUser, UlvoDevice::kFtpPassword);
    if (plan.folderMode) {
        m_log(QStringLiteral("SEND FOLDER"));
        ftp.makeDirAndEnter(Upload::namePart(plan.folder));
        for (int i = 0; i < plan.files.size(); ++i) {
            const QString path = plan.folder + QLatin1Char('/') + plan.files.at(i);
            events.storing(i, i + 1 < plan.files.size(), path);
            ftp.store(path, plan.files.at(i));
        }
    } else {
        for (int i = 0; i < plan.files.size(); ++i) {
            const QString &path = plan.files.at(i);
            const bool othersFollow = i + 1 < plan.files.size();
            events.storing(i, othersFollow, path);
            m_log(QStringLiteral("Send File:") + path + QStringLiteral(" NEED OTHER:") +
                  (othersFollow ? QStringLiteral("True") : QStringLiteral("False")));
            ftp.store(path, Upload::namePart(path));
        }
    }
    return true;
}

QString UploadConversation::askRoom(const QString &deviceIp, qint64 size)
{
    platform::UdpClient &udp = m_clients.udp;
    // A late answer waiting on the socket (a discovery's, or the device's own to an earlier
    // room request) is no answer to this one.
    Upload::discardWaiting(udp);
    udp.setHost(deviceIp);
    udp.setPort(UlvoDevice::kUdpPort);
    udp.send(Upload::roomRequest(size));
    const qint64 sentAt = Upload::nowMs();
    return Upload::readAnswerFrom(udp, deviceIp, sentAt, UlvoDevice::kRoomReplyMs, false,
                                  [this](const QString &sender) { logDropped(sender); }, {});
}

UploadConversation::Announced UploadConversation::announce(const QString &remoteName, int mediaType, bool notify)
{
    platform::pauseWhilePumping(kAnnouncementPauseMs);
    Announced out;
    out.url = Upload::announcementUrl(m_host, remoteName, mediaType, notify);
    m_log(out.url);
    try {
        out.answer = QString::fromUtf8(m_clients.http.get(out.url));
        m_log(out.answer);
        m_clients.http.disconnect();
    } catch (const platform::PlatformError &e) {
        out.failed = true;
        out.failure = e.message();
    }
    out.id = Upload::parseAnnouncedId(out.answer, &out.idText);
    return out;
}

UploadConversation::CueReply UploadConversation::cue(const QString &remoteFolder, const QString &folderName)
{
    platform::UdpClient &udp = m_clients.udp;
    Upload::discardWaiting(udp);
    udp.setHost(m_deviceIp);
    udp.setPort(UlvoDevice::kUdpPort);
    udp.sendUtf8(Upload::cueRequest(remoteFolder, folderName));
    const qint64 sentAt = Upload::nowMs();
    CueReply out;
    // The wait runs where a box held open meanwhile cannot stop it: a reply that comes
    // within the limit is taken, however long the window was busy.
    platform::runWhilePumping([&](const std::atomic<bool> &stop) {
        try {
            out.reply = Upload::readAnswerFrom(
                udp, m_deviceIp, sentAt, UlvoDevice::kCueReplyMs, true,
                [this](const QString &sender) { logDropped(sender); },
                [&stop] {
                    if (stop)
                        throw WaitLeft{};
                });
        } catch (const WaitLeft &) {
        } catch (const platform::PlatformError &) {
            out.readFailed = true;
        }
    });
    return out;
}

void UploadConversation::close()
{
    m_clients.ftp.disconnect();
}
