#include "CueTestSupport.h"

#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <limits>

using cuetest::fileBytes;
using cuetest::readSheet;

namespace {

constexpr double kMsPerDay = 24.0 * 60 * 60 * 1000;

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

QByteArray saved(const TCUEFileInfo &sheet)
{
    TempDir dir;
    const QString path = dir.file(QStringLiteral("out.cue"));
    sheet.SaveToFile(path);
    return fileBytes(path);
}

TEST(CueWriter, SheetWithoutTracksIsTwoLines)
{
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
    addTrack(sheet, QStringLiteral("music/cd/one.wav"), 3, QStringLiteral(" spaced \"quoted\" "), 1,
             4500000 / kMsPerDay);
    addTrack(sheet, QStringLiteral("x.wav"), -1, QStringLiteral("Negative"), -2, 86399999 / kMsPerDay);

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
        EXPECT_TRUE(bytes.endsWith(QByteArray("    INDEX 1 ") + c.text + "\r\n")) << c.text << "\n" << bytes.data();
    }
}

TEST(CueWriter, WindowsCodePageWithoutByteOrderMark)
{
    TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
    sheet.Performer = QStringLiteral("Città");
    sheet.Title = QStringLiteral("Perché € 5");
    EXPECT_EQ(saved(sheet), QByteArray("PERFORMER \"Citt\xE0\"\r\nTITLE \"Perch\xE9 \x80 5\"\r\n"));
}

// Texts the code page would spoil are written so that they read back unchanged.
TEST(CueWriter, TextsTheCodePageCannotHoldReadBackUnchanged)
{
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
    const TCUEFileInfo first = readSheet(original);
    ASSERT_EQ(first.Tracks.count(), 3);

    TempDir dir;
    const QString path = dir.file(QStringLiteral("copy.cue"));
    first.SaveToFile(path);
    const TCUEFileInfo second(path);

    EXPECT_EQ(second.Performer, first.Performer);
    EXPECT_EQ(second.Title, first.Title);
    ASSERT_EQ(second.Tracks.count(), first.Tracks.count());
    for (int i = 0; i < first.Tracks.count(); ++i) {
        const TTrackInfo *a = first.Tracks.getTrack(i);
        const TTrackInfo *b = second.Tracks.getTrack(i);
        EXPECT_EQ(b->FileName, a->FileName.section(QLatin1Char('/'), -1)) << i;
        EXPECT_EQ(b->TrackNumber, a->TrackNumber) << i;
        EXPECT_EQ(b->TrackTitle, a->TrackTitle) << i;
        EXPECT_EQ(b->Performer, first.Performer) << i;
        EXPECT_EQ(b->Index, a->Index) << i;
        EXPECT_EQ(b->StartTime, a->StartTime) << i;
    }
}

TEST(CueWriter, ReplacesTheWholeContentOfAnExistingFile)
{
    TempDir dir;
    const QString path = dir.write(QStringLiteral("out.cue"), QByteArray(10000, 'z'));
    TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
    sheet.SaveToFile(path);
    EXPECT_EQ(fileBytes(path), QByteArray("PERFORMER \"\"\r\nTITLE \"\"\r\n"));
}

TEST(CueWriter, FileThatCannotBeCreatedRaises)
{
    TempDir dir;
    const TCUEFileInfo sheet = TCUEFileInfo::loadFromBytes({});
    EXPECT_THROW(sheet.SaveToFile(dir.file(QStringLiteral("no/such/folder/out.cue"))), platform::PlatformError);
    EXPECT_THROW(sheet.SaveToFile(dir.path()), platform::PlatformError);
}

} // namespace
