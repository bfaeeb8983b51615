#pragma once

#include <QString>
#include <QStringList>

// What the file browser shows of one folder: the names of its files that match the masks
// and the names of its sub-folders, each group in the order the directory read returns
// them. Names beginning with "." are left out. A symbolic link to a folder is in neither
// group; links to files and other special files count as files. A name that does not
// decode to text and back to the same bytes is left out: its path could not be rebuilt
// from the text shown, and might name another file.
struct FolderListing {
    QStringList files;
    QStringList folders;
};

// Lists the folder aPath; the empty text and "/" are the root. A folder that cannot be
// read, or has vanished, lists as empty.
FolderListing listFolder(const QString &aPath, const QStringList &aMasks);

// The folder one level up: the text cut before its last "/" (the root is the empty text).
QString parentFolder(const QString &aPath);
