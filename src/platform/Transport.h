#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>

// The one transport core over libcurl: easy-handle set-up, time-outs and limits, and the
// mapping of curl's failures to PlatformError are written here once; the device's HTTP
// client, the configurable web client and the FTP client stand on it.
typedef void CURL;
typedef void CURLM;

namespace platform {

// Bounds every request has. A request ends when one is passed, with a PlatformError.
struct TransferLimits {
    long connectMs = 5000;           // connection set-up (with TLS for https)
    long stallSeconds = 30;          // nothing sent or received this long ends the request; 0: none
    long lowSpeedBytesPerSecond = 0; // floor of transfer speed, counted from the answer's first byte ...
    long lowSpeedSeconds = 0;        // ... when held below for this long ends the request; 0: no floor
    long totalSeconds = 0;           // hard cap on the whole request; 0: none
    qint64 maxBodyBytes = 0;         // cap on an answer's body; 0: none
    qint64 maxErrorBodyBytes = 4096; // what is read of an answer outside 2xx before giving up
};

// A thread that installs a pump (the GUI thread) never runs a transfer itself: the transfer
// goes to a worker thread and this thread calls the pump about every 20 ms until it ends, so
// the window keeps painting and answering, and the transfer's limits count the peer's silence
// alone, however long the pump takes (a box held open in it, say). When the pump raises, the
// transfer is cut at once and the pump's exception goes on to the caller. Transfers on
// threads without a pump run where they are called. nullptr removes it. The pump may start
// requests of other clients; a client that is asked for a second request while its first one
// runs raises PlatformError.
using EventPump = std::function<void()>;
void setEventPump(EventPump pump);
bool hasEventPump();

// Runs work on a worker thread while this thread calls its pump about every 20 ms, and
// onWait (when given) after each call; returns when work has ended, raising again what work
// raised. When the pump raises, `stop` is set and wake (when given) called, the worker is
// waited for, and the pump's exception goes on. A thread without a pump runs work itself.
void runWhilePumping(const std::function<void(const std::atomic<bool> &stop)> &work,
                     const std::function<void()> &wake = {}, const std::function<void()> &onWait = {});
// Waits ms milliseconds the same way: the window answers meanwhile.
void pauseWhilePumping(int ms);

namespace transport {
// Used by the clients of this layer only.
void globalInit();

// Calls this thread's pump when 50 ms have passed since its last call.
void pumpEvents();

// What one request carries through libcurl's callbacks.
struct Transfer {
    CURL *curl = nullptr;
    TransferLimits limits;
    bool pump = true;         // false: this request never calls the event pump
    char errorText[256] = {}; // CURL_ERROR_SIZE
    // HTTP answer
    QByteArray body;
    QString statusLine; // the last "HTTP/..." line seen
    qint64 errorBodyBytes = 0;
    bool tooLarge = false;     // the body passed limits.maxBodyBytes
    bool errorBodyCut = false; // an answer outside 2xx was cut at limits.maxErrorBodyBytes
    // the pump raised inside a callback of libcurl; rethrown once the transfer has ended
    std::exception_ptr pumpError;
    // set when the transfer is to end at once (its caller is going); libcurl's own blocking
    // waits see it through the progress callback
    const std::atomic<bool> *stop = nullptr;
    // called on the caller's thread when the transfer is told to stop, to end what libcurl
    // may be waiting on inside a call of its own (a reply after a store)
    std::function<void()> onStop;
    // called where libcurl runs each time the count of bytes sent grows (also in libcurl's
    // own waits, so the last count comes before an answer that is held back)
    std::function<void(qint64 sent)> onSent;
    qint64 sentReported = 0;
    // set by the loop when one of its own limits ended the request
    QString limitError;
    // An answer whose body nobody reads ends at its headers: a device that then drips or
    // stalls has answered all the same. (An error answer, 4xx or 5xx, always ends there:
    // only its status line is used.)
    bool stopAtHeaders = false;
    bool stoppedAtHeaders = false;
};

// Options every request gets, on a fresh or reset handle: no signals, no proxy from the
// environment, HTTP/1.1, the connect and total limits, the error buffer, and the pump as
// progress callback (it fires in libcurl's blocking waits too).
void applyCommonOptions(Transfer &transfer);
// Collects the answer into transfer.body with the body caps, and its status line.
void collectHttpAnswer(Transfer &transfer);

// True when url begins with a scheme ("http://") from the comma-separated list; an address
// without a scheme is no address. Raises PlatformError otherwise.
void requireScheme(const QString &url, const QString &allowedSchemes);

// A multi handle that runs one transfer at a time and keeps connections between them.
class Session {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Runs the transfer set up on transfer.curl to its end, calling tick (when given) after
    // every step on the thread that drives libcurl (a worker when this thread has a pump:
    // see setEventPump), and onWait on this thread while it waits; applies the stall and
    // speed limits. Returns libcurl's result. Rethrows what the pump or tick raised.
    int perform(Transfer &transfer, const std::function<void()> &tick = {}, const std::function<void()> &onWait = {});
    // Closes every kept connection; the next request opens a new one.
    void closeConnections();
    bool busy() const { return m_busy; }

private:
    CURLM *m_multi = nullptr;
    std::atomic<bool> m_busy{false}; // read by the caller while its worker runs the transfer
};

// Turns a failed perform into the error the user sees ("Connection refused", curl's text,
// a limit's text).
[[noreturn]] void throwCurlError(const Transfer &transfer, int curlCode);
// After an HTTP perform: raises for a failed transfer, a body over the cap, or a status
// outside 2xx (the status line, with the code as errorCode); else returns the body.
QByteArray finishHttp(Transfer &transfer, int curlCode);
} // namespace transport

} // namespace platform
