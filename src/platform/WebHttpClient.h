#pragma once

#include "platform/Transport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// A blocking HTTP(S) client on the transport core whose headers, redirect policy and TLS
// settings are options. Safe to use on a worker thread (one client per thread). HTTP/1.1
// always; no proxy from the environment; an address without a scheme is an error.
class WebHttpClient {
public:
    struct Options {
        QString userAgent;                                        // empty: no User-Agent header
        QList<QPair<QByteArray, QByteArray>> headers;             // extra headers, sent as given
        int maxRedirects = 0;                                     // 0: redirects are not followed
        QString redirectProtocols = QStringLiteral("http,https"); // where redirects may lead
        QString allowedProtocols = QStringLiteral("http,https");  // what the first address may use
        bool verifyPeer = true;                                   // certificate and host name checks (https)
        QString extraCaFile; // PEM, trusted besides the system's store; empty: none
        bool tls12OrLater = true;
        TransferLimits limits;
        // Asked about every 50 ms while a request runs; true ends it with a PlatformError.
        std::function<bool()> cancelled;
    };

    // Raises PlatformError when extraCaFile cannot be read.
    explicit WebHttpClient(Options options);
    ~WebHttpClient();
    WebHttpClient(const WebHttpClient &) = delete;
    WebHttpClient &operator=(const WebHttpClient &) = delete;

    // The answer's body. A status outside 2xx raises PlatformError with the status line as
    // its message ("HTTP/1.1 404 Not Found") and the code as errorCode.
    QByteArray get(const QString &url);
    QString lastStatusLine() const { return m_statusLine; }
    long lastStatusCode() const { return m_statusCode; }

private:
    Options m_options;
    CURL *m_curl = nullptr;
    std::unique_ptr<transport::Session> m_session;
    QByteArray m_caBundle; // the system's store and extraCaFile, when one is named
    QString m_statusLine;
    long m_statusCode = 0;
};

} // namespace platform
