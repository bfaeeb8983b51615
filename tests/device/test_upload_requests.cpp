// The upload's requests, answers, sizes and names, without a device.
#include "device/UploadRequests.h"
#include "mainlogic/FilterTexts.h"

#include "TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A file of that size that takes no room on disk.
void makeSparse(const QString &path, qint64 size)
{
    // open creates or empties the file, and ftruncate then sets its length without writing any
    // data, so the 5 and 8 GB files used below take no blocks on a filesystem that supports holes.
    // A failing ASSERT leaves only this helper, not the calling test.
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

// Returns stat's st_size for the path, or -1 if stat fails; the tests use it for directory
// entries, whose sizes depend on the filesystem.
qint64 statSize(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_size) : -1;
}
} // namespace

// The table expects the size divided by 1000, fraction dropped, plus one: 999 gives 1, 1000 gives
// 2, 4700000000 gives 4700001. The 2147483648 case goes past the 32-bit signed range, and -1 must
// answer like 0.
TEST(UploadRequests, RoomRequestAsksForThousandsOfBytesPlusOne)
{
    const QList<QPair<qint64, QString>> cases = {
        {0, "NEED_UPLOAD;1"},
        {999, "NEED_UPLOAD;1"},
        {1000, "NEED_UPLOAD;2"},
        {1999, "NEED_UPLOAD;2"},
        {-1, "NEED_UPLOAD;1"},
        {2147483648LL, "NEED_UPLOAD;2147484"},
        {4700000000LL, "NEED_UPLOAD;4700001"},
    };
    for (const auto &[size, text] : cases)
        EXPECT_EQ(Upload::roomRequest(size), text) << size;
}

TEST(UploadRequests, RoomReplies)
{
    struct Case {
        QString reply;
        Upload::RoomAnswer answer;
        QString folder;
    };
    // Only the exact upper-case "OK_FTP" grants room. The folder is everything after the first
    // ';', trimmed of spaces and CR, with a backslash appended, so "a;b" keeps its inner ';'. A
    // bare "OK_FTP" yields "OK_FTP\\" as the folder. Any "KO_FTP" reply means no room, and only a
    // grant writes a folder.
    const QList<Case> cases = {
        {"OK_FTP;C:\\Ulvo\\In", Upload::RoomAnswer::Granted, "C:\\Ulvo\\In\\"},
        {"OK_FTP; /media/in \r", Upload::RoomAnswer::Granted, "/media/in\\"},
        {"OK_FTP", Upload::RoomAnswer::Granted, "OK_FTP\\"},
        {"OK_FTP;a;b", Upload::RoomAnswer::Granted, "a;b\\"},
        {"KO_FTP", Upload::RoomAnswer::NoRoom, ""},
        {"KO_FTP;full", Upload::RoomAnswer::NoRoom, ""},
        {"ok_ftp;x", Upload::RoomAnswer::Unexpected, ""},
        {"ULVOSYSTEM;A7;3;Sala", Upload::RoomAnswer::Unexpected, ""},
        {"", Upload::RoomAnswer::Unexpected, ""},
    };
    for (const Case &c : cases) {
        // The folder is made fresh in each pass, so a reply that leaves it untouched must compare
        // equal to the empty expectation.
        QString folder;
        EXPECT_EQ(Upload::classifyRoomReply(c.reply, &folder), c.answer) << c.reply.toStdString();
        EXPECT_EQ(folder, c.folder) << c.reply.toStdString();
    }
}

TEST(UploadRequests, CueRequestAndReplies)
{
    // The folder and name are joined with no separator added, so the folder must already end in
    // one, as the granted folder from classifyRoomReply does.
    EXPECT_EQ(Upload::cueRequest("C:\\Ulvo\\In\\", "Album"), QStringLiteral("CREATE_CUE;C:\\Ulvo\\In\\Album"));
    QString dir, name, error;
    // The path after "OK_CUE;" is split at its last '/': the folder keeps the slash, and a path
    // with no slash gives an empty folder.
    ASSERT_TRUE(Upload::parseCueReply("OK_CUE;/media/Album/Album.cue", &dir, &name, &error));
    EXPECT_EQ(dir, QStringLiteral("/media/Album/"));
    EXPECT_EQ(name, QStringLiteral("Album.cue"));
    ASSERT_TRUE(Upload::parseCueReply("OK_CUE;Album.cue", &dir, &name, &error));
    EXPECT_EQ(dir, QString());
    EXPECT_EQ(name, QStringLiteral("Album.cue"));
    // On refusal, error becomes "ERRORE:" plus the text after the ';', and an empty reply still
    // gives "ERRORE:".
    EXPECT_FALSE(Upload::parseCueReply("KO_CUE;no tracks", &dir, &name, &error));
    EXPECT_EQ(error, QStringLiteral("ERRORE:no tracks"));
    EXPECT_FALSE(Upload::parseCueReply("", &dir, &name, &error));
    EXPECT_EQ(error, QStringLiteral("ERRORE:"));
    EXPECT_FALSE(Upload::parseCueReply("ok_cue;x", &dir, &name, &error));
}

TEST(UploadRequests, AnnouncedIdentifier)
{
    struct Case {
        QString answer;
        qint32 id;
        QString text;
    };
    // The cases require that the first bracketed value wins, that 0 is a real id apart from the -1
    // failure, and that empty, non-numeric or unclosed values give -1. When the id fails, the text
    // is still reported, as "A" and ":x" show. A leading space still parses as 7.
    const QList<Case> cases = {
        {"Upload OK ID[57]", 57, "57"}, {"x ID[57] y ID[9]", 57, "57"},
        {"Upload OK ID[0]", 0, "0"},    {"Upload OK ID[]", -1, ""},
        {"Upload OK ID[A]", -1, "A"},   {"Upload OK ID[57", -1, ""},
        {"OK 42]", 42, "42"},           {"OK:42]", 42, "42"},
        {"ERR:x]", -1, ":x"},           {"", -1, ""},
        {"Upload OK ID[ 7]", 7, " 7"},
    };
    for (const Case &c : cases) {
        QString text;
        EXPECT_EQ(Upload::parseAnnouncedId(c.answer, &text), c.id) << c.answer.toStdString();
        EXPECT_EQ(text, c.text) << c.answer.toStdString();
    }
}

TEST(UploadRequests, AnnouncementAddressKeepsTheQueryWhole)
{
    // Backslashes in the path become %5C. When the last argument is false, "&no_notify_ulvogui" is
    // appended; when it is true, the query ends at media_type.
    EXPECT_EQ(Upload::announcementUrl("10.0.0.5", "C:\\In\\Film.mkv", 3, false),
              QStringLiteral("http://10.0.0.5/ulvo/desk/movie_uploaded.php?filename=C:%5CIn%5CFilm.mkv&media_type=3"
                             "&no_notify_ulvogui"));
    EXPECT_EQ(Upload::announcementUrl("10.0.0.5", "a.mp3", 4, true),
              QStringLiteral("http://10.0.0.5/ulvo/desk/movie_uploaded.php?filename=a.mp3&media_type=4"));
    // Characters that would split the query, and names beyond ASCII as UTF-8 bytes.
    EXPECT_EQ(Upload::encodeAnnouncedName("a&b=c+d#e%f g[1].mkv"),
              QStringLiteral("a%26b%3Dc%2Bd%23e%25f%20g%5B1%5D.mkv"));
    // Names are encoded as UTF-8 bytes: è becomes C3 A8 and € becomes E2 82 AC.
    EXPECT_EQ(Upload::encodeAnnouncedName(QStringLiteral("Caffè €.mp3")), QStringLiteral("Caff%C3%A8%20%E2%82%AC.mp3"));
    // A character beyond the BMP becomes its four UTF-8 bytes, not two surrogate escapes as
    // URLEncode gives.
    EXPECT_EQ(Upload::encodeAnnouncedName(QString::fromUtf16(u"\U0001F3B5.mp3")), QStringLiteral("%F0%9F%8E%B5.mp3"));
}

TEST(UploadRequests, NamesThatCannotBeCarriedAreRefused)
{
    // An empty result means the name is accepted: brackets, '#', '%', non-ASCII letters and a
    // leading dot are all carried.
    for (const QString &ok : {QStringLiteral("Film [1080p].mkv"), QStringLiteral("a # b % c.mp3"),
                              QStringLiteral("Caffè €.mp3"), QStringLiteral(".hidden")})
        EXPECT_TRUE(Upload::uncarriableName(ok).isEmpty()) << ok.toStdString();
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral(".mp3");
    const QString del = QStringLiteral("a") + QChar(0x7F) + QStringLiteral("b.mp3");
    // Each of these must give a non-empty result: the empty name, CR, LF, '/', tab, DEL, U+FFFD
    // and a lone high surrogate.
    for (const QString &bad : {QString(), QStringLiteral("a\nb.mp3"), QStringLiteral("a\rb.mp3"), QStringLiteral("a/b"),
                               QStringLiteral("bad\uFFFDbyte.mp3"), loneSurrogate, QStringLiteral("a\tb"), del})
        EXPECT_FALSE(Upload::uncarriableName(bad).isEmpty()) << bad.toStdString();
}

TEST(UploadRequests, MediaType)
{
    TempDir dir;
    // 8388608000 is 8000 × 1024 × 1024. At exactly that size the file stays type 2, and one byte
    // more makes it type 1.
    makeSparse(dir.file("exact.iso"), 8388608000LL);
    makeSparse(dir.file("over.ISO"), 8388608001LL);
    dir.write("small.Iso", "x");
    dir.write("film.mkv", "x");
    dir.write("song.FLAC", "x");
    dir.write("part.mp", "x");
    dir.write("noext", "x");
    dir.write("sheet.cue", "x");
    // Only the last dot starts the extension.
    dir.write("01. Intro.flac", "x");
    dir.write("disc.v2.iso", "x");
    dir.write("Live. Side A.mkv", "x");
    // The extension after the last dot is matched without regard to case: .iso gives 2 (or 1 when
    // over the size above, and a missing .iso gives 2), .mkv gives 3, and everything else gives 4,
    // including .cue, ".mp" and no extension.
    EXPECT_EQ(Upload::getMediaType(dir.file("exact.iso")), 2);
    EXPECT_EQ(Upload::getMediaType(dir.file("over.ISO")), 1);
    EXPECT_EQ(Upload::getMediaType(dir.file("small.Iso")), 2);
    EXPECT_EQ(Upload::getMediaType(dir.file("missing.iso")), 2);
    EXPECT_EQ(Upload::getMediaType(dir.file("film.mkv")), 3);
    EXPECT_EQ(Upload::getMediaType(dir.file("song.FLAC")), 4);
    EXPECT_EQ(Upload::getMediaType(dir.file("part.mp")), 4);
    EXPECT_EQ(Upload::getMediaType(dir.file("noext")), 4);
    EXPECT_EQ(Upload::getMediaType(dir.file("sheet.cue")), 4);
    EXPECT_EQ(Upload::getMediaType("Album.cue"), 4);
    EXPECT_EQ(Upload::getMediaType(dir.file("01. Intro.flac")), 4);
    EXPECT_EQ(Upload::getMediaType(dir.file("disc.v2.iso")), 2);
    EXPECT_EQ(Upload::getMediaType(dir.file("Live. Side A.mkv")), 3);
    // Empty and partial extensions count as audio; only the video ones tested here are refused.
    EXPECT_TRUE(Upload::IsAudioFile(".fl"));
    EXPECT_TRUE(Upload::IsAudioFile(""));
    EXPECT_FALSE(Upload::IsAudioFile(".mkv"));
    EXPECT_FALSE(Upload::IsAudioFile(".mp4"));
}

TEST(UploadRequests, FileSizeIsOfTheExactPath)
{
    TempDir dir;
    // These names contain the glob characters [, * and ?. The expectations require the exact path:
    // "F*" must give 30 and not the size of "Fx", and "Film ?.mkv" must not match "Film 1.mkv".
    dir.write("Film [1080p].mkv", QByteArray(10, 'a'));
    dir.write("Film 1.mkv", QByteArray(20, 'b'));
    dir.write("F*", QByteArray(30, 'c'));
    dir.write("Fx", QByteArray(40, 'd'));
    EXPECT_EQ(Upload::FileSize(dir.file("Film [1080p].mkv")), 10);
    EXPECT_EQ(Upload::FileSize(dir.file("F*")), 30);
    EXPECT_EQ(Upload::FileSize(dir.file("Film ?.mkv")), -1);
    EXPECT_EQ(Upload::FileSize(dir.file("missing")), -1);
    EXPECT_EQ(Upload::FileSize(QString()), -1);

    // Beyond 32 bits, and the room request it makes.
    makeSparse(dir.file("big.mkv"), 5000000000LL);
    EXPECT_EQ(Upload::FileSize(dir.file("big.mkv")), 5000000000LL);
    // 5000000000 bytes needs 64 bits; divided by 1000 plus one, it asks for 5000001.
    EXPECT_EQ(Upload::roomRequest(Upload::FileSize(dir.file("big.mkv"))), QStringLiteral("NEED_UPLOAD;5000001"));
}

TEST(UploadRequests, FolderSizeAndFolderFilesTakeNamesWithADot)
{
    TempDir dir;
    dir.write("Album/01 Intro.flac", QByteArray(1000, 'a'));
    dir.write("Album/02 Song.mp3", QByteArray(2000, 'b'));
    dir.write("Album/.hidden.mp3", QByteArray(300, 'c'));
    dir.write("Album/README", QByteArray(5000, 'd'));
    dir.write("Album/cover.jpg", QByteArray(400, 'e'));
    dir.write("Album/sub.d/inner.mp3", QByteArray(7000, 'f'));
    const QString album = dir.file("Album");

    // Entries come back as bare names in no fixed order, hence the sort. Only names containing a
    // dot are listed, except "." and "..". The folder sub.d and cover.jpg are listed, while README
    // and .hidden.mp3 are not.
    QStringList files = Upload::GetFolderAudioFile(album);
    files.sort();
    EXPECT_EQ(files, (QStringList{"01 Intro.flac", "02 Song.mp3", "cover.jpg", "sub.d"}));
    // A trailing slash on the folder must not change the result.
    EXPECT_EQ(Upload::GetFolderAudioFile(album + "/"), Upload::GetFolderAudioFile(album));

    // "." and ".." and the sub-folder count with their own entry sizes; README does not.
    const qint64 expected =
        statSize(album + "/.") + statSize(album + "/..") + 1000 + 2000 + 300 + 400 + statSize(album + "/sub.d");
    EXPECT_EQ(Upload::GetDirSize(album, false), expected);
    EXPECT_EQ(Upload::GetDirSize(album, true),
              expected + statSize(album + "/sub.d/.") + statSize(album + "/sub.d/..") + 7000);
    // A folder that does not exist sums to 0.
    EXPECT_EQ(Upload::GetDirSize(dir.file("missing"), false), 0);
}

TEST(UploadRequests, AFolderOfTenThousandFiles)
{
    TempDir dir;
    QDir().mkpath(dir.file("Big"));
    for (int i = 0; i < 10000; ++i) {
        QFile f(dir.file(QStringLiteral("Big/track%1.mp3").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ab");
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Upload::GetFolderAudioFile(dir.file("Big")).size(), 10000);
    // 10000 files of 2 bytes each give the 20000 bytes.
    EXPECT_EQ(Upload::GetDirSize(dir.file("Big"), false),
              20000 + statSize(dir.file("Big/.")) + statSize(dir.file("Big/..")));
    EXPECT_LT(clock.elapsed(), 20000);
}

TEST(UploadRequests, ProgressLinesComeEachMegabyteAndTheBarNeverDividesByZero)
{
    // A 3,500,000-byte file in 64 KiB blocks.
    const qint64 total = 3500000;
    qint64 last = 0;
    QStringList lines;
    QList<qint64> at;
    // sent advances one 64 KiB block at a time and is clamped to total, so the last pass is
    // 3500000. last moves only when a line is produced.
    for (qint64 sent = 65536;; sent += 65536) {
        sent = qMin(sent, total);
        const QString line = Upload::progressLogLine(sent, total, last);
        if (!line.isEmpty()) {
            lines.append(line);
            at.append(sent);
            last = sent;
        }
        if (sent == total)
            break;
    }
    EXPECT_EQ(lines, (QStringList{"SENDED 1Mb of 3Mb", "SENDED 2Mb of 3Mb", "SENDED 3Mb of 3Mb"}));
    // Block 15 reaches 983040 and block 16 reaches 1048576, so the first line comes at block 16.
    // The remaining 354272 bytes after 3145728 give no fourth line. The megabyte counts drop their
    // fraction, so 3.5 million shows as 3.
    EXPECT_EQ(at, (QList<qint64>{1048576, 2097152, 3145728}));
    // 1000000 sent of 1000000 gives no line, while 1000001 gives one.
    EXPECT_TRUE(Upload::progressLogLine(1000000, 1000000, 0).isEmpty());
    EXPECT_FALSE(Upload::progressLogLine(1000001, 1000001, 0).isEmpty());

    // A total of 0 gives 100 rather than dividing by zero. 1 of 3 truncates to 33, and 5000000000
    // must not overflow.
    EXPECT_EQ(Upload::progressPercent(0, 0), 100);
    EXPECT_EQ(Upload::progressPercent(1, 3), 33);
    EXPECT_EQ(Upload::progressPercent(3, 3), 100);
    EXPECT_EQ(Upload::progressPercent(5000000000LL, 5000000000LL), 100);
    EXPECT_EQ(Upload::progressPercent(2500000000LL, 5000000000LL), 50);
}

TEST(UploadRequests, EachSendChoiceOpensTheBrowserWithItsOwnMask)
{
    EXPECT_EQ(Upload::browserMask(1), FilterVideo);
    EXPECT_EQ(Upload::browserMask(2), FilterAudio);
    // Choice 3 prefixes the audio filter with "Cartella ".
    EXPECT_EQ(Upload::browserMask(3), QStringLiteral("Cartella ") + FilterAudio);
    // A value the dialog never gives falls to the folder, as the choice's last branch.
    EXPECT_EQ(Upload::browserMask(0), QStringLiteral("Cartella ") + FilterAudio);
}
