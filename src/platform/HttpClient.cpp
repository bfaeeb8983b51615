/*
 * Carries out the HTTP client's requests: every get and post overload ends in perform, which keeps
 * one easy handle and one transport session per client, resets the handle, applies the shared
 * transport options and the device's headers, builds a multipart body for a post, runs the
 * transfer through the session and hands the outcome to finishHttp. The process-wide default
 * limits live in one global guarded by a mutex and seeded from deviceLimits. setDefaultTimeouts
 * changes only three of their fields.
 */
#include "platform/HttpClient.h"

#include "platform/PlatformError.h"

#include <curl/curl.h>

#include <mutex>

namespace platform {

namespace {
std::mutex g_limitsLock;
// Seeded from deviceLimits at static initialisation; every read and write takes g_limitsLock, and
// readers get a copy.
TransferLimits g_limits = HttpClient::deviceLimits();

// Frees the mime tree however perform leaves, by return or by throw; for a get it stays null.
struct MimeGuard {
    curl_mime *mime = nullptr;
    ~MimeGuard() { curl_mime_free(mime); }
};
// Frees the header list only when perform ends, after the transfer that uses it through
// CURLOPT_HTTPHEADER.
struct ListGuard {
    curl_slist *list = nullptr;
    ~ListGuard() { curl_slist_free_all(list); }
};
} // namespace

HttpClient::HttpClient()
{
    transport::globalInit();
}

HttpClient::~HttpClient()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

TransferLimits HttpClient::deviceLimits()
{
    TransferLimits l;
    l.connectMs = 5000;
    l.stallSeconds = 20;
    // The speed floor: a request moving under 1024 bytes per second for 10 seconds ends, which
    // bounds it in place of a total cap.
    l.lowSpeedBytesPerSecond = 1024;
    l.lowSpeedSeconds = 10;
    l.totalSeconds = 0;
    l.maxBodyBytes = qint64(512) * 1024 * 1024; // well above a 1,000,000-entry catalogue
    l.maxErrorBodyBytes = 4096;
    return l;
}

void HttpClient::setDefaultLimits(const TransferLimits &limits)
{
    std::lock_guard lock(g_limitsLock);
    g_limits = limits;
}

TransferLimits HttpClient::defaultLimits()
{
    std::lock_guard lock(g_limitsLock);
    return g_limits;
}

// The body caps and the speed floor keep their values, so a caller of the older shape does not
// reset them.
void HttpClient::setDefaultTimeouts(const Timeouts &timeouts)
{
    std::lock_guard lock(g_limitsLock);
    g_limits.connectMs = timeouts.connectMs;
    g_limits.stallSeconds = timeouts.stallSeconds;
    g_limits.totalSeconds = timeouts.totalSeconds;
}

HttpClient::Timeouts HttpClient::defaultTimeouts()
{
    std::lock_guard lock(g_limitsLock);
    return {g_limits.connectMs, g_limits.stallSeconds, g_limits.totalSeconds};
}

void HttpClient::disconnect()
{
    if (m_session)
        m_session->closeConnections();
}

QByteArray HttpClient::get(const QString &url)
{
    return perform(url, nullptr, defaultLimits());
}

QByteArray HttpClient::get(const QString &url, const TransferLimits &limits)
{
    return perform(url, nullptr, limits);
}

QByteArray HttpClient::post(const QString &url, const MultipartBody &body)
{
    return perform(url, &body, defaultLimits());
}

QByteArray HttpClient::post(const QString &url, const MultipartBody &body, const TransferLimits &limits)
{
    return perform(url, &body, limits);
}

QByteArray HttpClient::perform(const QString &url, const MultipartBody *body, const TransferLimits &limits)
{
    // A call made while this client's session is still busy raises before the handle is touched.
    if (m_session && m_session->busy())
        throw PlatformError(QStringLiteral("Una richiesta è ancora in corso"));
    transport::requireScheme(url, QStringLiteral("http,https"));
    // The handle and session are created once and kept, so a kept-alive connection can serve the
    // next request; a failed init raises below and is tried again on the next call.
    if (!m_curl)
        m_curl = curl_easy_init();
    if (!m_session)
        m_session = std::make_unique<transport::Session>();
    if (!m_curl)
        throw PlatformError(QStringLiteral("Memoria insufficiente"));
    CURL *curl = m_curl;
    // Clears every option of the previous request, such as a post's mime, before this one's are
    // set.
    curl_easy_reset(curl);
    m_statusLine.clear();

    transport::Transfer transfer;
    transfer.curl = curl;
    transfer.limits = limits;
    transport::applyCommonOptions(transfer);
    transport::collectHttpAnswer(transfer);
    transfer.stopAtHeaders = body != nullptr; // nobody reads the answer to a device post

    ListGuard headers;
    headers.list = curl_slist_append(headers.list, "Accept: text/html, */*");
    // An empty Expect header stops libcurl from sending "Expect: 100-continue" ahead of a post's
    // body.
    headers.list = curl_slist_append(headers.list, "Expect:");
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    // Limits the schemes libcurl itself will use to the two requireScheme accepted.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // A cover name's "../" must not climb out of the cover folder: the path goes as its bytes.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    // Declared after headers, so it is freed before the header list when perform ends.
    MimeGuard mime;
    if (body) {
        mime.mime = curl_mime_init(curl);
        for (const MultipartPart &p : body->parts()) {
            curl_mimepart *part = curl_mime_addpart(mime.mime);
            curl_mime_name(part, p.name.toUtf8().constData());
            if (!p.fileName.isEmpty())
                curl_mime_filename(part, p.fileName.toUtf8().constData());
            if (!p.contentType.isEmpty())
                curl_mime_type(part, p.contentType.toUtf8().constData());
            curl_mime_data(part, p.data.constData(), size_t(p.data.size()));
            if (!p.transferEncoding.isEmpty()) {
                curl_slist *partHeaders = curl_slist_append(
                    nullptr, ("Content-Transfer-Encoding: " + p.transferEncoding).toUtf8().constData());
                curl_mime_headers(part, partHeaders, 1); // the part takes ownership
            }
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.mime);
    }

    // Blocks until the transfer ends; the event pump runs meanwhile.
    const int rc = m_session->perform(transfer);
    // Saved before finishHttp can throw, so lastStatusLine reports a failing status too.
    m_statusLine = transfer.statusLine;
    // Cleared on every request, so takePartialBody never returns an earlier request's bytes.
    m_partialBody.clear();
    try {
        return transport::finishHttp(transfer, rc);
    } catch (...) {
        // What a 2xx answer had delivered when a limit or a failure ended it.
        m_partialBody = std::move(transfer.body);
        throw;
    }
}

} // namespace platform
