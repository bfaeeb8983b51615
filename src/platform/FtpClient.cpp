#include "platform/FtpClient.h"

#include "platform/PlatformError.h"

#include <QFile>

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Blocks that stay in the processor's caches: with the transfer on a thread of its own, a loopback
// or LAN store goes faster in 64 KiB blocks than in larger ones.
constexpr long kUploadBlock = 64 * 1024;

// A name sent in a command or a path part: one bare name, nothing that ends or splits a command.
void requireBareName(const QString &name, const char *what)
{
    if (name.isEmpty() || name.contains('/') || name.contains('\r') || name.contains('\n') || name.contains(QChar(0)))
        throw PlatformError(QStringLiteral("Il nome %1 \"%2\" non può essere inviato ad ULVO")
                                .arg(QLatin1String(what), QString(name).replace(QChar(0), QChar(0xfffd))));
}

QByteArray escaped(CURL *curl, const QString &name)
{
    const QByteArray bytes = name.toUtf8();
    char *e = curl_easy_escape(curl, bytes.constData(), int(bytes.size()));
    if (!e)
        throw PlatformError(QStringLiteral("Memoria insufficiente"));
    QByteArray out(e);
    curl_free(e);
    return out;
}

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// The local file of a store, read from its descriptor in libcurl's blocks.
struct Source {
    int fd = -1;
    qint64 size = 0;
    std::atomic<qint64> sent{0}; // bytes handed to libcurl
    int readErrno = 0;
    const FtpClient::Reader *reader = nullptr;
    ~Source()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

size_t readSource(char *buffer, size_t size, size_t count, void *user)
{
    auto *s = static_cast<Source *>(user);
    // Exactly the size announced: a file that grows meanwhile sends what it had.
    const size_t wanted = size_t(qMin<qint64>(qint64(size * count), s->size - s->sent.load()));
    if (wanted == 0)
        return 0;
    for (;;) {
        const ssize_t n = *s->reader ? (*s->reader)(s->fd, buffer, wanted) : ::read(s->fd, buffer, wanted);
        if (n >= 0) {
            s->sent += n;
            return size_t(n);
        }
        if (errno != EINTR) {
            s->readErrno = errno;
            return CURL_READFUNC_ABORT;
        }
    }
}
} // namespace

FtpClient::FtpClient()
{
    transport::globalInit();
}

FtpClient::~FtpClient()
{
    if (m_connected)
        goodbye(false);
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

bool FtpClient::connected() const
{
    return m_connected;
}

void FtpClient::prepare(transport::Transfer &t, const QByteArray &url)
{
    if (m_session && m_session->busy())
        throw PlatformError(QStringLiteral("Una richiesta è ancora in corso"));
    CURL *curl = m_curl;
    curl_easy_reset(curl);
    t.curl = curl;
    // The core's loop limits stay off: a control reply may take its full time with nothing
    // moving. libcurl's own FTP time-outs bound every wait instead.
    // libcurl counts the login's replies into its connect limit; they have their reply limit
    // each, and the connection itself is held to connectMs by connect().
    t.limits.connectMs = m_timeouts.connectMs + 3 * m_timeouts.controlReplySeconds * 1000;
    t.limits.stallSeconds = 0;
    t.limits.lowSpeedBytesPerSecond = 0;
    t.limits.totalSeconds = 0;
    t.limits.maxBodyBytes = 0;
    transport::applyCommonOptions(t);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    const QByteArray user = m_user.toUtf8(), password = m_password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData()); // copied by libcurl
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    // Active data connections announced by "PORT", not "EPRT".
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, m_timeouts.dataConnectionAcceptMs);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, m_timeouts.controlReplySeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, m_timeouts.dataStallSeconds);
    // libcurl changes no folder itself: "STOR name" goes to the folder entered by makeDirAndEnter.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L); // "TYPE I": the bytes go over unchanged
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    // The device's replies, and the verbs of the commands sent, for the failure's text.
    m_lastReply.clear();
    m_lastCommand.clear();
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onTrace);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    // Sockets made and closed through us, so the control connection's is known (see abandon).
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
    // Told to stop while libcurl waits for a reply in a call of its own (it looks at the
    // progress callback once a second there): the shut socket ends that wait at once, and
    // libcurl then drops the connection without a goodbye.
    t.onStop = [this] {
        const int control = m_controlSocket;
        if (control >= 0)
            ::shutdown(control, SHUT_RDWR);
    };
}

curl_socket_t FtpClient::onOpenSocket(void *user, curlsocktype purpose, curl_sockaddr *address)
{
    auto *self = static_cast<FtpClient *>(user);
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    // The login opens the control connection; later sockets are data connections'.
    if (socket >= 0 && purpose == CURLSOCKTYPE_IPCXN && self->m_loggingIn)
        self->m_controlSocket = socket;
    return socket;
}

int FtpClient::onCloseSocket(void *user, curl_socket_t socket)
{
    auto *self = static_cast<FtpClient *>(user);
    int expected = socket;
    self->m_controlSocket.compare_exchange_strong(expected, -1);
    return ::close(socket);
}

size_t FtpClient::onReply(char *data, size_t size, size_t count, void *user)
{
    auto *self = static_cast<FtpClient *>(user);
    const size_t n = size * count;
    // A reply's last line ("550 Permission denied"); the lines of a multi-line one before it
    // carry a "-" after the code.
    const QByteArray line = QByteArray(data, qsizetype(qMin<size_t>(n, 512))).trimmed();
    if (line.size() >= 3 && std::isdigit(uchar(line[0])) && (line.size() == 3 || line[3] == ' '))
        self->m_lastReply = QString::fromUtf8(line);
    return n;
}

int FtpClient::onTrace(CURL *, int type, char *data, size_t size, void *user)
{
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    // The verb alone: the password never leaves libcurl.
    const QByteArray line = QByteArray(data, qsizetype(qMin<size_t>(size, 64)));
    qsizetype end = 0;
    while (end < line.size() && std::isalpha(uchar(line[end])))
        ++end;
    if (end > 0)
        static_cast<FtpClient *>(user)->m_lastCommand = QString::fromLatin1(line.left(end)).toUpper();
    return 0;
}

int FtpClient::run(transport::Transfer &t, const std::function<void()> &tick, const std::function<void()> &onWait)
{
    // libcurl keeps the first text written into the error buffer during a transfer, and it
    // writes one when it takes the device's data connection although nothing failed
    // ("sa_addr inet_ntop() failed ..."): every later failure of that store would be shown
    // with it. A text written while the transfer still runs reports no failure of it, so it is
    // dropped at every step; a failure is then told in libcurl's wording of its code.
    const int rc = m_session->perform(
        t,
        [&] {
            t.errorText[0] = 0;
            if (tick)
                tick();
        },
        onWait);
    return rc;
}

void FtpClient::connect(const QString &host, quint16 port, const QString &user, const QString &password)
{
    disconnect();
    if (host.isEmpty() || host.contains('/') || host.contains('@') || host.contains('?') || host.contains('#') ||
        host.contains(' '))
        throw PlatformError(QStringLiteral("Indirizzo ULVO non valido: \"%1\"").arg(host));
    if (!m_curl)
        m_curl = curl_easy_init();
    if (!m_curl)
        throw PlatformError(QStringLiteral("Memoria insufficiente"));
    m_session = std::make_unique<transport::Session>();
    m_user = user;
    m_password = password;
    m_folder.clear();
    const QString hostPart = host.contains(':') ? '[' + host + ']' : host;
    m_baseUrl = QStringLiteral("ftp://%1:%2/").arg(hostPart).arg(port);

    if (m_events.status)
        m_events.status(QStringLiteral("Connecting to %1:%2").arg(host).arg(port));
    // The login has its replies' time on top of the connection's set-up; the connection
    // itself is held to connectMs below.
    transport::Transfer t;
    prepare(t, m_baseUrl.toUtf8());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    const auto started = std::chrono::steady_clock::now();
    int rc = CURLE_OK;
    m_loggingIn = true;
    const struct LoggedIn {
        bool &flag;
        ~LoggedIn() { flag = false; }
    } loggedIn{m_loggingIn};
    try {
        rc = run(t, [&] {
            curl_off_t connected = 0;
            curl_easy_getinfo(m_curl, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected == 0 &&
                std::chrono::steady_clock::now() - started > std::chrono::milliseconds(m_timeouts.connectMs))
                throw PlatformError(
                    QStringLiteral("Nessuna connessione con ULVO entro %1 ms").arg(m_timeouts.connectMs),
                    CURLE_OPERATION_TIMEDOUT);
        });
    } catch (...) {
        abandon();
        throw;
    }
    if (rc != CURLE_OK)
        fail(t, rc);
    m_connected = true;
    if (m_events.status)
        m_events.status(QStringLiteral("Logged in"));
}

void FtpClient::command(const QByteArray &line)
{
    curl_slist *quote = curl_slist_append(nullptr, line.constData());
    struct Free {
        curl_slist *l;
        ~Free() { curl_slist_free_all(l); }
    } freeQuote{quote};
    transport::Transfer t;
    prepare(t, m_baseUrl.toUtf8());
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, quote);
    int rc = CURLE_OK;
    try {
        rc = run(t, [this] { requireSameConnection(); });
    } catch (const PlatformError &) {
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, nullptr);
        throw;
    } catch (...) {
        curl_easy_setopt(m_curl, CURLOPT_QUOTE, nullptr);
        abandon();
        throw;
    }
    curl_easy_setopt(m_curl, CURLOPT_QUOTE, nullptr); // or it would be sent again
    if (rc != CURLE_OK)
        fail(t, rc);
}

void FtpClient::fail(const transport::Transfer &t, int curlCode)
{
    long osError = 0;
    curl_easy_getinfo(m_curl, CURLINFO_OS_ERRNO, &osError);
    long replyCode = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &replyCode);
    const QString reply = m_lastReply;
    const QString waitingFor = m_lastCommand;
    // libcurl drops the connection after most failures; the road ends here either way.
    goodbye(true);
    const auto rc = CURLcode(curlCode);
    // A connection the device cut or reset: the system's reason says so.
    if ((rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR) && osError != 0 && !t.errorText[0] && t.limitError.isEmpty())
        throw PlatformError(
            QStringLiteral("%1: %2").arg(QString::fromLatin1(curl_easy_strerror(rc)), qt_error_string(int(osError))),
            curlCode);
    // The device refused: its own words.
    if (replyCode >= 400 && !reply.isEmpty() && t.limitError.isEmpty())
        throw PlatformError(reply, curlCode);
    if (rc == CURLE_FTP_ACCEPT_TIMEOUT || rc == CURLE_FTP_ACCEPT_FAILED)
        throw PlatformError(QStringLiteral("ULVO non ha aperto la connessione dati per %1 entro %2 s")
                                .arg(waitingFor.isEmpty() ? QStringLiteral("STOR") : waitingFor)
                                .arg(m_timeouts.dataConnectionAcceptMs / 1000),
                            curlCode);
    if (rc == CURLE_OPERATION_TIMEDOUT && t.limitError.isEmpty())
        throw PlatformError(waitingFor.isEmpty()
                                ? QStringLiteral("Nessuna risposta da ULVO entro il tempo limite")
                                : QStringLiteral("Nessuna risposta da ULVO a %1 entro il tempo limite").arg(waitingFor),
                            curlCode);
    transport::throwCurlError(t, curlCode);
}

void FtpClient::makeDirAndEnter(const QString &name)
{
    if (!m_connected)
        throw PlatformError(QStringLiteral("Non connesso ad ULVO"));
    requireBareName(name, "della cartella");
    // Both as commands of their own: libcurl, asked to change into a folder, first goes back
    // to the login folder with a "CWD" of its own on a kept connection.
    const QByteArray bytes = name.toUtf8();
    try {
        command("MKD " + bytes);
    } catch (const PlatformError &e) {
        throw PlatformError(QStringLiteral("Impossibile creare la cartella \"%1\" su ULVO (%2)").arg(name, e.message()),
                            e.errorCode());
    }
    m_folder = name;
    try {
        command("CWD " + bytes);
    } catch (const PlatformError &e) {
        throw PlatformError(
            QStringLiteral("Impossibile entrare nella cartella \"%1\" su ULVO (%2)").arg(name, e.message()),
            e.errorCode());
    }
    if (m_events.status)
        m_events.status(QStringLiteral("Folder \"%1\" made and entered").arg(name));
}

void FtpClient::requireSameConnection()
{
    // libcurl would open a new connection for a lost one and log in again, landing in the
    // login folder: every store would then go to the wrong place. One connection per upload.
    long made = 0;
    curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &made);
    if (made > 0)
        throw PlatformError(QStringLiteral("Connessione con ULVO interrotta"));
}

void FtpClient::store(const QString &localPath, const QString &remoteName)
{
    if (!m_connected)
        throw PlatformError(QStringLiteral("Non connesso ad ULVO"));
    requireBareName(remoteName, "del file");

    Source source;
    // Non-blocking open: a FIFO in place of the file must not hold us here.
    source.fd = ::open(QFile::encodeName(localPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (source.fd < 0) {
        const int e = errno;
        throw PlatformError(QStringLiteral("Impossibile aprire \"%1\": %2").arg(localPath, qt_error_string(e)), e);
    }
    struct stat st {};
    if (::fstat(source.fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw PlatformError(QStringLiteral("Impossibile inviare \"%1\": non è un file").arg(localPath));
    ::fcntl(source.fd, F_SETFL, ::fcntl(source.fd, F_GETFL) & ~O_NONBLOCK);
    source.size = qint64(st.st_size);
    source.reader = &m_reader;

    // The name relative to the folder the connection is in.
    const QByteArray url = m_baseUrl.toUtf8() + escaped(m_curl, remoteName);

    transport::Transfer t;
    prepare(t, url);
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(source.size));
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBlock);
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, readSource);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, &source);

    if (m_events.status)
        m_events.status(QStringLiteral("Sending \"%1\"").arg(remoteName));
    if (m_events.workBegin)
        m_events.workBegin(source.size);
    // The counts of bytes sent, as libcurl reports them where it runs (after each block
    // written, and in its wait for the device's final reply), go out in order here.
    std::mutex countsLock;
    std::vector<qint64> counts, taken;
    t.onSent = [&](qint64 sent) {
        std::lock_guard held(countsLock);
        counts.push_back(sent);
    };
    const auto report = [&] {
        {
            std::lock_guard held(countsLock);
            taken.swap(counts);
        }
        for (const qint64 sent : taken)
            if (m_events.work)
                m_events.work(sent);
        taken.clear();
    };
    int rc = CURLE_OK;
    try {
        rc = run(
            t, [this] { requireSameConnection(); }, report);
        requireSameConnection();
    } catch (const PlatformError &) {
        goodbye(true);
        throw;
    } catch (...) {
        // The caller is going (the window closed): no goodbye is waited for.
        abandon();
        throw;
    }
    if (source.readErrno != 0) {
        goodbye(true);
        throw PlatformError(
            QStringLiteral("Impossibile leggere \"%1\": %2").arg(localPath, qt_error_string(source.readErrno)),
            source.readErrno);
    }
    if (rc != CURLE_OK)
        fail(t, rc);
    report();
    if (m_events.status)
        m_events.status(QStringLiteral("Sent \"%1\"").arg(remoteName));
    if (m_events.workEnd)
        m_events.workEnd();
}

void FtpClient::goodbye(bool pump)
{
    // libcurl would say "QUIT" when its connection cache is dropped, waiting for the answer
    // without our limits or the pump; a last request that forbids reuse says it here instead.
    if (m_connected && m_curl && m_session && !m_session->busy()) {
        transport::Transfer t;
        t.pump = pump;
        try {
            prepare(t, m_baseUrl.toUtf8());
            curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(m_curl, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, pump ? 10L : 2L);
            // Only the connection in hand says goodbye: a lost one is not made again for it.
            run(t, [this] { requireSameConnection(); });
        } catch (...) {
            // a goodbye that fails leaves nothing to close
        }
    }
    m_session.reset();
    m_connected = false;
    m_folder.clear();
}

void FtpClient::abandon()
{
    // A transfer left part-way has closed its connection already. One kept between stores
    // would get a goodbye from libcurl as its cache goes, waiting for the device's answer:
    // its socket is shut first, so that goodbye fails at once.
    const int control = m_controlSocket;
    if (m_session && !m_session->busy() && control >= 0)
        ::shutdown(control, SHUT_RDWR);
    m_session.reset();
    m_connected = false;
    m_folder.clear();
}

void FtpClient::disconnect()
{
    if (!m_connected && !m_session)
        return;
    goodbye(true);
    if (m_events.status)
        m_events.status(QStringLiteral("Disconnected"));
}

} // namespace platform
