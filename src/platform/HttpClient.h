#pragma once

#include "platform/MultipartBody.h"

#include <QByteArray>
#include <QString>

typedef void CURL;

namespace platform {

// A blocking HTTP client over libcurl with the headers the device expects
// ("Accept: text/html, */*", "User-Agent: Mozilla/3.0 (compatible; Indy Library)").
// Redirects are not followed. A status outside 2xx raises PlatformError whose message is
// the answer's status line; a transport failure raises with curl's description.
class HttpClient {
public:
    struct Timeouts {
        long connectMs = 5000;   // connection set-up
        long stallSeconds = 30;  // abort a transfer that moves no data this long
        long totalSeconds = 120; // hard cap: a device trickling bytes cannot hold the window longer
    };

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    QByteArray get(const QString &url);
    QByteArray post(const QString &url, const MultipartBody &body);
    // Drops a kept-alive connection; the next request opens a new one.
    void disconnect();

    // Status line of the last answer ("HTTP/1.1 200 OK"), empty when none arrived.
    QString lastStatusLine() const { return m_statusLine; }

    // Process-wide time-outs; tests shorten them.
    static void setDefaultTimeouts(const Timeouts &timeouts);
    static Timeouts defaultTimeouts();

private:
    QByteArray perform(const QString &url, const MultipartBody *body);
    CURL *handle();

    CURL *m_curl = nullptr;
    QString m_statusLine;
};

} // namespace platform
