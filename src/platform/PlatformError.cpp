/*
 * Keeps the message as a QString and, in UTF-8, as what()'s text.
 */
#include "platform/PlatformError.h"

namespace platform {

PlatformError::PlatformError(const QString &message, int errorCode)
    : std::runtime_error(message.toStdString()), m_message(message), m_errorCode(errorCode)
{
}

} // namespace platform
