// The web poster search end to end: the real main window and search window against the
// stand-in device and the web stand-in, in a network namespace of its own.
#include "PosterSearchFixture.h"

#include "websearch/ImageSearch.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QThread>

namespace {

// The whole User-Agent expected on the page request. It is compared whole, so any change to the
// header sent for the page must be made here too.
const QString kChrome = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                       "Chrome/33.0.1750.154 Safari/537.36");

// Reads the raw query string the web side recorded for a request, before decoding, so the
// percent-encoding sent on the wire can be compared exactly.
QString queryOf(const QJsonObject &record)
{
    return record.value(QStringLiteral("query")).toString();
}

} // namespace

// Thirty addresses are offered but there are only eight slots. The search must fetch the first
// eight in page order and fill slot i with picture i+1. It then hides the bar, sets it back to 0
// and puts "Cerca" back on Button1.
TEST_F(PosterSearchTest, EightPicturesFillTheSlotsInOrderAndEndTheSearch)
{
    configureWeb = [](WebStandIn &web) {
        QStringList addresses;
        for (int i = 1; i <= 30; ++i) {
            addresses.append(WebStandIn::pictureUrl(picturePath(i)));
            // Each path gets its own colour from colourOf(i), so the order of the slots can be
            // checked by colour alone.
            web.pictures[picturePath(i)] = WebRoute::of(testJpeg(40, 60, colourOf(i)));
        }
        web.search = WebRoute::of(WebStandIn::pageWith(addresses));
    };
    startAll();
    // Button1 is given other text first, so that the check on "Cerca" below proves the end of the
    // search writes it back.
    form2->ui->Button1->setText(QStringLiteral("..."));
    form2->StartSearch(QStringLiteral("Heat LOCANDINA"));
    EXPECT_TRUE(form2->isVisible());
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(form2->ui->Edit1->text(), QStringLiteral("Heat LOCANDINA"));

    // The bar hiding marks the end of this search; 20 s allows for eight downloads made one after
    // another.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return bar()->isHidden(); }, 20000));
    ASSERT_TRUE(searchEnded());
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(near(slotColour(i), colourOf(i + 1))) << "slot " << i;
    EXPECT_EQ(bar()->progress(), 0.0);
    EXPECT_EQ(form2->ui->Button1->text(), QStringLiteral("Cerca"));

    // Only the first eight addresses, one after the other, with the picture client's headers.
    QStringList expected;
    for (int i = 1; i <= 8; ++i)
        expected.append(picturePath(i));
    // Compared as joined strings so that a failure prints the whole order; a ninth request, or one
    // out of order, shows up here.
    EXPECT_EQ(web->picturePaths().join(' ').toStdString(), expected.join(' ').toStdString());
    const QJsonObject picture = web->requests(QStringLiteral("picture")).first();
    EXPECT_EQ(webHeader(picture, QStringLiteral("Accept")), QStringLiteral("text/html, */*"));
    EXPECT_EQ(webHeader(picture, QStringLiteral("User-Agent")),
              QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));

    // The page request: browser-like headers, no cookie, HTTP/1.1.
    const QList<QJsonObject> pages = web->requests(QStringLiteral("search"));
    ASSERT_EQ(pages.size(), 1);
    const QJsonObject page = pages.first();
    EXPECT_EQ(page.value(QStringLiteral("version")).toString(), QStringLiteral("HTTP/1.1"));
    EXPECT_EQ(webHeader(page, QStringLiteral("User-Agent")), kChrome);
    EXPECT_EQ(webHeader(page, QStringLiteral("Accept")), QStringLiteral("text/html, */*"));
    EXPECT_EQ(webHeader(page, QStringLiteral("Proxy-Connection")), QStringLiteral("Keep-Alive"));
    EXPECT_EQ(webHeader(page, QStringLiteral("Cache-control")), QStringLiteral("no-cache"));
    EXPECT_FALSE(hasWebHeader(page, QStringLiteral("Cookie")));
    EXPECT_EQ(webHeader(page, QStringLiteral("Host")), WebStandIn::searchHost());

    // The log, and the page file gone with its worker.
    const QStringList log = logTexts();
    // The message prints the whole log when fewer than four lines arrive.
    ASSERT_GE(log.size(), 4) << log.join('\n').toStdString();
    EXPECT_EQ(log.at(0), QStringLiteral("Start Search For: \"Heat LOCANDINA\""));
    ASSERT_TRUE(log.at(1).startsWith(QStringLiteral("TMP FILE: \"") + h.tempFolder() + "/temp_adp_"))
        << log.at(1).toStdString();
    EXPECT_EQ(log.at(2), QStringLiteral("Generated TMP FILE"));
    EXPECT_EQ(log.at(3), QStringLiteral("Read From FILE"));
    EXPECT_EQ(log.size(), 4);
    // The line reads TMP FILE: "<path>". The prefix with its opening quote is 11 characters and
    // the closing quote is one more, so mid(11, size - 12) leaves the bare path; a 30-character
    // line gives the 18 characters starting at index 11.
    const QString pageFile = log.at(1).mid(11, log.at(1).size() - 12);
    // Once the search has ended, its page file must no longer exist.
    EXPECT_FALSE(QFileInfo::exists(pageFile)) << pageFile.toStdString();
}

// Seven of the nine addresses are requested. The redirect and the 404 are skipped without taking a
// slot, and five answers (red, PNG, page, blue, empty) take slots 0 to 4. At 12.5 a slot, that
// leaves the bar at 62.5, and it stays shown until a search that delivers eight.
TEST_F(PosterSearchTest, FivePicturesLeaveTheBarAtSixtyTwoAndAHalfUntilASecondSearchEndsIt)
{
    configureWeb = [](WebStandIn &web) {
        web.pictures["/red.jpg"] = WebRoute::of(testJpeg(40, 60, Qt::red));
        // PNG bytes served under a .jpg name; slot 1 turning green shows the picture is decoded by
        // its content, not by its name.
        web.pictures["/png.jpg"] = WebRoute::of([] { // a PNG, whatever its name says
            QImage image(30, 30, QImage::Format_RGB32);
            image.fill(Qt::green);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return bytes;
        }());
        web.pictures["/page.jpg"] = WebRoute::of("<html><body>a page, answered 200</body></html>");
        web.pictures["/blue.jpg"] = WebRoute::of(testJpeg(40, 60, Qt::blue));
        web.pictures["/empty.jpg"] = WebRoute::of(QByteArray());
        WebRoute redirect = WebRoute::withStatus(302);
        // A 302 pointing at a path that exists. The expected request list has no /target.jpg, so
        // the redirect is not followed.
        redirect.headers = {{"Location", WebStandIn::pictureUrl("/target.jpg").toLatin1()}};
        web.pictures["/moved.jpg"] = redirect;
        web.pictures["/target.jpg"] = WebRoute::of(testJpeg(40, 60, Qt::yellow));
        // The https address and the one without a scheme never appear among the requested paths,
        // while the one with leading blanks is still asked as /png.jpg.
        web.searchByQuery["first"] = WebRoute::of(WebStandIn::pageWith({
            WebStandIn::pictureUrl("/red.jpg"),
            QStringLiteral("https://127.0.0.1:%1/secure.jpg").arg(WebStandIn::kSearchPort),
            WebStandIn::pictureUrl("/moved.jpg"),
            WebStandIn::pictureUrl("/missing.jpg"),
            QStringLiteral("  ") + WebStandIn::pictureUrl("/png.jpg"),
            WebStandIn::pictureUrl("/page.jpg"),
            QStringLiteral("127.0.0.1:8080/noscheme.jpg"),
            WebStandIn::pictureUrl("/blue.jpg"),
            WebStandIn::pictureUrl("/empty.jpg"),
        }));
        // The second query's page offers exactly eight working pictures, so that it can complete
        // the bar and end the search.
        QStringList eight;
        for (int i = 1; i <= 8; ++i) {
            eight.append(WebStandIn::pictureUrl(picturePath(i)));
            web.pictures[picturePath(i)] = WebRoute::of(testJpeg(40, 60, colourOf(i)));
        }
        web.searchByQuery["second"] = WebRoute::of(WebStandIn::pageWith(eight));
    };
    startAll();
    // What the slots showed before: a page answered 200 keeps it, an empty body clears it.
    const QImage before = QImage::fromData(testJpeg(50, 50, Qt::magenta));
    // Magenta in slots 2 and 4 marks what those slots showed before. Slot 2, given the HTML body,
    // keeps it; slot 4, given the empty body, stops showing it.
    form2->myImageList.at(2)->setBitmap(before);
    form2->myImageList.at(4)->setBitmap(before);

    form2->StartSearch(QStringLiteral("first"));
    ASSERT_TRUE(searchEnded());
    EXPECT_TRUE(near(slotColour(0), Qt::red));
    EXPECT_TRUE(near(slotColour(1), Qt::green));
    EXPECT_TRUE(near(slotColour(2), Qt::magenta)); // the page took the slot, the slot kept its picture
    EXPECT_TRUE(near(slotColour(3), Qt::blue));
    EXPECT_FALSE(form2->myImageList.at(4)->showsPicture()); // the empty body cleared it
    // The empty body stops the slot showing a picture, yet its bitmap is still the 50 x 50 magenta
    // one.
    EXPECT_EQ(form2->myImageList.at(4)->bitmap().size(), QSize(50, 50));
    // Slot 5 is untouched because only five answers took slots.
    EXPECT_FALSE(form2->myImageList.at(5)->showsPicture());
    EXPECT_EQ(bar()->progress(), 62.5);
    EXPECT_TRUE(bar()->isVisible());
    // The redirect and the 404 were asked and skipped; nothing followed the redirect; the
    // https address and the one without a scheme were never requested.
    EXPECT_EQ(web->picturePaths(), (QStringList{"/red.jpg", "/moved.jpg", "/missing.jpg", "/png.jpg", "/page.jpg",
                                                "/blue.jpg", "/empty.jpg"}));
    EXPECT_EQ(web->requests(QStringLiteral("search")).size(), 1);

    // Records every value the bar takes during the second search.
    QSignalSpy values(bar(), &QProgressBar::valueChanged);
    form2->StartSearch(QStringLiteral("second"));
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return bar()->isHidden(); }, 20000));
    // The second search adds eight steps on top of the five left at 62.5. The highest recorded
    // value must still equal maximum(), so the bar reaches its limit and goes no further.
    int highest = 0;
    for (const QList<QVariant> &v : values)
        highest = qMax(highest, v.first().toInt());
    EXPECT_EQ(highest, bar()->maximum()); // driven to the limit, not beyond
    EXPECT_EQ(bar()->progress(), 0.0);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(near(slotColour(i), colourOf(i + 1))) << i;
}

// A missing page: the log gains the status line and an error line, no picture is asked for, and
// the bar stays shown at the value it had.
TEST_F(PosterSearchTest, AMissingPageIsLoggedAndNoPictureIsAsked)
{
    configureWeb = [](WebStandIn &web) { web.search = WebRoute::withStatus(404); };
    startAll();
    // Setting 25 first shows that a failed page leaves the bar's value alone rather than resetting
    // it.
    bar()->setProgress(25);
    form2->StartSearch(QStringLiteral("nothing"));
    ASSERT_TRUE(searchEnded());
    const QStringList log = logTexts();
    // Five lines: the three that open every search (start, TMP FILE, Generated TMP FILE), then the
    // status line and the error line.
    ASSERT_EQ(log.size(), 5) << log.join('\n').toStdString();
    EXPECT_EQ(log.at(3), QStringLiteral("HTTP/1.1 404 Not Found (404)"));
    EXPECT_EQ(log.at(4), QStringLiteral("Error in HTML file download"));
    EXPECT_TRUE(web->requests(QStringLiteral("picture")).isEmpty());
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_EQ(bar()->progress(), 25.0);
}

TEST_F(PosterSearchTest, AnUntrustedCertificateFailsThePageRequest)
{
    configureWeb = [](WebStandIn &web) {
        web.search = WebRoute::of(WebStandIn::pageWith({WebStandIn::pictureUrl("/p.jpg")}));
        web.pictures["/p.jpg"] = WebRoute::of(testJpeg());
    };
    // With Trust::Untrusted the page request fails: the log shows error code -1 and the web side
    // records no request at all.
    startAll(WebStandIn::Trust::Untrusted);
    form2->StartSearch(QStringLiteral("anything"));
    ASSERT_TRUE(searchEnded());
    const QStringList log = logTexts();
    ASSERT_EQ(log.size(), 5) << log.join('\n').toStdString();
    // The status line ends with the code in parentheses; here it is -1, where the 404 case showed
    // 404.
    EXPECT_TRUE(log.at(3).endsWith(QStringLiteral(" (-1)"))) << log.at(3).toStdString();
    EXPECT_EQ(log.at(4), QStringLiteral("Error in HTML file download"));
    // requests() with no argument covers the page and the pictures alike.
    EXPECT_TRUE(web->requests().isEmpty()); // the request never went out
}

// Checks the percent-encoding of the page request. Blanks become %20, and # and & are encoded so
// they stay inside the single q value. Non-ASCII letters are sent as UTF-8 bytes, so è becomes
// %C3%A8.
TEST_F(PosterSearchTest, TheQueryOnTheWire)
{
    configureWeb = [](WebStandIn &) {};
    startAll();
    const QList<QPair<QString, QString>> cases = {
        {"Il Postino LOCANDINA", "q=Il%20Postino%20LOCANDINA"},
        {"No#5", "q=No%235"},
        {"A&B", "q=A%26B"},
        {QStringLiteral("Perch\u00e8 s\u00ec"), "q=Perch%C3%A8%20s%C3%AC"},
    };
    for (const auto &[text, query] : cases) {
        // Counting requests before each search lets the wait below notice this search's request,
        // because earlier searches may still be running.
        const int before = web->requests(QStringLiteral("search")).size();
        form2->StartSearch(text);
        ASSERT_TRUE(web->waitFor(
            [&](const QList<QJsonObject> &) { return web->requests(QStringLiteral("search")).size() > before; }));
        const QJsonObject request = web->requests(QStringLiteral("search")).last();
        // The encoded text is followed by a fixed tail of parameters, compared literally.
        EXPECT_EQ(queryOf(request), query + QStringLiteral("&espv=2&rlz=1C1GIGM_enIT532IT532&biw=1207&bih=998&source="
                                                           "lnms&tbm=isch"));
        EXPECT_EQ(request.value(QStringLiteral("q")).toString(), text); // one value, whole
        EXPECT_EQ(request.value(QStringLiteral("path")).toString(), QStringLiteral("/search"));
    }
}

// Two searches run at once over the same eight slots and the one bar. Both pages have four
// pictures and write slots 0 to 3 with the same colours, so the result does not depend on which
// search wrote last. Eight steps of 12.5 bring the bar to 100, yet it stays shown because neither
// search delivered eight pictures.
TEST_F(PosterSearchTest, TwoSearchesAtOnceShareTheSlotsAndTheBar)
{
    configureWeb = [](WebStandIn &web) {
        for (const char *q : {"one", "two"}) {
            QStringList addresses;
            for (int i = 1; i <= 4; ++i) {
                const QString path = QStringLiteral("/%1-%2.jpg").arg(q).arg(i);
                addresses.append(WebStandIn::pictureUrl(path));
                // The extra 150 on each picture's route keeps the two searches' downloads
                // overlapping.
                web.pictures[path] = WebRoute::of(testJpeg(20, 20, colourOf(i)), 150);
            }
            web.searchByQuery[q] = WebRoute::of(WebStandIn::pageWith(addresses));
        }
    };
    startAll();
    form2->StartSearch(QStringLiteral("one"));
    form2->StartSearch(QStringLiteral("two"));
    ASSERT_TRUE(searchEnded());
    EXPECT_EQ(web->requests(QStringLiteral("search")).size(), 2);
    EXPECT_EQ(web->picturePaths().size(), 8);
    // Each filled slots 0 to 3; together they advanced the one bar by eight steps, but
    // neither handed over eight pictures, so no end notice.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(slotColour(i), colourOf(i + 1))) << i;
    EXPECT_FALSE(form2->myImageList.at(4)->showsPicture());
    EXPECT_EQ(bar()->progress(), 100.0);
    EXPECT_TRUE(bar()->isVisible());
    // Two page files of their own.
    QStringList files;
    for (const QString &line : logTexts())
        if (line.startsWith(QStringLiteral("TMP FILE: ")))
            files.append(line);
    ASSERT_EQ(files.size(), 2);
    // Two different lines mean each search wrote a page file of its own.
    EXPECT_NE(files.at(0), files.at(1));
}

// The third picture is held back 1500 ms, so the window is closed after two slots have filled.
// Closing empties those two slots, but the search goes on and fills slots 2 and 3 while the window
// is hidden, leaving the bar at 4 × 12.5 = 50.
TEST_F(PosterSearchTest, ClosingTheWindowEmptiesTheSlotsAndTheSearchGoesOn)
{
    configureWeb = [](WebStandIn &web) {
        QStringList addresses;
        for (int i = 1; i <= 4; ++i) {
            addresses.append(WebStandIn::pictureUrl(picturePath(i)));
            web.pictures[picturePath(i)] = WebRoute::of(testJpeg(20, 20, colourOf(i)), i == 3 ? 1500 : 0);
        }
        web.search = WebRoute::of(WebStandIn::pageWith(addresses));
    };
    startAll();
    form2->StartSearch(QStringLiteral("slow"));
    // Waiting for slot 1 means pictures 1 and 2 are in while picture 3 is still held back.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return form2->myImageList.at(1)->showsPicture(); }, 10000));
    EXPECT_TRUE(form2->close());
    EXPECT_FALSE(form2->isVisible());
    EXPECT_FALSE(form2->myImageList.at(0)->showsPicture());
    EXPECT_FALSE(form2->myImageList.at(1)->showsPicture());
    ASSERT_TRUE(searchEnded());
    EXPECT_TRUE(near(slotColour(2), colourOf(3))); // filled while hidden
    EXPECT_TRUE(near(slotColour(3), colourOf(4)));
    EXPECT_EQ(bar()->progress(), 50.0);
}

TEST_F(PosterSearchTest, WindowsGoingMidSearchEndPromptlyAndSafely)
{
    configureWeb = [](WebStandIn &web) {
        // One search whose worker waits for the GUI with a picture, one stuck in its page.
        web.searchByQuery["ready"] = WebRoute::of(WebStandIn::pageWith({WebStandIn::pictureUrl("/a.jpg")}));
        web.pictures["/a.jpg"] = WebRoute::of(testJpeg());
        WebRoute hang;
        hang.mode = QStringLiteral("hang");
        web.searchByQuery["stuck"] = hang;
    };
    startAll();
    // "ready" has one picture to hand to the window; "stuck" never receives its page.
    form2->StartSearch(QStringLiteral("ready"));
    form2->StartSearch(QStringLiteral("stuck"));
    // No event is processed from here on, so the first worker's picture can only wait.
    QElapsedTimer waited;
    // Plain sleeping rather than the event loop, so the first worker's picture is never delivered.
    waited.start();
    // Waits up to 10 s for the one picture request and both page requests.
    while ((web->picturePaths().size() < 1 || web->requests("search").size() < 2) && waited.elapsed() < 10000)
        QThread::msleep(20);
    ASSERT_EQ(web->picturePaths().size(), 1);
    // After another 300 ms both workers must still be alive: one waiting on the window, one on its
    // page.
    QThread::msleep(300);
    ASSERT_EQ(TThreadImageRequest::running(), 2);

    QElapsedTimer clock;
    clock.start();
    // The search window is destroyed before the main window, and each global pointer is cleared
    // right after its object is gone.
    h.form->close();
    form2.reset();
    Form2 = nullptr;
    h.form.reset();
    Form1 = nullptr;
    EXPECT_LT(clock.elapsed(), 5000) << "far less than the stuck request's 20 s stall limit";
    // Both workers end at once: the one that waited for the window, and the one stuck in
    // its page, whose request is cancelled. Their page files go with them.
    EXPECT_TRUE(TThreadImageRequest::waitForAll(1000));
    EXPECT_EQ(QDir(h.tempFolder()).entryList({QStringLiteral("temp_adp*")}, QDir::Files), QStringList());
}

// Each catalogue row ends with a media type that picks the suffix of the search: 0 and 1 give
// LOCANDINA, 4 and 5 give AUDIO CD COVER. The titles contain CR and LF characters to check how
// line breaks are turned into search text.
TEST_F(PosterSearchTest, TheSearchStartsFromTheSelectedEntry)
{
    VirtualDevice d = defaultDevice();
    d.catalogue = catalogueOf({
        {"1", "ALPHA", "Generic.jpg", 1},
        {"5", "LONE\rCR", "Generic.jpg", 1},
        {"2", "X ", "Generic.jpg", 0},
        {"3", "Album", "Generic.jpg", 5},
        {"4", "A\r\nB", "Generic.jpg", 4},
    });
    startAll(WebStandIn::Trust::Trusted, d);
    auto &ui = h.ui();
    // Returns what follows "Start Search For: " (18 characters) in the newest such log line,
    // quotes included.
    auto searched = [&] {
        const QStringList log = logTexts();
        QString last;
        for (const QString &line : log)
            if (line.startsWith(QStringLiteral("Start Search For: ")))
                last = line.mid(18);
        return last;
    };
    // Selects the row whose text matches the title exactly; the assertion fails the test if no row
    // matched.
    auto select = [&](const QString &title) {
        for (int row = 0; row < ui.ListBox1->count(); ++row)
            if (ui.ListBox1->itemText(row) == title)
                ui.ListBox1->setCurrentRow(row);
        ASSERT_EQ(ui.ListBox1->itemText(ui.ListBox1->currentRow()), title);
    };

    // A title of two lines in the memo, edited and not saved: the memo counts.
    select(QStringLiteral("ALPHA"));
    // The memo's newline is dropped, not turned into a blank, so "ALPHA\nBETA" is searched as
    // ALPHABETA.
    ui.edTitle->setPlainText(QStringLiteral("ALPHA\nBETA"));
    h.form->btnCercaImmaginiWebClick();
    EXPECT_TRUE(form2->isVisible());
    EXPECT_EQ(searched(), QStringLiteral("\"ALPHABETA LOCANDINA\""));
    EXPECT_EQ(form2->ui->Edit1->text(), QStringLiteral("ALPHABETA LOCANDINA"));

    // An unedited memo is the entry's own title: a lone CR inside it becomes a blank.
    select(QStringLiteral("LONE\rCR"));
    h.form->btnCercaImmaginiWebClick();
    EXPECT_EQ(searched(), QStringLiteral("\"LONE CR LOCANDINA\""));

    // The stored title "X " keeps its trailing blank, which is why two blanks come before the
    // suffix.
    select(QStringLiteral("X "));
    h.form->btnCercaImmaginiWebClick();
    EXPECT_EQ(searched(), QStringLiteral("\"X  LOCANDINA\"")); // media type 0, inner blanks stay

    select(QStringLiteral("Album"));
    h.form->btnCercaImmaginiWebClick();
    EXPECT_EQ(searched(), QStringLiteral("\"Album AUDIO CD COVER\"")); // 5 searches as audio

    ui.cbTipoContenuto->setCurrentIndex(1); // the audio entries
    select(QStringLiteral("A\r\nB"));
    ui.edTitle->setPlainText(QStringLiteral("edited"));
    h.form->btnCercaImmaginiWebClick();
    EXPECT_EQ(searched(), QStringLiteral("\"A B AUDIO CD COVER\"")); // the stored title

    // No entry selected: nothing happens. (The searches above end first: their workers log
    // as they go.)
    ASSERT_TRUE(searchEnded());
    ui.ListBox1->setCurrentRow(-1);
    const int lines = logTexts().size();
    // The window is hidden first, so its staying hidden shows the click did not open it.
    form2->hide();
    h.form->btnCercaImmaginiWebClick();
    EXPECT_EQ(logTexts().size(), lines);
    EXPECT_FALSE(form2->isVisible());
    EXPECT_EQ(TThreadImageRequest::running(), 0);
    QStringList queries;
    for (const QJsonObject &r : web->requests(QStringLiteral("search")))
        queries.append(r.value(QStringLiteral("q")).toString());
    queries.sort(); // the searches run at once: their pages may be asked in any order
    // All five searches, sorted. Each text reached the page request as one whole q value, with CR,
    // LF and CR LF turned into single blanks.
    EXPECT_EQ(queries.join('|').toStdString(),
              "A B AUDIO CD COVER|ALPHABETA LOCANDINA|Album AUDIO CD COVER|LONE CR LOCANDINA|X  LOCANDINA");
}

// Return in the edit box starts nothing. A click on Button1 empties the slots first, then searches
// the text exactly as typed, blanks included, and even when the box is empty.
TEST_F(PosterSearchTest, CercaEmptiesTheSlotsThenSearchesTheTextAsTyped)
{
    startAll();
    form2->myImageList.at(0)->setBitmap(QImage::fromData(testJpeg()));
    form2->show();
    form2->ui->Edit1->setText(QStringLiteral("  typed  "));
    // Return in the edit box starts nothing.
    QTest::keyClick(form2->ui->Edit1, Qt::Key_Return);
    // 200 ms gives a search started by mistake time to reach the web side.
    QTest::qWait(200);
    EXPECT_TRUE(web->requests().isEmpty());
    EXPECT_EQ(TThreadImageRequest::running(), 0);

    QTest::mouseClick(form2->ui->Button1, Qt::LeftButton);
    // The slots are already empty right after the click, before any answer has arrived.
    EXPECT_FALSE(form2->myImageList.at(0)->showsPicture());
    ASSERT_TRUE(web->waitFor([](const QList<QJsonObject> &r) { return r.size() == 1; }));
    EXPECT_EQ(web->requests().first().value(QStringLiteral("q")).toString(), QStringLiteral("  typed  "));

    // An empty edit box is searched too.
    form2->ui->Edit1->clear();
    QTest::mouseClick(form2->ui->Button1, Qt::LeftButton);
    ASSERT_TRUE(web->waitFor([](const QList<QJsonObject> &r) { return r.size() == 2; }));
    EXPECT_EQ(web->requests().last().value(QStringLiteral("q")).toString(), QString());
}

// The picture goes to the entry selected when it is taken, not the one the search was for. After a
// search for Heat, row 1 (identifier 2, Il Postino) is selected and the confirmation is answered
// Yes. The device receives 2_IlPostino.jpg, the identifier and the title without its blank. The
// same file is written to the temporary folder, becomes the entry's ImageName and is shown as its
// poster.
TEST_F(PosterSearchTest, TakingAPictureMakesItTheCoverOfTheEntrySelectedNow)
{
    configureWeb = [](WebStandIn &web) {
        web.pictures["/red.jpg"] = WebRoute::of(testJpeg(40, 60, Qt::red));
        web.pictures["/blue.jpg"] = WebRoute::of(testJpeg(40, 60, Qt::blue));
        web.search = WebRoute::of(
            WebStandIn::pageWith({WebStandIn::pictureUrl("/red.jpg"), WebStandIn::pictureUrl("/blue.jpg")}));
    };
    startAll();
    auto &ui = h.ui();
    ASSERT_EQ(ui.ListBox1->itemText(0), QStringLiteral("Heat"));
    h.form->btnCercaImmaginiWebClick(); // the search is for "Heat"
    ASSERT_TRUE(searchEnded());
    // Slot 1 holds the blue picture, second in page order.
    ASSERT_TRUE(form2->myImageList.at(1)->showsPicture());

    ui.ListBox1->setCurrentRow(1); // "Il Postino", selected after the search started
    // Counting the earlier posts lets the check below see exactly one new one.
    const int postsBefore = int(requestsFor(*device, "/ulvo/desk/post_image.php").size());
    // Queued before the double-click, so the confirmation box that follows is answered Yes.
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    QTest::mouseDClick(form2->myImageList.at(1), Qt::LeftButton);

    const auto posts = requestsFor(*device, QStringLiteral("/ulvo/desk/post_image.php"));
    ASSERT_EQ(posts.size(), postsBefore + 1);
    const QJsonObject post = posts.last();
    EXPECT_EQ(partText(post, QStringLiteral("movie_id")), QStringLiteral("2"));
    const QJsonObject file = StandInDevice::part(post, QStringLiteral("file"));
    EXPECT_EQ(file.value(QStringLiteral("filename")).toString(), QStringLiteral("2_IlPostino.jpg"));
    EXPECT_EQ(file.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/jpeg"));
    // The uploaded bytes must decode to the blue picture taken from slot 1.
    EXPECT_TRUE(
        near(centreOf(QImage::fromData(StandInDevice::bytes(file.value(QStringLiteral("decoded"))))), Qt::blue));

    const QString coverFile = h.tempFolder() + QStringLiteral("/2_IlPostino.jpg");
    EXPECT_TRUE(near(centreOf(QImage(coverFile)), Qt::blue));
    EXPECT_EQ(h.form->selectedEntry()->ImageName, QStringLiteral("2_IlPostino.jpg"));
    EXPECT_TRUE(near(centreOf(ui.ImagePoster->pixmap().toImage()), Qt::blue));
    EXPECT_FALSE(form2->isVisible());
    EXPECT_FALSE(form2->myImageList.at(0)->showsPicture()); // closing cleared the slots
    ASSERT_EQ(h.dialogs.shown().size(), 1);
    EXPECT_EQ(h.dialogs.shown().first().text, QStringLiteral("Assegnare la copertina selezionata?"));
}

// The device answers 500, so an error box follows the confirmation, and the entry takes the new
// name all the same. With no row selected, a message box takes the place of the upload, and the
// window closes in both cases.
TEST_F(PosterSearchTest, TakingAPictureWhenTheDeviceRefusesOrNothingIsSelected)
{
    VirtualDevice d = defaultDevice();
    d.postStatus = 500;
    // The identifier "../../evil" loses its slashes and becomes "....evil_Heat.jpg", a plain file
    // name inside the temporary folder.
    d.catalogue = catalogueOf({{"../../evil", "Heat", "Generic.jpg", 1}});
    configureWeb = [](WebStandIn &web) {
        web.pictures["/red.jpg"] = WebRoute::of(testJpeg(40, 60, Qt::red));
        web.search = WebRoute::of(WebStandIn::pageWith({WebStandIn::pictureUrl("/red.jpg")}));
    };
    startAll(WebStandIn::Trust::Trusted, d);
    form2->StartSearch(QStringLiteral("x"));
    ASSERT_TRUE(searchEnded());

    // The device refuses: its message, and the entry takes the new name all the same. The
    // identifier's "/" never lets the file leave the temporary folder.
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    QTest::mouseDClick(form2->myImageList.at(0), Qt::LeftButton);
    // Two boxes: the confirmation, then the device's error.
    ASSERT_EQ(h.dialogs.shown().size(), 2);
    EXPECT_EQ(h.dialogs.shown().at(1).text,
              QStringLiteral("Error encountered during POST: HTTP/1.1 500 Internal Server Error"));
    EXPECT_EQ(h.form->selectedEntry()->ImageName, QStringLiteral("....evil_Heat.jpg"));
    EXPECT_TRUE(QFileInfo::exists(h.tempFolder() + QStringLiteral("/....evil_Heat.jpg")));
    EXPECT_FALSE(form2->isVisible());

    // Nothing selected: an error box, nothing sent, the window closes.
    form2->StartSearch(QStringLiteral("x"));
    ASSERT_TRUE(searchEnded());
    // The selection is cleared only after the search has ended, so it cannot change what was
    // searched.
    h.ui().ListBox1->setCurrentRow(-1);
    const int posts = int(requestsFor(*device, QStringLiteral("/ulvo/desk/post_image.php")).size());
    // The record of shown boxes is emptied, so the second part counts its own two.
    h.dialogs.clear();
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    QTest::mouseDClick(form2->myImageList.at(0), Qt::LeftButton);
    ASSERT_EQ(h.dialogs.shown().size(), 2);
    EXPECT_EQ(h.dialogs.shown().at(1).kind, platform::ScriptedDialogs::Kind::Message);
    EXPECT_EQ(requestsFor(*device, QStringLiteral("/ulvo/desk/post_image.php")).size(), posts);
    EXPECT_FALSE(form2->isVisible());
}

// Each bad page must end its worker within its limit, with the given last log line, no picture
// asked for and the bar shown at 0. The first two cases fail the download; the other three are
// read and give no address.
TEST_F(PosterSearchTest, BadPagesEndTheWorker)
{
    struct Case {
        const char *what;
        WebRoute route;
        QString lastLog;
        int withinMs;
    };
    WebRoute huge;
    huge.mode = QStringLiteral("big");
    // A 200 MB body for the "big" mode.
    huge.bigBytes = qint64(200) * 1024 * 1024;
    WebRoute drip = WebRoute::of(WebStandIn::pageWith({WebStandIn::pictureUrl("/p.jpg")}));
    drip.mode = QStringLiteral("drip");
    QByteArray manyKeys;
    // Ten thousand "ou" entries whose values hold no address, to load the parser without starting
    // any fetch.
    for (int i = 0; i < 10000; ++i)
        manyKeys += "{\"ou\":\"no address " + QByteArray::number(i) + ".jpg\"}";
    // 1 MiB of bytes computed from their own index, so the content is the same on every run.
    QByteArray garbage(1 << 20, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) ^ (i >> 5));
    const QList<Case> cases = {
        {"a 200 MB page", huge, "Error in HTML file download", 20000},
        {"a page dripping a byte a second", drip, "Error in HTML file download", 20000},
        {"10,000 keys, none an address", WebRoute::of(manyKeys), "Read From FILE", 20000},
        {"no key", WebRoute::of("<html>nothing here.jpg</html>"), "Read From FILE", 10000},
        {"binary garbage", WebRoute::of(garbage), "Read From FILE", 10000},
    };
    // Each case is served under its own description, which is also the text searched.
    configureWeb = [&](WebStandIn &web) {
        for (const Case &c : cases)
            web.searchByQuery[QString::fromLatin1(c.what)] = c.route;
    };
    startAll();
    for (const Case &c : cases) {
        QElapsedTimer clock;
        clock.start();
        form2->StartSearch(QString::fromLatin1(c.what));
        // The wait allows 10 s beyond the limit, so an overrun is reported by the timing check
        // below rather than by a failed wait.
        ASSERT_TRUE(searchEnded(c.withinMs + 10000)) << c.what;
        EXPECT_LT(clock.elapsed(), c.withinMs) << c.what;
        EXPECT_EQ(logTexts().last(), c.lastLog) << c.what;
        EXPECT_TRUE(bar()->isVisible());
        EXPECT_EQ(bar()->progress(), 0.0) << c.what;
    }
    EXPECT_TRUE(web->requests(QStringLiteral("picture")).isEmpty());
    // The window stayed usable throughout.
    EXPECT_TRUE(form2->ui->Button1->isEnabled());
}

// A 50 MB picture is past the size limit and is skipped without a slot. A JPEG claiming 30000 x
// 30000 pixels takes slot 0 and its step but is not decoded, so slot 0 keeps its green. The good
// picture fills slot 1, giving two steps of 12.5.
TEST_F(PosterSearchTest, BadPicturesAreSkippedOrKeepTheirSlot)
{
    configureWeb = [](WebStandIn &web) {
        WebRoute big;
        big.mode = QStringLiteral("big");
        big.bigBytes = qint64(50) * 1024 * 1024;
        web.pictures["/50mb.jpg"] = big;
        QByteArray claims = testJpeg(20, 10, Qt::red);
        // In a baseline JPEG frame header, height and width are 16-bit big-endian values at
        // offsets 5–6 and 7–8 from the FF C0 marker. Writing 0x7530 (30000) into both makes the 20
        // x 10 picture claim 30000 x 30000.
        const qsizetype sof = claims.indexOf("\xFF\xC0");
        claims[sof + 5] = char(0x75);
        claims[sof + 6] = char(0x30);
        claims[sof + 7] = char(0x75);
        claims[sof + 8] = char(0x30);
        web.pictures["/30000.jpg"] = WebRoute::of(claims);
        web.pictures["/ok.jpg"] = WebRoute::of(testJpeg(40, 60, Qt::blue));
        web.search = WebRoute::of(
            WebStandIn::pageWith({WebStandIn::pictureUrl("/50mb.jpg"), WebStandIn::pictureUrl("/30000.jpg"),
                                  WebStandIn::pictureUrl("/ok.jpg")}));
    };
    startAll();
    // Green in slot 0 lets the test see that the undecoded picture leaves the slot as it was.
    form2->myImageList.at(0)->setBitmap(QImage::fromData(testJpeg(40, 60, Qt::green)));
    form2->StartSearch(QStringLiteral("bad pictures"));
    ASSERT_TRUE(searchEnded(30000));
    // The 50 MB body is past the limit: skipped. The picture claiming 30000 x 30000 pixels
    // takes slot 0 and its step but is not decoded: the slot keeps what it showed.
    EXPECT_TRUE(near(slotColour(0), Qt::green));
    EXPECT_TRUE(near(slotColour(1), Qt::blue));
    EXPECT_EQ(bar()->progress(), 25.0);
    // All three pictures are requested, the oversized one included, before it is skipped.
    EXPECT_EQ(web->picturePaths(), (QStringList{"/50mb.jpg", "/30000.jpg", "/ok.jpg"}));
}
