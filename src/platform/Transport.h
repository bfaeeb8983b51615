#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The one transport core over libcurl: easy-handle set-up, time-outs and limits, and the
// mapping of curl's failures to PlatformError are written here once; the device's HTTP
// client, the configurable web client and the FTP client stand on it.
typedef void CURL;

namespace platform {

// Bounds every request has. A request ends when one is passed, with a PlatformError.
struct TransferLimits {
    long connectMs = 5000;            // connection set-up
    long lowSpeedBytesPerSecond = 1;  // floor of transfer speed ...
    long lowSpeedSeconds = 30;        // ... held for this long ends the request (a stall)
    long totalSeconds = 0;            // hard cap on the whole request; 0: none
    qint64 maxBodyBytes = 0;          // cap on an answer's body; 0: none
    qint64 maxErrorBodyBytes = 4096;  // what is read of an answer outside 2xx before giving up
};

// While a transfer runs on the thread that installed it, the core calls the pump about
// every 50 ms, and at least once a second while nothing moves (also while a command waits
// for its reply), so the window can keep painting. Transfers on other threads never call it.
// nullptr removes it.
using EventPump = std::function<void()>;
void setEventPump(EventPump pump);

namespace transport {
// Used by the clients of this layer only.
void globalInit();
// Common options on a fresh or reset handle: no signals, no proxy from the environment,
// the limits, and the pump as progress callback.
void applyCommonOptions(CURL *curl, const TransferLimits &limits, char *errorBuffer);
// Turns a failed perform into the error the user sees ("Connection refused", curl's text).
[[noreturn]] void throwCurlError(CURL *curl, int curlCode, const char *errorBuffer);
} // namespace transport

} // namespace platform
