/*
 * Sends and receives IPv4 UDP datagrams over one socket bound at construction and never connected.
 * Each send resolves the current host and port. Each read goes through receiveBytes, which first
 * serves datagrams that dropQueued set aside in m_setAside and only then polls the socket through
 * readSocket. The string reads decode those bytes as 7-bit ASCII or UTF-8.
 */
#include "platform/UdpClient.h"

#include "platform/PlatformError.h"
#include "platform/TextCodecs.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
[[noreturn]] void throwErrno(int err)
{
    throw PlatformError(QString::fromLocal8Bit(std::strerror(err)), err);
}

// A dotted IPv4 literal is used as it is, with no lookup; any other name goes to getaddrinfo,
// limited to IPv4, and the first result's address is taken. No service is passed, so the port
// always comes from the argument.
sockaddr_in resolve(const QString &host, quint16 port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    const QByteArray h = host.toUtf8();
    if (inet_pton(AF_INET, h.constData(), &addr.sin_addr) == 1)
        return addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *result = nullptr;
    const int rc = getaddrinfo(h.constData(), nullptr, &hints, &result);
    if (rc != 0 || result == nullptr)
        throw PlatformError(QStringLiteral("Host not found: %1").arg(host));
    addr.sin_addr = reinterpret_cast<sockaddr_in *>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return addr;
}
} // namespace

UdpClient::UdpClient()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        throwErrno(errno);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    // Port 0 lets the system choose the local port. On failure the socket is closed here, because
    // a destructor does not run for a constructor that throws; errno is saved first because close
    // may overwrite it.
    if (::bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        const int err = errno;
        ::close(m_fd);
        throwErrno(err);
    }
}

UdpClient::~UdpClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

quint16 UdpClient::localPort() const
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    // Returns 0 when the socket's name cannot be read.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr *>(&local), &len) != 0)
        return 0;
    return ntohs(local.sin_port);
}

void UdpClient::setBroadcastEnabled(bool enabled)
{
    const int on = enabled ? 1 : 0;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        throwErrno(errno);
    m_broadcast = enabled;
}

void UdpClient::send(const QString &text)
{
    sendBytes(codecs::toAscii7(text));
}

void UdpClient::sendUtf8(const QString &text)
{
    sendBytes(text.toUtf8());
}

void UdpClient::sendBytes(const QByteArray &bytes)
{
    // Resolving on every send means a setHost or setPort takes effect at the next send, and a host
    // name is looked up each time.
    const sockaddr_in to = resolve(m_host, m_port);
    const ssize_t sent =
        ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    if (sent < 0)
        throwErrno(errno);
}

bool UdpClient::receiveBytes(int timeoutMs, QByteArray &bytes, QString *peerIp, quint16 *peerPort)
{
    // The outputs are cleared first so that a time-out leaves them empty and 0.
    bytes.clear();
    if (peerIp)
        peerIp->clear();
    if (peerPort)
        *peerPort = 0;
    Datagram datagram;
    // Set-aside datagrams are returned at once, ahead of the socket and without waiting, even when
    // timeoutMs is 0.
    if (!m_setAside.empty()) {
        datagram = std::move(m_setAside.front());
        m_setAside.pop_front();
    } else if (!readSocket(timeoutMs, datagram)) {
        return false;
    }
    bytes = std::move(datagram.bytes);
    if (peerIp)
        *peerIp = datagram.peerIp;
    if (peerPort)
        *peerPort = datagram.peerPort;
    return true;
}

int UdpClient::dropQueued(const std::function<bool(const QByteArray &)> &keep)
{
    int dropped = 0;
    Datagram datagram;
    try {
        // taken counts kept and dropped datagrams alike, so the loop stops after kMaxDrained reads
        // or as soon as a zero-wait poll finds nothing.
        for (int taken = 0; taken < kMaxDrained && readSocket(0, datagram); ++taken) {
            if (!keep(datagram.bytes)) {
                ++dropped;
                continue;
            }
            // When the store is full, its oldest datagram makes room and counts as dropped.
            if (m_setAside.size() >= size_t(kMaxSetAside)) {
                m_setAside.pop_front();
                ++dropped;
            }
            m_setAside.push_back(std::move(datagram));
            datagram = Datagram();
        }
    } catch (const PlatformError &) {
        // Tidying only: a failing read shows itself to the next real read.
    }
    return dropped;
}

bool UdpClient::readSocket(int timeoutMs, Datagram &datagram)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The wait left is recomputed after each EINTR so the total stays within timeoutMs. For
        // example, with 100 ms asked and an interruption at 70 ms, the next poll waits 30 ms. A
        // zero or negative remainder polls without waiting.
        const int left = timeoutMs - int(clock.elapsed());
        pollfd pfd{m_fd, POLLIN, 0};
        const int rc = ::poll(&pfd, 1, left > 0 ? left : 0);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            throwErrno(errno);
        if (rc == 0)
            return false;
        break;
    }
    // Take the whole datagram off the queue, keep at most its first 8192 bytes.
    char buffer[65536];
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // The 65536-byte buffer holds any UDP payload, so the whole datagram leaves the queue even
    // though only its first kMaxDatagram bytes are kept. A 10000-byte datagram yields 8192 bytes.
    const ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
    if (got < 0)
        throwErrno(errno);
    datagram.bytes = QByteArray(buffer, int(std::min<ssize_t>(got, kMaxDatagram)));
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    datagram.peerIp = QString::fromLatin1(ip);
    datagram.peerPort = ntohs(from.sin_port);
    return true;
}

QString UdpClient::receiveString(int timeoutMs, QString *peerIp, quint16 *peerPort)
{
    QByteArray bytes;
    if (!receiveBytes(timeoutMs, bytes, peerIp, peerPort))
        return {};
    // A time-out and an empty datagram both give an empty string; only peerPort, which is 0 on
    // time-out, tells them apart.
    return codecs::fromAscii7(bytes);
}

QString UdpClient::receiveStringUtf8(int timeoutMs, QString *peerIp, quint16 *peerPort)
{
    QByteArray bytes;
    if (!receiveBytes(timeoutMs, bytes, peerIp, peerPort))
        return {};
    return QString::fromUtf8(bytes);
}

} // namespace platform
