// The program itself, started as a user would (offscreen, in this test's network namespace).
#include "TempDir.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {
QProcessEnvironment environmentWithTmp(const QString &tmp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}
} // namespace

TEST(Program, EndsBeforeTheWindowWhenTheLogCannotBeCreated)
{
    QProcess program;
    program.setProcessEnvironment(environmentWithTmp(QStringLiteral("/nonexistent/ulvo")));
    program.start(QStringLiteral(ULVO_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("/nonexistent/ulvo/Log_Gyrafold_"))) << err.toStdString();
}

// The log is there but cannot take the run's first line (a folder stands in its place, which
// binds the super-user too): the program ends before its window, saying why.
TEST(Program, EndsBeforeTheWindowWhenTheFirstLogLineCannotBeWritten)
{
    TempDir tmp;
    const QString log = tmp.file(QStringLiteral("Log_Gyrafold_") +
                                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    ASSERT_TRUE(QDir().mkdir(log));
    QProcess program;
    program.setProcessEnvironment(environmentWithTmp(tmp.path()));
    program.start(QStringLiteral(ULVO_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(err.contains(log)) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromLocal8Bit(std::strerror(EISDIR)))) << err.toStdString();
    EXPECT_TRUE(QFileInfo(log).isDir());
}

TEST(Program, StartsAndWritesItsFirstLogLine)
{
    TempDir tmp;
    QProcess program;
    program.setProcessEnvironment(environmentWithTmp(tmp.path()));
    program.start(QStringLiteral(ULVO_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    const QString log = tmp.file(QStringLiteral("Log_Gyrafold_") +
                                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    // The window comes up after the first discovery; the program keeps running. A loaded
    // machine under the sanitizers may take a while to write the first line: wait for it.
    EXPECT_FALSE(program.waitForFinished(5000));
    for (int waited = 0; waited < 30000 && !QFileInfo::exists(log); waited += 200)
        program.waitForFinished(200);
    EXPECT_EQ(program.state(), QProcess::Running);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.endsWith(": ---- ULVO GYRAFOLD STAT ----\n")) << text.toStdString();
    program.terminate();
    program.waitForFinished(10000);
}
