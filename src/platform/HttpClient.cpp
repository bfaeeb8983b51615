#include "platform/HttpClient.h"

#include "platform/PlatformError.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace platform {

namespace {
std::once_flag g_curlInit;
std::mutex g_timeoutsLock;
HttpClient::Timeouts g_timeouts;

struct Transfer {
    QByteArray body;
    QString statusLine;
};

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    t->body.append(data, qsizetype(size * count));
    return size * count;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/"))
        t->statusLine = QString::fromLatin1(line);
    return size * count;
}

struct MimeGuard {
    curl_mime *mime = nullptr;
    ~MimeGuard() { curl_mime_free(mime); }
};
struct ListGuard {
    curl_slist *list = nullptr;
    ~ListGuard() { curl_slist_free_all(list); }
};
} // namespace

HttpClient::HttpClient()
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClient::~HttpClient()
{
    disconnect();
}

void HttpClient::setDefaultTimeouts(const Timeouts &timeouts)
{
    std::lock_guard lock(g_timeoutsLock);
    g_timeouts = timeouts;
}

HttpClient::Timeouts HttpClient::defaultTimeouts()
{
    std::lock_guard lock(g_timeoutsLock);
    return g_timeouts;
}

CURL *HttpClient::handle()
{
    if (!m_curl)
        m_curl = curl_easy_init();
    if (!m_curl)
        throw PlatformError(QStringLiteral("Out of memory"));
    return m_curl;
}

void HttpClient::disconnect()
{
    if (m_curl) {
        curl_easy_cleanup(m_curl);
        m_curl = nullptr;
    }
}

QByteArray HttpClient::get(const QString &url)
{
    return perform(url, nullptr);
}

QByteArray HttpClient::post(const QString &url, const MultipartBody &body)
{
    return perform(url, &body);
}

QByteArray HttpClient::perform(const QString &url, const MultipartBody *body)
{
    CURL *curl = handle();
    curl_easy_reset(curl);
    Transfer transfer;
    char errorText[CURL_ERROR_SIZE] = {};
    const Timeouts timeouts = defaultTimeouts();
    const QByteArray urlBytes = url.toUtf8();

    ListGuard headers;
    headers.list = curl_slist_append(headers.list, "Accept: text/html, */*");
    headers.list = curl_slist_append(headers.list, "Expect:");

    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeouts.totalSeconds);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");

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

    const CURLcode rc = curl_easy_perform(curl);
    m_statusLine = transfer.statusLine;
    if (rc != CURLE_OK) {
        QString text = errorText[0] ? QString::fromLocal8Bit(errorText) : QString::fromLatin1(curl_easy_strerror(rc));
        // A failed connect shows the system's reason ("Connection refused"), not curl's wording.
        long osError = 0;
        if (rc == CURLE_COULDNT_CONNECT && curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError) == CURLE_OK &&
            osError != 0)
            text = qt_error_string(int(osError));
        throw PlatformError(text, int(rc));
    }
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code > 299)
        throw PlatformError(
            transfer.statusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(code) : transfer.statusLine, int(code));
    return transfer.body;
}

} // namespace platform
