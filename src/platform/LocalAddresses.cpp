/*
 * Lists the text addresses of the computer's own host name by resolving it with getaddrinfo and
 * turning each IPv4 or IPv6 result into text with inet_ntop. Any failure along the way gives an
 * empty list.
 */
#include "platform/LocalAddresses.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace platform {

QStringList localAddresses()
{
    char name[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so a cut-off name is still
    // terminated.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type gives one entry per address instead of one per type; repeats are still
    // dropped below.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *result = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &result) != 0)
        return {};
    QStringList out;
    for (addrinfo *ai = result; ai; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (ai->ai_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(ai->ai_addr)->sin_addr, text, sizeof text);
        else if (ai->ai_family == AF_INET6)
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 *>(ai->ai_addr)->sin6_addr, text, sizeof text);
        else
            continue;
        const QString address = QString::fromLatin1(text);
        if (!out.contains(address))
            out.append(address);
    }
    ::freeaddrinfo(result);
    return out;
}

} // namespace platform
