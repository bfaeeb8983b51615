// Reading the device's answer to an upload request: only the asked address answers, what
// waited before the request is not the answer, and the wait runs from the send.
#include "device/UploadRequests.h"

#include "platform/UdpClient.h"

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Sends one datagram from fromIp (any 127.x.y.z) to 127.0.0.1:port.
void sendFrom(const char *fromIp, quint16 port, const QByteArray &data)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, fromIp, &local.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    ASSERT_EQ(::sendto(fd, data.constData(), size_t(data.size()), 0, reinterpret_cast<sockaddr *>(&to), sizeof to),
              data.size());
    ::close(fd);
}
} // namespace

TEST(UploadAnswers, OnlyTheAskedDeviceAnswersAndWaitingDatagramsAreDropped)
{
    platform::UdpClient udp;
    const quint16 port = udp.localPort();
    // A late discovery answer from the device itself, waiting before the request.
    sendFrom("127.0.0.9", port, "ULVOSYSTEM;A7;3;Sala");
    sendFrom("127.0.0.9", port, "OK_FTP;stale");
    EXPECT_EQ(Upload::discardWaiting(udp), 2);

    sendFrom("127.0.0.2", port, "OK_FTP;/from/another");
    sendFrom("127.0.0.9", port, "OK_FTP;/right");
    QStringList dropped;
    const QString reply = Upload::readAnswerFrom(udp, "127.0.0.9", Upload::nowMs(), 100, false,
                                                 [&](const QString &s) { dropped.append(s); }, {});
    EXPECT_EQ(reply, QStringLiteral("OK_FTP;/right"));
    EXPECT_EQ(dropped, QStringList{"127.0.0.2"});
}

TEST(UploadAnswers, DroppedDatagramsDoNotRestartTheWait)
{
    platform::UdpClient udp;
    const quint16 port = udp.localPort();
    const qint64 sentAt = Upload::nowMs();
    int idles = 0;
    QStringList dropped;
    // A foreign sender keeps talking; the answer never comes.
    for (int i = 0; i < 5; ++i)
        sendFrom("127.0.0.2", port, "KO_FTP");
    const QString reply = Upload::readAnswerFrom(
        udp, "127.0.0.9", sentAt, 300, true, [&](const QString &s) { dropped.append(s); }, [&] { ++idles; });
    const qint64 waited = Upload::nowMs() - sentAt;
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_EQ(dropped.size(), 5);
    EXPECT_GE(waited, 300);
    EXPECT_LT(waited, 10000) << "returned within a generous bound";
    EXPECT_GE(idles, 2); // the window is served while it waits
}

TEST(UploadAnswers, UnicodeCueReply)
{
    platform::UdpClient udp;
    sendFrom("127.0.0.9", udp.localPort(), QStringLiteral("OK_CUE;/media/Caffè/Caffè.cue").toUtf8());
    EXPECT_EQ(Upload::readAnswerFrom(udp, "127.0.0.9", Upload::nowMs(), 1000, true, {}, {}),
              QStringLiteral("OK_CUE;/media/Caffè/Caffè.cue"));
}
