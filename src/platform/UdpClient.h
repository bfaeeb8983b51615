#pragma once

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>

namespace platform {

// A UDP client that keeps one socket for its whole life, bound to 0.0.0.0 on a port the
// system chooses. The destination only says where the next send goes; the socket is never
// connected, so a read takes the next datagram from any sender, and datagrams a read does
// not take stay queued for the next one.
class UdpClient {
public:
    static constexpr int kMaxDatagram = 8192;

    UdpClient();
    ~UdpClient();
    UdpClient(const UdpClient &) = delete;
    UdpClient &operator=(const UdpClient &) = delete;

    void setHost(const QString &host) { m_host = host; }
    QString host() const { return m_host; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    quint16 localPort() const;

    // Applied to the open socket at once.
    void setBroadcastEnabled(bool enabled);
    bool broadcastEnabled() const { return m_broadcast; }

    // Text as 7-bit ASCII: a character above U+007F goes out as '?'.
    void send(const QString &text);
    void sendUtf8(const QString &text);
    void sendBytes(const QByteArray &bytes);

    // One datagram (at most 8192 bytes) read as 7-bit ASCII: a byte above 0x7F reads as '?'.
    // On time-out the text, peerIp and peerPort are empty / 0.
    QString receiveString(int timeoutMs, QString *peerIp = nullptr, quint16 *peerPort = nullptr);
    QString receiveStringUtf8(int timeoutMs, QString *peerIp = nullptr, quint16 *peerPort = nullptr);
    // Returns false on time-out.
    bool receiveBytes(int timeoutMs, QByteArray &bytes, QString *peerIp, quint16 *peerPort);

    // Empties the socket's queue without waiting: a datagram that keep accepts is set
    // aside and comes, in order, before anything else to the next reads; the others are
    // dropped. Frees the system's queue, whose room is small, before an answer is awaited.
    // At most kMaxDrained datagrams are taken per call and kMaxSetAside are held (the
    // oldest go first). Returns the number dropped.
    int dropQueued(const std::function<bool(const QByteArray &)> &keep);
    static constexpr int kMaxDrained = 4096;
    static constexpr int kMaxSetAside = 256;

private:
    struct Datagram {
        QByteArray bytes;
        QString peerIp;
        quint16 peerPort = 0;
    };
    // One datagram off the socket, if one is queued within timeoutMs.
    bool readSocket(int timeoutMs, Datagram &datagram);

    int m_fd = -1;
    std::deque<Datagram> m_setAside;
    QString m_host;
    quint16 m_port = 0;
    bool m_broadcast = false;
};

} // namespace platform
