// The UDP client against plain sockets on loopback (the test runs in a namespace of its own;
// every 127.x.y.z address is local, so 127.0.0.2 and 127.0.0.3 make distinct peers).
#include "platform/PlatformError.h"
#include "platform/UdpClient.h"

#include <QElapsedTimer>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

using platform::PlatformError;
using platform::UdpClient;

namespace {

std::string str(const QString &s)
{
    return s.toStdString();
}

// A peer socket bound to ip and a port of the system's choosing (or the given one).
class Peer {
public:
    // Port 0 lets the system choose a port, which port() reads back. A failed bind records a
    // non-fatal failure and the test goes on.
    explicit Peer(const char *ip = "127.0.0.1", quint16 port = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in a = address(ip, port);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            ADD_FAILURE() << "cannot bind the peer to " << ip;
    }
    ~Peer() { ::close(m_fd); }

    quint16 port() const
    {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        // getsockname gives the port in network byte order, so it is converted before it is
        // returned.
        return ntohs(a.sin_port);
    }

    void sendTo(quint16 port, const QByteArray &bytes, const char *ip = "127.0.0.1") const
    {
        const sockaddr_in a = address(ip, port);
        // A short send or -1 both differ from the payload size, so either one is reported as a
        // failure.
        if (::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr *>(&a),
                     sizeof a) != bytes.size())
            ADD_FAILURE() << "peer could not send";
    }

    // One datagram with its sender's port; nothing on time-out.
    std::optional<QByteArray> receive(int timeoutMs, quint16 *fromPort = nullptr) const
    {
        pollfd p{m_fd, POLLIN, 0};
        // A result of 0 (time-out) and -1 (error) both give nullopt, because only exactly one
        // ready descriptor leads to a read.
        if (::poll(&p, 1, timeoutMs) != 1)
            return std::nullopt;
        // 65536 bytes exceeds any UDP payload, so a datagram is never cut here. left(got) trims
        // the buffer, and an empty datagram yields an empty but present value.
        QByteArray buffer(65536, '\0');
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t got =
            ::recvfrom(m_fd, buffer.data(), size_t(buffer.size()), 0, reinterpret_cast<sockaddr *>(&from), &len);
        if (got < 0)
            return std::nullopt;
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        return buffer.left(got);
    }

private:
    static sockaddr_in address(const char *ip, quint16 port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, ip, &a.sin_addr);
        return a;
    }

    int m_fd = -1;
};

constexpr int kArrivalMs = 3000; // generous: loopback delivery takes microseconds

// Byte i is (7*i + seed) & 0xFF, so seed 1 starts 1, 8, 15. Different seeds keep datagrams apart,
// and a cut shows up as a mismatch at its byte.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

} // namespace

TEST(UdpClient, ATimeOutGivesEmptyTextAndEmptySenderAfterAboutTheTimeOut)
{
    UdpClient udp;
    // Stale values go in first, so the test proves a time-out clears the sender to empty and the
    // port to 0.
    QString from = "stale";
    quint16 port = 99;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(str(udp.receiveString(300, &from, &port)), "");
    const qint64 waited = clock.elapsed();
    EXPECT_EQ(str(from), "");
    EXPECT_EQ(port, 0);
    // 290 leaves 10 ms of slack below the 300 ms time-out.
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 10000) << "returned within a generous bound";

    QByteArray bytes = "stale";
    // On time-out, receiveBytes returns false and also clears the buffer it was given.
    EXPECT_FALSE(udp.receiveBytes(50, bytes, &from, &port));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(UdpClient, AnEmptyDatagramIsAnAnswerNotATimeOut)
{
    UdpClient udp;
    Peer peer("127.0.0.2");
    peer.sendTo(udp.localPort(), QByteArray());
    QString from;
    // The text is empty, just as on a time-out, but the filled-in sender shows an empty datagram
    // really arrived.
    EXPECT_EQ(str(udp.receiveString(kArrivalMs, &from)), "");
    EXPECT_EQ(str(from), "127.0.0.2");
}

TEST(UdpClient, ReadsOneDatagramWithItsSendersAddressAndPort)
{
    UdpClient udp;
    // The socket already has a port before any send, so a peer can reach it right after
    // construction.
    EXPECT_NE(udp.localPort(), 0);
    Peer peer("127.0.0.2");
    peer.sendTo(udp.localPort(), "ULVOSYSTEM;A7;3;Sala");
    QString from;
    quint16 port = 0;
    EXPECT_EQ(str(udp.receiveString(kArrivalMs, &from, &port)), "ULVOSYSTEM;A7;3;Sala");
    EXPECT_EQ(str(from), "127.0.0.2");
    EXPECT_EQ(port, peer.port());
}

TEST(UdpClient, ReceivedBytesAboveSevenBitsReadAsQuestionMarks)
{
    struct Case {
        QByteArray wire;
        QString ascii;
        QString utf8;
    };
    const Case cases[] = {
        {"Sal\xC3\xA8", "Sal??", "Sal\u00e8"},
        {"\x7F\x80\xFF", "\x7F??", QString::fromUtf8("\x7F\x80\xFF")},
        {QByteArray("A\0B", 3), QString("A") + QChar(0) + "B", QString("A") + QChar(0) + "B"},
        {"\xE2\x82\xAC 5", "??? 5", "\u20ac 5"},
    };
    UdpClient udp;
    Peer peer;
    for (const Case &c : cases) {
        peer.sendTo(udp.localPort(), c.wire);
        EXPECT_EQ(udp.receiveString(kArrivalMs), c.ascii) << c.wire.toHex().constData();
        // A read consumes its datagram, so the same bytes are sent again for the second reader.
        peer.sendTo(udp.localPort(), c.wire);
        EXPECT_EQ(udp.receiveStringUtf8(kArrivalMs), c.utf8) << c.wire.toHex().constData();
    }
}

TEST(UdpClient, SentCharactersAboveSevenBitsGoOutAsQuestionMarks)
{
    struct Case {
        QString text;
        QByteArray ascii;
    };
    const Case cases[] = {
        {"TOC-TOC", "TOC-TOC"},
        {"NEED_UPLOAD;4700001", "NEED_UPLOAD;4700001"},
        {"Sal\u00e8", "Sal?"},
        {"\u20ac\u00ff\u0100", "???"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "??"}, // one character, two UTF-16 units
        {QString("a") + QChar(0) + "\x7F", QByteArray("a\0\x7F", 3)},
    };
    UdpClient udp;
    Peer peer;
    udp.setHost("127.0.0.1");
    udp.setPort(peer.port());
    for (const Case &c : cases) {
        udp.send(c.text);
        EXPECT_EQ(peer.receive(kArrivalMs), std::optional<QByteArray>(c.ascii)) << str(c.text);
        udp.sendUtf8(c.text);
        EXPECT_EQ(peer.receive(kArrivalMs), std::optional<QByteArray>(c.text.toUtf8())) << str(c.text);
    }
}

TEST(UdpClient, ALongDatagramIsCutTo8192BytesAndTheNextReadTakesTheNextDatagram)
{
    UdpClient udp;
    Peer peer;
    // The 9000-byte datagram is cut to its first 8192 bytes and the rest is discarded. The
    // 8192-byte one arrives whole. The next read then takes the following datagram, not the
    // remainder.
    const QByteArray longOne = pattern(9000, 1);
    const QByteArray exact = pattern(8192, 2);
    peer.sendTo(udp.localPort(), longOne);
    peer.sendTo(udp.localPort(), exact);
    peer.sendTo(udp.localPort(), "tail");

    QByteArray got;
    QString from;
    ASSERT_TRUE(udp.receiveBytes(kArrivalMs, got, &from, nullptr));
    EXPECT_EQ(got, longOne.left(8192));
    ASSERT_TRUE(udp.receiveBytes(kArrivalMs, got, &from, nullptr));
    EXPECT_EQ(got, exact);
    EXPECT_EQ(str(udp.receiveString(kArrivalMs)), "tail");
}

TEST(UdpClient, QueuedDatagramsAreTakenByLaterReadsInOrder)
{
    UdpClient udp;
    Peer first("127.0.0.2"), second("127.0.0.3");
    first.sendTo(udp.localPort(), "one");
    second.sendTo(udp.localPort(), "two");
    first.sendTo(udp.localPort(), "three");
    // The pause lets all three datagrams queue, so the reads below test the order of what was
    // queued rather than the order of arrival during reads.
    usleep(100 * 1000); // all three wait in the socket before any read

    const std::pair<const char *, const char *> expected[] = {
        {"one", "127.0.0.2"}, {"two", "127.0.0.3"}, {"three", "127.0.0.2"}};
    for (const auto &[text, sender] : expected) {
        QString from;
        EXPECT_EQ(str(udp.receiveString(kArrivalMs, &from)), text);
        EXPECT_EQ(str(from), sender);
    }
    // Once the queue is drained, a 100 ms read gives empty text.
    EXPECT_EQ(str(udp.receiveString(100)), "");
}

TEST(UdpClient, TheDestinationOnlyChangesWhereTheNextSendGoes)
{
    UdpClient udp;
    const quint16 localPort = udp.localPort();
    Peer a("127.0.0.2"), b("127.0.0.3");

    udp.setHost("127.0.0.2");
    udp.setPort(a.port());
    // Each send goes to the host and port set at the moment of the call.
    udp.send("to a");
    udp.setHost("127.0.0.3");
    udp.setPort(b.port());
    udp.send("to b");

    quint16 fromPort = 0;
    EXPECT_EQ(a.receive(kArrivalMs, &fromPort), std::optional<QByteArray>("to a"));
    // Both datagrams leave from the same local port, so changing the destination never rebinds the
    // socket.
    EXPECT_EQ(fromPort, localPort);
    EXPECT_EQ(b.receive(kArrivalMs, &fromPort), std::optional<QByteArray>("to b"));
    EXPECT_EQ(fromPort, localPort);
    EXPECT_EQ(a.receive(100), std::nullopt);
    EXPECT_EQ(udp.localPort(), localPort);

    // Not connected to the last destination: an answer from the first one still arrives.
    a.sendTo(localPort, "from a");
    QString from;
    EXPECT_EQ(str(udp.receiveString(kArrivalMs, &from)), "from a");
    EXPECT_EQ(str(from), "127.0.0.2");
}

TEST(UdpClient, TheBroadcastSwitchAppliesToTheOpenSocketAtOnce)
{
    UdpClient udp;
    Peer listener("0.0.0.0");
    udp.setHost("127.255.255.255"); // the broadcast address of lo's 127.0.0.0/8
    udp.setPort(listener.port());

    EXPECT_FALSE(udp.broadcastEnabled());
    // A new client has broadcast off, so a send to a broadcast address throws.
    EXPECT_THROW(udp.send("TOC-TOC"), PlatformError) << "off at first";

    udp.setBroadcastEnabled(true);
    EXPECT_TRUE(udp.broadcastEnabled());
    EXPECT_NO_THROW(udp.send("TOC-TOC"));
    EXPECT_EQ(listener.receive(kArrivalMs), std::optional<QByteArray>("TOC-TOC"));

    udp.setBroadcastEnabled(false);
    // Turning the switch off again must make the very next broadcast throw, and the listener must
    // get nothing.
    try {
        udp.send("TOC-TOC");
        ADD_FAILURE() << "a broadcast went out with the switch off";
    } catch (const PlatformError &e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
    EXPECT_EQ(listener.receive(100), std::nullopt);
}

TEST(UdpClient, HostNamesAreResolvedAndOneThatDoesNotResolveRaises)
{
    UdpClient udp;
    Peer peer;
    udp.setPort(peer.port());
    // The name is resolved at send time.
    udp.setHost("localhost");
    udp.send("by name");
    EXPECT_EQ(peer.receive(kArrivalMs), std::optional<QByteArray>("by name"));

    // .invalid is a reserved name that never resolves. The error message must name the host that
    // failed.
    udp.setHost("no-such-device.invalid");
    try {
        udp.send("TOC-TOC");
        ADD_FAILURE() << "sent to a name that does not resolve";
    } catch (const PlatformError &e) {
        EXPECT_TRUE(e.message().contains("no-such-device.invalid")) << str(e.message());
    }
}

TEST(UdpClient, DroppingJunkKeepsQueuedAnswersInOrderAndMakesRoomForNewOnes)
{
    UdpClient udp;
    Peer junk("127.0.0.2");
    Peer device("127.0.0.3");
    // dropQueued keeps the datagrams this predicate accepts and drops the rest.
    const auto isAnswer = [](const QByteArray &d) { return d.startsWith("ULVOSYSTEM"); };
    device.sendTo(udp.localPort(), "ULVOSYSTEM;A7;3;Sala");
    // Far more than the system queues: it drops what does not fit.
    for (int i = 0; i < 3000; ++i)
        junk.sendTo(udp.localPort(), "junk");
    device.sendTo(udp.localPort(), "ULVOSYSTEM;B2;3;Late"); // lost: no room
    // The return value counts the dropped datagrams. Draining the junk frees the queue for the
    // next datagram.
    EXPECT_GT(udp.dropQueued(isAnswer), 100);

    device.sendTo(udp.localPort(), "ULVOSYSTEM;C3;3;New"); // fits again
    QByteArray got;
    QString from;
    quint16 port = 0;
    // The answer that was set aside comes out first, with its sender address and port, ahead of
    // the datagram that arrived after the drop.
    ASSERT_TRUE(udp.receiveBytes(kArrivalMs, got, &from, &port));
    EXPECT_EQ(got, "ULVOSYSTEM;A7;3;Sala") << "the queued answer comes first, with its sender";
    EXPECT_EQ(str(from), "127.0.0.3");
    EXPECT_EQ(port, device.port());
    ASSERT_TRUE(udp.receiveBytes(kArrivalMs, got, &from, &port));
    EXPECT_EQ(got, "ULVOSYSTEM;C3;3;New");
    // Nothing else is left: the "Late" answer was lost to the full queue.
    EXPECT_FALSE(udp.receiveBytes(200, got, &from, &port));
}

TEST(UdpClient, AnswersSetAsideAreBounded)
{
    UdpClient udp;
    Peer device("127.0.0.3");
    // Two rounds set aside 300 numbered answers, 0 to 299. With the bound, only the newest
    // kMaxSetAside are kept, so the reads must return 300 - kMaxSetAside through 299.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 150; ++i)
            device.sendTo(udp.localPort(), "ULVOSYSTEM;" + QByteArray::number(round * 150 + i));
        udp.dropQueued([](const QByteArray &) { return true; });
    }
    QByteArray got;
    QList<QByteArray> all;
    // A time-out of 0 reads until nothing is left, set-aside answers first.
    while (udp.receiveBytes(0, got, nullptr, nullptr))
        all.append(got);
    ASSERT_EQ(all.size(), UdpClient::kMaxSetAside);
    EXPECT_EQ(all.first(), "ULVOSYSTEM;" + QByteArray::number(300 - UdpClient::kMaxSetAside)) << "the oldest went";
    EXPECT_EQ(all.last(), "ULVOSYSTEM;299");
}
