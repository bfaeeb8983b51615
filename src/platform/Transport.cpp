#include "platform/Transport.h"

#include "platform/PlatformError.h"

#include <QStringList>

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

static_assert(sizeof(platform::transport::Transfer::errorText) >= CURL_ERROR_SIZE);

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;

constexpr auto kPumpInterval = std::chrono::milliseconds(50);
// How long a transfer told to stop may take to end by itself.
constexpr auto kStopGrace = std::chrono::milliseconds(1500);
// How often a thread that waits for its worker calls its pump.
constexpr auto kWaitPumpInterval = std::chrono::milliseconds(20);
constexpr int kPollMs = 50;
// No real server sends this much header; a stream of headers would otherwise never end.
constexpr qint64 kMaxHeaderBytes = 256 * 1024;

std::once_flag g_curlInit;

// The pump belongs to the thread that installed it: transfers elsewhere never see it.
thread_local EventPump t_pump;
thread_local Clock::time_point t_lastPump;

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t sent)
{
    auto *t = static_cast<transport::Transfer *>(user);
    if (t->pumpError || (t->stop && t->stop->load()))
        return 1;
    if (t->onSent && qint64(sent) > t->sentReported) {
        t->sentReported = qint64(sent);
        t->onSent(t->sentReported);
    }
    if (!t->pump)
        return 0;
    // libcurl calls this in its own blocking waits too (an FTP reply after a store, the
    // goodbye): the pump runs there as well. Nothing may be thrown through libcurl.
    try {
        transport::pumpEvents();
    } catch (...) {
        t->pumpError = std::current_exception();
        return 1;
    }
    return 0;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<transport::Transfer *>(user);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && !isSuccess(status)) {
        // Only the status line is used: read a little, then stop.
        t->errorBodyBytes += qint64(n);
        if (t->errorBodyBytes > t->limits.maxErrorBodyBytes) {
            t->errorBodyCut = true;
            return 0;
        }
        return n;
    }
    if (t->limits.maxBodyBytes > 0 && t->body.size() + qint64(n) > t->limits.maxBodyBytes) {
        // Up to the cap exactly: a caller may use what arrived before it.
        try {
            t->body.append(data, qsizetype(t->limits.maxBodyBytes - t->body.size()));
        } catch (const std::bad_alloc &) {
        }
        t->tooLarge = true;
        return 0;
    }
    try {
        t->body.append(data, qsizetype(n));
    } catch (const std::bad_alloc &) {
        t->tooLarge = true;
        return 0;
    }
    return n;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<transport::Transfer *>(user);
    const size_t n = size * count;
    long headerBytes = 0;
    curl_easy_getinfo(t->curl, CURLINFO_HEADER_SIZE, &headerBytes);
    if (headerBytes > kMaxHeaderBytes) {
        t->limitError =
            QStringLiteral("Intestazioni della risposta troppo grandi (oltre %1 byte)").arg(kMaxHeaderBytes);
        return 0;
    }
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/"))
        t->statusLine = QString::fromLatin1(line);
    if (line.isEmpty()) {
        // The headers are complete. Of an error answer only the status line is used, and
        // nobody reads the body of a 2xx one whose request says so: either ends here, so a
        // body that drips or never comes does not matter. (A redirection goes on: a client
        // may follow it.)
        long status = 0;
        curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 400 || (isSuccess(status) && t->stopAtHeaders)) {
            t->stoppedAtHeaders = true;
            return 0;
        }
    }
    return n;
}

// Bytes moved so far in both directions, and of those the answer's.
struct Moved {
    curl_off_t all = 0;
    curl_off_t answer = 0;
};
Moved moved(CURL *curl)
{
    curl_off_t down = 0, up = 0;
    long header = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(curl, CURLINFO_HEADER_SIZE, &header);
    return {down + up + header, down + header};
}

// The stall and speed-floor rules, checked by the transfer loop.
class LimitWatch {
public:
    explicit LimitWatch(const TransferLimits &limits) : m_limits(limits), m_lastMove(Clock::now()) {}

    // The text of the limit passed, or empty.
    QString check(const Moved &now, Clock::time_point t)
    {
        if (now.all != m_last.all)
            m_lastMove = t;
        if (m_limits.stallSeconds > 0 && t - m_lastMove >= std::chrono::seconds(m_limits.stallSeconds))
            return QStringLiteral("Nessun dato ricevuto per %1 s").arg(m_limits.stallSeconds);
        if (m_limits.lowSpeedBytesPerSecond > 0 && m_limits.lowSpeedSeconds > 0 && now.answer > 0) {
            if (m_samples.empty() || t - m_samples.back().first >= std::chrono::seconds(1))
                m_samples.emplace_back(t, m_samples.empty() ? 0 : now.answer);
            const auto window = std::chrono::seconds(m_limits.lowSpeedSeconds);
            // The newest sample at least a window old measures the speed over that window.
            while (m_samples.size() > 1 && t - m_samples[1].first >= window)
                m_samples.pop_front();
            const auto &[then, bytesThen] = m_samples.front();
            if (t - then >= window) {
                const double seconds = std::chrono::duration<double>(t - then).count();
                if (double(now.answer - bytesThen) / seconds < double(m_limits.lowSpeedBytesPerSecond))
                    return QStringLiteral("Trasferimento più lento di %1 byte/s per %2 s")
                        .arg(m_limits.lowSpeedBytesPerSecond)
                        .arg(m_limits.lowSpeedSeconds);
            }
        }
        m_last = now;
        return {};
    }

private:
    const TransferLimits &m_limits;
    Moved m_last;
    Clock::time_point m_lastMove;
    std::deque<std::pair<Clock::time_point, curl_off_t>> m_samples;
};
} // namespace

void setEventPump(EventPump pump)
{
    t_pump = std::move(pump);
    t_lastPump = Clock::now();
}

bool hasEventPump()
{
    return bool(t_pump);
}

void runWhilePumping(const std::function<void(const std::atomic<bool> &stop)> &work, const std::function<void()> &wake,
                     const std::function<void()> &onWait)
{
    if (!t_pump) {
        const std::atomic<bool> never{false};
        work(never);
        return;
    }
    // The worker's state is shared: the waiting side may leave through the pump's exception
    // only after the worker has ended.
    struct Shared {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr error;
        std::atomic<bool> stop{false};
    } shared;
    std::thread worker([&shared, &work] {
        try {
            work(shared.stop);
        } catch (...) {
            shared.error = std::current_exception();
        }
        std::lock_guard lock(shared.lock);
        shared.done = true;
        shared.ended.notify_all();
    });
    const EventPump pump = t_pump; // the pump may replace the thread's own meanwhile
    try {
        for (;;) {
            {
                std::unique_lock lock(shared.lock);
                if (shared.ended.wait_for(lock, kWaitPumpInterval, [&shared] { return shared.done; }))
                    break;
            }
            t_lastPump = Clock::now();
            pump();
            if (onWait)
                onWait();
        }
    } catch (...) {
        shared.stop = true;
        if (wake)
            wake();
        worker.join();
        throw;
    }
    worker.join();
    if (onWait)
        onWait();
    if (shared.error)
        std::rethrow_exception(shared.error);
}

void pauseWhilePumping(int ms)
{
    std::mutex lock;
    std::condition_variable woken;
    runWhilePumping(
        [&](const std::atomic<bool> &stop) {
            std::unique_lock held(lock);
            woken.wait_for(held, std::chrono::milliseconds(ms), [&stop] { return stop.load(); });
        },
        [&] {
            std::lock_guard held(lock);
            woken.notify_all();
        });
}

namespace transport {

void globalInit()
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void pumpEvents()
{
    if (!t_pump)
        return;
    const auto now = Clock::now();
    if (now - t_lastPump < kPumpInterval)
        return;
    t_lastPump = now;
    t_pump();
}

void applyCommonOptions(Transfer &t)
{
    CURL *curl = t.curl;
    t.errorText[0] = 0;
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t.errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, t.limits.connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, t.limits.totalSeconds * 1000L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
}

void collectHttpAnswer(Transfer &t)
{
    curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(t.curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(t.curl, CURLOPT_HEADERDATA, &t);
}

void requireScheme(const QString &url, const QString &allowedSchemes)
{
    const qsizetype colon = url.indexOf(QLatin1String("://"));
    bool wellFormed = colon > 0 && url.at(0).isLetter();
    for (qsizetype i = 0; wellFormed && i < colon; ++i) {
        const QChar c = url.at(i);
        wellFormed = c.unicode() < 128 && (c.isLetterOrNumber() || c == '+' || c == '-' || c == '.');
    }
    if (!wellFormed)
        throw PlatformError(QStringLiteral("Indirizzo senza protocollo: \"%1\"").arg(url));
    const QString scheme = url.left(colon).toLower();
    if (!allowedSchemes.split(',').contains(scheme))
        throw PlatformError(QStringLiteral("Protocollo \"%1\" non supportato").arg(scheme), CURLE_UNSUPPORTED_PROTOCOL);
}

Session::Session()
{
    globalInit();
    m_multi = curl_multi_init();
    if (!m_multi)
        throw PlatformError(QStringLiteral("Memoria insufficiente"));
}

Session::~Session()
{
    curl_multi_cleanup(m_multi);
}

void Session::closeConnections()
{
    if (m_busy)
        return;
    CURLM *fresh = curl_multi_init();
    if (!fresh)
        return;
    curl_multi_cleanup(m_multi);
    m_multi = fresh;
}

int Session::perform(Transfer &t, const std::function<void()> &tick, const std::function<void()> &onWait)
{
    if (m_busy)
        throw PlatformError(QStringLiteral("Una richiesta è ancora in corso"));
    struct Running {
        Session *s;
        CURL *curl;
        ~Running()
        {
            curl_multi_remove_handle(s->m_multi, curl);
            s->m_busy = false;
        }
    };
    m_busy = true;
    if (curl_multi_add_handle(m_multi, t.curl) != CURLM_OK) {
        m_busy = false;
        throw PlatformError(QStringLiteral("Impossibile avviare la richiesta"));
    }
    const bool offThread = t.pump && hasEventPump();
    // The transfer's own loop; on a worker thread when this thread has a pump. Leaving it
    // before the transfer is done (stop) removes the handle, which closes its connection.
    const auto drive = [&](const std::atomic<bool> &stop) -> CURLcode {
        Running running{this, t.curl};
        t.stop = &stop;
        LimitWatch watch(t.limits);
        std::optional<Clock::time_point> stopSeen;
        for (;;) {
            int active = 0;
            const CURLMcode mc = curl_multi_perform(m_multi, &active);
            if (mc != CURLM_OK) {
                qstrncpy(t.errorText, curl_multi_strerror(mc), sizeof t.errorText);
                return CURLE_OUT_OF_MEMORY;
            }
            int left = 0;
            while (CURLMsg *msg = curl_multi_info_read(m_multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == t.curl)
                    return msg->data.result;
            }
            if (t.pumpError || stop) {
                // The progress callback now aborts the transfer: libcurl then drops its
                // connections without the goodbyes it would wait for. A transfer that does
                // not see it soon is left where it stands.
                if (!stopSeen)
                    stopSeen = Clock::now();
                else if (Clock::now() - *stopSeen > kStopGrace)
                    return CURLE_ABORTED_BY_CALLBACK;
            }
            if (tick)
                tick();
            const QString limit = watch.check(moved(t.curl), Clock::now());
            if (!limit.isEmpty()) {
                t.limitError = limit;
                return CURLE_OPERATION_TIMEDOUT;
            }
            if (!offThread && !stopSeen) {
                if (t.pump)
                    pumpEvents();
                if (onWait)
                    onWait();
            }
            curl_multi_poll(m_multi, nullptr, 0, stopSeen ? 10 : kPollMs, nullptr);
        }
    };
    CURLcode result = CURLE_OK;
    struct Unstop {
        Transfer &t;
        ~Unstop() { t.stop = nullptr; }
    } unstop{t};
    if (offThread) {
        runWhilePumping([&](const std::atomic<bool> &stop) { result = drive(stop); },
                        [this, &t] {
                            curl_multi_wakeup(m_multi);
                            if (t.onStop)
                                t.onStop();
                        },
                        onWait);
    } else {
        const std::atomic<bool> never{false};
        result = drive(never);
    }
    if (t.pumpError)
        std::rethrow_exception(t.pumpError);
    return result;
}

void throwCurlError(const Transfer &t, int curlCode)
{
    const auto rc = CURLcode(curlCode);
    if (!t.limitError.isEmpty())
        throw PlatformError(t.limitError, curlCode);
    QString text = t.errorText[0] ? QString::fromLocal8Bit(t.errorText) : QString::fromLatin1(curl_easy_strerror(rc));
    // A failed connect shows the system's reason ("Connection refused"), not curl's wording.
    long osError = 0;
    if (rc == CURLE_COULDNT_CONNECT && curl_easy_getinfo(t.curl, CURLINFO_OS_ERRNO, &osError) == CURLE_OK &&
        osError != 0)
        text = qt_error_string(int(osError));
    throw PlatformError(text, curlCode);
}

QByteArray finishHttp(Transfer &t, int curlCode)
{
    if (t.stoppedAtHeaders) {
        long status = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
        if (isSuccess(status))
            return {};
        throw PlatformError(t.statusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(status) : t.statusLine,
                            int(status));
    }
    if (t.tooLarge)
        throw PlatformError(QStringLiteral("Risposta troppo grande (oltre %1 byte)").arg(t.limits.maxBodyBytes),
                            CURLE_FILESIZE_EXCEEDED);
    if (curlCode != CURLE_OK && !t.errorBodyCut)
        throwCurlError(t, curlCode);
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!isSuccess(status))
        throw PlatformError(t.statusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(status) : t.statusLine,
                            int(status));
    return std::move(t.body);
}

} // namespace transport
} // namespace platform
