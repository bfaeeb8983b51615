// The main window's track-file list of a CUE sheet works without any window.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "TempDir.h"

#include <gtest/gtest.h>

TEST(Form1CueFileList, ListsTheSheetsTrackFilesWithoutAWindow)
{
    TempDir dir;
    // Three FILE lines name b.wav, A.wav and a.WAV, with CRLF line ends. The expected list keeps
    // A.wav, drops a.WAV as the same name in other case, and puts the names in order.
    const QString sheet =
        dir.write(QStringLiteral("album.cue"), "FILE \"b.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                               "FILE \"A.wav\" WAVE\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                               "FILE \"a.WAV\" WAVE\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    // Form1 is null, so no window exists while the static call runs.
    ASSERT_EQ(Form1, nullptr);
    const std::unique_ptr<TTrackFileList> files = TForm1::getCUEFileList(sheet);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->items(), (QStringList{"A.wav", "b.wav"}));
}
