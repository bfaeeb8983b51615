/*
 * Saves downloaded cover bytes by writing them to a hidden temporary file in the target's own
 * folder and then renaming it onto the path, so the path only ever names a fully written file.
 * Every failing step raises PlatformError naming the path; a failed rename also carries errno.
 */
#include "websearch/CoverFile.h"

#include "platform/PlatformError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

void saveCoverFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo target(path);
    // The template stays in the target's folder so the later rename does not cross file systems;
    // for example "/covers/a.jpg" gives "/covers/.a.jpg.XXXXXX".
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        throw platform::PlatformError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\": ") +
                                      temp.errorString());
    // A short write counts as a failure just like a failed flush; auto-remove is still on here, so
    // the throw deletes the partial file.
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        throw platform::PlatformError(QStringLiteral("Cannot write file \"") + path + QStringLiteral("\": ") +
                                      temp.errorString());
    temp.close();
    // rename(2) replaces the name itself: a link there is replaced, not followed.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        throw platform::PlatformError(QStringLiteral("Cannot create file \"") + path + QStringLiteral("\": ") +
                                          QString::fromLocal8Bit(std::strerror(err)),
                                      err);
    }
    // This is reached only after the rename succeeds, so every earlier throw leaves auto-remove on
    // and the temporary file goes with the object.
    temp.setAutoRemove(false);
}
