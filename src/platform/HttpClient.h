#pragma once

#include "platform/MultipartBody.h"
#include "platform/Transport.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>

namespace platform {

// A blocking HTTP client over libcurl with the headers the device expects
// ("Accept: text/html, */*", "User-Agent: Mozilla/3.0 (compatible; Indy Library)").
// Redirects are not followed; the path is sent as it stands ("../" is not resolved). A status
// outside 2xx raises PlatformError whose message is the answer's status line; a transport
// failure or a limit passed raises with its description. The event pump runs while a request
// waits (see Transport.h).
class HttpClient {
public:
    // The time-outs of the process-wide limits (older shape of defaultLimits()).
    struct Timeouts {
        long connectMs = 5000;  // connection set-up
        long stallSeconds = 20; // nothing moves this long: the request ends
        long totalSeconds = 0;  // hard cap on a request; 0: none (the speed floor bounds it)
    };

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // The answer's body, with the process-wide limits or the given ones.
    QByteArray get(const QString &url);
    QByteArray get(const QString &url, const TransferLimits &limits);
    // A post's answer is not read: a 2xx status ends it at the answer's headers, and the
    // result is empty.
    QByteArray post(const QString &url, const MultipartBody &body);
    QByteArray post(const QString &url, const MultipartBody &body, const TransferLimits &limits);
    // Drops a kept-alive connection; the next request opens a new one.
    void disconnect();

    // Status line of the last answer ("HTTP/1.1 200 OK"), empty when none arrived.
    QString lastStatusLine() const { return m_statusLine; }
    // When the last request failed after part of a 2xx answer's body had arrived (a limit
    // passed, the connection lost): that part, at most the body cap; else empty.
    QByteArray takePartialBody() { return std::exchange(m_partialBody, {}); }

    // The limits a device request has by default: no total cap, so a 210 MB catalogue over a
    // 100 Mbit LAN passes, but a request that stalls or drips below the speed floor ends.
    static TransferLimits deviceLimits();
    // Process-wide limits used by get()/post() without limits; tests shorten them.
    static void setDefaultLimits(const TransferLimits &limits);
    static TransferLimits defaultLimits();
    // Sets the time-outs of the process-wide limits only.
    static void setDefaultTimeouts(const Timeouts &timeouts);
    static Timeouts defaultTimeouts();

private:
    QByteArray perform(const QString &url, const MultipartBody *body, const TransferLimits &limits);

    CURL *m_curl = nullptr;
    std::unique_ptr<transport::Session> m_session;
    QString m_statusLine;
    QByteArray m_partialBody;
};

} // namespace platform
