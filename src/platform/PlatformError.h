#pragma once

#include <QString>

#include <stdexcept>

namespace platform {

// The one error type of the platform layer. Its message is the text the user sees
// ("HTTP/1.1 404 Not Found", "Connection refused"); errorCode carries the system's
// error number for input/output failures (0 when there is none).
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString &message, int errorCode = 0);

    QString message() const { return m_message; }
    int errorCode() const { return m_errorCode; }

private:
    QString m_message;
    int m_errorCode;
};

} // namespace platform
