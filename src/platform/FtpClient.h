#pragma once

#include "platform/Transport.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// A blocking FTP client on the transport core, as the device's upload needs it: login at
// connect, active data connections ("PORT", never "EPRT"), binary stores ("TYPE I"),
// "MKD" then "CWD" into a folder, one "STOR" per file under its bare name. Its events carry
// no widget. Every failure raises PlatformError with a text for the user; the password is
// never part of one. The event pump runs through the whole road, also while a command waits
// for its reply (see Transport.h).
class FtpClient {
public:
    struct Events {
        std::function<void(const QString &)> status; // the client's own wording of its state
        std::function<void(qint64 size)> workBegin;  // a store starts; the file's size
        std::function<void(qint64 bytesSent)> work;  // bytes of this store sent so far, after each block
        std::function<void()> workEnd;               // a store was answered
    };
    struct Timeouts {
        long connectMs = 10000; // TCP connection set-up (the login's replies have controlReplySeconds each)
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
    // Reports the login through the status event.
    void connect(const QString &host, quint16 port, const QString &user, const QString &password);
    // "MKD name" in the current folder (an existing folder raises), then "CWD name". A name
    // with "/", CR, LF or NUL is refused before anything is sent.
    void makeDirAndEnter(const QString &name);
    // "STOR remoteName" in the current folder with the bytes of localPath, read as they are
    // (streamed, never whole into memory). The size is of that exact path (no pattern); a path
    // that is missing or no regular file raises before the store.
    void store(const QString &localPath, const QString &remoteName);
    // Says goodbye ("QUIT") and closes the control connection; harmless when not connected.
    void disconnect();
    bool connected() const;

private:
    void prepare(transport::Transfer &transfer, const QByteArray &url);
    int run(transport::Transfer &transfer, const std::function<void()> &tick = {});
    void goodbye(bool pump);
    void command(const QByteArray &line);
    void requireSameConnection();
    [[noreturn]] void fail(const transport::Transfer &transfer, int curlCode);

    Events m_events;
    Timeouts m_timeouts;
    CURL *m_curl = nullptr;
    QString m_baseUrl; // ftp://host:port/
    QString m_folder;  // the folder entered, empty: the login folder
    QString m_user, m_password;
    std::unique_ptr<transport::Session> m_session;
    bool m_connected = false;
};

} // namespace platform
