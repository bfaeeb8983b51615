/*
 * Checks TGyrafoldLog, a daily log file. Its constructor picks a folder from TMPDIR, TMP or TEMP,
 * names the file for today and creates it only when nothing is there yet. WriteLog appends one
 * "HH:mm:ss.zzz: text" line per call. Stamps are taken while a line's turn is held, so concurrent
 * threads leave whole lines in time order. A failure on a removed, read-only or folder-shaped log
 * shows up as a platform::PlatformError carrying the errno. A missing folder makes construction
 * itself throw.
 */
#include "device/GyrafoldLog.h"
#include "platform/PlatformError.h"

#include "TempDir.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Reads the log as local 8-bit text. It checks that every write ended its line, drops the final
// newline and splits the rest. A file that cannot be opened gives an empty list.
QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLocal8Bit(f.readAll());
    EXPECT_TRUE(text.isEmpty() || text.endsWith(QLatin1Char('\n')));
    text.chop(text.endsWith(QLatin1Char('\n')) ? 1 : 0);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Matches one stamped line with hours 00 to 23; capture 2 is the text after ": ", possibly empty.
const QRegularExpression kLine(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d\\.\\d{3}: (.*)$"));
const QString kToday = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
} // namespace

TEST(GyrafoldLog, FolderComesFromTheFirstNonEmptyVariable)
{
    TempDir a, b;
    struct Case {
        const char *tmpdir, *tmp, *temp;
        QString expectedFolder;
    };
    const QString aSlash = a.path() + QLatin1Char('/');
    // The byte arrays keep the strings behind the Case pointers alive for the whole table;
    // pointers into temporaries would dangle.
    const QByteArray aBytes = a.path().toLocal8Bit(), aSlashBytes = aSlash.toLocal8Bit(),
                     bBytes = b.path().toLocal8Bit();
    // An empty variable counts as unset and the next one is tried. With none usable the folder is
    // "/tmp/".
    const Case cases[] = {
        {aBytes.constData(), bBytes.constData(), nullptr, aSlash},
        {aSlashBytes.constData(), nullptr, nullptr, aSlash}, // no doubled "/"
        {"", bBytes.constData(), nullptr, b.path() + QLatin1Char('/')},
        {nullptr, "", bBytes.constData(), b.path() + QLatin1Char('/')},
        {nullptr, nullptr, nullptr, QStringLiteral("/tmp/")},
    };
    for (const Case &c : cases) {
        ScopedEnv e1("TMPDIR", c.tmpdir), e2("TMP", c.tmp), e3("TEMP", c.temp);
        TGyrafoldLog log;
        EXPECT_EQ(log.FileName, c.expectedFolder + QStringLiteral("Log_Gyrafold_") + kToday + QStringLiteral(".log"));
        EXPECT_TRUE(QFile::exists(log.FileName));
    }
}

TEST(GyrafoldLog, NameCarriesTheDate)
{
    EXPECT_EQ(TGyrafoldLog::fileNameFor(QStringLiteral("/x"), QDate(2014, 3, 7)),
              QStringLiteral("/x/Log_Gyrafold_2014-03-07.log"));
}

TEST(GyrafoldLog, CreatesEmptyThenAppendsLinesAndKeepsEarlierRuns)
{
    TempDir dir;
    ScopedEnv env("TMPDIR", dir.path().toLocal8Bit().constData());
    {
        TGyrafoldLog first;
        EXPECT_TRUE(linesOf(first.FileName).isEmpty());
        first.WriteLog(QStringLiteral("SEND Completed"));
        first.WriteLog(QString());
        first.WriteLog(QStringLiteral("two\nlines"));
    }
    TGyrafoldLog second; // same day: same file, left as it was
    second.WriteLog(QStringLiteral("Città"));
    const QStringList lines = linesOf(second.FileName);
    // Five lines result: the three writes of the first log give four (the embedded newline splits
    // "two\nlines"), plus one from the second log.
    ASSERT_EQ(lines.size(), 5);
    const QStringList texts = {QStringLiteral("SEND Completed"), QString(), QStringLiteral("two")};
    for (int i = 0; i < 3; ++i) {
        const auto m = kLine.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(2), texts[i]);
    }
    // The text after an embedded newline is written raw, with no stamp of its own.
    EXPECT_EQ(lines[3], QStringLiteral("lines"));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral(": Città")));
}

TEST(GyrafoldLog, TwoThreadsLeaveWholeLines)
{
    TempDir dir;
    ScopedEnv env("TMPDIR", dir.path().toLocal8Bit().constData());
    TGyrafoldLog log;
    auto writer = [&log](QChar tag) {
        for (int i = 0; i < 1000; ++i)
            log.WriteLog(QString(40, tag) + QString::number(i));
    };
    // Two threads write 1000 lines each. Every line must parse whole and carry 40 copies of one
    // tag, so no line is split or merged, and the count of 'a' lines shows none were lost.
    std::thread a(writer, QLatin1Char('a')), b(writer, QLatin1Char('b'));
    a.join();
    b.join();
    const QStringList lines = linesOf(log.FileName);
    ASSERT_EQ(lines.size(), 2000);
    int countA = 0;
    for (const QString &line : lines) {
        const auto m = kLine.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const QString text = m.captured(2);
        ASSERT_TRUE(text.startsWith(QString(40, QLatin1Char('a'))) || text.startsWith(QString(40, QLatin1Char('b'))));
        countA += text.startsWith(QLatin1Char('a'));
    }
    EXPECT_EQ(countA, 1000);
}

// Each line's stamp is taken while the line's turn in the file is held, so the file reads in
// time order whatever the threads do.
TEST(GyrafoldLog, StampsNeverRunBackwardsInTheFile)
{
    TempDir dir;
    ScopedEnv env("TMPDIR", dir.path().toLocal8Bit().constData());
    TGyrafoldLog log;
    // 8 threads × 5000 lines gives 40000 lines; the large count makes any out-of-order stamping
    // likely to show.
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLinesEach; ++i)
                log.WriteLog(QStringLiteral("t%1 %2").arg(t).arg(i));
        });
    for (std::thread &t : threads)
        t.join();

    const QStringList lines = linesOf(log.FileName);
    ASSERT_EQ(lines.size(), kThreads * kLinesEach);
    constexpr int kDayMs = 24 * 3600 * 1000;
    int backwards = 0;
    int previous = -1;
    QString firstBackwards;
    for (const QString &line : lines) {
        // The first 12 characters are the "HH:mm:ss.zzz" stamp.
        const int ms = QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz")).msecsSinceStartOfDay();
        ASSERT_GE(ms, 0) << line.toStdString();
        // Passing midnight is the one way the clock text may go down.
        if (previous >= 0 && ms < previous && previous - ms < kDayMs / 2) {
            if (backwards++ == 0)
                firstBackwards = line;
        }
        previous = ms;
    }
    EXPECT_EQ(backwards, 0) << "first: " << firstBackwards.toStdString();
}

TEST(GyrafoldLog, RemovedFileIsNotCreatedAgain)
{
    TempDir dir;
    ScopedEnv env("TMPDIR", dir.path().toLocal8Bit().constData());
    TGyrafoldLog log;
    log.WriteLog(QStringLiteral("before"));
    ASSERT_TRUE(QFile::remove(log.FileName));
    // The second attempt shows the failure repeats and that a failed write still creates nothing:
    // WriteLog only opens a file that exists.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            log.WriteLog(QStringLiteral("after"));
            FAIL() << "writing to a removed log must fail";
        } catch (const platform::PlatformError &e) {
            EXPECT_EQ(e.errorCode(), ENOENT);
        }
        EXPECT_FALSE(QFile::exists(log.FileName));
    }
}

// An existing log is never touched at creation, even one that cannot be written: the
// failure comes with the first line. A folder in the log's place cannot be opened for
// writing by anyone.
TEST(GyrafoldLog, ExistingLogThatCannotBeWrittenFailsAtTheFirstWrite)
{
    TempDir dir;
    ScopedEnv env("TMPDIR", dir.path().toLocal8Bit().constData());
    const QString name = TGyrafoldLog::fileNameFor(dir.path(), QDate::currentDate());
    ASSERT_EQ(::mkdir(QFile::encodeName(name).constData(), 0755), 0);

    std::unique_ptr<TGyrafoldLog> log;
    // Construction succeeds even though the log's name is taken by a folder.
    ASSERT_NO_THROW(log = std::make_unique<TGyrafoldLog>());
    EXPECT_EQ(log->FileName, name);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            log->WriteLog(QStringLiteral("line"));
            FAIL() << "writing into a folder must fail";
        } catch (const platform::PlatformError &e) {
            EXPECT_EQ(e.errorCode(), EISDIR);
            EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(name).isDir());
}

TEST(GyrafoldLog, ReadOnlyLogIsLeftAsItIsAndFailsAtTheFirstWrite)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    TempDir dir;
    ScopedEnv env("TMPDIR", dir.path().toLocal8Bit().constData());
    const QString name = TGyrafoldLog::fileNameFor(dir.path(), QDate::currentDate());
    dir.write(QFileInfo(name).fileName(), "09:05:03.042: earlier\n");
    // Mode 0444 leaves the file readable but not writable.
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);

    std::unique_ptr<TGyrafoldLog> log;
    ASSERT_NO_THROW(log = std::make_unique<TGyrafoldLog>());
    try {
        log->WriteLog(QStringLiteral("line"));
        FAIL() << "writing into a read-only file must fail";
    } catch (const platform::PlatformError &e) {
        EXPECT_EQ(e.errorCode(), EACCES);
    }
    // After the failed write the earlier line is all that is there, and no write bit was given
    // back.
    EXPECT_EQ(linesOf(name), QStringList{QStringLiteral("09:05:03.042: earlier")});
    EXPECT_EQ(QFileInfo(name).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther), 0);
}

// A link to a missing file is followed: the file it names is created.
TEST(GyrafoldLog, LinkToAMissingFileIsFollowed)
{
    TempDir dir;
    ScopedEnv env("TMPDIR", dir.path().toLocal8Bit().constData());
    const QString name = TGyrafoldLog::fileNameFor(dir.path(), QDate::currentDate());
    const QString target = dir.file(QStringLiteral("elsewhere.log"));
    // The log's name is made a symbolic link to a file that does not exist yet.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);

    TGyrafoldLog log;
    log.WriteLog(QStringLiteral("through the link"));
    ASSERT_EQ(linesOf(target).size(), 1);
    EXPECT_TRUE(linesOf(target)[0].endsWith(QStringLiteral(": through the link")));
}

TEST(GyrafoldLog, MissingFolderFailsCreation)
{
    TempDir dir;
    const QByteArray missing = (dir.path() + QStringLiteral("/no/such/folder")).toLocal8Bit();
    ScopedEnv env("TMPDIR", missing.constData());
    // Construction itself throws, because the folder three levels down does not exist.
    EXPECT_THROW(TGyrafoldLog(), platform::PlatformError);
}
