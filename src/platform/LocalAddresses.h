#pragma once

#include <QStringList>

namespace platform {

// The addresses the computer's own host name resolves to, as text (IPv4 dotted, IPv6 too
// when the name resolves to such), in resolver order, each once. Empty when the name does
// not resolve.
QStringList localAddresses();

} // namespace platform
