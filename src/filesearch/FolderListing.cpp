#include "filesearch/FolderListing.h"

#include "filesearch/FilterMasks.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

namespace {

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};

// The entry's type as the directory read gives it; file systems that give none are asked
// with lstat. A plain folder read thus needs no stat per entry.
unsigned char typeOf(const QByteArray &folder, const dirent *entry)
{
    if (entry->d_type != DT_UNKNOWN)
        return entry->d_type;
    struct stat st;
    if (lstat((folder + entry->d_name).constData(), &st) != 0)
        return DT_UNKNOWN;
    if (S_ISDIR(st.st_mode))
        return DT_DIR;
    if (S_ISLNK(st.st_mode))
        return DT_LNK;
    return DT_REG;
}

bool pointsToFolder(const QByteArray &folder, const dirent *entry)
{
    struct stat st;
    return stat((folder + entry->d_name).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool decodeName(const char *raw, QString &name)
{
    name = QFile::decodeName(raw);
    // Undecodable bytes turn into U+FFFD; such a name cannot be turned back into its path.
    if (name.contains(QChar::ReplacementCharacter) && QFile::encodeName(name) != raw)
        return false;
    return true;
}

} // namespace

FolderListing listFolder(const QString &aPath, const QStringList &aMasks)
{
    FolderListing listing;
    QByteArray folder = QFile::encodeName(aPath);
    folder += '/';

    // One read gives both groups in directory order; the folder is read afresh each time.
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.constData()));
    if (!dir)
        return listing;
    while (const dirent *entry = readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        QString name;
        if (!decodeName(entry->d_name, name))
            continue;
        const unsigned char type = typeOf(folder, entry);
        if (type == DT_DIR) {
            listing.folders.append(name);
            continue;
        }
        if (!IsFileInFilterList(name, aMasks))
            continue;
        // A link to a folder is neither a file nor a folder here; a dangling link is a file.
        if (type == DT_LNK && pointsToFolder(folder, entry))
            continue;
        listing.files.append(name);
    }
    return listing;
}

QString parentFolder(const QString &aPath)
{
    const qsizetype slash = aPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : aPath.left(slash);
}
