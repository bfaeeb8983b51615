#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder removed with the test; path() has no trailing "/".
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // Writes bytes to a file below the folder (parent folders are made) and returns its path.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value); // value nullptr: unset
    ~ScopedEnv();

private:
    QByteArray m_name;
    QByteArray m_old;
    bool m_hadOld;
};
