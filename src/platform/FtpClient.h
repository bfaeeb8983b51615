#pragma once

#include "platform/Transport.h"

#include <QString>

#include <curl/curl.h>

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {

// A blocking FTP client on the transport core, as the device's upload needs it: login at
// connect, active data connections ("PORT", never "EPRT"), binary stores ("TYPE I"),
// "MKD" then "CWD" into a folder, one "STOR" per file under its bare name. Its events carry
// no widget. Every failure raises PlatformError with a text for the user; the password is
// never part of one. On a thread with an event pump every step runs on a worker while the
// pump runs (see Transport.h); the events always come on the caller's thread. A failure the
// device answered shows its reply ("550 Permission denied"); a time-out names the command
// whose answer did not come.
class FtpClient {
public:
    struct Events {
        std::function<void(const QString &)> status; // the client's own wording of its state
        std::function<void(qint64 size)> workBegin;  // a store starts; the file's size
        std::function<void(qint64 bytesSent)> work;  // bytes of this store sent so far, as they go
        std::function<void()> workEnd;               // a store was answered
    };
    // How a store reads its file: ::read by default; tests make a read fail.
    using Reader = std::function<ssize_t(int fd, void *buffer, size_t size)>;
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
    void setReader(Reader reader) { m_reader = std::move(reader); }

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
    // Closes the connection at once, without a goodbye: its caller is going.
    void abandon();
    bool connected() const;

private:
    void prepare(transport::Transfer &transfer, const QByteArray &url);
    int run(transport::Transfer &transfer, const std::function<void()> &tick = {},
            const std::function<void()> &onWait = {});
    void goodbye(bool pump);
    void command(const QByteArray &line);
    void requireSameConnection();
    [[noreturn]] void fail(const transport::Transfer &transfer, int curlCode);
    static size_t onReply(char *data, size_t size, size_t count, void *user);
    static int onTrace(CURL *, int type, char *data, size_t size, void *user);
    static curl_socket_t onOpenSocket(void *user, curlsocktype purpose, curl_sockaddr *address);
    static int onCloseSocket(void *user, curl_socket_t socket);

    Events m_events;
    Timeouts m_timeouts;
    CURL *m_curl = nullptr;
    QString m_baseUrl; // ftp://host:port/
    QString m_folder;  // the folder entered, empty: the login folder
    QString m_user, m_password;
    std::unique_ptr<transport::Session> m_session;
    bool m_connected = false;
    Reader m_reader;
    // What the device last said and the last command sent to it (its verb only: the
    // password never leaves libcurl); written by the thread that drives the transfer.
    QString m_lastReply;
    QString m_lastCommand;
    // The control connection's socket while it is open: a caller that leaves shuts it, so
    // that nothing waits on it (see abandon). Set where libcurl runs.
    std::atomic<int> m_controlSocket{-1};
    bool m_loggingIn = false;
};

} // namespace platform
