/*
 * Wraps one libcurl easy handle for blocking GET requests. The constructor prepares the handle and
 * the transport session. When an extra CA file is named, it also builds an in-memory CA bundle
 * that lives as long as the client. Each get() resets the handle, applies the shared transport
 * options, then applies this client's scheme, redirect, header and TLS settings before the session
 * runs the transfer. The status line and code are stored before the answer is checked, so they can
 * still be read after get() throws.
 */
#include "platform/WebHttpClient.h"

#include "platform/PlatformError.h"

#include <QFile>
#include <QStringList>

#include <curl/curl.h>

namespace platform {

namespace {
// A CA file or the system's bundle is a few hundred KB; anything far larger is no CA file.
constexpr qint64 kMaxCaFileBytes = 16 * 1024 * 1024;

QByteArray readCaFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Cannot read the CA file \"%1\": %2").arg(path, f.errorString()));
    // Reading one byte past the limit catches an oversized file without reading all of it. A file
    // of exactly 16 MiB passes; one byte more throws.
    const QByteArray pem = f.read(kMaxCaFileBytes + 1);
    if (pem.size() > kMaxCaFileBytes)
        throw PlatformError(QStringLiteral("The CA file \"%1\" is too large").arg(path));
    return pem;
}

// Schemes of list that are also in allowed.
QByteArray restricted(const QString &list, const QStringList &allowed)
{
    QStringList kept;
    // Entries are trimmed and lowercased before the check. For example, " HTTPS, ftp,,http"
    // against {http, https} gives "https,http".
    for (const QString &s : list.split(',', Qt::SkipEmptyParts))
        if (allowed.contains(s.trimmed().toLower()))
            kept.append(s.trimmed().toLower());
    return kept.join(',').toLatin1();
}

// Frees the header list on every way out of get(), including a throw.
struct ListGuard {
    curl_slist *list = nullptr;
    ~ListGuard() { curl_slist_free_all(list); }
};
} // namespace

WebHttpClient::WebHttpClient(Options options) : m_options(std::move(options))
{
    transport::globalInit();
    m_curl = curl_easy_init();
    if (!m_curl)
        throw PlatformError(QStringLiteral("Memoria insufficiente"));
    m_session = std::make_unique<transport::Session>();
    if (!m_options.extraCaFile.isEmpty()) {
        // libcurl takes one store: a CA file or blob replaces the system's. The blob is the
        // system's bundle followed by the extra CA, so both are trusted.
        try {
            char *systemBundle = nullptr;
            // This asks libcurl for its default CA path, so the blob can start with the system's
            // bundle.
            curl_easy_getinfo(m_curl, CURLINFO_CAINFO, &systemBundle);
            if (systemBundle && QFile::exists(QFile::decodeName(systemBundle)))
                m_caBundle = readCaFile(QFile::decodeName(systemBundle)) + '\n';
            m_caBundle += readCaFile(m_options.extraCaFile);
        } catch (...) {
            // A constructor that throws runs no destructor, so the easy handle has to be freed
            // here; m_session is released by its unique_ptr.
            curl_easy_cleanup(m_curl);
            throw;
        }
    }
}

WebHttpClient::~WebHttpClient()
{
    m_session.reset();
    curl_easy_cleanup(m_curl);
}

QByteArray WebHttpClient::get(const QString &url)
{
    static const QStringList kWeb = {QStringLiteral("http"), QStringLiteral("https")};
    const QByteArray allowed = restricted(m_options.allowedProtocols, kWeb);
    const QByteArray redirects = restricted(m_options.redirectProtocols, kWeb);
    transport::requireScheme(url, QString::fromLatin1(allowed));
    if (m_session->busy())
        throw PlatformError(QStringLiteral("Una richiesta è ancora in corso"));

    CURL *curl = m_curl;
    // This drops every option a previous get() set on the same handle, so no header, CA or
    // redirect setting carries over.
    curl_easy_reset(curl);
    m_statusLine.clear();
    m_statusCode = 0;
    transport::Transfer t;
    t.curl = curl;
    t.limits = m_options.limits;
    transport::applyCommonOptions(t);
    transport::collectHttpAnswer(t);

    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    // The first address and every redirect: only these schemes.
    const QByteArray all = restricted(QString::fromLatin1(allowed + ',' + redirects), kWeb);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, all.constData());
    if (!redirects.isEmpty())
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirects.constData());
    // Redirects are followed only with a positive limit and at least one redirect scheme left
    // after filtering.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, m_options.maxRedirects > 0 && !redirects.isEmpty() ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(m_options.maxRedirects));
    const QByteArray agent = m_options.userAgent.toUtf8();
    if (!agent.isEmpty())
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    ListGuard headers;
    for (const auto &[name, value] : m_options.headers)
        headers.list = curl_slist_append(headers.list, (name + ": " + value).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, m_options.verifyPeer ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, m_options.verifyPeer ? 2L : 0L);
    if (m_options.tls12OrLater)
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!m_caBundle.isEmpty()) {
        // CURL_BLOB_NOCOPY makes libcurl use m_caBundle's bytes in place, so the member must not
        // change while the handle uses it.
        curl_blob blob{const_cast<char *>(m_caBundle.constData()), size_t(m_caBundle.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }

    const int rc = m_session->perform(t, [this] {
        if (m_options.cancelled && m_options.cancelled())
            throw PlatformError(QStringLiteral("The request was cancelled"));
    });
    // This is saved before finishHttp, which may raise for a non-2xx status, so callers can still
    // read the status in their catch.
    m_statusLine = t.statusLine;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_statusCode);
    return transport::finishHttp(t, rc);
}

} // namespace platform
