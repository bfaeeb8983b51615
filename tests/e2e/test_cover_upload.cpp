// The cover upload end to end: "Carica da Disco" through the real file browser to the
// stand-in device, and the hidden "Find in ULVO" command.
#include "CatalogueRoadFixture.h"

#include "filebrowser/FileListBox.h"
#include "filebrowser/GyrafoldOpenFile.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

VirtualDevice sala(int postStatus = 200)
{
    VirtualDevice d;
    d.catalogue = catalogueOf({
        {"11", "Heat", "heat.jpg", 1},
        {"12", "Ronin", "Generic.jpg", 1},
    });
    d.covers[QStringLiteral("heat.jpg")] = jpegOf(Qt::gray);
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    d.postStatus = postStatus;
    return d;
}

class CoverUpload : public ::testing::Test {
protected:
    void start(const VirtualDevice &d = sala())
    {
        device = std::make_unique<StandInDevice>(QList<VirtualDevice>{d});
        ASSERT_TRUE(device->start());
        h.create();
        browser = std::make_unique<TFormOpenFile>();
        FormOpenFile = browser.get();
    }
    ~CoverUpload() override { FormOpenFile = nullptr; }

    // Clicks "Carica da Disco" and, in the browser, makes `entry` current and presses OK
    // (an empty entry: "Annulla").
    void chooseInBrowser(const QString &entry)
    {
        // The driver is queued with a zero delay, so it runs only once the click below has opened
        // the browser and its event loop is handling events. Tying it to the browser drops it if
        // the browser is destroyed first.
        QTimer::singleShot(0, browser.get(), [this, entry] {
            if (entry.isEmpty()) {
                QTest::mouseClick(browser->btnCancel, Qt::LeftButton);
                return;
            }
            // Browser entries are matched by their exact text. Folders are listed with a leading
            // "/", as the "/sub" case shows.
            const QList<QListWidgetItem *> found = browser->ListBox1->findItems(entry, Qt::MatchExactly);
            if (found.isEmpty()) {
                // A missing entry fails the test and rejects the browser, so the click below
                // returns instead of waiting on a browser nobody drives.
                ADD_FAILURE() << entry.toStdString() << " is not listed";
                browser->reject();
                return;
            }
            browser->ListBox1->setCurrentItem(found.first());
            QTest::mouseClick(browser->btnOK, Qt::LeftButton);
        });
        // This click returns only after the queued driver has pressed OK or "Annulla" in the
        // browser.
        QTest::mouseClick(h.ui().btnCaricaLocandinaDaDisco, Qt::LeftButton);
    }

    // The device's recorded requests are read again at each call, so each call sees every post
    // made so far.
    QList<QJsonObject> posts() const { return requestsFor(*device, QStringLiteral("/ulvo/desk/post_image.php")); }
    TMovieInfo *selected() { return h.form->selectedEntry(); }

    TempDir home;
    // HOME points at the temporary folder for the fixture's whole life. The files the tests write
    // there are the ones the browser lists.
    ScopedEnv homeEnv{"HOME", home.path().toLocal8Bit().constData()};
    std::unique_ptr<StandInDevice> device;
    MainWindowHarness h{false};
    std::unique_ptr<TFormOpenFile> browser;
};

} // namespace

TEST_F(CoverUpload, ACoverFromDiskGoesToTheSelectedEntrysDevice)
{
    start();
    const QByteArray bytes = testJpeg(30, 40, Qt::blue);
    home.write(QStringLiteral("New Cover.JPG"), bytes);
    // Row 1 is "Ronin", whose id 12 is the movie_id the post must carry.
    h.ui().ListBox1->setCurrentRow(1); // "Ronin"

    chooseInBrowser(QStringLiteral("New Cover.JPG")); // ".JPG" in capitals passes the test
    // On failure, the dialog texts are printed to show why nothing was posted.
    ASSERT_EQ(posts().size(), 1) << h.dialogs.texts().join('|').toStdString();
    const QJsonObject post = posts().first();
    EXPECT_TRUE(
        StandInDevice::header(post, QStringLiteral("Content-Type")).startsWith("multipart/form-data; boundary="));
    const QJsonArray parts = post.value(QStringLiteral("parts")).toArray();
    // Exactly two parts are expected, in order: movie_id first, then file.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("movie_id"));
    EXPECT_EQ(parts.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("file"));
    const QJsonObject id = StandInDevice::part(post, QStringLiteral("movie_id"));
    EXPECT_EQ(partText(post, QStringLiteral("movie_id")), QStringLiteral("12"));
    EXPECT_EQ(id.value(QStringLiteral("contentType")).toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(id.value(QStringLiteral("transferEncoding")).toString(), QStringLiteral("quoted-printable"));
    const QJsonObject file = StandInDevice::part(post, QStringLiteral("file"));
    EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), QStringLiteral("New Cover.JPG"));
    EXPECT_EQ(file.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(file.value(QStringLiteral("transferEncoding")).toString(), QStringLiteral("binary"));
    // The file part's raw bytes must equal the ones written to disk, unchanged.
    EXPECT_EQ(StandInDevice::bytes(file.value(QStringLiteral("raw"))), bytes);

    EXPECT_EQ(selected()->ImageName, QStringLiteral("New Cover.JPG"));
    const QImage shown = h.ui().ImagePoster->pixmap().toImage();
    EXPECT_GT(shown.pixelColor(shown.width() / 2, shown.height() / 2).blue(), 200);
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join('|').toStdString();
}

TEST_F(CoverUpload, ANonAsciiNameGoesAsEncodedWords)
{
    start();
    const QString name = QStringLiteral("Citt\u00e0 aperta \u65e5.jpg");
    home.write(name, testJpeg());
    chooseInBrowser(name);
    ASSERT_EQ(posts().size(), 1);
    const QJsonObject file = StandInDevice::part(posts().first(), QStringLiteral("file"));
    EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), name); // as the device's parser reads it
    const QString disposition = StandInDevice::header(file, QStringLiteral("Content-Disposition"));
    // The header must carry the name as an RFC 2047 encoded word: UTF-8 in base64 inside the
    // quoted filename.
    EXPECT_TRUE(disposition.contains(QStringLiteral("filename=\"=?UTF-8?B?"))) << disposition.toStdString();
    EXPECT_EQ(selected()->ImageName, name);
}

TEST_F(CoverUpload, OnlyJpgPathsAreSentAndACancelDoesNothing)
{
    start();
    home.write(QStringLiteral("sub/inside.jpg"), testJpeg());
    // The name is captured before any choice, to show that a refused choice leaves it unchanged.
    const QString before = selected()->ImageName;

    chooseInBrowser(QString()); // "Annulla"
    EXPECT_TRUE(h.dialogs.shown().isEmpty());

    // The "sub" folder exists only because a file was written inside it. Confirming the folder
    // itself gives a path with no ".jpg" in it.
    chooseInBrowser(QStringLiteral("/sub")); // a folder confirmed: no ".JPG" in the path
    ASSERT_EQ(h.dialogs.texts(), QStringList{"E' possibile inviare solo immagini JPG"});
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_EQ(selected()->ImageName, before);
}

TEST_F(CoverUpload, AFailedPostIsReportedAndTheNameTakenAllTheSame)
{
    // sala(500) makes the device answer the upload post with status 500.
    start(sala(500));
    home.write(QStringLiteral("c.jpg"), testJpeg());
    chooseInBrowser(QStringLiteral("c.jpg"));
    EXPECT_EQ(h.dialogs.texts(), QStringList{"Error encountered during POST: HTTP/1.1 500 Internal Server Error"});
    // The entry takes the new name even though the post failed.
    EXPECT_EQ(selected()->ImageName, QStringLiteral("c.jpg"));
}

TEST_F(CoverUpload, AHugeFileIsRefusedClearlyAndNothingIsSent)
{
    start();
    {
        QFile f(home.file(QStringLiteral("huge.jpg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The size is computed in qint64: 3 × 1024³ = 3221225472, which is past the int range.
        ASSERT_TRUE(f.resize(qint64(3) * 1024 * 1024 * 1024)); // sparse
    }
    const QString before = selected()->ImageName;
    chooseInBrowser(QStringLiteral("huge.jpg"));
    ASSERT_EQ(h.dialogs.shown().size(), 1);
    // Exactly one box is expected, of kind Error, naming the file as too large. Nothing is posted
    // and the name stays.
    EXPECT_EQ(h.dialogs.shown().first().kind, platform::ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(h.dialogs.shown().first().text.contains(QStringLiteral("troppo grande")));
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_EQ(selected()->ImageName, before);
}

TEST_F(CoverUpload, FindInUlvoAsksTheEntrysDevice)
{
    start();
    // The slot is called directly, because the button is hidden. The entry current after start-up
    // is the first one, id 11.
    h.form->btnFindInUlvoClick();
    bool asked = false;
    // Any one http record with the target is enough. The flag only ever turns on.
    for (const QJsonObject &r : device->received(QStringLiteral("http")))
        asked |= r.value(QStringLiteral("target")).toString() ==
                 QStringLiteral("/ulvo/sendCmd.php?cmd=cmdGotoMovieId&id=11");
    EXPECT_TRUE(asked);
    EXPECT_TRUE(h.dialogs.shown().isEmpty());
    EXPECT_FALSE(h.ui().btnFindInUlvo->isVisible());
}
