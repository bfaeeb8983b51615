#pragma once

#include <QString>

// A temporary folder removed with the test, with everything below it (also names that
// are not valid UTF-8); path() has no trailing "/".
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    QString path() const { return m_path; }
    QString file(const QString &name) const { return m_path + QLatin1Char('/') + name; }
    // Writes bytes to a file below the folder (parent folders are made) and returns its path.
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QString m_path;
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
