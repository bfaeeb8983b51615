// The content upload end to end: the real main window, its send-choice dialog and file
// browser, against the stand-in device's UDP, FTP and HTTP sides.
#include "UploadRoadFixture.h"

#include <QElapsedTimer>
#include <QProgressBar>

namespace {
// Builds size bytes from a seed, so file content is reproducible and varies along the file. Byte i
// is seed + 7i + i/512, kept to its low eight bits. With seed 3, bytes 0 and 1 are 3 and 10. Byte
// 512 is 3 + 3584 + 1 = 3588, which wraps to 4 rather than repeating byte 0's 3. Neighbouring
// 512-byte blocks therefore differ, and a repeated or misplaced block changes the hash the tests
// compare.
QByteArray pattern(qint64 size, char seed)
{
    // Left uninitialised because the loop writes every byte; a size of zero gives an empty array.
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = char(seed + i * 7 + (i >> 9));
    return out;
}

// Returns the text of the first pair in the request's "params" array whose first element equals
// key; each pair is a two-element array of name and value. The value goes through
// StandInDevice::bytes and is read as UTF-8. A missing key gives an empty string, so callers that
// must tell a missing key from an empty value pass present.
QString param(const QJsonObject &request, const QString &key, bool *present = nullptr)
{
    // Cleared before the search, so a caller that starts the flag at true still learns that the
    // key was absent.
    if (present)
        *present = false;
    for (const QJsonValue &pair : request.value(QStringLiteral("params")).toArray())
        if (pair.toArray().at(0).toString() == key) {
            if (present)
                *present = true;
            return QString::fromUtf8(StandInDevice::bytes(pair.toArray().at(1)));
        }
    return {};
}
} // namespace

// Three video files of different sizes and line endings go up in one selection. The test checks
// the stored bytes, the FTP commands, the three announcements, the placeholders and the log.
TEST_F(UploadRoadTest, ThreeVideoFilesArriveWholeAndAreAnnouncedInOrder)
{
    ASSERT_TRUE(start({uploadDevice()}));
    // Ten bytes mixing LF, CR LF and a lone LF CR pair, repeated to 200,000 bytes: any line-end
    // conversion during the transfer would change the stored hash.
    const QByteArray lineEnds = QByteArray("a\nb\r\nc\n\r\n\n").repeated(20000); // LF and CR LF bytes
    const QByteArray big = pattern(1500000, 3);
    // The .iso extension is what later selects media type 2 instead of 3.
    const QByteArray iso = pattern(4096, 9);
    home.write("Line ends.mkv", lineEnds);
    home.write("Big film.mp4", big);
    home.write("disc.iso", iso);
    const QMap<QString, QByteArray> content{{"Line ends.mkv", lineEnds}, {"Big film.mp4", big}, {"disc.iso", iso}};

    // The first argument is the choice made in the send-choice dialog; the names are the files
    // picked in the browser.
    upload(1, {"disc.iso", "Line ends.mkv", "Big film.mp4"});
    // Stored in the browser's list order.
    const QStringList order = chosenOrder;
    // Every later index goes through chosenOrder, the order the files were actually sent in, not
    // the order passed above.
    ASSERT_EQ(order.size(), 3);

    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    // The room request carries the first file's size in thousands plus one, by integer division:
    // 4096 bytes gives 5, 200,000 gives 201 and 1,500,000 gives 1501, whichever file comes first.
    EXPECT_TRUE(udpReceived().contains(QStringLiteral("NEED_UPLOAD;") +
                                       QString::number(content.value(order[0]).size() / 1000 + 1)));

    // Bytes unchanged, in the login folder, as image type over active connections.
    const auto stored = ftp(QStringLiteral("stored"));
    // One stored record per file, each at its bare name, so in the login folder with no subfolder.
    ASSERT_EQ(stored.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(stored[i].value(QStringLiteral("path")).toString(), order[i]);
        EXPECT_EQ(stored[i].value(QStringLiteral("sha256")).toString(), sha256(content.value(order[i])));
        // "I" is the binary transfer type, and "complete" rules out a truncated store.
        EXPECT_EQ(stored[i].value(QStringLiteral("type")).toString(), QStringLiteral("I"));
        EXPECT_TRUE(stored[i].value(QStringLiteral("complete")).toBool());
    }
    const QStringList commands = ftpCommands();
    EXPECT_TRUE(commands.contains(QStringLiteral("TYPE I")));
    // A single switch to ASCII type would be enough to let the device rewrite the line ends of the
    // first file.
    EXPECT_FALSE(commands.contains(QStringLiteral("TYPE A")));
    // Only active mode is accepted: no extended, passive or extended-passive data connection may
    // be requested.
    for (const QString &c : commands)
        EXPECT_FALSE(c.startsWith(QStringLiteral("EPRT")) || c.startsWith(QStringLiteral("PASV")) ||
                     c.startsWith(QStringLiteral("EPSV")))
            << c.toStdString();
    // One PORT per file, since each STOR needs its own data connection; the stores follow the
    // chosen order.
    EXPECT_EQ(commands.filter(QRegularExpression("^PORT ")).size(), 3);
    EXPECT_EQ(commands.filter(QRegularExpression("^STOR ")),
              (QStringList{"STOR " + order[0], "STOR " + order[1], "STOR " + order[2]}));
    // All three files share a single login.
    EXPECT_EQ(ftp(QStringLiteral("login")).size(), 1);

    // Three announcements in store order; only the last lets the device notify.
    const auto notes = announcements();
    ASSERT_EQ(notes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        bool flag = false;
        // Announced under the device-side folder path followed by the bare name.
        EXPECT_EQ(param(notes[i], "filename"), QStringLiteral("C:\\Ulvo\\In\\") + order[i]);
        EXPECT_EQ(param(notes[i], "media_type"), order[i].endsWith(".iso") ? QStringLiteral("2") : QStringLiteral("3"));
        // Only the presence of the parameter is checked. The first two files carry it and the last
        // does not, so the device notifies once for the whole selection.
        param(notes[i], "no_notify_ulvogui", &flag);
        EXPECT_EQ(flag, i < 2) << i;
    }

    // Placeholders in the store and, being video, in the list; the last one selected.
    auto &ui = h.ui();
    // The device's one catalogued entry plus three placeholders; index 3 belongs to the last
    // stored file.
    ASSERT_EQ(h.form->AllMoviesList.Count(), 4);
    const TMovieInfo *last = h.form->AllMoviesList.Objects(3);
    EXPECT_EQ(last->MovieTitle, order[2]);
    EXPECT_EQ(last->MovieID, QStringLiteral("1003"));
    // Placeholders carry fixed defaults: the generic cover name, "To Insert" for the people, zero
    // year and duration, and no file name.
    EXPECT_EQ(last->ImageName, QStringLiteral("Generic.jpg"));
    EXPECT_EQ(last->MovieDirector, QStringLiteral("To Insert"));
    EXPECT_EQ(last->MovieCast, QStringLiteral("To Insert"));
    EXPECT_EQ(last->MovieYear, QStringLiteral("0"));
    EXPECT_EQ(last->MovieDuration, QStringLiteral("0"));
    // The numeric media type matches the one announced for the same file.
    EXPECT_EQ(last->MediaType, order[2].endsWith(".iso") ? 2 : 3);
    EXPECT_TRUE(last->MovieFile.isEmpty());
    ASSERT_EQ(ui.ListBox1->count(), 4);
    // The last placeholder is the selected row, and its title fills the title field.
    EXPECT_EQ(ui.ListBox1->currentRow(), 3);
    EXPECT_EQ(ui.edTitle->toPlainText(), order[2]);
    // After the upload the window is idle again: the bar is hidden, the FTP link is closed and the
    // three starting buttons can be used.
    EXPECT_FALSE(ui.ProgressBar1->isVisible());
    EXPECT_FALSE(h.form->IdFTP1.connected());
    EXPECT_TRUE(ui.btnRefreshUlvo->isEnabled());
    EXPECT_TRUE(ui.btnAddUlvoManually->isEnabled());
    EXPECT_TRUE(ui.btnSendFile->isEnabled());

    // The log: the mask, the chosen paths, progress of the big file, one completion each.
    const QStringList log = h.logLines();
    const QString all = log.join('\n');
    // FilterVideo comes from the fixture: the browser's mask for the video choice must appear in
    // the log.
    EXPECT_TRUE(all.contains(FilterVideo));
    // The opened paths are logged in full, in the chosen order, each followed by a newline.
    EXPECT_TRUE(all.contains(QStringLiteral("Opened Files:") + home.file(order[0]) + '\n' + home.file(order[1]) + '\n' +
                             home.file(order[2]) + '\n'));
    // The first send line gives the full path and the exact size in bytes.
    EXPECT_TRUE(all.contains(QStringLiteral("Send file: ") + home.file(order[0]) +
                             " Size: " + QString::number(content.value(order[0]).size())));
    EXPECT_TRUE(all.contains(QStringLiteral("To ULVO: 127.0.0.1")));
    // The progress line written for the 1.5 MB file.
    EXPECT_TRUE(all.contains(QStringLiteral("SENDED 1Mb of 1Mb")));
    // Exactly one completion line per file.
    EXPECT_EQ(all.count(QStringLiteral("SEND Completed")), 3);
    EXPECT_TRUE(all.contains(QStringLiteral(" NOTIFY = True")));
    // The refused-login case below keeps the same text out of its dialog.
    EXPECT_FALSE(all.contains(QStringLiteral("dadezoz")));
}

// Picking one file in a folder under the audio choice sends the whole folder. The device is asked
// to make the folder, the audio files go into it, and only the sheet the device builds is
// announced.
TEST_F(UploadRoadTest, AnAudioFolderIsMadeOnTheDeviceAndItsSheetAnnounced)
{
    ASSERT_TRUE(start({uploadDevice()}));
    home.write("Album/01 Intro.flac", pattern(3000, 1));
    home.write("Album/02 Song.mp3", pattern(5000, 2));
    // Neither the dot file nor the file without an extension may be stored; the stored list below
    // holds only the two audio files.
    home.write("Album/.hidden.mp3", "hidden");
    home.write("Album/NOTES", "no extension");
    h.ui().cbTipoContenuto->setCurrentIndex(1); // audio shown

    // Choice 3 with a folder argument: only one file is picked, yet both audio files must arrive.
    upload(3, {"02 Song.mp3"}, "Album");

    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    const QStringList commands = ftpCommands();
    // The folder is made and then entered at once, so the stores land inside it.
    const qsizetype mkd = commands.indexOf(QStringLiteral("MKD Album"));
    ASSERT_GE(mkd, 0);
    EXPECT_EQ(commands.value(mkd + 1), QStringLiteral("CWD Album"));
    QStringList stored;
    for (const QJsonObject &s : ftp(QStringLiteral("stored")))
        stored.append(s.value(QStringLiteral("path")).toString());
    // Sorted because the order of the two stores is not under test here.
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"Album/01 Intro.flac", "Album/02 Song.mp3"}));
    // The file exists under the FTP home itself, not only in the device's records.
    EXPECT_TRUE(QFile::exists(ftpHome.file("Album/02 Song.mp3")));

    // The sheet is requested over UDP with the device-side folder path.
    EXPECT_TRUE(udpReceived().contains(QStringLiteral("CREATE_CUE;C:\\Ulvo\\In\\Album")));
    const auto notes = announcements();
    ASSERT_EQ(notes.size(), 1);
    // The announcement uses a different path form from the video case and media type 4.
    EXPECT_EQ(param(notes[0], "filename"), QStringLiteral("/media/In/Album/Album.cue"));
    EXPECT_EQ(param(notes[0], "media_type"), QStringLiteral("4"));
    // Starts at true, so a false result proves param found no such key: the single announcement
    // lets the device notify.
    bool flag = true;
    param(notes[0], "no_notify_ulvogui", &flag);
    EXPECT_FALSE(flag);
    ASSERT_EQ(h.ui().ListBox1->count(), 1);
    EXPECT_EQ(h.ui().ListBox1->itemText(0), QStringLiteral("Album.cue"));
    // Nothing is left in the list of sent files after the upload.
    EXPECT_TRUE(h.form->filesSended().isEmpty());
}

// Each wrong answer to the room request must end the upload with one dialog and no FTP connection.
// A refusal has its own message; silence and an unknown reply share another.
TEST_F(UploadRoadTest, RefusalsAndSilenceEndTheUploadWithTheirMessages)
{
    struct Case {
        std::optional<QByteArray> reply;
        QString message;
    };
    const QList<Case> cases = {
        {QByteArray("KO_FTP"), QStringLiteral("Non c'è spazio sufficiente nell'ULVO selezionato")},
        {std::nullopt, QStringLiteral("Errore Imprevisto, controllare disponibiltà spazio ULVO")},
        {QByteArray("WHAT"), QStringLiteral("Errore Imprevisto, controllare disponibiltà spazio ULVO")},
    };
    VirtualDevice d = uploadDevice();
    ASSERT_TRUE(start({d}));
    home.write("film.mkv", "x");
    for (const Case &c : cases) {
        // roomReply is the device's answer to the room request; nullopt keeps it silent.
        d.roomReply = c.reply;
        ASSERT_TRUE(device->update({d}));
        // Cleared for each case, so the dialog list compares against exactly one message.
        h.dialogs.clear();
        upload(1, {"film.mkv"});
        EXPECT_EQ(h.dialogs.texts(), QStringList{c.message});
        EXPECT_FALSE(h.ui().ProgressBar1->isVisible());
    }
    // Across all three cases the FTP side saw no connection and nothing was announced.
    EXPECT_TRUE(ftp(QStringLiteral("connect")).isEmpty());
    EXPECT_TRUE(announcements().isEmpty());
}

// A stray OK_FTP from another address must not count as the answer of the device being asked.
TEST_F(UploadRoadTest, OnlyTheUploadsDeviceAnswersTheRoomRequest)
{
    VirtualDevice d = uploadDevice();
    d.roomReply.reset(); // the asked device stays silent
    VirtualDevice other;
    other.ip = QStringLiteral("127.0.0.2");
    other.id = QStringLiteral("B2");
    other.answersProbe = false;
    // The second device gets its own FTP folder under the shared home.
    other.ftpHome = ftpHome.file("other");
    ASSERT_TRUE(start({d, other}));
    home.write("film.mkv", "x");
    // An "OK_FTP" from elsewhere, already waiting when the request goes out.
    ASSERT_TRUE(device->sendDatagram("127.0.0.2", "127.0.0.1", h.form->IdUDPClient1->localPort(), "OK_FTP;C:\\x"));
    // Gives the datagram time to arrive before the upload's request goes out.
    QTest::qWait(50);

    upload(1, {"film.mkv"});

    EXPECT_EQ(h.dialogs.texts(), QStringList{"Errore Imprevisto, controllare disponibiltà spazio ULVO"});
    EXPECT_TRUE(ftp(QStringLiteral("connect")).isEmpty());
}

TEST_F(UploadRoadTest, FailuresOnTheFtpRoadShowTheirTextAndAnnounceNothing)
{
    // Written once for the three phases below, which all run against the same program.
    home.write("film.mkv", pattern(2000, 1));
    home.write("Album/a.mp3", "a");

    VirtualDevice refused = uploadDevice();
    // A wrong password, so the device refuses the login.
    refused.ftpPassword = QStringLiteral("another");
    ASSERT_TRUE(start({refused}));
    upload(1, {"film.mkv"});
    ASSERT_EQ(h.dialogs.texts().size(), 1);
    EXPECT_FALSE(h.dialogs.texts().first().contains(QStringLiteral("dadezoz")));
    // The dialog shows the server's 530 reply text.
    EXPECT_TRUE(h.dialogs.texts().first().startsWith(QStringLiteral("530 ")))
        << h.dialogs.texts().first().toStdString();
    // Waited for, since the device may record the failed login after the dialog appears.
    EXPECT_TRUE(
        device->waitFor([&](const QList<QJsonObject> &) { return ftp(QStringLiteral("login_failed")).size() == 1; }));
    EXPECT_TRUE(ftp(QStringLiteral("stored")).isEmpty());

    // A folder of that name already on the device.
    VirtualDevice d = uploadDevice();
    // A fresh device with the right password for the remaining phases.
    ASSERT_TRUE(device->update({d}));
    // The folder already exists on the device, so making it fails and the message names it.
    QDir().mkpath(ftpHome.file("Album"));
    h.dialogs.clear();
    upload(3, {"a.mp3"}, "Album");
    ASSERT_EQ(h.dialogs.texts().size(), 1);
    EXPECT_TRUE(h.dialogs.texts().first().contains(QStringLiteral("Album"))) << h.dialogs.texts().first().toStdString();
    EXPECT_TRUE(ftp(QStringLiteral("stored")).isEmpty());

    // A refused store.
    d.ftpStorReply = QStringLiteral("552 Disk full");
    ASSERT_TRUE(device->update({d}));
    h.dialogs.clear();
    upload(1, {"film.mkv"});
    ASSERT_EQ(h.dialogs.texts().size(), 1);
    EXPECT_EQ(h.dialogs.texts().first(), QStringLiteral("552 Disk full"));
    // After a refused store the window is idle again and nothing was announced.
    EXPECT_FALSE(h.ui().ProgressBar1->isVisible());
    EXPECT_FALSE(h.form->IdFTP1.connected());
    EXPECT_TRUE(announcements().isEmpty());
    EXPECT_TRUE(h.ui().btnSendFile->isEnabled());
}

// Three ways the upload stops before sending: the content is already on the device, a dialog is
// closed, or no device is listed.
TEST_F(UploadRoadTest, PresenceCheckNoDeviceAndCancelledDialogs)
{
    VirtualDevice d = uploadDevice();
    // One catalogue entry titled like the file written below.
    d.catalogue = catalogueOf({{"1", "The Matrix", "Generic.jpg", 1, "Wachowski", "Neo"}});
    ASSERT_TRUE(start({d}));
    // The catalogue gives the entry the file name "The Matrix.iso".
    home.write("The Matrix.iso", "x");
    // The content is found as already present, so that message is the only outcome.
    upload(1, {"The Matrix.iso"});
    EXPECT_EQ(h.dialogs.texts(), QStringList{"Il Contenuto da inviare è già presente in ULVO"});

    // Closing either dialog ends the click silently; the choice is kept.
    h.dialogs.clear();
    // Choice 0 closes the send-choice dialog, and the earlier choice 1 stays.
    upload(0, {});
    EXPECT_EQ(choice->FilterIndex, 1);
    // Choice 2 with nothing picked closes the browser; choice 2 is kept even though nothing is
    // sent.
    upload(2, {});
    EXPECT_EQ(choice->FilterIndex, 2);
    EXPECT_TRUE(h.dialogs.texts().isEmpty());
    // Neither closing sent a room request.
    EXPECT_FALSE(udpReceived().join('|').contains(QStringLiteral("NEED_UPLOAD")));

    // No device listed: a clear message, nothing sent.
    ASSERT_TRUE(device->update({}));
    {
        // Blocked so that clearing the device list runs none of its change handlers; the blocker
        // lifts at the end of the block.
        const QSignalBlocker blocker(h.ui().cbUlvoFound);
        h.ui().cbUlvoFound->clear();
    }
    // A new name, so the presence check does not stop this upload first.
    home.write("new.mkv", "x");
    upload(1, {"new.mkv"});
    ASSERT_EQ(h.dialogs.texts().size(), 1);
    EXPECT_TRUE(h.dialogs.texts().first().startsWith(QStringLiteral("Nessun ULVO")));
    EXPECT_FALSE(udpReceived().join('|').contains(QStringLiteral("NEED_UPLOAD")));
}

// Names with brackets, #, %, &, = and non-ASCII letters go through FTP and the announcement
// unchanged. A name that is not valid UTF-8 is refused before anything is sent.
TEST_F(UploadRoadTest, OddNamesArriveAsAnnouncedAndUncarriableOnesAreRefused)
{
    ASSERT_TRUE(start({uploadDevice()}));
    const QStringList names{"Film [1080p] #1 100%.mkv", "Caffè & tè = €.mkv"};
    for (const QString &n : names)
        home.write(n, n.toUtf8());
    upload(1, names);
    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    QStringList stored;
    for (const QJsonObject &s : ftp(QStringLiteral("stored")))
        stored.append(s.value(QStringLiteral("path")).toString());
    // The stored names equal the list exactly, order included.
    EXPECT_EQ(stored, names);
    const auto notes = announcements();
    ASSERT_EQ(notes.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(param(notes[i], "filename"), QStringLiteral("C:\\Ulvo\\In\\") + names[i]);

    // A name that is not valid UTF-8 on disk cannot be carried: refused before the room request.
    const int before = int(udpReceived().size());
    // The \xff byte makes the raw name invalid UTF-8; building it as bytes keeps any encoding step
    // from altering it.
    const QByteArray badName = QFile::encodeName(home.path()) + "/bad\xff.mkv";
    QFile bad(QFile::decodeName(badName));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.close();
    h.dialogs.clear();
    // Created again from the raw bytes, so a file with exactly that name is on disk.
    FILE *f = std::fopen(badName.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // The browser is given the name decoded from the same bytes.
    upload(1, {QFile::decodeName(QByteArray("bad\xff.mkv"))});
    ASSERT_EQ(h.dialogs.texts().size(), 1);
    EXPECT_TRUE(h.dialogs.texts().first().contains(QStringLiteral("non può essere inviato")));
    // No datagram went out, because the refusal comes before the room request.
    EXPECT_EQ(udpReceived().size(), before);
}

// An empty file is stored as zero bytes, and placeholders whose cover download fails are still
// listed.
TEST_F(UploadRoadTest, EmptyFileAndAPlaceholderWhoseCoverFails)
{
    VirtualDevice d = uploadDevice();
    d.covers.clear(); // every cover request answers 404
    ASSERT_TRUE(start({d}));
    // The sizes 0, 2 and 3 let each stored record be matched to its file below.
    home.write("a.mkv", "");
    home.write("b.mkv", "bb");
    home.write("c.mkv", "ccc");
    h.dialogs.clear();
    upload(1, {"a.mkv", "b.mkv", "c.mkv"});
    // Waited for, with the count printed if the wait fails.
    EXPECT_TRUE(device->waitFor([&](const QList<QJsonObject> &) { return announcements().size() == 3; }))
        << announcements().size();
    // The device's one entry plus three placeholders, both in the store and in the list.
    EXPECT_EQ(h.form->AllMoviesList.Count(), 4);
    EXPECT_EQ(h.ui().ListBox1->count(), 4);
    // Each selection's failed cover is reported like any selection's; nothing else.
    for (const QString &text : h.dialogs.texts())
        EXPECT_TRUE(text.contains(QStringLiteral("404"))) << text.toStdString();
    const auto stored = ftp(QStringLiteral("stored"));
    ASSERT_EQ(stored.size(), 3);
    // Each stored size matches its file: 0 for a.mkv, 2 for b.mkv and 3 for c.mkv.
    for (const QJsonObject &s : stored)
        EXPECT_EQ(s.value(QStringLiteral("size")).toInt(), s.value(QStringLiteral("path")).toString() == "a.mkv"   ? 0
                                                           : s.value(QStringLiteral("path")).toString() == "b.mkv" ? 2
                                                                                                                   : 3);
}

// The device holds its final transfer reply for 20 s. The window must keep handling events and
// show the upload as running meanwhile.
TEST_F(UploadRoadTest, TheWindowAnswersWhileTheDeviceDelaysAReply)
{
    VirtualDevice d = uploadDevice();
    // Keyed by reply code: the 226 reply goes out 20,000 ms late.
    d.ftpDelaysMs[QStringLiteral("226")] = 20000;
    ASSERT_TRUE(start({d}));
    home.write("slow.mkv", pattern(3000, 4));
    int ticks = 0;
    bool disabledSeen = false;
    bool wholeFileShown = false;
    // Tracks the longest pause between ticks, which exposes any blocking wait on the event loop.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        ++ticks;
        if (sinceTick.isValid())
            longestGap = qMax(longestGap, sinceTick.elapsed());
        sinceTick.start();
        // Every byte went before the device's final reply: the bar shows the whole file.
        wholeFileShown |= !h.ui().ProgressBar1->isHidden() && h.ui().ProgressBar1->value() == 100;
        // While the upload runs, the three starting buttons are off but the list and the data-send
        // button stay on.
        disabledSeen |= h.form->uploadRunning() && !h.ui().btnRefreshUlvo->isEnabled() &&
                        !h.ui().btnAddUlvoManually->isEnabled() && !h.ui().btnSendFile->isEnabled() &&
                        h.ui().ListBox1->isEnabled() && h.ui().ButtonSendData->isEnabled();
    });
    probe.start(100);
    upload(1, {"slow.mkv"});
    probe.stop();
    // Twenty seconds at 100 ms allow about 200 ticks; requiring 100 leaves margin for a loaded
    // machine.
    EXPECT_GE(ticks, 100); // a 100 ms timer kept firing through the 20 s wait
    // No stall of a second or more.
    EXPECT_LT(longestGap, 1000);
    EXPECT_TRUE(disabledSeen);
    EXPECT_TRUE(wholeFileShown);
    EXPECT_EQ(announcements().size(), 1);
    EXPECT_TRUE(h.ui().btnRefreshUlvo->isEnabled());
}

// The device cuts the data connection at 256 KiB, three times on a two-file selection and once on
// a folder. Whatever reply follows, including a 226 claiming success, the upload must fail once
// and cleanly. Afterwards the same selection must succeed on an uncut device.
TEST_F(UploadRoadTest, ADeviceThatCutsTheDataConnectionFailsTheUploadWhateverItSaysAfter)
{
    // Far more than the socket buffers of both sides hold, so the cut is met while sending;
    // the second file of the selection must never be sent.
    const QByteArray big = pattern(1 << 20, 5).repeated(24);
    const QByteArray small = pattern(3000, 6);
    home.write("A film.mkv", big);
    home.write("B film.mkv", small);
    home.write("Album/01 Track.flac", big);
    home.write("Album/02 Track.flac", big);
    // 262,144 bytes; each cut store is recorded at exactly this size.
    constexpr qint64 kCut = 256 * 1024;
    struct Case {
        QString reply;
        bool folder;
    };
    const QList<Case> cases = {
        {QStringLiteral("426 Connection closed; transfer aborted."), false},
        {QStringLiteral("451 Local error"), false},
        {QStringLiteral("226 Transfer complete."), false}, // the lie
        {QStringLiteral("226 Transfer complete."), true},
    };
    const VirtualDevice sane = uploadDevice();
    ASSERT_TRUE(start({sane}));
    auto &ui = h.ui();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString() + (c.folder ? " (folder)" : ""));
        // Copied from the sane device each round, so only the cut settings change.
        VirtualDevice cutting = sane;
        cutting.ftpDropAfterBytes = kCut;
        cutting.ftpDropReply = c.reply;
        ASSERT_TRUE(device->update({cutting}));
        h.dialogs.clear();
        // Baselines are taken because records and log lines build up over the cases.
        const qsizetype storedBefore = ftp(QStringLiteral("stored")).size();
        const qsizetype logBefore = h.logLines().size();
        QElapsedTimer clock;
        clock.start();
        if (c.folder)
            upload(3, {"01 Track.flac"}, "Album");
        else
            upload(1, {"A film.mkv", "B film.mkv"});
        // The failure must come well before any long timeout.
        EXPECT_LT(clock.elapsed(), 30000);

        // One message, from the upload's failure handler, with the reason.
        ASSERT_EQ(h.dialogs.texts().size(), 1) << h.dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(h.dialogs.texts().first().startsWith(QStringLiteral("Failed sending data to the peer")))
            << h.dialogs.texts().first().toStdString();
        // Nothing announced, nothing added, no completion.
        EXPECT_TRUE(announcements().isEmpty());
        EXPECT_FALSE(udpReceived().join('|').contains(QStringLiteral("CREATE_CUE")));
        // Still only the device's one entry.
        EXPECT_EQ(h.form->AllMoviesList.Count(), 1);
        EXPECT_EQ(ui.ListBox1->count(), 1);
        // Only the log lines written during this case.
        const QString log = h.logLines().mid(logBefore).join('\n');
        EXPECT_FALSE(log.contains(QStringLiteral("SEND Completed"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("Finish FTP")));
        // The device did cut that store, and nothing more was sent.
        ASSERT_TRUE(device->waitFor(
            [&](const QList<QJsonObject> &) { return ftp(QStringLiteral("stored")).size() == storedBefore + 1; }));
        const QJsonObject stored = ftp(QStringLiteral("stored")).last();
        EXPECT_TRUE(stored.value(QStringLiteral("dropped")).toBool());
        EXPECT_EQ(stored.value(QStringLiteral("size")).toInteger(), kCut);
        // The second file was never stored, and only one STOR was added per case, the folder case
        // included.
        EXPECT_FALSE(ftpCommands().contains(QStringLiteral("STOR B film.mkv")));
        EXPECT_EQ(ftpCommands().filter(QRegularExpression("^STOR ")).size(), storedBefore + 1);
        // The window is back as before the click.
        EXPECT_FALSE(h.form->uploadRunning());
        EXPECT_FALSE(ui.ProgressBar1->isVisible());
        EXPECT_FALSE(h.form->IdFTP1.connected());
        EXPECT_TRUE(ui.btnRefreshUlvo->isEnabled());
        EXPECT_TRUE(ui.btnAddUlvoManually->isEnabled());
        EXPECT_TRUE(ui.btnSendFile->isEnabled());
    }

    // The same selection to a sane device goes through whole and is announced.
    ASSERT_TRUE(device->update({sane}));
    h.dialogs.clear();
    upload(1, {"A film.mkv", "B film.mkv"});
    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    const auto stored = ftp(QStringLiteral("stored"));
    // The last two records are this run's two files, the big one first.
    ASSERT_GE(stored.size(), 2);
    EXPECT_EQ(stored[stored.size() - 2].value(QStringLiteral("sha256")).toString(), sha256(big));
    EXPECT_EQ(stored.last().value(QStringLiteral("sha256")).toString(), sha256(small));
    EXPECT_TRUE(stored.last().value(QStringLiteral("complete")).toBool());
    EXPECT_EQ(announcements().size(), 2);
    // One entry plus the two new placeholders.
    EXPECT_EQ(h.form->AllMoviesList.Count(), 3);
}

TEST_F(UploadRoadTest, ABrowserHeldOpenDuringASlowUploadFailsNothingTheDeviceCompleted)
{
    // 4 MB at 200 KB/s: the device has it all after about 20 s; the file browser, opened from
    // the cover panel meanwhile, stays open for 90 s, well past every reply limit.
    VirtualDevice d = uploadDevice();
    d.ftpReadBytesPerSecond = 200'000;
    ASSERT_TRUE(start({d}));
    const QByteArray film = pattern(4'000'000, 8);
    home.write("slow film.mkv", film);
    auto &ui = h.ui();
    QElapsedTimer openFor;
    bool opened = false;
    qint64 storedWhileOpen = -1;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Opens the browser once, as soon as the bar shows progress.
        if (!opened && !ui.ProgressBar1->isHidden() && ui.ProgressBar1->value() > 0) {
            opened = true;
            // A click on "Carica da Disco" runs its handler, which holds the browser open.
            QTimer::singleShot(0, [&] { ui.btnCaricaLocandinaDaDisco->click(); });
        } else if (opened && openFile->isVisible()) {
            if (!openFor.isValid())
                openFor.start();
            if (openFor.elapsed() >= 90'000) {
                // Read just before cancelling, so it shows what the device finished while the
                // browser was still open.
                storedWhileOpen = ftp(QStringLiteral("stored")).size();
                openFile->btnCancel->click();
            }
        }
    });
    user.start(100);
    upload(1, {"slow film.mkv"});
    user.stop();

    EXPECT_TRUE(opened);
    // The browser really stayed open for the full 90 s.
    EXPECT_GE(openFor.elapsed(), 90'000);
    EXPECT_EQ(storedWhileOpen, 1) << "the device completed the store while the browser was open";
    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    const auto stored = ftp(QStringLiteral("stored"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value(QStringLiteral("sha256")).toString(), sha256(film));
    EXPECT_EQ(announcements().size(), 1);
    EXPECT_EQ(h.form->AllMoviesList.Count(), 2);
    EXPECT_TRUE(h.logLines().join('\n').contains(QStringLiteral("SEND Completed")));
}

// A list click made while the device holds the announcement's reply must change the row at once.
// Its handler must run only after the announcement is over.
TEST_F(UploadRoadTest, AnEntryClickedDuringAHeldAnnouncementIsSelectedAfterItAndFailsNothing)
{
    ASSERT_TRUE(startWithTwoEntriesAndSlowAnswers());
    // The strip shows the cover panel, so the new placeholder is not selected by the
    // announcement itself.
    h.form->CurrentPanelPosition = ppMoviePoster;
    auto &ui = h.ui();
    ASSERT_EQ(ui.ListBox1->currentRow(), 0);
    bool clicked = false;
    int rowAtClick = -1;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Clicks once, when the device has received the first announcement.
        if (!clicked && announcements().size() == 1) {
            clicked = true;
            ui.ListBox1->setCurrentRow(1);
            rowAtClick = ui.ListBox1->currentRow();
        }
    });
    user.start(50);
    upload(1, {"film.mkv"});
    user.stop();

    ASSERT_TRUE(clicked);
    EXPECT_EQ(rowAtClick, 1) << "the list took the click at once";
    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    EXPECT_EQ(h.form->AllMoviesList.Count(), 3) << "the announcement made its placeholder";
    // The selection's handler ran once the announcement was over: the clicked entry's cover.
    EXPECT_TRUE(
        MainWindowHarness::waitUntil([&] { return ui.edTitle->toPlainText() == QStringLiteral("Heat"); }, 15000));
    EXPECT_EQ(ui.ListBox1->currentRow(), 1);
    // The clicked entry's cover is fetched exactly once, and its seq places the fetch after the
    // announcement.
    const auto covers = requestsFor(*device, QStringLiteral("/ulvo/img/repo/norm/heat.jpg"));
    ASSERT_EQ(covers.size(), 1);
    EXPECT_GT(covers[0].value(QStringLiteral("seq")).toInteger(),
              announcements().first().value(QStringLiteral("seq")).toInteger());
}

// Closing the window while the first of three files is going up ends the upload within 4 s, with
// no dialog and nothing announced.
TEST_F(UploadRoadTest, ClosingTheWindowMidUploadEndsItAtOnce)
{
    VirtualDevice d = uploadDevice();
    d.ftpReadBytesPerSecond = 200'000;
    ASSERT_TRUE(start({d}));
    for (const char *name : {"a.mkv", "b.mkv", "c.mkv"})
        home.write(name, pattern(1'000'000, name[0]));
    auto &ui = h.ui();
    QElapsedTimer sinceClose;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // Closes once, at 20 % progress.
        if (!sinceClose.isValid() && !ui.ProgressBar1->isHidden() && ui.ProgressBar1->value() >= 20) {
            sinceClose.start();
            h.form->close();
        }
    });
    user.start(50);
    upload(1, {"a.mkv", "b.mkv", "c.mkv"});
    user.stop();

    ASSERT_TRUE(sinceClose.isValid());
    EXPECT_LT(sinceClose.elapsed(), 4000) << "the upload ends at once";
    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    // Leaves time for any late FTP command to arrive before counting.
    QTest::qWait(1000);
    const QStringList commands = ftpCommands();
    // Only the first file's STOR was issued.
    EXPECT_EQ(commands.filter(QRegularExpression("^STOR ")).size(), 1) << commands.join('|').toStdString();
    EXPECT_FALSE(commands.contains(QStringLiteral("QUIT ")));
    EXPECT_TRUE(announcements().isEmpty());
    // No placeholder was added.
    EXPECT_EQ(h.form->AllMoviesList.Count(), 1);
    const QString log = h.logLines().join('\n');
    EXPECT_TRUE(log.contains(QStringLiteral("Upload ended: the main window was closed"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("SEND Completed")));
    EXPECT_FALSE(h.form->IdFTP1.connected());
}

TEST_F(UploadRoadTest, AClickThatWaitedForTheAnnouncementIsServedByItsSelectionWhenTheListShows)
{
    // With the list panel shown the announcement selects its placeholder, the user's last
    // selection: the click that waited fetches no cover a second time.
    ASSERT_TRUE(startWithTwoEntriesAndSlowAnswers());
    // The list panel is shown.
    ASSERT_EQ(h.form->CurrentPanelPosition, ppMovieList);
    auto &ui = h.ui();
    bool clicked = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!clicked && announcements().size() == 1) {
            clicked = true;
            // The same click as in the cover-panel case, made while the announcement is held.
            ui.ListBox1->setCurrentRow(1);
        }
    });
    user.start(50);
    upload(1, {"film.mkv"});
    user.stop();
    ASSERT_TRUE(clicked);
    QTest::qWait(3000); // a second fetch, if any, would have come by now
    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    // The placeholder at row 2 ends up selected rather than the clicked row 1, and its title is
    // shown.
    EXPECT_EQ(ui.ListBox1->currentRow(), 2);
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("film.mkv"));
    const qint64 announcedAt = announcements().first().value(QStringLiteral("seq")).toInteger();
    int coversAfter = 0;
    // Counts the cover requests the device received after the announcement.
    for (const QJsonObject &r : device->received(QStringLiteral("http")))
        if (r.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/ulvo/img/repo/norm/")) &&
            r.value(QStringLiteral("seq")).toInteger() > announcedAt)
            ++coversAfter;
    // Exactly one: the click that waited caused no fetch of its own.
    EXPECT_EQ(coversAfter, 1);
}
