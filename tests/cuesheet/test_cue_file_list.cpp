/*
 * Tests getCUEFileList, the list of file names that a sheet's tracks use. The list is sorted
 * ignoring case and holds one entry per name in any case, keeping the first spelling. Its add
 * method returns the position a name takes or already holds. The tests also check that a sheet
 * without tracks gives an empty list and that a missing sheet raises PlatformError.
 */
#include "CueTestSupport.h"

#include "platform/PlatformError.h"

#include <gtest/gtest.h>

namespace {

TEST(CueFileList, SortedOncePerNameIgnoringCaseFirstSpellingKept)
{
    TempDir dir;
    // Track 1 comes before any FILE, so it contributes an empty name, which sorts first.
    // "DISC/song b.WAV" matches "disc/Song B.wav" ignoring case, so the first spelling stays.
    // Track 4 reuses that file, and "unused.wav" follows the last track, so it is left out.
    const QString sheet = dir.write(QStringLiteral("album.cue"), "TRACK 01 AUDIO\n"
                                                                 "FILE \"disc/Song B.wav\" WAVE\n"
                                                                 "TRACK 02 AUDIO\n"
                                                                 "FILE \"a.wav\" WAVE\n"
                                                                 "TRACK 03 AUDIO\n"
                                                                 "FILE \"DISC/song b.WAV\" WAVE\n"
                                                                 "TRACK 04 AUDIO\n"
                                                                 "TRACK 05 AUDIO\n"
                                                                 "FILE \"unused.wav\" WAVE\n");
    const std::unique_ptr<TTrackFileList> list = getCUEFileList(sheet);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items(), (QStringList{QString(), QStringLiteral("a.wav"), QStringLiteral("disc/Song B.wav")}));
}

TEST(CueFileList, LaterAdditionsStaySortedAndUnique)
{
    TempDir dir;
    const QString sheet = dir.write(QStringLiteral("album.cue"), "FILE \"b.wav\" WAVE\nTRACK 01 AUDIO\n"
                                                                 "FILE \"D.wav\" WAVE\nTRACK 02 AUDIO\n");
    const std::unique_ptr<TTrackFileList> list = getCUEFileList(sheet);
    // The list holds b.wav and D.wav, so c.wav goes between them at position 1.
    EXPECT_EQ(list->add(QStringLiteral("c.wav")), 1);
    // B.WAV matches b.wav ignoring case, so add returns its existing position 0 and the list is
    // unchanged.
    EXPECT_EQ(list->add(QStringLiteral("B.WAV")), 0);
    EXPECT_EQ(list->add(QStringLiteral("a.wav")), 0);
    // After a.wav is inserted at 0, e.wav sorts after D.wav because case is ignored, which puts it
    // at position 4.
    EXPECT_EQ(list->add(QStringLiteral("e.wav")), 4);
    EXPECT_EQ(list->items(), (QStringList{QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav"),
                                          QStringLiteral("D.wav"), QStringLiteral("e.wav")}));
    // There are five items, so position 5 is past the end.
    EXPECT_THROW(list->at(5), std::out_of_range);
}

TEST(CueFileList, SheetWithoutTracksGivesAnEmptyList)
{
    TempDir dir;
    const QString sheet = dir.write(QStringLiteral("album.cue"), "FILE \"a.wav\" WAVE\n");
    // Names come only from tracks, so a FILE line with no track after it gives nothing.
    EXPECT_EQ(getCUEFileList(sheet)->count(), 0);
}

TEST(CueFileList, UnreadableSheetRaises)
{
    TempDir dir;
    EXPECT_THROW(getCUEFileList(dir.file(QStringLiteral("missing.cue"))), platform::PlatformError);
}

} // namespace
