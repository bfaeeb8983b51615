/*
 * Checks the two file writers of the poster search. SearchPageFile gives each search its own new
 * file in the given folder, named "temp_adp…htm", closed to other users and removed when the
 * object leaves its scope, while a link already at the plain fixed name stays untouched.
 * saveCoverFile writes a new file and renames it into place, replacing a file or a link without
 * following it. Its failures raise PlatformError and leave no file behind.
 */
#include "platform/PlatformError.h"
#include "websearch/CoverFile.h"
#include "websearch/SearchPageFile.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// An unreadable file yields the "<missing>" marker rather than empty bytes, so it cannot match any
// expected content.
QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

TEST(SearchPageFile, EachSearchHasANewFileOfItsOwnRemovedAfterwards)
{
    TempDir tmp;
    // Someone placed a link where the one fixed name would be: it is never used.
    const QString victim = tmp.write("victim.txt", "keep");
    // If either page file were written through this link, the victim would change, and the check
    // at the end of the test would fail.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(tmp.file("temp_adp.htm")).constData()),
              0);
    QString firstPath, secondPath;
    {
        SearchPageFile first(tmp.path());
        SearchPageFile second(tmp.path());
        firstPath = first.path();
        secondPath = second.path();
        EXPECT_NE(firstPath, secondPath);
        EXPECT_EQ(QFileInfo(firstPath).absolutePath(), tmp.path());
        EXPECT_TRUE(QFileInfo(firstPath).fileName().startsWith("temp_adp"));
        EXPECT_TRUE(firstPath.endsWith(".htm"));
        // readJoined drops CR LF, lone LF and lone CR alike, so the four lines run together as
        // "line oneline twothreefour".
        first.write("line one\r\nline two\nthree\rfour");
        second.write("other");
        EXPECT_EQ(first.readJoined(), QStringLiteral("line oneline twothreefour"));
        EXPECT_EQ(second.readJoined(), QStringLiteral("other"));
        first.write("short"); // a second write replaces the whole content
        EXPECT_EQ(first.readJoined(), QStringLiteral("short"));
        // No permission bit for other users may be set.
        EXPECT_EQ(QFile(firstPath).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    }
    // Both destructors have run by now, so neither file may remain.
    EXPECT_FALSE(QFileInfo::exists(firstPath));
    EXPECT_FALSE(QFileInfo::exists(secondPath));
    EXPECT_EQ(contentOf(victim), QByteArray("keep"));
}

TEST(SearchPageFile, AFolderThatCannotHoldItRaises)
{
    // The constructor raises when the folder does not exist.
    EXPECT_THROW(SearchPageFile("/nonexistent/folder"), platform::PlatformError);
}

TEST(CoverFile, WrittenNewThenRenamedIntoPlace)
{
    TempDir tmp;
    const QString path = tmp.file("42_Heat.jpg");
    saveCoverFile(path, "first");
    EXPECT_EQ(contentOf(path), QByteArray("first"));
    saveCoverFile(path, "second"); // an existing file is replaced
    EXPECT_EQ(contentOf(path), QByteArray("second"));
    // QDir::Hidden is included so that a hidden temporary file left by the rename would show up
    // here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"42_Heat.jpg"}); // no leftovers
}

TEST(CoverFile, ALinkInThePlaceIsReplacedNotFollowed)
{
    TempDir tmp;
    const QString victim = tmp.write("elsewhere/victim.txt", "keep");
    const QString path = tmp.file("7_Matrix.jpg");
    // The target name is already a link to a file in another folder.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(path).constData()), 0);
    saveCoverFile(path, "jpeg bytes");
    // The link itself is replaced by a regular file, and the file it pointed to keeps its content.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(contentOf(path), QByteArray("jpeg bytes"));
    EXPECT_EQ(contentOf(victim), QByteArray("keep"));
}

TEST(CoverFile, FailuresRaiseAndLeaveNothing)
{
    TempDir tmp;
    // A parent folder that does not exist makes the write fail.
    EXPECT_THROW(saveCoverFile(tmp.file("missing/x.jpg"), "x"), platform::PlatformError);
    QDir().mkpath(tmp.file("dir.jpg"));
    tmp.write("dir.jpg/inside", "x");
    // A non-empty folder stands at the target name.
    EXPECT_THROW(saveCoverFile(tmp.file("dir.jpg"), "x"), platform::PlatformError); // a folder is not replaced
    // QDir::Files leaves out the dir.jpg folder, so an empty list means neither failure left a
    // temporary file.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
