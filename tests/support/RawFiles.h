#pragma once

// Files and folders made by their raw name bytes, which need not be valid UTF-8.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class RawFiles {
public:
    explicit RawFiles(const QString &folder) : m_folder(QFile::encodeName(folder) + '/') {}
    void touch(const QByteArray &name)
    {
        const QByteArray path = m_folder + name;
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << path.toStdString();
        ::close(fd);
    }
    void mkdir(const QByteArray &name)
    {
        const QByteArray path = m_folder + name;
        ASSERT_EQ(::mkdir(path.constData(), 0755), 0);
    }

private:
    QByteArray m_folder;
};
