/*
 * Tests TCUEFileInfo::CheckTrackWave, which rewrites a cue sheet on disk so that each line ending
 * in a blank and "MP3" has its "MP3" replaced by "WAVE". Each test writes a sheet into a TempDir,
 * runs the check, and compares the file bytes afterwards. It also compares the backup, which is
 * named like the sheet with "_old" before its extension. The tests fix the order of effects: the
 * old bytes are backed up before the sheet is touched, and nothing is written at all when no line
 * qualifies. A sheet that is valid UTF-8 comes back with a byte-order mark and LF line ends, while
 * any other sheet keeps its bytes and line ends.
 */
#include "CueTestSupport.h"

#include "platform/PlatformError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using cuetest::fileBytes;

namespace {

// Byte-order mark that a rewritten UTF-8 sheet starts with; the expected results put it ahead of
// the corrected text.
const QByteArray kBom("\xEF\xBB\xBF");

// One line put under the check: name labels the case, line is placed after a title line, and
// corrected is what that line must read afterwards.
struct LineCase {
    const char *name;
    const char *line;
    const char *corrected; // nullptr: the line does not count as MP3
};

// gtest finds this by argument-dependent lookup and prints only the case's name for a failing
// case, instead of the raw bytes of the struct.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class WaveCheckLine : public ::testing::TestWithParam<LineCase> {};

// A line counts only when it ends in exactly a blank and upper-case "MP3". A trailing blank, lower
// case, a missing blank or a bare three-character "MP3" leave the sheet as it was. A counted line
// also changes an "MP3" inside the quoted name, while a lower-case ".mp3" stays.
TEST_P(WaveCheckLine, ChangesOnlyLinesEndingInBlankMp3)
{
    const LineCase &c = GetParam();
    TempDir dir;
    // Pure ASCII with LF ends, so a corrected sheet is handled as UTF-8: it gains the byte-order
    // mark and keeps LF ends.
    const QByteArray original = QByteArray("TITLE \"Album\"\n") + c.line + "\n";
    const QString sheet = dir.write(QStringLiteral("album.cue"), original);

    // The check reports true whether it rewrote the sheet or left it alone; failures come as
    // exceptions, as the last two tests show.
    EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet));

    const QString backup = dir.file(QStringLiteral("album_old.cue"));
    if (c.corrected) {
        EXPECT_EQ(fileBytes(sheet), kBom + "TITLE \"Album\"\n" + c.corrected + "\n");
        // The backup holds the bytes as they were read, without the byte-order mark.
        EXPECT_EQ(fileBytes(backup), original);
    } else {
        EXPECT_EQ(fileBytes(sheet), original);
        // With nothing to change no backup appears, so the backup is only made on the way to a
        // rewrite.
        EXPECT_FALSE(QFileInfo::exists(backup));
    }
}

// The shortest line that counts is " MP3", four bytes, which becomes " WAVE"; "MP3" alone lacks
// the blank and stays.
const LineCase kLineCases[] = {
    {"FileTypeMp3", "FILE \"song.mp3\" MP3", "FILE \"song.mp3\" WAVE"},
    {"TrailingBlank", "FILE \"song.mp3\" MP3 ", nullptr},
    {"LowerCase", "FILE \"song.mp3\" mp3", nullptr},
    {"Mp3InTheNameToo", "FILE \"Live MP3 set.mp3\" MP3", "FILE \"Live WAVE set.mp3\" WAVE"},
    {"Mp3InTheNameOnly", "FILE \"Live MP3 set.mp3\" WAVE", nullptr},
    {"ThreeCharacters", "MP3", nullptr},
    {"FourCharacters", " MP3", " WAVE"},
    {"NoBlankBefore", "FILE \"song.mp3\"MP3", nullptr},
    {"IndentedTrackLine", "  TRACK 01 MP3", "  TRACK 01 WAVE"},
};

// Each test is named after its case; gtest needs these names unique and made of letters, digits
// and underscores, as all the names above are.
INSTANTIATE_TEST_SUITE_P(Cases, WaveCheckLine, ::testing::ValuesIn(kLineCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A single-byte sheet keeps its bytes and CR LF line ends, only its file types change; the
// backup keeps the old bytes and replaces a backup that was there before.
TEST(WaveCheck, SingleByteSheetChangesOnlyItsFileTypesAndOverwritesAnOldBackup)
{
    TempDir dir;
    // The bytes above 0x7F here stand alone before a quote, so the sheet is not valid UTF-8 and is
    // handled as single-byte text.
    const QByteArray original = "PERFORMER \"Citt\xE0\"\r\n"
                                "TITLE \"Caff\xE8\"\r\n"
                                "FILE \"01.mp3\" MP3\r\n"
                                "  TRACK 01 AUDIO\r\n"
                                "    INDEX 01 00:00:00\r\n"
                                "FILE \"02.wav\" WAVE\r\n"
                                "  TRACK 02 AUDIO\r\n";
    const QString sheet = dir.write(QStringLiteral("album.cue"), original);
    // A stale backup far longer than the sheet; afterwards it must equal the old sheet exactly, so
    // the old backup is replaced whole and not overwritten in part.
    const QString backup = dir.write(QStringLiteral("album_old.cue"), QByteArray(100000, 'o'));

    EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet));

    EXPECT_EQ(fileBytes(backup), original);
    // Being no UTF-8, the sheet gets no byte-order mark and keeps its CR LF ends; only the first
    // FILE line's type changes.
    EXPECT_EQ(fileBytes(sheet), QByteArray("PERFORMER \"Citt\xE0\"\r\n"
                                           "TITLE \"Caff\xE8\"\r\n"
                                           "FILE \"01.mp3\" WAVE\r\n"
                                           "  TRACK 01 AUDIO\r\n"
                                           "    INDEX 01 00:00:00\r\n"
                                           "FILE \"02.wav\" WAVE\r\n"
                                           "  TRACK 02 AUDIO\r\n"));
}

// A UTF-8 sheet with one stray byte is no UTF-8 sheet: it is mended byte by byte, so its
// UTF-8 letters, the stray byte, every kind of line end, the missing last line end and the
// missing byte-order mark all stay. The same sheet without the stray byte is UTF-8 and
// comes back with a byte-order mark and LF line ends.
TEST(WaveCheck, MixedEncodingSheetChangesOnlyItsFileTypes)
{
    // Every kind of line end appears: CR LF, LF alone, a lone CR after a counted line, and a last
    // line with no end at all.
    const QByteArray lines[] = {
        "PERFORMER \"Citt\xC3\xA0\"\r\n",
        "TITLE \"Caff\xC3\xA8 STRAY\"\r\n",
        "FILE \"01 \xC3\xA8.mp3\" MP3\r\n",
        "  TRACK 01 AUDIO\n",
        "FILE \"Live MP3 set.mp3\" MP3\r",
        "  TRACK 02 AUDIO\r\n",
        "FILE \"x.mp3\" MP3 \r\n",
        "\r\n",
        "FILE \"last.mp3\" MP3",
    };
    // The same lines after the check; "x.mp3" keeps MP3 because a blank stands between it and the
    // line end.
    const QByteArray corrected[] = {
        "PERFORMER \"Citt\xC3\xA0\"\r\n",
        "TITLE \"Caff\xC3\xA8 STRAY\"\r\n",
        "FILE \"01 \xC3\xA8.mp3\" WAVE\r\n",
        "  TRACK 01 AUDIO\n",
        "FILE \"Live WAVE set.mp3\" WAVE\r",
        "  TRACK 02 AUDIO\r\n",
        "FILE \"x.mp3\" MP3 \r\n",
        "\r\n",
        "FILE \"last.mp3\" WAVE",
    };
    // Until STRAY is replaced the text is ASCII plus well-formed UTF-8 letters; each case below
    // swaps STRAY for bytes that break UTF-8.
    const QByteArray utf8 = QByteArrayList(std::begin(lines), std::end(lines)).join();
    const QByteArray utf8Corrected = QByteArrayList(std::begin(corrected), std::end(corrected)).join();
    // Three ways to break UTF-8, one per case; the second also puts a byte-order mark ahead of the
    // sheet.
    const struct {
        const char *name;
        QByteArray stray; // what STRAY becomes
        QByteArray bom;
    } cases[] = {
        {"stray byte", "\xE8", ""},
        {"stray byte after a byte-order mark", "\xFF", kBom},
        {"truncated UTF-8 letter", "\xC3", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // The copy is needed because replace works in place and utf8 serves every case.
        const QByteArray original = c.bom + QByteArray(utf8).replace("STRAY", c.stray);
        const QString sheet = dir.write(QStringLiteral("album.cue"), original);

        EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet));

        // In the case with a byte-order mark the result holds it exactly once.
        EXPECT_EQ(fileBytes(sheet), c.bom + QByteArray(utf8Corrected).replace("STRAY", c.stray));
        EXPECT_EQ(fileBytes(dir.file(QStringLiteral("album_old.cue"))), original);
    }

    TempDir dir;
    // A whole two-byte letter in place of STRAY makes the sheet UTF-8. Now every line end, the
    // lone CR included, comes back as LF, and the last line gains one.
    const QString sheet = dir.write(QStringLiteral("album.cue"), QByteArray(utf8).replace("STRAY", "\xC3\xA8"));
    EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet));
    EXPECT_EQ(fileBytes(sheet), kBom + "PERFORMER \"Citt\xC3\xA0\"\n"
                                       "TITLE \"Caff\xC3\xA8 \xC3\xA8\"\n"
                                       "FILE \"01 \xC3\xA8.mp3\" WAVE\n"
                                       "  TRACK 01 AUDIO\n"
                                       "FILE \"Live WAVE set.mp3\" WAVE\n"
                                       "  TRACK 02 AUDIO\n"
                                       "FILE \"x.mp3\" MP3 \n"
                                       "\n"
                                       "FILE \"last.mp3\" WAVE\n");
}

// A sheet that is not UTF-8 and holds no line ending in " MP3" is left alone.
TEST(WaveCheck, SingleByteSheetWithoutMp3LinesIsLeftAlone)
{
    TempDir dir;
    // The blank after MP3 keeps the track line from counting, and the file line ends in WAVE; an
    // "MP3" inside the name alone changes nothing.
    const QByteArray original = "FILE \"Citt\xE0 MP3.mp3\" WAVE\r\n  TRACK 01 MP3 \r\n";
    const QString sheet = dir.write(QStringLiteral("album.cue"), original);
    EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet));
    EXPECT_EQ(fileBytes(sheet), original);
    // The folder holds the sheet and nothing else: no backup and no other file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("album.cue")});
}

TEST(WaveCheck, Utf8SheetKeepsOneByteOrderMark)
{
    TempDir dir;
    // Starts with the mark and ends in a lone CR.
    const QString sheet = dir.write(QStringLiteral("album.cue"), kBom + "FILE \"T\xC3\xA8.mp3\" MP3\r");
    EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet));
    // The mark is not doubled and the lone CR becomes LF.
    EXPECT_EQ(fileBytes(sheet), kBom + "FILE \"T\xC3\xA8.mp3\" WAVE\n");
}

// Nothing to change: no byte written, not even the same ones again.
TEST(WaveCheck, SheetWithoutMp3LinesIsLeftAlone)
{
    TempDir dir;
    const QByteArray original = "FILE \"a.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n";
    const QString sheet = dir.write(QStringLiteral("album.cue"), original);
    // Three days back, so writing even the same bytes again would show as a newer modification
    // time.
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        // The scope closes the file before the check runs.
        QFile f(sheet);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(past, QFileDevice::FileModificationTime));
    }

    EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet));

    EXPECT_EQ(fileBytes(sheet), original);
    // Compared as whole seconds since the epoch, so sub-second parts of the stored time do not
    // matter.
    EXPECT_EQ(QFileInfo(sheet).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("album.cue")});
}

TEST(WaveCheck, EmptySheetIsLeftAlone)
{
    TempDir dir;
    const QString sheet = dir.write(QStringLiteral("album.cue"), QByteArray());
    // An empty sheet has no line to count, so it is neither rewritten nor backed up.
    EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("album.cue")});
}

// The backup is the sheet's name with "_old" before its extension, whatever the
// extension's length; a name without one gets "_old" at its end.
TEST(WaveCheck, BackupNames)
{
    // sheet is the path written in the TempDir, backup the name the check must write beside it. In
    // "my.album.cue" only the last dot starts the extension. In "dir.v2/album" the dot belongs to
    // the folder, so "_old" goes at the end.
    const struct {
        const char *sheet;
        const char *backup;
    } cases[] = {
        {"album.cue", "album_old.cue"},
        {"album.cuesheet", "album_old.cuesheet"},
        {"album.cu", "album_old.cu"},
        {"album", "album_old"},
        {"my.album.cue", "my.album_old.cue"},
        {"dir.v2/album", "dir.v2/album_old"},
        {"album.", "album_old."},
        {"ab", "ab_old"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const QByteArray original = "FILE \"a.mp3\" MP3\n";
        // "dir.v2/album" puts the sheet in a subfolder, which is why the count below looks in the
        // sheet's own folder.
        const QString sheet = dir.write(QString::fromUtf8(c.sheet), original);
        const QString folder = QFileInfo(sheet).absolutePath();

        EXPECT_TRUE(TCUEFileInfo::CheckTrackWave(sheet)) << c.sheet;

        EXPECT_EQ(fileBytes(dir.file(QString::fromUtf8(c.backup))), original) << c.sheet;
        // Exactly two files: the sheet and its backup.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2) << c.sheet;
    }
}

TEST(WaveCheck, BackupThatCannotBeWrittenLeavesTheSheetUntouched)
{
    TempDir dir;
    const QByteArray original = "FILE \"a.mp3\" MP3\n";
    const QString sheet = dir.write(QStringLiteral("album.cue"), original);
    // A folder in the backup's place makes writing the backup fail.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("album_old.cue")));

    EXPECT_THROW(TCUEFileInfo::CheckTrackWave(sheet), platform::PlatformError);
    // The sheet still holds the old bytes, so the backup is tried before the sheet is touched.
    EXPECT_EQ(fileBytes(sheet), original);
}

TEST(WaveCheck, MissingSheetRaises)
{
    TempDir dir;
    // A sheet that cannot be read raises before anything is written, so no backup appears.
    EXPECT_THROW(TCUEFileInfo::CheckTrackWave(dir.file(QStringLiteral("missing.cue"))), platform::PlatformError);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
