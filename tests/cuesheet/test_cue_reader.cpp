/*
 * Table-driven tests of TCUEFileInfo. Each SheetCase is read through a real file and compared as
 * the whole describe text. Each IndexCase puts INDEX lines after a single TRACK line and checks
 * the resulting index and the start time in milliseconds. Further tests cover the start time as a
 * fraction of a day, NUL bytes in values, loadFromBytes reading the same way as the file reader,
 * errors for missing, directory, FIFO, device and unreadable paths, and the basics of
 * TTrackInfoList and TTrackInfo.
 */
#include "CueTestSupport.h"

#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using cuetest::describe;
using cuetest::readSheet;

namespace {

struct SheetCase {
    const char *name;
    QByteArray sheet; // UTF-8 unless a case says otherwise
    // This is the full describe text: the "P=|T=" header, then one line per track, written as
    // UTF-8 source.
    const char *expected;
};

// GoogleTest prints a parameter through PrintTo; printing only the name keeps failure output to
// the case name rather than a byte dump.
void PrintTo(const SheetCase &c, std::ostream *os)
{
    *os << c.name;
}

class SheetInterpretation : public ::testing::TestWithParam<SheetCase> {};

TEST_P(SheetInterpretation, GivesTheExpectedSheet)
{
    const SheetCase &c = GetParam();
    // Comparing the whole text makes a failure show every field that differs at once.
    EXPECT_EQ(describe(readSheet(c.sheet)), QString::fromUtf8(c.expected));
}

// In the expected starts, 03:45:10 is read as minutes, seconds and milliseconds, so it gives
// 225010. A TRACK number is parsed as 32-bit decimal, and -1 stands for a failure, as with
// 2147483648 or 0x1F. The type is everything after the single blank that follows the number, so a
// second blank stays in it. A sheet with any invalid UTF-8 byte is read as Windows-1252
// throughout, so "\xC3\xA8" then shows as two characters.
const SheetCase kSheetCases[] = {
    {"EmptyFile", "", "P=|T="},
    {"NoKeywords", "CATALOG 0123456789012\nFLAGS DCP\nISRC ABCDE1234567\nPREGAP 00:02:00\n", "P=|T="},
    {"TypicalSheet",
     "REM GENRE Rock\n"
     "REM DATE 1999\n"
     "PERFORMER \"The Band\"\n"
     "TITLE \"Live Album\"\n"
     "FILE \"CD1/01.wav\" WAVE\n"
     "  TRACK 01 AUDIO\n"
     "    TITLE \"Opening\"\n"
     "    PERFORMER \"Guest\"\n"
     "    INDEX 01 00:00:00\n"
     "  TRACK 02 AUDIO\n"
     "    TITLE \"Second\"\n"
     "    INDEX 00 03:40:00\n"
     "    INDEX 01 03:45:10\n"
     "FILE \"CD1/03.wav\" WAVE\n"
     "  TRACK 03 AUDIO\n"
     "    FLAGS DCP\n"
     "    ISRC ABCDE1234567\n"
     "    TITLE \"Third\"\n"
     "    INDEX 01 00:00:00\n",
     "P=The Band|T=Live Album\n"
     "[1] file=CD1/01.wav|type=AUDIO|title=Opening|perf=Guest|index=1|at=0\n"
     "[2] file=CD1/01.wav|type=AUDIO|title=Second|perf=|index=1|at=225010\n"
     "[3] file=CD1/03.wav|type=AUDIO|title=Third|perf=|index=1|at=0"},

    // Comments: the trimmed line must begin with "REM " exactly.
    {"CommentHoldingKeywords", "REM TITLE \"no\"\nREM PERFORMER \"no\"\nREM TRACK 01 AUDIO\nREM FILE \"no.wav\" WAVE\n",
     "P=|T="},
    {"CommentIndentedByBlanks", "   REM TITLE \"no\"\n", "P=|T="},
    {"CommentIndentedByTab", "\tREM PERFORMER \"no\"\n", "P=|T="},
    {"RemAloneIsNoCommentAndChangesNothing", "REM\nTITLE \"Album\"\n", "P=|T=Album"},
    {"LowerCaseRemIsNoComment", "rem TITLE \"Lower\"\n", "P=|T=Lower"},
    {"RemFollowedByTabIsNoComment", "REM\tTITLE \"Tab\"\n", "P=|T=Tab"},
    {"RemarkIsNoComment", "REMARK TITLE \"Word\"\n", "P=|T=Word"},

    // A keyword inside a double-quoted value is part of the value; outside quotes a
    // keyword counts wherever it stands.
    {"HeaderTitleHoldingTrackIsATitle", "TITLE \"Best TRACK 5 ever\"\n", "P=|T=Best TRACK 5 ever"},
    {"AfterATitleHoldingTrackLinesStillDescribeTheSheet",
     "TITLE \"Greatest TRACKS\"\nPERFORMER \"Band\"\nTITLE \"Later\"\n", "P=Band|T=Later"},
    {"PerformerHoldingTitle", "PERFORMER \"The TITLE Band\"\n", "P=The TITLE Band|T="},
    {"TrackTitleHoldingTrack", "TRACK 01 AUDIO\n  TITLE \"Intro (BONUS TRACK)\"\n",
     "P=|T=\n[1] file=|type=AUDIO|title=Intro (BONUS TRACK)|perf=|index=0|at=0"},
    {"FileNamedAfterATrack", "FILE \"TRACK01.WAV\" WAVE\n  TRACK 01 AUDIO\n",
     "P=|T=\n[1] file=TRACK01.WAV|type=AUDIO|title=|perf=|index=0|at=0"},
    {"QuotedIndexAndFileArePartOfTheTitle",
     "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:05\nTITLE \"INDEX 02 00:00:07 FILE \"\n",
     "P=|T=\n[1] file=a.wav|type=AUDIO|title=INDEX 02 00:00:07 FILE |perf=|index=1|at=5"},
    {"FirstKeywordOutsideQuotesGivesTheValue", "TITLE \"PERFORMER\" PERFORMER \"Band\"\n",
     "P=Band|T=PERFORMER PERFORMER Band"},
    {"KeywordAfterAClosedQuoteCounts", "TITLE \"Best\" TRACK 5 ever\n",
     "P=|T=\n[5] file=|type=ever|title=Best TRACK 5 ever|perf=|index=0|at=0"},
    {"QuoteLeftOpenRunsToTheEndOfTheLine", "TITLE \"Open TRACK 5\nPERFORMER \"Band\"\n", "P=Band|T=Open TRACK 5"},
    {"QuotesRemovedInnerBlanksKept", "PERFORMER   \"  The  Band \"  \nTITLE Bare words\n",
     "P=  The  Band |T=Bare words"},

    // TRACK lines.
    {"TrackNumberWithoutType", "TRACK 01\n", "P=|T=\n[-1] file=|type=01|title=|perf=|index=0|at=0"},
    {"TrackTwoBlanksBeforeType", "TRACK 01  AUDIO\n", "P=|T=\n[1] file=|type= AUDIO|title=|perf=|index=0|at=0"},
    {"TrackNumberNotANumber", "TRACK xx AUDIO\n", "P=|T=\n[-1] file=|type=AUDIO|title=|perf=|index=0|at=0"},
    {"TrackAlone", "TRACK\n", "P=|T=\n[-1] file=|type=|title=|perf=|index=0|at=0"},
    {"TrackSignedNumbers", "TRACK +7 AUDIO\nTRACK -3 AUDIO\n",
     "P=|T=\n[7] file=|type=AUDIO|title=|perf=|index=0|at=0\n[-3] file=|type=AUDIO|title=|perf=|index=0|at=0"},
    {"TrackNumberLimits", "TRACK 2147483647 AUDIO\nTRACK 2147483648 AUDIO\nTRACK 0x1F AUDIO\n",
     "P=|T=\n[2147483647] file=|type=AUDIO|title=|perf=|index=0|at=0\n"
     "[-1] file=|type=AUDIO|title=|perf=|index=0|at=0\n"
     "[-1] file=|type=AUDIO|title=|perf=|index=0|at=0"},
    {"EveryKeywordOfALineApplies", "TRACK 01 AUDIO PERFORMER \"Solo\"\n",
     "P=|T=\n[1] file=|type=AUDIO PERFORMER \"Solo\"|title=|perf=Solo|index=0|at=0"},

    // FILE lines.
    {"TracksBeforeAnyFileAndFileAffectsLaterTracksOnly", "TRACK 01 AUDIO\nFILE \"b.wav\" WAVE\nTRACK 02 AUDIO\n",
     "P=|T=\n[1] file=|type=AUDIO|title=|perf=|index=0|at=0\n[2] file=b.wav|type=AUDIO|title=|perf=|index=0|at=0"},
    {"CdTextFileReplacesTheFile", "FILE \"a.wav\" WAVE\nCDTEXTFILE \"disc.cdt\"\nTRACK 01 AUDIO\n",
     "P=|T=\n[1] file=disc.cdt|type=AUDIO|title=|perf=|index=0|at=0"},
    {"FileWithoutQuotesIsEmpty", "FILE \"a.wav\" WAVE\nFILE a.wav WAVE\nTRACK 01 AUDIO\n",
     "P=|T=\n[1] file=|type=AUDIO|title=|perf=|index=0|at=0"},
    {"FileKeepsDirectoryAndBlanks", "FILE \"music/a b.wav\" WAVE\nTRACK 01 AUDIO\n",
     "P=|T=\n[1] file=music/a b.wav|type=AUDIO|title=|perf=|index=0|at=0"},
    {"FileEndsAtTheLastQuote", "FILE \"a\"b.wav\" WAVE\nTRACK 01 AUDIO\n",
     "P=|T=\n[1] file=ab.wav|type=AUDIO|title=|perf=|index=0|at=0"},
    {"ABareFileAtTheEndOfALineClearsTheFile", "FILE \"a.wav\" WAVE\nTITLE Best of FILE\nTRACK 01 AUDIO\n",
     "P=|T=Best of FILE\n[1] file=|type=AUDIO|title=|perf=|index=0|at=0"},

    // INDEX outside a track.
    {"IndexBeforeAnyTrackHasNoEffect", "INDEX 01 00:00:05\nTRACK 01 AUDIO\n",
     "P=|T=\n[1] file=|type=AUDIO|title=|perf=|index=0|at=0"},
    {"IndexBeforeAnyTrackKeepsTheLinesOtherEffects", "FILE \"a.wav\" INDEX 01 00:00:05\nTRACK 01 AUDIO\n",
     "P=|T=\n[1] file=a.wav|type=AUDIO|title=|perf=|index=0|at=0"},

    // Line ends.
    {"CrLfLineEnds", "PERFORMER \"P\"\r\nTITLE \"T\"\r\n", "P=P|T=T"},
    {"LoneCrLineEnds", "PERFORMER \"P\"\rTITLE \"T\"\r", "P=P|T=T"},
    {"MixedLineEndsAndEmptyLines", "PERFORMER \"P\"\r\n\n\r\rTITLE \"T\"", "P=P|T=T"},

    // Encodings.
    {"Utf8WithByteOrderMark", "\xEF\xBB\xBFREM TITLE \"no\"\nTITLE \"Caff\xC3\xA8\"\n", "P=|T=Caffè"},
    {"Utf8WithoutByteOrderMark", "PERFORMER \"Citt\xC3\xA0\"\nTITLE \"\xE2\x82\xAC 5\"\n", "P=Città|T=€ 5"},
    {"Windows1252WithAccents",
     "PERFORMER \"Citt\xE0\"\r\nTITLE \"Perch\xE9 \x80 5\"\r\nTRACK 01 AUDIO\r\nTITLE \"Caff\xE8\"\r\n",
     "P=Città|T=Perché € 5\n[1] file=|type=AUDIO|title=Caffè|perf=|index=0|at=0"},
    {"OneInvalidByteMakesTheWholeFileWindows1252", "TITLE \"Caff\xC3\xA8\"\nPERFORMER \"Bad\xFF\"\n",
     "P=Badÿ|T=CaffÃ¨"},
    {"OverlongUtf8IsNotUtf8", "TITLE \"a\xC0\xAF\"\n", "P=|T=aÀ¯"},
    {"ByteOrderMarkBeforeWindows1252IsNotText", "\xEF\xBB\xBFREM TITLE \"no\"\nTITLE \"Caff\xE8\"\n", "P=|T=Caffè"},
};

// The generator turns each case's name into its test name, so the names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SheetInterpretation, ::testing::ValuesIn(kSheetCases),
                         [](const auto &info) { return std::string(info.param.name); });

// INDEX lines inside one track: the number stands even when the time fails, and the
// start time then keeps its earlier value.
struct IndexCase {
    const char *name;
    const char *lines;
    qint32 index;
    // This is the expected start rounded to milliseconds. For example 1439:59:999 gives 86399999,
    // one below 24 hours. 65541 minutes keep only the low 16 bits, so 65541 minus 65536 leaves 5
    // minutes, or 300000. 75 minutes carry into hours, giving 4500000.
    qint64 startMs;
};

void PrintTo(const IndexCase &c, std::ostream *os)
{
    *os << c.name;
}

class IndexLines : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexLines, SetIndexAndStartTime)
{
    const IndexCase &c = GetParam();
    // The single TRACK line gives the INDEX lines exactly one track to act on.
    const TCUEFileInfo sheet = readSheet(QByteArray("TRACK 01 AUDIO\n") + c.lines);
    ASSERT_EQ(sheet.Tracks.count(), 1);
    EXPECT_EQ(sheet.Tracks.getTrack(0)->Index, c.index);
    // StartTime is converted from a fraction of a day to rounded milliseconds before it is
    // compared.
    EXPECT_EQ(cuetest::startMs(sheet.Tracks.getTrack(0)->StartTime), c.startMs);
}

// Each failing case first sets 00:00:05, which must survive the failing line.
const IndexCase kIndexCases[] = {
    {"MinutesSecondsMilliseconds", "INDEX 01 03:45:10\n", 1, 225010},
    {"MinutesCarryIntoHours", "INDEX 01 75:00:00\n", 1, 4500000},
    {"LatestTimeOfTheDay", "INDEX 01 1439:59:999\n", 1, 86399999},
    {"MinutesKeepTheirLow16Bits", "INDEX 01 65541:00:00\n", 1, 300000},
    {"SignedParts", "INDEX 01 00:-0:+5\n", 1, 5},
    {"BlanksAroundTheTime", "INDEX 01    00:00:07  \n", 1, 7},
    {"IndexNotANumber", "INDEX xx 01:00:00\n", 0, 60000},
    {"IndexTooLarge", "INDEX 99999999999 00:00:07\n", 0, 7},
    {"NumberWithoutTimeGivesZeroes", "INDEX 01 00:00:05\nINDEX 01\n", 0, 0},
    {"TwoIndexLinesTheLastWins", "INDEX 00 03:40:00\nINDEX 01 03:45:10\n", 1, 225010},
    {"TwentyFourHoursFails", "INDEX 01 00:00:05\nINDEX 02 1440:00:00\n", 2, 5},
    {"SixtySecondsFails", "INDEX 01 00:00:05\nINDEX 02 00:60:00\n", 2, 5},
    {"ThousandMillisecondsFails", "INDEX 01 00:00:05\nINDEX 02 00:00:1000\n", 2, 5},
    {"OneColonFails", "INDEX 01 00:00:05\nINDEX 02 03:45\n", 2, 5},
    {"ThreeColonsFail", "INDEX 01 00:00:05\nINDEX 02 00:00:00:00\n", 2, 5},
    {"NegativeMinutesWrapAndFail", "INDEX 01 00:00:05\nINDEX 02 -1:00:00\n", 2, 5},
    {"EmptyPartFails", "INDEX 01 00:00:05\nINDEX 02 :00:00\n", 2, 5},
    {"NonDecimalPartFails", "INDEX 01 00:00:05\nINDEX 02 00:00:0x1\n", 2, 5},
    {"TrailingWordFails", "INDEX 01 00:00:05\nINDEX 02 00:00:07 extra\n", 2, 5},
    {"PartBeyond32BitsFails", "INDEX 01 00:00:05\nINDEX 02 00:00:4294967296\n", 2, 5},
    {"FailedLineDoesNotStopReading", "INDEX 01 00:00:05\nINDEX 02 00:60:00\nINDEX 03 00:00:09\n", 3, 9},
};

INSTANTIATE_TEST_SUITE_P(Cases, IndexLines, ::testing::ValuesIn(kIndexCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CueReader, StartTimeIsAFractionOfADay)
{
    const TCUEFileInfo sheet = readSheet("TRACK 01 AUDIO\nINDEX 01 03:45:10\n");
    // 3 minutes and 45.010 seconds is 225.010 seconds, divided by the 86400 seconds of a day.
    EXPECT_DOUBLE_EQ(sheet.Tracks.getTrack(0)->StartTime, (3 * 60 + 45.010) / 86400.0);
}

TEST(CueReader, NulBytesAreKeptInValues)
{
    // The length 26 is given explicitly because the literal contains a NUL, at which the
    // QByteArray would otherwise stop.
    const TCUEFileInfo sheet = readSheet(QByteArray("TITLE \"a\0b\"\nPERFORMER \"c\"\n", 26));
    // An explicit length of 3 keeps the NUL inside the expected string.
    EXPECT_EQ(sheet.Title, QString::fromUtf16(u"a\0b", 3));
    EXPECT_EQ(sheet.Performer, QStringLiteral("c"));
}

TEST(CueReader, FromBytesReadsAsTheFileReaderDoes)
{
    // A Windows-1252 byte and CR LF line ends exercise both the encoding and the line-end
    // handling.
    const QByteArray bytes = "PERFORMER \"Citt\xE0\"\r\nTRACK 02 AUDIO\r\nINDEX 01 01:02:03\r\n";
    // Going through describe compares every field of the header and of each track.
    EXPECT_EQ(describe(TCUEFileInfo::loadFromBytes(bytes)), describe(readSheet(bytes)));
}

TEST(CueReader, MissingFileRaisesWithItsPath)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("missing.cue"));
    try {
        TCUEFileInfo sheet(path);
        FAIL() << "no error raised";
    } catch (const platform::PlatformError &e) {
        // The message must name the path, and the error code must be the system's "no such file".
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
        EXPECT_EQ(e.errorCode(), ENOENT);
    }
}

TEST(CueReader, DirectoryRaises)
{
    TempDir dir;
    // A directory path must raise an error rather than read as an empty sheet.
    EXPECT_THROW(TCUEFileInfo sheet(dir.path()), platform::PlatformError);
}

// A FIFO named like a sheet would wait for a writer, /dev/zero never ends: both raise.
TEST(CueReader, FifoAndDeviceRaiseWithoutReading)
{
    TempDir dir;
    const QString fifo = dir.file(QStringLiteral("x.cue"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.file(QStringLiteral("zero.cue"));
    // A link named like a sheet points at the endless device.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zero).constData()), 0);
    EXPECT_THROW(TCUEFileInfo sheet(fifo), platform::PlatformError);
    EXPECT_THROW(TCUEFileInfo sheet(zero), platform::PlatformError);
    // CheckTrackWave and getCUEFileList are checked as well as the constructor, each on one of the
    // two paths.
    EXPECT_THROW(TCUEFileInfo::CheckTrackWave(fifo), platform::PlatformError);
    EXPECT_THROW(getCUEFileList(zero), platform::PlatformError);
}

TEST(CueReader, UnreadableFileRaises)
{
    // The super-user bypasses mode bits, so chmod 0 would not stop the read.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    TempDir dir;
    const QString path = dir.write(QStringLiteral("locked.cue"), "TITLE \"x\"\n");
    // Mode 0 removes all read permission from the sheet.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    EXPECT_THROW(TCUEFileInfo sheet(path), platform::PlatformError);
}

TEST(TrackInfoList, GetTrackGivesTracksInOrderAndRaisesOutsideTheRange)
{
    TTrackInfoList list;
    // addTrack takes ownership of the track and returns the pointer it stored, which getTrack must
    // give back.
    TTrackInfo *first = list.addTrack(std::make_unique<TTrackInfo>());
    TTrackInfo *second = list.addTrack(std::make_unique<TTrackInfo>());
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.getTrack(0), first);
    EXPECT_EQ(list.getTrack(1), second);
    EXPECT_THROW(list.getTrack(2), std::out_of_range);
    EXPECT_THROW(list.getTrack(-1), std::out_of_range);
    // A null track is refused, and the count stays at 2.
    EXPECT_THROW(list.addTrack(nullptr), std::invalid_argument);
    EXPECT_EQ(list.count(), 2);
}

TEST(TrackInfo, StartsEmpty)
{
    // A default-constructed track has empty strings, zero numbers and a zero start time.
    const TTrackInfo t;
    EXPECT_TRUE(t.FileName.isEmpty() && t.TrackType.isEmpty() && t.TrackTitle.isEmpty() && t.Performer.isEmpty());
    EXPECT_EQ(t.TrackNumber, 0);
    EXPECT_EQ(t.Index, 0);
    EXPECT_EQ(t.StartTime, 0.0);
}

} // namespace
