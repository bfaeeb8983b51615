// Hostile or broken files: reading must finish, without crash, and as fast as the size
// allows. The data is made here, so nothing large sits in the repository.
#include "CueTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using cuetest::readSheet;

namespace {

// mt19937 with a fixed seed gives the same bytes on every run, so a failing seed can be
// reproduced.
QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(rng() & 0xFF);
    return bytes;
}

TEST(CueBadInput, BinaryFilesReadWithoutFailing)
{
    for (unsigned seed = 1; seed <= 8; ++seed)
        EXPECT_NO_THROW(readSheet(randomBytes(256 * 1024, seed))) << "seed " << seed;

    // Sixty-four runs of 0 to 255 make 16384 bytes that include every byte value, NUL, CR and LF
    // among them.
    QByteArray everyByte;
    for (int round = 0; round < 64; ++round) {
        for (int b = 0; b < 256; ++b)
            everyByte.append(char(b));
    }
    EXPECT_NO_THROW(readSheet(everyByte));
}

// Keywords scattered through random bytes reach every branch of the line interpreter.
TEST(CueBadInput, KeywordsInNoiseReadWithoutFailing)
{
    // Besides the keywords, the pieces include a two-byte UTF-8 sequence, a 0xFF byte that is
    // never valid UTF-8, a number above 16 bits and a negative number.
    static const char *const kPieces[] = {"TRACK ", "PERFORMER ", "TITLE ",   "FILE ", "INDEX ", "REM ",
                                          "\"",     ":",          " ",        "\r",    "\n",     "01",
                                          "-7",     "65541",      "\xC3\xA8", "\xFF"};
    std::mt19937 rng(42);
    for (int sheet = 0; sheet < 200; ++sheet) {
        QByteArray bytes;
        for (int i = 0; i < 400; ++i)
            bytes += kPieces[rng() % std::size(kPieces)];
        // The sheet is read from bytes, with no file involved; the hex dump of a failing sheet
        // goes into the message so it can be replayed.
        EXPECT_NO_THROW(TCUEFileInfo::loadFromBytes(bytes)) << bytes.toHex().toStdString();
    }
}

// Fifty lines of one megabyte each inside an ordinary 99-track sheet.
TEST(CueBadInput, FiftyMegabyteSheetWithMegabyteLines)
{
    const QByteArray filler(1024 * 1024, 'x');
    QByteArray bytes = "PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"album.wav\" WAVE\n";
    for (int t = 1; t <= 99; ++t) {
        bytes += QByteArray("  TRACK ") + QByteArray::number(t) + " AUDIO\n";
        // Tracks 1 to 25 get a megabyte comment line, tracks 26 to 50 a megabyte title, and the
        // rest a short title, which makes 50 megabyte lines in all.
        if (t <= 25)
            bytes += "REM " + filler + '\n';
        else if (t <= 50)
            bytes += "    TITLE \"" + filler + "\"\n";
        else
            bytes += "    TITLE \"Song\"\n";
        bytes += "    INDEX 01 00:00:00\n";
    }
    ASSERT_GE(bytes.size(), 50 * 1024 * 1024);

    const TCUEFileInfo sheet = readSheet(bytes);
    ASSERT_EQ(sheet.Tracks.count(), 99);
    EXPECT_EQ(sheet.Title, QStringLiteral("Album"));
    // The REM line of track 1 sets nothing, so its title stays empty.
    EXPECT_EQ(sheet.Tracks.getTrack(0)->TrackTitle, QString());
    // Position 25 is TRACK 26, the first track with the long title, and its title keeps all
    // 1048576 characters.
    EXPECT_EQ(sheet.Tracks.getTrack(25)->TrackTitle.size(), filler.size());
    EXPECT_EQ(sheet.Tracks.getTrack(98)->TrackNumber, 99);
    EXPECT_EQ(sheet.Tracks.getTrack(98)->FileName, QStringLiteral("album.wav"));
}

TEST(CueBadInput, SheetWithoutLineEnds)
{
    QByteArray bytes;
    while (bytes.size() < 8 * 1024 * 1024)
        bytes += "TRACK 01 AUDIO TITLE \"x\" PERFORMER \"y\" FILE \"f.wav\" INDEX 01 00:00:01 ";
    const TCUEFileInfo sheet = readSheet(bytes);
    ASSERT_EQ(sheet.Tracks.count(), 1);
    EXPECT_EQ(sheet.Tracks.getTrack(0)->TrackNumber, 1);
}

TEST(CueBadInput, MegabyteLinesOfKeywordsAndQuotes)
{
    QByteArray bytes = "TRACK 01 AUDIO\n";
    // The INDEX keyword is followed by a megabyte of blanks before its values.
    bytes += "INDEX" + QByteArray(1024 * 1024, ' ') + "01 00:00:02\n"; // keyword far from its values
    bytes += "FILE " + QByteArray(1024 * 1024, '"') + '\n';
    QByteArray manyIndex;
    while (manyIndex.size() < 1024 * 1024)
        manyIndex += "INDEXINDEX";
    bytes += manyIndex + '\n';
    bytes += "TITLE " + QByteArray(1024 * 1024, ':') + '\n';
    const TCUEFileInfo sheet = readSheet(bytes);
    ASSERT_EQ(sheet.Tracks.count(), 1);
    EXPECT_EQ(sheet.Tracks.getTrack(0)->Index, 0); // the last INDEX line had no number
    EXPECT_EQ(cuetest::startMs(sheet.Tracks.getTrack(0)->StartTime), 0);
    // The unquoted title of a megabyte of colons is kept whole.
    EXPECT_EQ(sheet.Tracks.getTrack(0)->TrackTitle.size(), 1024 * 1024);
}

TEST(CueBadInput, ManyShortTracks)
{
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "TRACK 1 AUDIO\nINDEX 01 00:00:01\n";
    const TCUEFileInfo sheet = readSheet(bytes);
    EXPECT_EQ(sheet.Tracks.count(), 100000);
}

TEST(CueBadInput, NulBytesAndLineBreaksOnly)
{
    // A megabyte made only of NUL, only of CR, or only of LF gives no tracks.
    EXPECT_EQ(readSheet(QByteArray(1024 * 1024, '\0')).Tracks.count(), 0);
    EXPECT_EQ(readSheet(QByteArray(1024 * 1024, '\r')).Tracks.count(), 0);
    EXPECT_EQ(readSheet(QByteArray(1024 * 1024, '\n')).Tracks.count(), 0);

    static const char kWithNuls[] = "TRACK 01 AUDIO\0TITLE \"a\"\0\nINDEX 01 00:00:03\0\n";
    // Subtracting one drops the array's own terminating NUL, so only the NULs written into the
    // text remain.
    const QByteArray withNuls(kWithNuls, sizeof kWithNuls - 1);
    const TCUEFileInfo sheet = readSheet(withNuls);
    ASSERT_EQ(sheet.Tracks.count(), 1);
    // The NUL before the line end does not stop the INDEX line from setting index 1.
    EXPECT_EQ(sheet.Tracks.getTrack(0)->Index, 1);
}

TEST(CueBadInput, TruncatedUtf8AtTheEnd)
{
    const TCUEFileInfo sheet = readSheet("TITLE \"Caff\xC3");
    // The file ends on a lone UTF-8 lead byte, so it is not valid UTF-8 and is read as
    // Windows-1252, where 0xC3 is "Ã".
    EXPECT_EQ(sheet.Title, QStringLiteral("CaffÃ"));
}

} // namespace
