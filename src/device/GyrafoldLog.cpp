#include "device/GyrafoldLog.h"

#include "platform/Environment.h"
#include "platform/PlatformError.h"

#include <QDate>
#include <QTime>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void throwIoError(int err, const QString &path)
{
    throw platform::PlatformError(
        QStringLiteral("I/O error %1: %2 (%3)").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)), path), err);
}
} // namespace

QString TGyrafoldLog::fileNameFor(const QString &tempFolder, const QDate &date)
{
    QString folder = tempFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("Log_Gyrafold_") + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

TGyrafoldLog::TGyrafoldLog() : FileName(fileNameFor(platform::tempFolder(), QDate::currentDate()))
{
    const QByteArray path = FileName.toLocal8Bit();
    // A file that is there (a link is followed) is left as it is, even one that cannot be
    // written: that shows at the first line.
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return;
    // O_CREAT without O_TRUNC: a file made meanwhile by someone else keeps its lines.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throwIoError(errno, FileName);
    ::close(fd);
}

void TGyrafoldLog::WriteLog(const QString &S)
{
    const QByteArray path = FileName.toLocal8Bit();
    const QByteArray text = (QStringLiteral(": ") + S + QLatin1Char('\n')).toLocal8Bit();

    std::lock_guard lock(m_lock);
    // The stamp is taken with the file's turn held, so lines are in time order in the file.
    const QByteArray line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() + text;
    // No O_CREAT: a log file removed while the program runs is not created again.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0)
        throwIoError(errno, FileName);
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throwIoError(err, FileName);
        }
        written += n;
    }
    if (::close(fd) != 0)
        throwIoError(errno, FileName);
}
