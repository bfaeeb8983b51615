#include "platform/Files.h"

#include "platform/PlatformError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

[[noreturn]] void throwFileError(const char *what, const QString &path, int err)
{
    throw PlatformError(
        QStringLiteral("%1 \"%2\". %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(err))),
        err);
}

// Closes the descriptor on every way out; errors of close are checked where they matter.
class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

QByteArray readWholeFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    FileHandle fd(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        throwFileError("Cannot open file", path, errno);

    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throwFileError("Cannot read file", path, errno);
    if (S_ISDIR(st.st_mode))
        throwFileError("Cannot open file", path, EISDIR);

    QByteArray bytes;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    constexpr qsizetype kChunk = 1 << 16;
    for (;;) {
        const qsizetype used = bytes.size();
        bytes.resize(used + kChunk);
        const ssize_t n = ::read(fd.get(), bytes.data() + used, size_t(kChunk));
        if (n < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (n < 0) {
            const int err = errno;
            throwFileError("Cannot read file", path, err);
        }
        bytes.resize(used + n);
        if (n == 0)
            break;
    }
    return bytes;
}

void writeWholeFile(const QString &path, const QByteArray &bytes, bool syncToDisk)
{
    const QByteArray name = QFile::encodeName(path);
    FileHandle fd(::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        throwFileError("Cannot create file", path, errno);

    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throwFileError("Cannot write file", path, errno);
        written += n;
    }
    if (syncToDisk && ::fsync(fd.get()) != 0)
        throwFileError("Cannot write file", path, errno);
    // A failed close can mean lost data on network file systems: report it.
    if (::close(fd.release()) != 0)
        throwFileError("Cannot write file", path, errno);
}

} // namespace platform
