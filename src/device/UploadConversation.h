#pragma once

#include "device/UploadRequests.h"

#include "platform/FtpClient.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {
class HttpClient;
class UdpClient;
} // namespace platform

// The content upload as one conversation with the device: the room request, the FTP session
// and its stores, and after the last store the CUE request or the announcements. It holds no
// widget: it is given the window's clients and a log, reports through callbacks, and raises
// PlatformError for a failure of the road. On a thread with an event pump (the GUI thread)
// every wait runs on a worker while the pump keeps the window live (see Transport.h), so the
// device's silence alone counts against its limits.
class UploadConversation {
public:
    struct Clients {
        platform::UdpClient &udp;
        platform::FtpClient &ftp;
        platform::HttpClient &http;
    };
    using Log = std::function<void(const QString &)>;

    // What one upload sends.
    struct Plan {
        QString deviceIp; // the device chosen for the upload
        bool folderMode = false;
        QString folder;    // folder mode: the folder's path
        QStringList files; // files mode: the chosen paths; folder mode: the names stored
        qint64 size = 0;   // what the room request asks for, in bytes
    };
    // What the road tells its owner, in the road's order.
    struct Events {
        std::function<void(const QString &message)> refused; // no room, or an unexpected answer
        std::function<void()> granted;                       // the room is granted; the FTP road starts
        // Before each store: the file's index, whether another store follows, its local path.
        std::function<void(int index, bool othersFollow, const QString &path)> storing;
        platform::FtpClient::Events ftp; // the stores' progress; workEnd after each store's reply
    };

    UploadConversation(Clients clients, Log log);

    // The road from the room request to the last store. The completion (CUE request or
    // announcements) runs from ftp.workEnd after the last store, through cue() and announce().
    // Returns false when the device refused the room (after `refused`).
    bool run(const Plan &plan, const Events &events);

    // The address that granted the upload (where the FTP session and the announcements go).
    QString host() const { return m_host; }
    // The device-side folder the room request's answer gave, with its trailing "\".
    QString remoteFolder() const { return m_remoteFolder; }

    // One announcement: the half-second pause, then the GET of the announcement address.
    struct Announced {
        QString url;
        QString answer; // the device's answer; what arrived when the request failed
        bool failed = false;
        QString failure; // the failure's text
        qint32 id = -1;  // the new entry's identifier, -1 when the answer gives none
        QString idText;  // the identifier as it stood in the answer
    };
    Announced announce(const QString &remoteName, int mediaType, bool notify);

    // The CUE request for an uploaded folder, to the upload's device only: its reply, empty
    // when none came within the reply limit or the socket failed while waiting. A request
    // that cannot be sent raises.
    struct CueReply {
        QString reply;
        bool readFailed = false;
    };
    CueReply cue(const QString &remoteFolder, const QString &folderName);

    // Ends the FTP session (a goodbye, when one is open).
    void close();

private:
    QString askRoom(const QString &deviceIp, qint64 size);
    void logDropped(const QString &sender) const;

    Clients m_clients;
    Log m_log;
    QString m_deviceIp;
    QString m_host;
    QString m_remoteFolder;
};
