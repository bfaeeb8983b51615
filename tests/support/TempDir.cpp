/*
 * Makes a uniquely named folder under the system temp path and deletes its whole tree when the
 * object is destroyed; ScopedEnv saves whether a variable was set, and its value, then puts that
 * state back on destruction.
 */
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <ftw.h>
#include <unistd.h>

TempDir::TempDir()
{
    // mkdtemp replaces the six X's in place and creates the folder; on failure m_path stays empty,
    // so path() is empty and the destructor does nothing.
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/ulvo-test-XXXXXX";
    if (::mkdtemp(pattern.data()))
        m_path = QString::fromLocal8Bit(pattern);
}

TempDir::~TempDir()
{
    if (m_path.isEmpty())
        return;
    // Plain POSIX calls: they remove names that are not valid in any text encoding too.
    const QByteArray root = m_path.toLocal8Bit();
    ::nftw(
        root.constData(),
        [](const char *path, const struct stat *, int, struct FTW *) {
            ::remove(path);
            // Returning 0 keeps the walk going past a failed remove; FTW_DEPTH visits contents
            // before their folder, so each folder is already empty when it is removed, and
            // FTW_PHYS removes symlinks themselves instead of following them.
            return 0;
        },
        32, FTW_DEPTH | FTW_PHYS);
}

QString TempDir::write(const QString &name, const QByteArray &bytes) const
{
    const QString path = file(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// m_hadOld is taken before any change, so the destructor can tell a variable that was unset from
// one that was set to an empty value.
ScopedEnv::ScopedEnv(const char *name, const char *value) : m_name(name), m_hadOld(qEnvironmentVariableIsSet(name))
{
    if (m_hadOld)
        m_old = qgetenv(name);
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadOld)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}
