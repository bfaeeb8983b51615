#include "platform/Files.h"

#include "platform/PlatformError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

// A folder keeps the system's own wording; anything else that is no regular file is
// refused before a read could wait on it (a FIFO) or never end (a device).
void requireRegularFile(const struct stat &st, const QString &path)
{
    if (S_ISDIR(st.st_mode))
        throwFileError("Cannot open file", path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw PlatformError(QStringLiteral("Impossibile aprire il file \"%1\": non è un file regolare").arg(path));
}

[[noreturn]] void throwTooLarge(const QString &path, qint64 maxSize)
{
    const QString limit =
        maxSize % (1 << 20) == 0 ? QStringLiteral("%1 MB").arg(maxSize >> 20) : QStringLiteral("%1 byte").arg(maxSize);
    throw PlatformError(QStringLiteral("Impossibile leggere il file \"%1\": è più grande di %2").arg(path, limit));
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

QByteArray readWholeFile(const QString &path, qint64 maxSize)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening, as opening a FIFO waits for a writer and opening a device
    // may act on it; looked at again once open, in case the name was replaced in between.
    // O_NONBLOCK keeps that open from waiting; it changes nothing for a regular file.
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        throwFileError("Cannot open file", path, errno);
    requireRegularFile(st, path);
    FileHandle fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        throwFileError("Cannot open file", path, errno);
    if (::fstat(fd.get(), &st) != 0)
        throwFileError("Cannot read file", path, errno);
    requireRegularFile(st, path);
    if (st.st_size > maxSize)
        throwTooLarge(path, maxSize);

    // Read to the end, not to the size seen: the file may grow meanwhile, and the limit
    // holds whatever it does. The first buffer has one byte more than the size seen, so a
    // file that does not change is read whole into it, and the read that finds its end
    // needs no more room. Whatever follows is read in chunks and appended.
    constexpr qint64 kChunk = 1 << 16;
    QByteArray bytes(qsizetype(std::min(std::max<qint64>(st.st_size + 1, 1), maxSize + 1)), Qt::Uninitialized);
    qsizetype used = 0;
    std::unique_ptr<char[]> chunk;
    for (;;) {
        char *target;
        qint64 room;
        if (used < bytes.size()) {
            target = bytes.data() + used;
            room = bytes.size() - used;
        } else {
            if (!chunk)
                chunk = std::make_unique<char[]>(std::size_t(kChunk));
            target = chunk.get();
            room = std::min(kChunk, maxSize - used + 1); // one byte past the limit tells
        }
        const ssize_t n = ::read(fd.get(), target, size_t(room));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            throwFileError("Cannot read file", path, err);
        }
        if (n == 0)
            break;
        if (target == chunk.get())
            bytes.append(chunk.get(), qsizetype(n));
        used += n;
        if (used > maxSize)
            throwTooLarge(path, maxSize);
    }
    bytes.truncate(used);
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
