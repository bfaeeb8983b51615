/*
 * Tests TCUEFileInfo::SaveToFile, which writes a sheet in a fixed layout with CR LF line ends. The
 * album performer and title come first, then FILE, TRACK, TITLE, PERFORMER and INDEX lines for
 * each track. Sheets start from loadFromBytes on empty input, get tracks through addTrack, and are
 * saved into a TempDir. The result is compared byte for byte, or read back through the
 * TCUEFileInfo path constructor and compared field by field. The round-trip tests feed tricky
 * values and random mixtures of them, and require that saving what was read gives the same bytes
 * again.
 */
#include "CueTestSupport.h"

#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using cuetest::fileBytes;
using cuetest::readSheet;

namespace {

// Start times are fractions of a day, so milliseconds are divided by this. For example, 225010 ms
// is 3 minutes, 45 seconds and 10 ms, written as 03:45:010.
constexpr double kMsPerDay = 24.0 * 60 * 60 * 1000;

// Fills a track with the given fields and type AUDIO and hands ownership to the sheet's track
// list; the returned pointer lets a caller set more fields afterwards.
TTrackInfo *addTrack(TCUEFileInfo &sheet, const QString &file, qint32 number, const QString &title, qint32 index,
                     double startTime)
{
    auto track = std::make_unique<TTrackInfo>();
    track->FileName = file;
    track->TrackNumber = number;
    track->TrackType = QStringLiteral("AUDIO");
    track->TrackTitle = title;
    track->Index = index;
    track->StartTime = startTime;
    return sheet.Tracks.addTrack(std::move(track));
}

// Saves to a fresh temporary file and returns its bytes, read before dir leaves scope.
QByteArray saved(const TCUEFileInfo &sheet)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("out.cue"));
    sheet.SaveToFile(path);
    return fileBytes(path);
}

TEST(CueWriter, SheetWithoutTracksIsTwoLines)
{
    // Even with empty texts both album lines are written, with empty quotes.
    TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
    EXPECT_EQ(saved(sheet), QByteArray("PERFORMER \"\"\r\nTITLE \"\"\r\n"));
    sheet.Performer = QStringLiteral("Band");
    sheet.Title = QStringLiteral("Album");
    EXPECT_EQ(saved(sheet), QByteArray("PERFORMER \"Band\"\r\nTITLE \"Album\"\r\n"));
}

TEST(CueWriter, FixedLayoutPerTrack)
{
    TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
    sheet.Performer = QStringLiteral("Band");
    sheet.Title = QStringLiteral("Album");
    addTrack(sheet, QStringLiteral("music/cd/one.wav"), 1, QStringLiteral("First"), 1, 0.0)->Performer =
        QStringLiteral("Guest");
    addTrack(sheet, QString(), 2, QStringLiteral("Second"), 1, 225010 / kMsPerDay)->TrackType =
        QStringLiteral("MODE1/2352");
    // Blanks and double quotes go inside the quotes as they are, with no escaping.
    addTrack(sheet, QStringLiteral("music/cd/one.wav"), 3, QStringLiteral(" spaced \"quoted\" "), 1,
             4500000 / kMsPerDay);
    // 86399999 ms is 1439 minutes, 59 seconds and 999 ms, so minutes are never folded into hours;
    // negative numbers are written as they are.
    addTrack(sheet, QStringLiteral("x.wav"), -1, QStringLiteral("Negative"), -2, 86399999 / kMsPerDay);

    // Numbers and indexes are plain integers with no zero padding. Each track gets the album's
    // performer and AUDIO, whatever its own performer and type. A FILE line is written for every
    // track with only the name after the last slash, even when two tracks share a file.
    EXPECT_EQ(saved(sheet), QByteArray("PERFORMER \"Band\"\r\n"
                                       "TITLE \"Album\"\r\n"
                                       "FILE \"one.wav\" WAVE\r\n"
                                       "  TRACK 1 AUDIO\r\n"
                                       "    TITLE \"First\"\r\n"
                                       "    PERFORMER \"Band\"\r\n"
                                       "    INDEX 1 00:00:000\r\n"
                                       "FILE \"\" WAVE\r\n"
                                       "  TRACK 2 AUDIO\r\n"
                                       "    TITLE \"Second\"\r\n"
                                       "    PERFORMER \"Band\"\r\n"
                                       "    INDEX 1 03:45:010\r\n"
                                       "FILE \"one.wav\" WAVE\r\n"
                                       "  TRACK 3 AUDIO\r\n"
                                       "    TITLE \" spaced \"quoted\" \"\r\n"
                                       "    PERFORMER \"Band\"\r\n"
                                       "    INDEX 1 75:00:000\r\n"
                                       "FILE \"x.wav\" WAVE\r\n"
                                       "  TRACK -1 AUDIO\r\n"
                                       "    TITLE \"Negative\"\r\n"
                                       "    PERFORMER \"Band\"\r\n"
                                       "    INDEX -2 1439:59:999\r\n"));
}

// Start times are written as minutes:seconds:milliseconds, the form the reader takes.
TEST(CueWriter, StartTimeText)
{
    // startTime is a day fraction, text the INDEX time expected. 0.9999999999999 of a day is
    // 86399999.99999 ms; the expected 00:00:000 rather than 1439:59:999 shows the time is rounded
    // to the nearest millisecond and a whole day wraps to zero. NaN and infinity also give zero.
    const struct {
        double startTime;
        const char *text;
    } cases[] = {
        {0.0, "00:00:000"},
        {10 / kMsPerDay, "00:00:010"},
        {(59 * 60000 + 59999) / kMsPerDay, "59:59:999"},
        {1.25, "360:00:000"}, // only the time of day counts
        {0.9999999999999, "00:00:000"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00:000"},
        {std::numeric_limits<double>::infinity(), "00:00:000"},
    };
    for (const auto &c : cases) {
        TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
        addTrack(sheet, QString(), 1, QString(), 1, c.startTime);
        const QByteArray bytes = saved(sheet);
        // With one track the output ends in its INDEX line, so the suffix check finds the time;
        // the whole output is printed on failure.
        EXPECT_TRUE(bytes.endsWith(QByteArray("    INDEX 1 ") + c.text + "\r\n")) << c.text << "\n" << bytes.data();
    }
}

TEST(CueWriter, WindowsCodePageWithoutByteOrderMark)
{
    TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
    // Every character here has a byte in the Windows code page, so each is written as one byte,
    // with no byte-order mark.
    sheet.Performer = QStringLiteral("Città");
    sheet.Title = QStringLiteral("Perché € 5");
    EXPECT_EQ(saved(sheet), QByteArray("PERFORMER \"Citt\xE0\"\r\nTITLE \"Perch\xE9 \x80 5\"\r\n"));
}

// Texts the code page would spoil are written so that they read back unchanged.
TEST(CueWriter, TextsTheCodePageCannotHoldReadBackUnchanged)
{
    // Characters with no byte in the code page, and text whose code-page bytes also form valid
    // UTF-8. The test fixes no byte form for them, only that loadFromBytes gives the same title
    // back.
    for (const QString &title :
         {QStringLiteral("東京 ライブ"), QStringLiteral("Ã© looks like UTF-8 in 1252"), QStringLiteral("Città 東京")}) {
        TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
        sheet.Title = title;
        EXPECT_EQ(TCUEFileInfo::loadFromBytes(saved(sheet)).Title, title);
    }
}

TEST(CueWriter, WrittenSheetReadsBack)
{
    const QByteArray original = "PERFORMER \"The Band\"\r\n"
                                "TITLE \"Città Live\"\r\n"
                                "FILE \"disc/one.wav\" WAVE\r\n"
                                "  TRACK 01 AUDIO\r\n"
                                "    TITLE \"Opening\"\r\n"
                                "    INDEX 01 00:00:00\r\n"
                                "  TRACK 02 AUDIO\r\n"
                                "    TITLE \"Perché\"\r\n"
                                "    INDEX 01 03:45:10\r\n"
                                "FILE \"two.wav\" WAVE\r\n"
                                "  TRACK 03 AUDIO\r\n"
                                "    TITLE \"Late\"\r\n"
                                "    INDEX 01 1439:59:999\r\n";
    // readSheet parses the bytes; the asserted count keeps the loop below from passing on an empty
    // sheet.
    const TCUEFileInfo first = readSheet(original);
    ASSERT_EQ(first.Tracks.count(), 3);

    TempDir dir;
    const QString path = dir.file(QStringLiteral("copy.cue"));
    // Read back through the path constructor, the way a sheet is opened from disk.
    first.SaveToFile(path);
    const TCUEFileInfo second(path);

    EXPECT_EQ(second.Performer, first.Performer);
    EXPECT_EQ(second.Title, first.Title);
    ASSERT_EQ(second.Tracks.count(), first.Tracks.count());
    for (int i = 0; i < first.Tracks.count(); ++i) {
        const TTrackInfo *a = first.Tracks.getTrack(i);
        const TTrackInfo *b = second.Tracks.getTrack(i);
        // "disc/one.wav" comes back as "one.wav": the folder part is lost on writing.
        EXPECT_EQ(b->FileName, a->FileName.section(QLatin1Char('/'), -1)) << i;
        EXPECT_EQ(b->TrackNumber, a->TrackNumber) << i;
        EXPECT_EQ(b->TrackTitle, a->TrackTitle) << i;
        // Each track reads back the album's performer, since that is what the writer puts on every
        // track.
        EXPECT_EQ(b->Performer, first.Performer) << i;
        EXPECT_EQ(b->Index, a->Index) << i;
        // Exact equality of doubles: these start times survive the text form without drift.
        EXPECT_EQ(b->StartTime, a->StartTime) << i;
    }
}

// Values that once broke the way back, or might: keywords, blanks and controls at the ends,
// accents, separators, code-page traps, characters beyond the code page. None holds a
// double quote or a line break, which the fixed layout cannot carry.
const QString kTrickyValues[] = {
    QString(),
    QStringLiteral("Intro (BONUS TRACK)"),
    QStringLiteral("The TITLE Band"),
    QStringLiteral("TRACK01.WAV"),
    QStringLiteral("PERFORMER"),
    QStringLiteral("TITLE"),
    QStringLiteral("FILE"),
    QStringLiteral("INDEX 02 00:00:07"),
    QStringLiteral("TRACK 7 AUDIO"),
    QStringLiteral("SUBTITLE PROFILE TRACKS INDEXES"),
    QStringLiteral("REM TITLE x"),
    QStringLiteral("REM "),
    QStringLiteral("FILE \\ WAVE MP3"),
    QStringLiteral("  blanks at both ends  "),
    QStringLiteral("\ttabs\t"),
    QStringLiteral("\x01"
                   "controls\x1f"),
    QStringLiteral("a;b;c; ;"),
    QStringLiteral("'single' `back` quotes"),
    QStringLiteral("Città, perché? € 5 – ½"),
    QStringLiteral("Ã¨ looks like UTF-8 in 1252"),
    QStringLiteral("東京 ライブ"),
    QStringLiteral("🎵 beyond the basic plane"),
    QStringLiteral("\u00a0no-break\u00a0"),
    QStringLiteral("\ufeff mark inside"),
    QStringLiteral("\u0081\u008d\u009d code page gaps"),
    QStringLiteral("\u0085 next line \u2028 separator"),
    QString::fromUtf16(u"nul\0inside", 10),
    QStringLiteral("dir/sub\\name.wav"),
    QStringLiteral("-1"),
    QString(3000, QLatin1Char('T')) + QStringLiteral("TRACK"),
};

// Every field of a sheet made of the given values reads back as SaveToFile wrote it: the
// album's texts, and for each track its bare file name, number, title, the album's
// performer, its index and its start time to the millisecond. Writing what was read
// gives the same bytes again.
void expectRoundTrip(const TCUEFileInfo &sheet)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("trip.cue"));
    sheet.SaveToFile(path);
    const QByteArray written = fileBytes(path);
    // Read back through the path constructor, as a sheet is opened from disk.
    const TCUEFileInfo back(path);
    // The written bytes appear in every failure message below.
    SCOPED_TRACE(written.toStdString());

    EXPECT_EQ(back.Performer, sheet.Performer);
    EXPECT_EQ(back.Title, sheet.Title);
    ASSERT_EQ(back.Tracks.count(), sheet.Tracks.count());
    for (int i = 0; i < sheet.Tracks.count(); ++i) {
        SCOPED_TRACE(i);
        const TTrackInfo *a = sheet.Tracks.getTrack(i);
        const TTrackInfo *b = back.Tracks.getTrack(i);
        // Only the part after the last slash survives. With no slash, lastIndexOf gives -1 and the
        // whole name is kept, while "music/TITLE" comes back as "TITLE". A backslash is no
        // separator.
        EXPECT_EQ(b->FileName, a->FileName.sliced(a->FileName.lastIndexOf(QLatin1Char('/')) + 1));
        EXPECT_EQ(b->TrackNumber, a->TrackNumber);
        // Whatever type a track had, it reads back as AUDIO.
        EXPECT_EQ(b->TrackType, QStringLiteral("AUDIO"));
        EXPECT_EQ(b->TrackTitle, a->TrackTitle);
        EXPECT_EQ(b->Performer, sheet.Performer);
        EXPECT_EQ(b->Index, a->Index);
        // startMs reduces both times to whole milliseconds, the precision of the written form,
        // rather than comparing the doubles exactly.
        EXPECT_EQ(cuetest::startMs(b->StartTime), cuetest::startMs(a->StartTime));
    }
    // Writing the sheet that was read must give the same bytes, so the written form is a fixed
    // point of reading and writing.
    back.SaveToFile(path);
    EXPECT_EQ(fileBytes(path), written);
}

TEST(CueWriter, EveryTrickyValueReadsBackInEveryPlace)
{
    // Numbers and indexes take zero, negatives and both ends of qint32, rotated so each one lands
    // in both places over the loop.
    const qint32 numbers[] = {1, 0, -1, 99, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min()};
    // Start times in milliseconds, from zero to the last millisecond of a day.
    const qint64 times[] = {0, 1, 225010, 4500000, 86399999};
    const int n = int(std::size(kTrickyValues));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(kTrickyValues[i].toStdString());
        TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
        sheet.Performer = kTrickyValues[i];
        // Value i is the album performer and i+1 the title. The tracks take i+2, i+4 and i+6 as
        // files and i+3, i+5 and i+7 as titles. Since i runs over every value, every value fills
        // every place.
        sheet.Title = kTrickyValues[(i + 1) % n];
        for (int t = 0; t < 3; ++t) {
            const QString &file = kTrickyValues[(i + 2 * t + 2) % n];
            // The "music/" prefix checks that the value comes back whole once the folder part is
            // cut off.
            addTrack(sheet, QStringLiteral("music/") + file, numbers[(i + t) % std::size(numbers)],
                     kTrickyValues[(i + 2 * t + 3) % n], numbers[(i + t + 1) % std::size(numbers)],
                     double(times[(i + t) % std::size(times)]) / kMsPerDay);
        }
        // The value in the track fields too, where the rotation above put others.
        addTrack(sheet, kTrickyValues[i], 4, kTrickyValues[i], 1, 0.0);
        // In the last track the value is the file with no prefix, so a value with a slash comes
        // back cut after it, as expectRoundTrip allows.
        expectRoundTrip(sheet);
    }
}

// Values glued together from pieces of the tricky ones, in many mixtures: a keyword next
// to a blank, an accent next to a code-page gap, and so on.
TEST(CueWriter, MixedValuesReadBack)
{
    // A fixed seed, so every run draws the same values and a failure can be repeated.
    std::mt19937 random(20240611);
    // A piece is up to eleven characters from a random place in a random tricky value.
    const auto piece = [&random] {
        const QString &v = kTrickyValues[random() % std::size(kTrickyValues)];
        // An empty value would make the modulo divide by zero, so it starts at 0.
        qsizetype from = v.isEmpty() ? 0 : qsizetype(random() % v.size());
        qsizetype to = std::min(v.size(), from + qsizetype(random() % 12));
        // Whole characters only: half a surrogate pair is no text.
        if (from < v.size() && v[from].isLowSurrogate())
            --from;
        // In "🎵 beyond the basic plane" the note is a pair at 0 and 1. A from of 1 moves back to 0
        // and a to of 1 moves on to 2, so the pair stays whole.
        if (to < v.size() && v[to].isLowSurrogate())
            ++to;
        return v.sliced(from, to - from);
    };
    // Zero to four pieces, so empty values come up too.
    const auto value = [&random, &piece] {
        QString out;
        for (unsigned k = random() % 5; k > 0; --k)
            out += piece();
        return out;
    };
    // 300 sheets of zero to three tracks. Track numbers cover all of qint32 through the cast,
    // indexes 0 to 99, and times any millisecond of a day.
    for (int round = 0; round < 300; ++round) {
        TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
        sheet.Performer = value();
        sheet.Title = value();
        for (unsigned t = random() % 4; t > 0; --t)
            addTrack(sheet, value(), qint32(random()), value(), qint32(random() % 100),
                     double(random() % 86400000) / kMsPerDay);
        expectRoundTrip(sheet);
        // Stops at the first failing round so one fault does not print hundreds of failures.
        if (HasFailure())
            break;
    }
}

TEST(CueWriter, ReplacesTheWholeContentOfAnExistingFile)
{
    TempDir dir;
    // An existing file far longer than what is written; the result must hold no leftover bytes, so
    // the file is truncated and not overwritten in part.
    const QString path = dir.write(QStringLiteral("out.cue"), QByteArray(10000, 'z'));
    TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
    sheet.SaveToFile(path);
    EXPECT_EQ(fileBytes(path), QByteArray("PERFORMER \"\"\r\nTITLE \"\"\r\n"));
}

TEST(CueWriter, FileThatCannotBeCreatedRaises)
{
    TempDir dir;
    const TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
    // Missing folders are not created.
    EXPECT_THROW(sheet.SaveToFile(dir.file(QStringLiteral("no/such/folder/out.cue"))), platform::PlatformError);
    // A path naming a folder cannot be written as a file.
    EXPECT_THROW(sheet.SaveToFile(dir.path()), platform::PlatformError);
}

} // namespace
