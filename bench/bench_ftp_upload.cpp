// The content upload's FTP road: a 500 MB store through platform::FtpClient, with the progress
// events and GUI event processing on as the upload in the main window has them, against
// `curl -P - -T` (active mode, as our client) to the same vsftpd on loopback in the same run.
// Also prints the process's peak memory after a 50 MB and after the 500 MB stores, to show
// that it does not grow with the file's size. Prints figures, never fails on time.
//
// Needs root (it runs bench/ftp-bench-setup.sh, which creates the server's local user) and a
// network namespace of its own: scripts/in-netns.sh build-rel/bench/bench_ftp_upload
//
// The two clients alternate round by round, the one going first swapping every round, so that
// load from other processes and the page cache hit both alike; medians are reported.
#include "platform/FtpClient.h"
#include "platform/PlatformError.h"
#include "platform/Transport.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef ULVO_BENCH_SOURCE_DIR
#error "ULVO_BENCH_SOURCE_DIR must name the bench/ folder"
#endif

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kSmallSize = 50 * kMiB;
constexpr qint64 kLargeSize = 500 * kMiB;
constexpr int kRounds = 9; // per client
constexpr quint16 kPort = 2121;
const char *const kUser = "ulvobench";
const char *const kRemoteName = "upload.bin";

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// True when the only network interface here is loopback, i.e. we run in a namespace of our own.
bool onlyLoopback()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool only = true;
    for (ifaddrs *a = list; a; a = a->ifa_next)
        if (std::strcmp(a->ifa_name, "lo") != 0)
            only = false;
    freeifaddrs(list);
    return only;
}

bool writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(int(kMiB), Qt::Uninitialized);
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (char &c : block) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = char(x >> 24);
    }
    for (qint64 done = 0; done < size; done += kMiB) {
        std::memcpy(block.data(), &done, sizeof done); // no two blocks alike
        if (file.write(block.constData(), std::min<qint64>(kMiB, size - done)) < 0)
            return false;
    }
    return file.flush();
}

bool waitForPort(quint16 port, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (ok)
            return true;
        QThread::msleep(20);
    }
    return false;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Timing {
    double whole = -1;
    double store = -1;
    bool ok() const { return whole > 0 && store > 0; }
};

struct Bench {
    QString uploadDir; // the server's login folder
    QString netrc;
    QString password;
    QProgressBar *bar = nullptr;

    // Checks the stored file and removes it; false when it is missing or of another size.
    bool takeStored(qint64 size) const
    {
        const QString path = uploadDir + QLatin1Char('/') + QLatin1String(kRemoteName);
        const qint64 stored = QFileInfo(path).size();
        QFile::remove(path);
        if (stored != size)
            std::fprintf(stderr, "stored file has %lld bytes, expected %lld\n", (long long)stored, (long long)size);
        return stored == size;
    }

    // Seconds for connect, login, store and goodbye through our client (whole) and from the
    // store's start to its answer (store); negative on failure.
    Timing ours(const QString &path, qint64 size) const
    {
        QElapsedTimer timer, store;
        double storeSeconds = 0;
        timer.start();
        try {
            platform::FtpClient ftp;
            qint64 total = 0;
            ftp.setEvents({[](const QString &) {},
                           [&total, &store](qint64 s) {
                               total = s;
                               store.start();
                           },
                           [this, &total](qint64 sent) {
                               bar->setValue(total > 0 ? int(sent * 100 / total) : 0);
                               QCoreApplication::processEvents();
                           },
                           [&store, &storeSeconds] { storeSeconds = store.nsecsElapsed() / 1e9; }});
            ftp.connect(QStringLiteral("127.0.0.1"), kPort, QLatin1String(kUser), password);
            ftp.store(path, QLatin1String(kRemoteName));
            ftp.disconnect();
        } catch (const platform::PlatformError &e) {
            std::fprintf(stderr, "our client failed: %s\n", e.what());
            return {};
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        return takeStored(size) ? Timing{seconds, storeSeconds} : Timing{};
    }

    // Seconds for the whole curl process (start, login, store, exit) and for its store (from
    // curl's own "pretransfer" mark to the end); negative on failure.
    Timing curl(const QString &path, qint64 size) const
    {
        QProcess proc;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        proc.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("-w"), QStringLiteral("%{time_pretransfer} %{time_total}"),
                    QStringLiteral("--netrc-file"), netrc, QStringLiteral("-P"), QStringLiteral("-"),
                    QStringLiteral("--disable-eprt"), QStringLiteral("-T"), path,
                    QStringLiteral("ftp://127.0.0.1:%1/%2").arg(kPort).arg(QLatin1String(kRemoteName))});
        if (!proc.waitForFinished(120000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
            std::fprintf(stderr, "curl failed (exit %d)\n", proc.exitCode());
            return {};
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        const QList<QByteArray> marks = proc.readAllStandardOutput().trimmed().split(' ');
        const double storeSeconds = marks.size() == 2 ? marks[1].toDouble() - marks[0].toDouble() : -1;
        return takeStored(size) && storeSeconds > 0 ? Timing{seconds, storeSeconds} : Timing{};
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    if (!onlyLoopback()) {
        std::fprintf(stderr, "run me in a network namespace of my own: scripts/in-netns.sh %s\n", argv[0]);
        return 2;
    }
    if (geteuid() != 0) {
        std::fprintf(stderr, "run me as root: the setup creates the FTP server's local user\n");
        return 2;
    }

    Bench bench;
    bench.password = QString::number(QRandomGenerator::system()->generate64(), 16) +
                     QString::number(QRandomGenerator::system()->generate64(), 16);
    {
        QProcess setup;
        setup.setProcessChannelMode(QProcess::ForwardedChannels);
        setup.start(QStringLiteral(ULVO_BENCH_SOURCE_DIR "/ftp-bench-setup.sh"), {});
        setup.write(bench.password.toLatin1() + '\n');
        setup.closeWriteChannel();
        if (!setup.waitForFinished(600000) || setup.exitCode() != 0) {
            std::fprintf(stderr, "bench/ftp-bench-setup.sh failed\n");
            return 2;
        }
    }
    const passwd *user = getpwnam(kUser);
    if (!user) {
        std::fprintf(stderr, "no user %s after the setup\n", kUser);
        return 2;
    }

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/bench_ftp_upload-XXXXXX"));
    if (!work.isValid())
        return 2;
    // The server's user passes through the work folder into its login folder only.
    QFile::setPermissions(work.path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    bench.uploadDir = work.filePath(QStringLiteral("root"));
    QDir().mkdir(bench.uploadDir);
    if (chown(QFile::encodeName(bench.uploadDir).constData(), user->pw_uid, user->pw_gid) != 0)
        return 2;

    bench.netrc = work.filePath(QStringLiteral("netrc"));
    {
        QFile netrc(bench.netrc);
        if (!netrc.open(QIODevice::WriteOnly) || !netrc.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return 2;
        netrc.write("machine 127.0.0.1 login " + QByteArray(kUser) + " password " + bench.password.toLatin1() + '\n');
    }

    const QString conf = work.filePath(QStringLiteral("vsftpd.conf"));
    {
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write(QStringLiteral("listen=YES\n"
                                  "listen_ipv6=NO\n"
                                  "listen_address=127.0.0.1\n"
                                  "listen_port=%1\n"
                                  "background=NO\n"
                                  "anonymous_enable=NO\n"
                                  "local_enable=YES\n"
                                  "write_enable=YES\n"
                                  "local_umask=022\n"
                                  "chroot_local_user=NO\n"
                                  "local_root=%2\n"
                                  "pam_service_name=ulvobench-ftp\n"
                                  "userlist_enable=NO\n"
                                  "port_enable=YES\n"
                                  "connect_from_port_20=NO\n"
                                  "pasv_enable=NO\n"
                                  "seccomp_sandbox=NO\n"
                                  "xferlog_enable=NO\n"
                                  "secure_chroot_dir=/var/run/vsftpd/empty\n")
                       .arg(kPort)
                       .arg(bench.uploadDir)
                       .toUtf8());
    }
    QDir().mkpath(QStringLiteral("/var/run/vsftpd/empty"));
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(QStringLiteral("/usr/sbin/vsftpd"), {conf});
    if (!server.waitForStarted(5000) || !waitForPort(kPort, 5000)) {
        std::fprintf(stderr, "vsftpd did not start\n");
        return 2;
    }

    QProgressBar bar;
    bar.setRange(0, 100);
    bar.show();
    bench.bar = &bar;
    platform::setEventPump([] { QCoreApplication::processEvents(); });

    const QString small = work.filePath(QStringLiteral("small.bin"));
    const QString large = work.filePath(QStringLiteral("large.bin"));
    // Both files are written first, so that the peak memory figures below come from the stores.
    if (!writeFile(small, kSmallSize) || !writeFile(large, kLargeSize))
        return 2;
    int status = 0;
    const long rssStart = peakRssKiB();

    // 50 MB: one store each (also warms both up), then the peak memory so far.
    const Timing smallOurs = bench.ours(small, kSmallSize);
    const Timing smallCurl = bench.curl(small, kSmallSize);
    const long rssSmall = peakRssKiB();
    QFile::remove(small);

    // 500 MB: alternating rounds.
    std::vector<double> oursWhole, curlWhole, oursStore, curlStore, wholeRatios, storeRatios;
    const double mb = kLargeSize / 1e6;
    for (int round = 0; round < kRounds; ++round) {
        Timing a, b;
        if (round % 2 == 0) {
            a = bench.ours(large, kLargeSize);
            b = bench.curl(large, kLargeSize);
        } else {
            b = bench.curl(large, kLargeSize);
            a = bench.ours(large, kLargeSize);
        }
        if (!a.ok() || !b.ok()) {
            status = 1;
            continue;
        }
        oursWhole.push_back(a.whole), curlWhole.push_back(b.whole);
        oursStore.push_back(a.store), curlStore.push_back(b.store);
        wholeRatios.push_back(b.whole / a.whole); // our throughput over curl's
        storeRatios.push_back(b.store / a.store);
        std::printf("round %d: whole session ours %.3f s, curl %.3f s, ratio %.3f; "
                    "store alone ours %.3f s (%.0f MB/s), curl %.3f s (%.0f MB/s), ratio %.3f\n",
                    round + 1, a.whole, b.whole, b.whole / a.whole, a.store, mb / a.store, b.store, mb / b.store,
                    b.store / a.store);
    }
    const long rssLarge = peakRssKiB();
    QFile::remove(large);
    platform::setEventPump(nullptr);

    server.terminate();
    server.waitForFinished(5000);

    std::printf("\nFTP upload to vsftpd on loopback, active mode, local-user login\n");
    if (smallOurs.ok() && smallCurl.ok())
        std::printf("50 MB (warm-up), whole session: ours %.3f s, curl %.3f s\n", smallOurs.whole, smallCurl.whole);
    else
        status = 1;
    if (!oursWhole.empty()) {
        std::printf("500 MB, %zu rounds each, medians:\n", oursWhole.size());
        std::printf("  whole session (connect, login, store, quit): ours %.3f s, curl -T %.3f s, "
                    "throughput ours/curl %.3f\n",
                    median(oursWhole), median(curlWhole), median(wholeRatios));
        std::printf("  store alone: ours %.3f s (%.0f MB/s), curl -T %.3f s (%.0f MB/s), throughput ours/curl %.3f "
                    "(aim >= 1.0)\n",
                    median(oursStore), mb / median(oursStore), median(curlStore), mb / median(curlStore),
                    median(storeRatios));
    }
    std::printf("peak RSS of this process: %ld KiB before the first store, %ld KiB after the 50 MB store, %ld KiB "
                "after the 500 MB "
                "stores\n",
                rssStart, rssSmall, rssLarge);
    return status;
}
