// The demonstration's own set-up (scripts/demo-config.sh and scripts/demo-standins.sh, as
// scripts/run.sh runs them) carries an upload and a poster search to their ends: a user who
// starts the demonstration can take every road.
#include "CatalogueRoadFixture.h"

#include "filebrowser/GyrafoldOpenFile.h"
#include "mainwindow/SceltaFileDaInviare.h"
#include "postersearch/FindPosters.h"
#include "postersearch/ImageSlot.h"
#include "postersearch/ThreadedImageRequest.h"
#include "ui_FindPosters.h"
#include "ui_SceltaFileDaInviare.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {

// ULVO_SOURCE_DIR is a compile-time string, joined with the literal into the scripts folder path.
const QString kScripts = QStringLiteral(ULVO_SOURCE_DIR "/scripts/");

// An unreadable file gives an empty list. Lines that don't parse as a non-empty JSON object, such
// as the empty one after a final newline, are skipped.
QList<QJsonObject> jsonLines(const QString &path)
{
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty())
            out.append(o);
    }
    return out;
}

// JPEG colours come back approximately.
bool near(const QColor &a, const QColor &b)
{
    // Each channel may differ by less than 40. For example, red 200 against 170 passes (30), while
    // 200 against 150 fails (50).
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The whole file is read into memory and hashed, returned as lowercase hex. An unopenable file
    // gives an empty string.
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

class DemoRoads : public ::testing::Test {
protected:
    // False defers creating the window to SetUp, which first sets the demonstration's environment.
    DemoRoads() : h(false) {}

    ~DemoRoads() override
    {
        // The poster window goes first. Then up to 60 s are allowed for every threaded image
        // request to end before the main window is destroyed.
        form2.reset();
        Form2 = nullptr;
        EXPECT_TRUE(TThreadImageRequest::waitForAll(60000));
        h.form.reset();
        Form1 = nullptr;
        FormOpenFile = nullptr;
        FormSceltaFileDaInviare = nullptr;
        if (standIns.state() != QProcess::NotRunning) {
            standIns.closeWriteChannel(); // they end with their input
            if (!standIns.waitForFinished(10000))
                standIns.kill();
        }
    }

    // Prepares the demonstration in a folder of its own, starts its stand-ins, takes its
    // environment (with the samples folder as home) and opens the main window on it.
    void SetUp() override
    {
        ASSERT_TRUE(demo.isValid());
        QProcess config;
        // The config script gets the demonstration's folder. It must finish within 120 s with exit
        // code 0, and its standard error is printed otherwise.
        config.start(QStringLiteral("/bin/sh"), {kScripts + QStringLiteral("demo-config.sh"), demo.path()});
        ASSERT_TRUE(config.waitForFinished(120000));
        ASSERT_EQ(config.exitCode(), 0) << config.readAllStandardError().toStdString();

        standIns.start(QStringLiteral("/bin/sh"), {kScripts + QStringLiteral("demo-standins.sh"), demo.path()});
        // Each poll waits up to 50 ms for output and appends it to out. The comma operator orders
        // the wait, the append and the check. Polling stops on "READY" or when the process ends,
        // for at most 30 s.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return standIns.state() == QProcess::NotRunning ||
                       (standIns.waitForReadyRead(50), out += standIns.readAllStandardOutput(), out.contains("READY"));
            },
            30000));
        // Checked apart from the wait, so that a script that ended without "READY" fails with its
        // standard error.
        ASSERT_TRUE(out.contains("READY")) << standIns.readAllStandardError().toStdString();

        QFile env(demo.filePath(QStringLiteral("demo.env")));
        ASSERT_TRUE(env.open(QIODevice::ReadOnly));
        // Lines are parsed as NAME=value. eq <= 0 skips lines with no "=" or starting with it.
        for (const QByteArray &line : env.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq <= 0)
                continue;
            QByteArray value = line.mid(eq + 1);
            // Single quotes are stripped only when they stand at both ends: X='a b' gives X set to
            // a b.
            if (value.startsWith('\'') && value.endsWith('\''))
                value = value.mid(1, value.size() - 2);
            environment.push_back(std::make_unique<ScopedEnv>(line.left(eq).constData(), value.constData()));
        }
        // The file must yield exactly two variables.
        ASSERT_EQ(environment.size(), 2u);
        // HOME is set to the samples folder, where the browser opens.
        environment.push_back(std::make_unique<ScopedEnv>(
            "HOME", QFile::encodeName(demo.filePath(QStringLiteral("samples"))).constData()));

        // The window is created only now, after the environment is set. The browser, the send
        // choice and the poster window are each published through their global pointer.
        h.create();
        openFile = std::make_unique<TFormOpenFile>();
        FormOpenFile = openFile.get();
        choice = std::make_unique<TFormSceltaFileDaInviare>();
        FormSceltaFileDaInviare = choice.get();
        form2 = std::make_unique<TForm2>();
        Form2 = form2.get();
    }

    // device.jsonl is read afresh at each call, so the result includes records written since the
    // last one.
    QList<QJsonObject> deviceRecords(const QString &kind) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : jsonLines(demo.filePath(QStringLiteral("device.jsonl"))))
            if (r.value(QStringLiteral("kind")).toString() == kind)
                out.append(r);
        return out;
    }
    QList<QJsonObject> httpTo(const QString &path) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &r : deviceRecords(QStringLiteral("http")))
            if (r.value(QStringLiteral("path")).toString() == path)
                out.append(r);
        return out;
    }

    // "Nuovo Contenuto...": the send choice `kind` (1 video files, 3 audio folder), and in
    // the browser, which opens on the samples, `folder` entered and `name` chosen.
    void upload(int kind, const QString &folder, const QString &name)
    {
        // The click on btnSendFile returns only once the send choice and the browser have been
        // dealt with. A 10 ms timer acts inside their event loops, and the two flags make it act
        // on each exactly once.
        bool choiceDone = false, browserDone = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (!choiceDone && choice->isVisible()) {
                choiceDone = true;
                (kind == 1 ? choice->ui->btnFileVideo : choice->ui->btnCartellaAudio)->click();
            } else if (!browserDone && openFile->isVisible()) {
                browserDone = true;
                FileListBox *list = openFile->ListBox1;
                auto enter = [&](const QString &text) {
                    const auto found = list->findItems(text, Qt::MatchExactly);
                    if (found.isEmpty())
                        return false;
                    list->setCurrentItem(found.first());
                    return true;
                };
                if (!folder.isEmpty()) {
                    EXPECT_TRUE(enter(QStringLiteral("/") + folder));
                    // A double-click on the current folder entry enters it, so name is then looked
                    // up inside that folder.
                    openFile->ListBox1DblClick();
                }
                EXPECT_TRUE(enter(name)) << name.toStdString();
                openFile->btnOK->click();
                // If OK left the browser open, rejecting it lets the send click return.
                if (openFile->isVisible())
                    openFile->reject();
            }
        });
        driver.start(10);
        h.ui().btnSendFile->click();
        // The driver stops only after the whole send has returned.
        driver.stop();
    }

    QTemporaryDir demo;
    QProcess standIns;
    QByteArray out;
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    MainWindowHarness h;
    std::unique_ptr<TFormOpenFile> openFile;
    std::unique_ptr<TFormSceltaFileDaInviare> choice;
    std::unique_ptr<TForm2> form2;
};

} // namespace

TEST_F(DemoRoads, AnAudioFolderAndAVideoFileAreStoredAnnouncedAndListed)
{
    auto &ui = h.ui();
    // The demonstration has one device with four video entries.
    ASSERT_EQ(ui.cbUlvoFound->count(), 1);
    ASSERT_EQ(ui.ListBox1->count(), 4); // the demonstration's video entries

    // The audio folder: stored in a folder of its own, its sheet built and announced.
    const QString album = QStringLiteral("Album di prova");
    upload(3, album, QStringLiteral("02 Secondo.wav"));
    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    const QDir samples(demo.filePath(QStringLiteral("samples/") + album));
    const QDir stored(demo.filePath(QStringLiteral("ftp/") + album));
    // Each track in the sample album must be stored byte for byte, compared by SHA-256.
    for (const QString &track : samples.entryList(QDir::Files))
        EXPECT_EQ(sha256Of(stored.filePath(track)), sha256Of(samples.filePath(track))) << track.toStdString();
    const auto sheets = deviceRecords(QStringLiteral("cue"));
    ASSERT_EQ(sheets.size(), 1);
    // Exactly one sheet is announced, listing the album's three tracks.
    EXPECT_EQ(sheets.first().value(QStringLiteral("tracks")).toArray().size(), 3);
    EXPECT_TRUE(QFileInfo::exists(stored.filePath(album + QStringLiteral(".cue"))));
    auto notes = httpTo(QStringLiteral("/ulvo/desk/movie_uploaded.php"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes.first().value(QStringLiteral("queryDecoded")).toString(),
              QStringLiteral("filename=/media/Upload/Album di prova/Album di prova.cue&media_type=4"));
    // Audio content is not shown beside video, so the list is unchanged.
    EXPECT_EQ(ui.ListBox1->count(), 4);

    // A video file: stored whole, announced, and its placeholder listed and selected.
    upload(1, {}, QStringLiteral("Film di prova.avi"));
    EXPECT_TRUE(h.dialogs.texts().isEmpty()) << h.dialogs.texts().join('|').toStdString();
    EXPECT_EQ(sha256Of(demo.filePath(QStringLiteral("ftp/Film di prova.avi"))),
              sha256Of(demo.filePath(QStringLiteral("samples/Film di prova.avi"))));
    notes = httpTo(QStringLiteral("/ulvo/desk/movie_uploaded.php"));
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes.last().value(QStringLiteral("queryDecoded")).toString(),
              QStringLiteral("filename=D:\\Ulvo\\Upload\\Film di prova.avi&media_type=3"));
    // The uploaded video is added as a fifth entry at index 4, and it becomes the current one.
    ASSERT_EQ(ui.ListBox1->count(), 5);
    EXPECT_EQ(ui.ListBox1->itemText(4), QStringLiteral("Film di prova.avi"));
    EXPECT_EQ(ui.ListBox1->currentRow(), 4);
    EXPECT_FALSE(ui.ProgressBar1->isVisible());
}

TEST_F(DemoRoads, APosterSearchFillsItsEightSlotsAndTheChosenOneBecomesTheCover)
{
    auto &ui = h.ui();
    ASSERT_EQ(ui.ListBox1->itemText(0), QStringLiteral("The Matrix"));
    ui.ListBox1->setCurrentRow(0);
    h.form->btnCercaImmaginiWebClick();
    // The search must be over, with no image request thread left, within 30 s.
    ASSERT_TRUE(MainWindowHarness::waitUntil([] { return TThreadImageRequest::running() == 0; }, 30000));

    // The search went to the demonstration's host over its own authority, and the first
    // eight posters came, each into its slot.
    const QString webRecords = demo.filePath(QStringLiteral("web/records.jsonl"));
    QStringList searched, fetched;
    // Records from the "search" server hold the queries. Every other record is a fetched path.
    for (const QJsonObject &r : jsonLines(webRecords)) {
        if (r.value(QStringLiteral("server")).toString() == QStringLiteral("search"))
            searched.append(r.value(QStringLiteral("q")).toString());
        else
            fetched.append(r.value(QStringLiteral("path")).toString());
    }
    QStringList firstEight;
    for (int i = 1; i <= 8; ++i)
        firstEight.append(QStringLiteral("/locandine/%1.jpg").arg(i));
    // The fetched paths must be exactly /locandine/1.jpg to /locandine/8.jpg, in that order.
    EXPECT_EQ(fetched, firstEight);
    QSet<QRgb> colours;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(form2->myImageList.at(i)->showsPicture()) << i;
        const QImage picture = form2->myImageList.at(i)->bitmap();
        // Each slot is sampled at its centre column, one eighth of the way down. Eight distinct
        // colours mean eight distinct pictures.
        colours.insert(picture.pixel(picture.width() / 2, picture.height() / 8));
    }
    EXPECT_EQ(colours.size(), 8); // eight different posters
    EXPECT_FALSE(form2->ui->ProgressBar1->isVisible());

    // The third poster becomes the cover: saved, sent to the device and shown.
    const QImage chosen = form2->myImageList.at(2)->bitmap();
    // The confirmation question is answered with Yes. Its text is checked at the end.
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    QTest::mouseDClick(form2->myImageList.at(2), Qt::LeftButton);
    const auto posts = httpTo(QStringLiteral("/ulvo/desk/post_image.php"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(partText(posts.first(), QStringLiteral("movie_id")), QStringLiteral("1"));
    const QJsonObject file = StandInDevice::part(posts.first(), QStringLiteral("file"));
    // The name is made from the entry's id 1, an underscore, and "The Matrix" without its space.
    EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), QStringLiteral("1_TheMatrix.jpg"));
    const QImage sent = QImage::fromData(StandInDevice::bytes(file.value(QStringLiteral("decoded"))));
    ASSERT_FALSE(sent.isNull());
    // The sent picture is compared with the chosen one with a tolerance, because JPEG colours come
    // back approximately.
    EXPECT_TRUE(near(sent.pixelColor(sent.width() / 2, sent.height() / 8),
                     chosen.pixelColor(chosen.width() / 2, chosen.height() / 8)));
    EXPECT_EQ(h.form->selectedEntry()->ImageName, QStringLiteral("1_TheMatrix.jpg"));
    EXPECT_EQ(h.dialogs.texts(), QStringList{QStringLiteral("Assegnare la copertina selezionata?")});
    EXPECT_FALSE(form2->isVisible());
}
