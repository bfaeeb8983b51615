#pragma once

#include "platform/Transport.h"

#include <QString>

#include <functional>

namespace platform {

// A blocking FTP client on the transport core, as the device's upload needs it: login at
// connect, active data connections ("PORT", never "EPRT"), binary stores ("TYPE I"),
// "MKD" then "CWD" into a folder, one "STOR" per file under its bare name. Its events carry
// no widget. Every failure raises PlatformError with a text for the user.
class FtpClient {
public:
    struct Events {
        std::function<void(const QString &)> status;     // the client's own wording of its state
        std::function<void(qint64 size)> workBegin;      // a store starts; the file's size
        std::function<void(qint64 bytesSent)> work;      // bytes of this store sent so far
        std::function<void()> workEnd;                   // a store was answered
    };
    struct Timeouts {
        long connectMs = 10000;
        long dataConnectionAcceptMs = 10000; // for the server to open an active data connection
        long controlReplySeconds = 60;       // per control reply
        long dataStallSeconds = 60;          // a data connection that moves nothing this long fails
    };

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    void setEvents(Events events) { m_events = std::move(events); }
    void setTimeouts(const Timeouts &timeouts) { m_timeouts = timeouts; }

    // Connects to host:port and logs in; a refused login raises before anything is stored.
    void connect(const QString &host, quint16 port, const QString &user, const QString &password);
    // "MKD name" in the current folder (an existing folder raises), then "CWD name".
    void makeDirAndEnter(const QString &name);
    // "STOR remoteName" in the current folder with the bytes of localPath, read as they are
    // (streamed, never whole into memory).
    void store(const QString &localPath, const QString &remoteName);
    // Closes the control connection; harmless when not connected.
    void disconnect();
    bool connected() const;

private:
    Events m_events;
    Timeouts m_timeouts;
    CURL *m_curl = nullptr;
    QString m_baseUrl; // ftp://host:port/
    QString m_folder;  // the folder entered, empty: the login folder
    QString m_user, m_password;
};

} // namespace platform
