// The catalogue road end to end: the real main window against the stand-in device.
#include "CatalogueRoadFixture.h"
#include "mainwindow/About.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace {
VirtualDevice sala()
{
    VirtualDevice d;
    d.catalogue = catalogueOf({
        {"1", "The Matrix", "Matrix Poster.jpg", 1, "Wachowski", "Neo"},
        {"2", "Matador", "Generic.jpg", 0, "Almodovar", "Toro"},
        {"3", "Abbey Road", "abbey.jpg", 4, "Beatles", "Album"},
        {"4", "Heat", "heat.jpg", 2, "Mann", "Heist"},
    });
    // Each cover is a JPEG of one flat colour, so a test can tell which cover is drawn by sampling
    // a single pixel; start-up checks The Matrix's red.
    d.covers[QStringLiteral("Matrix Poster.jpg")] = jpegOf(Qt::red);
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    d.covers[QStringLiteral("abbey.jpg")] = jpegOf(Qt::green);
    d.covers[QStringLiteral("heat.jpg")] = jpegOf(Qt::blue);
    return d;
}

// Reads the box's rows in row order into a list, giving an empty list for an empty box, so a test
// compares the whole list at once and a failure prints every row.
QStringList listTexts(TEntryListBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->itemText(i));
    return out;
}
} // namespace

// One device: discovery fills the device box, the catalogue is read, the video list is filled and
// the first row's entry is loaded into the editors and the poster, all without a dialog.
TEST(CatalogueRoad, StartUpFindsTheDeviceListsItsCatalogueAndShowsTheFirstEntry)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();

    ASSERT_EQ(ui.cbUlvoFound->count(), 1);
    EXPECT_EQ(ui.cbUlvoFound->itemText(0), QStringLiteral("Sala (127.0.0.1-A7)"));
    EXPECT_EQ(ui.cbUlvoFound->currentIndex(), 0);
    // The store keeps all four entries while the list shows the video ones: The Matrix (type 1),
    // Matador (type 0) and Heat (type 2) are listed, and Abbey Road (type 4) is not.
    EXPECT_EQ(h.form->AllMoviesList.Count(), 4);
    EXPECT_EQ(listTexts(ui.ListBox1), (QStringList{"The Matrix", "Matador", "Heat"})); // video only
    EXPECT_EQ(ui.ListBox1->currentRow(), 0);
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("The Matrix"));
    EXPECT_EQ(ui.edDirector->text(), QStringLiteral("Wachowski"));
    // Year and cast are not in sala's tuples; 1999 and "Cast of The Matrix" are what catalogueOf
    // fills in for them, and the editors must show them unchanged.
    EXPECT_EQ(ui.edYear->text(), QStringLiteral("1999"));
    EXPECT_EQ(ui.memoPlot->toPlainText(), QStringLiteral("Neo"));
    EXPECT_EQ(ui.memoCast->toPlainText(), QStringLiteral("Cast of The Matrix"));
    EXPECT_FALSE(ui.ImagePoster->pixmap().isNull());
    // Samples the poster five pixels below its top edge, halfway across: a red channel above 200
    // means The Matrix's red cover was fetched and drawn, not a grey or empty picture.
    EXPECT_EQ(ui.ImagePoster->pixmap().toImage().pixelColor(ui.ImagePoster->pixmap().width() / 2, 5).red() > 200, true);
    EXPECT_FALSE(h.form->dataEdited());
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join(QLatin1Char('|')).toStdString();

    // The device logs what it received per protocol; the first UDP datagram is the discovery
    // probe, whose payload must be exactly "TOC-TOC".
    const QList<QJsonObject> probes = device.received(QStringLiteral("udp"));
    ASSERT_FALSE(probes.isEmpty());
    EXPECT_EQ(StandInDevice::bytes(probes.first().value(QStringLiteral("data"))), QByteArray("TOC-TOC"));

    // Exactly one catalogue request for the one device; both headers are compared as exact
    // strings, so any change in what the client sends fails here.
    const auto catalogue = requestsFor(device, QStringLiteral("/ulvo/desk/movie_list.php"));
    ASSERT_EQ(catalogue.size(), 1);
    EXPECT_EQ(StandInDevice::header(catalogue.first(), QStringLiteral("Accept")), QStringLiteral("text/html, */*"));
    EXPECT_EQ(StandInDevice::header(catalogue.first(), QStringLiteral("User-Agent")),
              QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    // The cover name is percent-encoded.
    bool coverAsked = false;
    // Catalogue and cover requests share one log, so every HTTP request is scanned; the space in
    // "Matrix Poster.jpg" must arrive as %20.
    for (const QJsonObject &r : device.received(QStringLiteral("http")))
        coverAsked |=
            r.value(QStringLiteral("target")).toString() == QStringLiteral("/ulvo/img/repo/norm/Matrix%20Poster.jpg");
    EXPECT_TRUE(coverAsked);
}

TEST(CatalogueRoad, TwoDevicesAndADuplicatedIdentifier)
{
    VirtualDevice first = sala();
    VirtualDevice second;
    second.ip = QStringLiteral("10.77.0.2");
    second.id = QStringLiteral("B8");
    second.name = QStringLiteral("Cucina");
    second.catalogue = catalogueOf({{"9", "Solaris", "Generic.jpg", 1}});
    second.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    // The answer delays fix the arrival order: Sala, then Cucina, then the twin, so the duplicate
    // is always the later answer.
    second.answerDelayMs = 150;
    VirtualDevice twin = second;
    twin.ip = QStringLiteral("10.77.0.3");
    twin.id = QStringLiteral("A7"); // same identifier as the first device
    twin.name = QStringLiteral("Gemello");
    twin.answerDelayMs = 300;
    StandInDevice device({first, second, twin});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();

    ASSERT_EQ(ui.cbUlvoFound->count(), 2);
    EXPECT_EQ(ui.cbUlvoFound->itemText(0), QStringLiteral("Sala (127.0.0.1-A7)"));
    EXPECT_EQ(ui.cbUlvoFound->itemText(1), QStringLiteral("Cucina (10.77.0.2-B8)"));
    EXPECT_EQ(ui.cbUlvoFound->currentIndex(), 0); // the first device stays selected
    // The store holds every kept device's entries: sala's four, then Solaris at index 4.
    EXPECT_EQ(h.form->AllMoviesList.Count(), 5);
    EXPECT_EQ(h.form->AllMoviesList.Strings(4), QStringLiteral("Solaris"));
    // The list shows the selected device's entries; "Tutte" shows both devices'.
    EXPECT_EQ(listTexts(ui.ListBox1), (QStringList{"The Matrix", "Matador", "Heat"}));
    // Checking "Tutte" refills the list at once, with no wait, and adds Solaris from the device
    // that is not selected.
    ui.ckTuttiContenuti->setChecked(true);
    EXPECT_EQ(listTexts(ui.ListBox1), (QStringList{"The Matrix", "Matador", "Heat", "Solaris"}));
    // Both kept devices were asked for their catalogue; the twin was not.
    EXPECT_TRUE(requestsFor(device, QStringLiteral("/ulvo/desk/movie_list.php")).size() == 2);
    for (const QJsonObject &r : device.received(QStringLiteral("http")))
        EXPECT_NE(r.value(QStringLiteral("device")).toString(), QStringLiteral("10.77.0.3"));
}

// Every malformed or failed catalogue answer must end the same way: the device stays in the box,
// the store stays empty, exactly one message names the device's address and nothing counts as
// edited. The cases cover a wrong status, a redirect that is not followed, non-JSON bodies, an
// object instead of an array, 200000 open brackets, bytes that are not UTF-8 and a 50 MB body.
TEST(CatalogueRoad, CatalogueFailuresShowOneMessageAndKeepTheDevice)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"404", 404, "[]"},
        {"html", 200, "<html><body>Ulvo</body></html>"},
        {"empty", 200, ""},
        {"object", 200, "{\"a\": 1}"},
        {"deeply nested", 200, QByteArray(200000, '[')},
        {"not utf-8", 200, "\xff\xfe[\x80]"},
        {"50 MB of noise", 200, QByteArray(50 * 1024 * 1024, 'x')},
        {"redirect", 302, "[]"},
    };
    // Each case gets its own device and window, so one case's state can't leak into the next;
    // SCOPED_TRACE names the failing case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VirtualDevice d;
        d.catalogueStatus = c.status;
        d.catalogue = c.body;
        StandInDevice device({d});
        ASSERT_TRUE(device.start());
        MainWindowHarness h;
        EXPECT_EQ(h.ui().cbUlvoFound->count(), 1);
        EXPECT_EQ(h.form->AllMoviesList.Count(), 0);
        EXPECT_EQ(h.dialogs.texts(), QStringList{QStringLiteral("Impossibile ottenere contenuti da ULVO:127.0.0.1")});
        EXPECT_FALSE(h.form->dataEdited());
    }
}

// The second element has no "plot": reading stops there with the failure message, and only "Uno",
// stored before it, is kept; "Tre" after it is never stored.
TEST(CatalogueRoad, AnElementWithoutPlotKeepsTheEarlierEntriesUnlisted)
{
    VirtualDevice d;
    d.catalogue = R"([{"id":"1","film_name":"Uno","position":"Generic.jpg","director":"","year":"","genre":"",
        "duration":"","plot":"","cast":"","iso":"","path":"","media_type":1},
      {"id":"2","film_name":"Due","position":"Generic.jpg","director":"","year":"","genre":"",
        "duration":"","cast":"","iso":"","path":"","media_type":1},
      {"id":"3","film_name":"Tre","position":"Generic.jpg","director":"","year":"","genre":"",
        "duration":"","plot":"","cast":"","iso":"","path":"","media_type":1}])";
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    EXPECT_EQ(h.dialogs.texts(), QStringList{QStringLiteral("Impossibile ottenere contenuti da ULVO:127.0.0.1")});
    ASSERT_EQ(h.form->AllMoviesList.Count(), 1);
    // The failure leaves the list unfilled although the store has one entry; toggling "Tutte"
    // refills it and shows Uno.
    EXPECT_EQ(h.ui().ListBox1->count(), 0); // not refilled after the failure
    h.ui().ckTuttiContenuti->setChecked(true);
    EXPECT_EQ(listTexts(h.ui().ListBox1), QStringList{QStringLiteral("Uno")});
}

// Exercises the three list filters on sala's entries and checks the rows after each refill.
TEST(CatalogueRoad, FiltersTitleNoCoverAndContentType)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();

    // Title: typing is debounced; the refill comes once, a second after the last key.
    ui.edFiltro->setFocus();
    QTest::keyClicks(ui.edFiltro, QStringLiteral("mat"));
    // Right after typing, the list still shows all three video rows; waiting up to 3 s lets the
    // one-second debounce fire. "mat" matches "The Matrix" and "Matador" whatever the case, and
    // not "Heat".
    EXPECT_EQ(ui.ListBox1->count(), 3);
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return ui.ListBox1->count() == 2; }, 3000));
    EXPECT_EQ(listTexts(ui.ListBox1), (QStringList{"The Matrix", "Matador"}));
    // The debounce timer has stopped after firing once, so no second refill follows.
    EXPECT_FALSE(h.form->TimerTapKey->isActive());

    // No Copertina: only exactly "Generic.jpg".
    QTest::mouseClick(ui.ckNoCopertina, Qt::LeftButton, {}, QPoint(5, ui.ckNoCopertina->height() / 2));
    // The click lands 5 px from the left edge, on the box's indicator; the check state is waited
    // for because the click may ask and refill through the event loop.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return ui.ckNoCopertina->isChecked(); }, 5000));
    EXPECT_EQ(listTexts(ui.ListBox1), QStringList{QStringLiteral("Matador")});
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("Matador")); // first entry selected and loaded
    QTest::mouseClick(ui.ckNoCopertina, Qt::LeftButton, {}, QPoint(5, ui.ckNoCopertina->height() / 2));
    // A second click unchecks the box, restoring the three video rows before the title filter is
    // cleared.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return !ui.ckNoCopertina->isChecked(); }, 5000));
    ui.edFiltro->clear();
    // Clearing the filter and calling the debounce handler directly refills at once instead of
    // waiting a second.
    h.form->TimerTapKeyTimer();

    // Audio relabels the editors and shows media type 4 only.
    ui.cbTipoContenuto->setCurrentIndex(1);
    EXPECT_EQ(listTexts(ui.ListBox1), QStringList{QStringLiteral("Abbey Road")});
    EXPECT_EQ(ui.lblDirector->text(), QStringLiteral("AUTORE"));
    EXPECT_EQ(ui.lblPlot->text(), QStringLiteral("NOTE"));
    ui.cbTipoContenuto->setCurrentIndex(0);
    EXPECT_EQ(ui.lblDirector->text(), QStringLiteral("REGIA"));
    EXPECT_EQ(ui.lblPlot->text(), QStringLiteral("TRAMA"));
    EXPECT_EQ(ui.ListBox1->count(), 3);
    EXPECT_TRUE(h.dialogs.shown().isEmpty());
}

// Edits five fields by different paths, saves, and checks the multipart POST sent to the entry's
// device part by part.
TEST(CatalogueRoad, EditAndSavePostsTheEightPartsToTheEntrysDevice)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ASSERT_EQ(ui.ListBox1->currentRow(), 0);

    // Setting the text from code already marks the entry edited, before any key is pressed.
    ui.edTitle->setPlainText(QStringLiteral("Matrix\nReloaded"));
    EXPECT_TRUE(h.form->dataEdited());
    ui.edDirector->setFocus();
    // selectAll before typing replaces "Wachowski", so the director part holds only the typed
    // text; the Return key that follows must not change it.
    ui.edDirector->selectAll();
    QTest::keyClicks(ui.edDirector, QStringLiteral("Lana & Lilly"));
    QTest::keyClick(ui.edDirector, Qt::Key_Return);
    ui.memoGenre->setPlainText(QStringLiteral("Fantascienza \u00e8 \u20ac"));
    ui.memoPlot->setPlainText(QStringLiteral("Citt\u00e0 = 100%"));
    ui.edYear->setText(QStringLiteral("1999"));
    QTest::mouseClick(ui.ButtonSendData, Qt::LeftButton);

    ASSERT_TRUE(device.waitForCount(QStringLiteral("http"), 1));
    const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject post = posts.first();
    EXPECT_TRUE(
        StandInDevice::header(post, QStringLiteral("Content-Type")).startsWith(QStringLiteral("multipart/form-data")));
    // The parts must come in this fixed order of eight names, not merely all be present.
    QStringList names;
    for (const QJsonValue &p : post.value(QStringLiteral("parts")).toArray())
        names.append(p.toObject().value(QStringLiteral("name")).toString());
    EXPECT_EQ(names, (QStringList{"movie_id", "film_name", "director", "cast", "duration", "year", "genre", "plot"}));

    struct PartCase {
        const char *name, *contentType, *encoding;
        QByteArray decoded;
    };
    // Identifier, duration and year go as quoted-printable without a charset; the other texts go
    // as 8bit UTF-8, except genre, which declares no charset and carries one byte per character: è
    // becomes 0xE8 and €, which has no such byte, becomes "?". Plot shows à as its two UTF-8 bytes
    // and keeps "=" and "%" as they are.
    const PartCase parts[] = {
        {"movie_id", "text/plain", "quoted-printable", "1"},
        {"film_name", "text/plain; charset=\"utf-8\"", "8bit", "Matrix\nReloaded"},
        {"director", "text/plain; charset=\"utf-8\"", "8bit", "Lana & Lilly"},
        {"cast", "text/plain; charset=\"utf-8\"", "8bit", "Cast of The Matrix"},
        {"duration", "text/plain", "quoted-printable", "120"},
        {"year", "text/plain", "quoted-printable", "1999"},
        {"genre", "text/plain", "8bit", "Fantascienza \xE8 ?"},
        {"plot", "text/plain; charset=\"utf-8\"", "8bit", "Citt\xC3\xA0 = 100%"},
    };
    for (const PartCase &p : parts) {
        SCOPED_TRACE(p.name);
        const QJsonObject part = StandInDevice::part(post, QLatin1String(p.name));
        EXPECT_EQ(StandInDevice::header(part, QStringLiteral("Content-Type")), QLatin1String(p.contentType));
        EXPECT_EQ(StandInDevice::header(part, QStringLiteral("Content-Transfer-Encoding")), QLatin1String(p.encoding));
        EXPECT_EQ(StandInDevice::bytes(part.value(QStringLiteral("decoded"))), p.decoded);
    }

    // The list shows the new title; the store keeps the title as received.
    EXPECT_EQ(ui.ListBox1->itemText(0), QStringLiteral("Matrix\nReloaded"));
    // After a save the list row shows the edited title, line break included, while the store keeps
    // the catalogue title; the edited flag is cleared.
    EXPECT_EQ(h.form->AllMoviesList.Strings(0), QStringLiteral("The Matrix"));
    EXPECT_FALSE(h.form->dataEdited());
    EXPECT_TRUE(h.dialogs.shown().isEmpty());
}

// Leaving an edited entry asks first; the answer is queued before the selection changes because
// the prompt is modal and is answered during setCurrentRow.
TEST(CatalogueRoad, PromptBeforeLeavingAnEditedEntrySavesThatEntry)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ui.memoCast->setPlainText(QStringLiteral("Keanu"));
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    ui.ListBox1->setCurrentRow(1); // the user selects Matador

    // Yes saves the entry being left, identifier 1 with the edited cast, and only then loads
    // Matador into the editors.
    ASSERT_EQ(h.dialogs.shown().size(), 1);
    EXPECT_EQ(h.dialogs.shown().first().text, QStringLiteral("Attenzione, Salvare i cambiamenti?"));
    EXPECT_EQ(h.dialogs.shown().first().type, platform::DialogType::Warning);
    const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(partText(posts.first(), QStringLiteral("movie_id")), QStringLiteral("1"));
    EXPECT_EQ(partText(posts.first(), QStringLiteral("cast")), QStringLiteral("Keanu"));
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("Matador"));
    EXPECT_FALSE(h.form->dataEdited());

    // Answered No: nothing is posted and the edits are gone with the new selection.
    ui.memoCast->setPlainText(QStringLiteral("Banderas"));
    // No posts nothing, so the count stays at one, and the new selection loads Heat's texts over
    // the edit.
    h.dialogs.queueAnswer(platform::ModalResult::No);
    ui.ListBox1->setCurrentRow(2);
    EXPECT_EQ(requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php")).size(), 1);
    EXPECT_EQ(ui.memoCast->toPlainText(), QStringLiteral("Cast of Heat"));
}

// A refill that changes the selection asks about the pending edit; Yes posts the entry edited
// before the refill, identifier 1, and not Abbey Road, which the refill selects and loads
// afterwards.
TEST(CatalogueRoad, ARefillBetweenEditAndSaveSavesTheEditedEntry)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ASSERT_EQ(ui.edTitle->toPlainText(), QStringLiteral("The Matrix"));
    ui.memoPlot->setPlainText(QStringLiteral("Edited plot"));
    // Audio refills the list; its selection asks the prompt, answered Yes.
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    ui.cbTipoContenuto->setCurrentIndex(1);

    const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(partText(posts.first(), QStringLiteral("movie_id")), QStringLiteral("1"));
    EXPECT_EQ(partText(posts.first(), QStringLiteral("plot")), QStringLiteral("Edited plot"));
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("Abbey Road"));
    EXPECT_EQ(ui.memoPlot->toPlainText(), QStringLiteral("Album"));
}

TEST(CatalogueRoad, AnEditorTheUserLeftAlonePostsTheEntrysOwnText)
{
    // Texts Qt's editors would not give back as they were set: a memo reads U+00A0 as a
    // blank and U+2028, U+2029 and CR LF as LF; a one-line edit keeps 32767 characters.
    const QString title = QStringLiteral("Tit\u00a0le");
    // A director of 40000 characters is more than the 32767 a one-line edit keeps, so reading the
    // editor back would cut it.
    const QString plot = QStringLiteral("uno\u2028due\u2029tre\r\nquattro\u00a0");
    const QString director = QString(40000, QLatin1Char('d'));
    VirtualDevice d;
    d.catalogue = catalogueOf({{"7", title, "Generic.jpg", 1, director, plot}});
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ASSERT_EQ(ui.ListBox1->count(), 1);
    // edTitleText gives the entry's own title while the title editor is untouched, U+00A0
    // included.
    EXPECT_EQ(h.form->edTitleText(), title);

    // Nothing was edited, so each part must be the catalogue's text exactly, not what the editors
    // would read back.
    QTest::mouseClick(ui.ButtonSendData, Qt::LeftButton);
    auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(partText(posts.last(), QStringLiteral("film_name")), title);
    EXPECT_EQ(partText(posts.last(), QStringLiteral("plot")), plot);
    EXPECT_EQ(partText(posts.last(), QStringLiteral("director")), director);
    EXPECT_EQ(ui.ListBox1->itemText(0), title);

    // An edited memo posts what its editor holds; the others keep the entry's text.
    ui.memoCast->setFocus();
    ui.memoCast->moveCursor(QTextCursor::End);
    QTest::keyClicks(ui.memoCast, QStringLiteral("!"));
    ui.edTitle->setFocus();
    ui.edTitle->moveCursor(QTextCursor::End);
    QTest::keyClicks(ui.edTitle, QStringLiteral("!"));
    EXPECT_EQ(h.form->edTitleText(), QStringLiteral("Tit le!"));
    h.form->ButtonSendDataClick();
    posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(partText(posts.last(), QStringLiteral("film_name")), QStringLiteral("Tit le!"));
    EXPECT_EQ(partText(posts.last(), QStringLiteral("cast")), QStringLiteral("Cast of Tit le!"));
    EXPECT_EQ(partText(posts.last(), QStringLiteral("plot")), plot);
    EXPECT_EQ(partText(posts.last(), QStringLiteral("director")), director);
}

// The catalogue is read while the device answers; the device is then switched off, so only the
// save fails.
TEST(CatalogueRoad, SaveToAnUnreachableDeviceReportsOnce)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    VirtualDevice off = sala();
    off.httpMode = QStringLiteral("off");
    ASSERT_TRUE(device.update({off}));
    h.ui().memoPlot->setPlainText(QStringLiteral("x"));
    h.form->ButtonSendDataClick();
    ASSERT_EQ(h.dialogs.texts().size(), 1);
    // The prefix "Error encountered during POST: " is 31 characters, so a text longer than 31
    // proves an error detail follows it.
    EXPECT_TRUE(h.dialogs.texts().first().startsWith(QStringLiteral("Error encountered during POST: ")));
    EXPECT_GT(h.dialogs.texts().first().size(), 31);
    // A failed save still clears the edited flag, and the list row keeps the catalogue title.
    EXPECT_FALSE(h.form->dataEdited());
    EXPECT_EQ(h.ui().ListBox1->itemText(0), QStringLiteral("The Matrix"));
}

// Matador's cover answers 404 while an edit is pending; the prompt is answered No.
TEST(CatalogueRoad, AFailedCoverStillFillsTheEditorsOfTheNewEntry)
{
    VirtualDevice d = sala();
    d.covers.remove(QStringLiteral("Generic.jpg")); // Matador's cover answers 404
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ui.memoPlot->setPlainText(QStringLiteral("pending edit"));
    h.dialogs.queueAnswer(platform::ModalResult::No);
    ui.ListBox1->setCurrentRow(1);
    // The prompt, then the default error box with the status line.
    ASSERT_EQ(h.dialogs.shown().size(), 2);
    // The second dialog is an error box whose text is exactly the status line.
    EXPECT_EQ(h.dialogs.shown().at(1).kind, platform::ScriptedDialogs::Kind::Error);
    EXPECT_EQ(h.dialogs.shown().at(1).text, QStringLiteral("HTTP/1.1 404 Not Found"));
    // The cover failure must not stop the editors from loading Matador's texts, and the flag stays
    // clear.
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("Matador"));
    EXPECT_EQ(ui.memoPlot->toPlainText(), QStringLiteral("Toro"));
    EXPECT_FALSE(h.form->dataEdited());
    // A save now posts Matador's own texts under Matador's identifier.
    h.form->ButtonSendDataClick();
    const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    // The post carries Matador's identifier 2 and its own plot, not the refused edit.
    EXPECT_EQ(partText(posts.first(), QStringLiteral("movie_id")), QStringLiteral("2"));
    EXPECT_EQ(partText(posts.first(), QStringLiteral("plot")), QStringLiteral("Toro"));
}

// The device's HTTP never answers: the shortened stall time-out ends the catalogue read, the
// device stays listed and the usual message shows once.
TEST(CatalogueRoad, ADeviceThatNeverAnswersDoesNotHoldTheWindow)
{
    VirtualDevice d = sala();
    d.httpMode = QStringLiteral("hang");
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    MainWindowHarness h; // stall time-out shortened to 3 s
    EXPECT_EQ(h.ui().cbUlvoFound->count(), 1);
    EXPECT_EQ(h.dialogs.texts(), QStringList{QStringLiteral("Impossibile ottenere contenuti da ULVO:127.0.0.1")});
}

// A refresh rediscovers and rereads the catalogue; "+Ulvo" probes one typed address.
TEST(CatalogueRoad, RefreshAndTypedAddress)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ASSERT_EQ(h.form->AllMoviesList.Count(), 4);

    // Noise on the client's socket is read and ignored by the next refresh. (The answers
    // come from another host: a host's answers after its first in a reading phase are
    // dropped, so from the device's own address they would hide its real answer.)
    const quint16 clientPort = h.form->IdUDPClient1->localPort();
    // 8192 bytes of 0xFF from the device's address, then two short datagrams from other hosts;
    // after the refresh none of them has added a device.
    ASSERT_TRUE(device.sendDatagram(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"), clientPort,
                                    QByteArray(8192, '\xFF')));
    ASSERT_TRUE(device.sendDatagram(QStringLiteral("10.77.0.9"), QStringLiteral("127.0.0.1"), clientPort,
                                    "ULVOSYSTEM;;1;Vuoto"));
    ASSERT_TRUE(
        device.sendDatagram(QStringLiteral("10.77.0.8"), QStringLiteral("127.0.0.1"), clientPort, "ULVOSYSTEM"));
    h.form->btnRefreshUlvoClick();
    EXPECT_EQ(ui.cbUlvoFound->count(), 1);
    // Same device, same four entries and no dialog, so the noise neither broke the reading nor
    // doubled the store.
    EXPECT_EQ(h.form->AllMoviesList.Count(), 4); // emptied, then filled again
    EXPECT_TRUE(h.dialogs.shown().isEmpty());

    // "+Ulvo": a second device at a typed address, appended and not selected.
    VirtualDevice other;
    other.ip = QStringLiteral("10.77.0.5");
    other.id = QStringLiteral("C9");
    other.name = QStringLiteral("Studio");
    other.probeScope = QStringLiteral("subnet");
    other.catalogue = catalogueOf({{"7", "Alien"}});
    // The second device is added to the running set before its address is typed.
    ASSERT_TRUE(device.update({sala(), other}));
    // The queued text answers the address prompt that btnAddUlvoManuallyClick shows.
    h.dialogs.queueInput(QStringLiteral("10.77.0.5"));
    h.form->btnAddUlvoManuallyClick();
    ASSERT_EQ(ui.cbUlvoFound->count(), 2);
    EXPECT_EQ(ui.cbUlvoFound->itemText(1), QStringLiteral("Studio (10.77.0.5-C9)"));
    EXPECT_EQ(ui.cbUlvoFound->currentIndex(), 0);
    // The store grows to five, sala's four and Alien, while the selection stays on Sala.
    EXPECT_EQ(h.form->AllMoviesList.Count(), 5);
    ASSERT_EQ(h.dialogs.shown().size(), 1);
    EXPECT_EQ(h.dialogs.shown().first().caption, QStringLiteral("Inserisci Indirizzo Ulvo:"));
    EXPECT_EQ(h.dialogs.shown().first().text, QStringLiteral("IP"));
    // After probing a typed address, broadcast is off on the client socket.
    EXPECT_FALSE(h.form->IdUDPClient1->broadcastEnabled());

    // A name that does not resolve: the default error box, and no reading follows.
    h.dialogs.clear();
    h.dialogs.queueInput(QStringLiteral("no.such.device.invalid"));
    ui.btnAddUlvoManually->click();
    ASSERT_EQ(h.dialogs.shown().size(), 2);
    EXPECT_EQ(h.dialogs.shown().at(1).kind, platform::ScriptedDialogs::Kind::Error);
    EXPECT_TRUE(h.dialogs.shown().at(1).text.contains(QStringLiteral("no.such.device.invalid")));
    EXPECT_EQ(ui.cbUlvoFound->count(), 2);

    // Cancel: nothing is sent.
    const int probes = device.received(QStringLiteral("udp")).size();
    h.dialogs.clear();
    h.form->btnAddUlvoManuallyClick();
    QTest::qWait(200);
    EXPECT_EQ(device.received(QStringLiteral("udp")).size(), probes);
}

TEST(CatalogueRoad, EnteringTheFilterOrClickingNoCopertinaAsksFirst)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    // The splash closes on its first tick; then the main window is the active one.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return !h.form->FormAbout->isVisible(); }, 3000));
    h.form->show();
    h.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(h.form.get()));

    // Clicking into the filter field asks; No keeps the edit pending.
    ui.memoPlot->setPlainText(QStringLiteral("pending"));
    // No keeps the edit pending and posts nothing; the dialog is waited for because the click
    // reaches the filter through the event loop.
    h.dialogs.queueAnswer(platform::ModalResult::No);
    QTest::mouseClick(ui.edFiltro, Qt::LeftButton);
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return !h.dialogs.shown().isEmpty(); }, 5000));
    ASSERT_EQ(h.dialogs.shown().size(), 1);
    EXPECT_EQ(h.dialogs.shown().first().text, QStringLiteral("Attenzione, Salvare i cambiamenti?"));
    EXPECT_TRUE(h.form->dataEdited());
    EXPECT_TRUE(requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php")).isEmpty());

    // A click on "No Copertina" asks before the refill: Yes saves the edited entry, then the
    // list shows only the entries without a cover.
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    QTest::mouseClick(ui.ckNoCopertina, Qt::LeftButton, {}, QPoint(5, ui.ckNoCopertina->height() / 2));
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return ui.ckNoCopertina->isChecked(); }, 5000));
    ASSERT_EQ(h.dialogs.shown().size(), 2);
    const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(partText(posts.first(), QStringLiteral("movie_id")), QStringLiteral("1"));
    EXPECT_EQ(partText(posts.first(), QStringLiteral("plot")), QStringLiteral("pending"));
    EXPECT_EQ(listTexts(ui.ListBox1), QStringList{QStringLiteral("Matador")});

    // Toggling from the keyboard refills without asking.
    ui.memoPlot->setPlainText(QStringLiteral("again"));
    ui.ckNoCopertina->setFocus();
    h.dialogs.queueAnswer(platform::ModalResult::No);
    QTest::keyClick(ui.ckNoCopertina, Qt::Key_Space);
    EXPECT_FALSE(ui.ckNoCopertina->isChecked());
    // Unchecking restores the three video rows.
    EXPECT_EQ(ui.ListBox1->count(), 3);
    // The refill's selection asked (the edit was still pending), not the check box.
    EXPECT_EQ(h.dialogs.shown().size(), 3);
}

// The strip rests at x 0, -710, -1420 and -2130, one 710-pixel panel apart, from ppMovieList to
// ppMovieData1.
TEST(CatalogueRoad, ArrowsSlideTheStripOnePanelAtATime)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    TForm1 &f = *h.form;
    // Waits until the strip rests on the first panel before any click.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return f.stripX() == 0.0; }, 2000));

    // Two quick clicks move two panels; the second slide continues from where the first got.
    QTest::mouseClick(ui.ImageControlRight, Qt::LeftButton);
    QTest::qWait(100);
    // 100 ms after the first click the strip has moved left but is not yet much past the first
    // step at -710.
    const double midway = f.stripX();
    EXPECT_LT(midway, 0.0);
    EXPECT_GE(midway, -714.0);
    QTest::mouseClick(ui.ImageControlRight, Qt::LeftButton);
    // The second click sets the panel at once, while the slide is still running; 30 ms later x has
    // not gone back right.
    EXPECT_EQ(f.CurrentPanelPosition, ppMoviePoster);
    QTest::qWait(30);
    EXPECT_LE(f.stripX(), midway);
    // Both arrows stay visible on a middle panel.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return f.stripX() == -1420.0; }, 2000));
    EXPECT_TRUE(ui.ImageControlLeft->isVisibleTo(&f));
    EXPECT_TRUE(ui.ImageControlRight->isVisibleTo(&f));

    f.btnRightClick();
    // The third panel to the right is the last: its right arrow hides, and another click keeps
    // ppMovieData1.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return f.stripX() == -2130.0; }, 2000));
    EXPECT_FALSE(ui.ImageControlRight->isVisibleTo(&f));
    f.btnRightClick(); // already at the last panel
    EXPECT_EQ(f.CurrentPanelPosition, ppMovieData1);

    // Activation re-centres the current panel without changing it.
    f.FormActivate();
    EXPECT_EQ(f.CurrentPanelPosition, ppMovieData1);

    // Three left clicks go from the last panel back to ppMovieList; a fourth keeps it, and the
    // left arrow hides.
    for (int i = 0; i < 3; ++i)
        f.btnLeftClick();
    EXPECT_EQ(f.CurrentPanelPosition, ppMovieList);
    f.btnLeftClick();
    EXPECT_EQ(f.CurrentPanelPosition, ppMovieList);
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return f.stripX() == 0.0; }, 2000));
    EXPECT_FALSE(ui.ImageControlLeft->isVisibleTo(&f));

    // Hover: the arrows fade in a second, the cover buttons change at once.
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(ui.ImageControlRight, &enter);
    EXPECT_LT(TForm1::opacityOf(ui.ImageControlRight), 0.5); // a fade, not a jump
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return TForm1::opacityOf(ui.ImageControlRight) >= 0.999; }, 3000));
    QApplication::sendEvent(ui.ImageControlRight, &leave);
    EXPECT_GT(TForm1::opacityOf(ui.ImageControlRight), 0.9);
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return TForm1::opacityOf(ui.ImageControlRight) <= 0.2001; }, 3000));
    QApplication::sendEvent(ui.btnCercaImmaginiWeb, &enter);
    EXPECT_DOUBLE_EQ(TForm1::opacityOf(ui.btnCercaImmaginiWeb), 1.0);
    QApplication::sendEvent(ui.btnCercaImmaginiWeb, &leave);
    EXPECT_DOUBLE_EQ(TForm1::opacityOf(ui.btnCercaImmaginiWeb), 0.3);
    QApplication::sendEvent(ui.btnCaricaLocandinaDaDisco, &enter);
    EXPECT_DOUBLE_EQ(TForm1::opacityOf(ui.btnCaricaLocandinaDaDisco), 1.0);
}

// Matador's cover bytes are not a picture: the editors still load Matador, the poster keeps The
// Matrix's picture, and no dialog shows.
TEST(CatalogueRoad, ACoverThatIsNoPictureLeavesThePictureShown)
{
    VirtualDevice d = sala();
    d.covers[QStringLiteral("Generic.jpg")] = "this is not a picture";
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    const QImage before = ui.ImagePoster->pixmap().toImage();
    ASSERT_FALSE(before.isNull());
    ui.ListBox1->setCurrentRow(1); // Matador, whose cover is not a picture
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("Matador"));
    EXPECT_EQ(ui.ImagePoster->pixmap().toImage(), before);
    EXPECT_TRUE(h.dialogs.shown().isEmpty());
    EXPECT_FALSE(h.form->dataEdited());
}

// Each of three cover names holds a dot segment, written plainly, percent-encoded or with
// backslashes.
TEST(CatalogueRoad, ACoverNameWithADotSegmentIsNeverAskedFor)
{
    // The device's server would resolve the dot segments; the entries show no cover.
    const QStringList names{QStringLiteral("../../../../etc/passwd"), QStringLiteral("%2e%2E%2fsecret.jpg"),
                            QStringLiteral("covers\\..\\..\\boot.ini")};
    VirtualDevice d = sala();
    QList<Entry> entries{{"1", "The Matrix", "Matrix Poster.jpg", 1, "Wachowski", "Neo"}};
    for (int i = 0; i < names.size(); ++i)
        entries.append({QString::number(i + 2), QStringLiteral("Film %1").arg(i + 2), names[i], 1, "Regista", "Trama"});
    d.catalogue = catalogueOf(entries);
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ASSERT_EQ(ui.ListBox1->count(), 4);
    ASSERT_FALSE(ui.ImagePoster->pixmap().isNull());
    // HTTP requests are counted from here, after start-up's catalogue and cover requests.
    const qsizetype httpBefore = device.received(QStringLiteral("http")).size();

    for (int row = 1; row <= names.size(); ++row) {
        const QString name = names[row - 1];
        SCOPED_TRACE(name.toStdString());
        // Log lines are counted per selection, so each dot name must add exactly one line
        // mentioning "dot segment".
        const qsizetype logBefore = h.logLines().size();
        ui.ListBox1->setCurrentRow(row);
        EXPECT_TRUE(ui.ImagePoster->pixmap().isNull());
        EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("Film %1").arg(row + 1));
        EXPECT_FALSE(h.form->dataEdited());
        const QStringList log = h.logLines().mid(logBefore);
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].contains(QStringLiteral("dot segment"))) << log[0].toStdString();
        // Back to an entry with a cover of its own, so the next row starts from a picture.
        ui.ListBox1->setCurrentRow(0);
        EXPECT_FALSE(ui.ImagePoster->pixmap().isNull());
    }
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join(QLatin1Char('|')).toStdString();
    // Only the first entry's cover was asked for, once per return to it.
    const QList<QJsonObject> http = device.received(QStringLiteral("http")).mid(httpBefore);
    ASSERT_EQ(http.size(), names.size());
    for (const QJsonObject &r : http)
        EXPECT_EQ(r.value(QStringLiteral("target")).toString(),
                  QStringLiteral("/ulvo/img/repo/norm/Matrix%20Poster.jpg"));
}

// Refresh with an unsaved edit: the state is captured at the moment the prompt shows.
TEST(CatalogueRoad, ARefreshWithUnsavedEditsAsksWhileTheEntryListStillShowsTheEntry)
{
    StandInDevice device({sala()});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    auto &ui = h.ui();
    ASSERT_EQ(listTexts(ui.ListBox1), (QStringList{"The Matrix", "Matador", "Heat"}));
    ui.memoPlot->setPlainText(QStringLiteral("Edited plot"));
    // Emptying the device list runs no change handler: the entry list keeps its items and
    // its selection while the prompt shows.
    QStringList listAtPrompt;
    // -2 can't come from currentRow, whose no-selection value is -1, so it tells a capture that
    // never ran from an empty selection; -1 does the same for the device count.
    int rowAtPrompt = -2;
    int devicesAtPrompt = -1;
    // The hook runs as each dialog shows, recording the list, its row and the device count at that
    // moment.
    h.dialogs.setOnShow([&](const platform::ScriptedDialogs::Shown &) {
        listAtPrompt = listTexts(ui.ListBox1);
        rowAtPrompt = ui.ListBox1->currentRow();
        devicesAtPrompt = ui.cbUlvoFound->count();
    });
    h.dialogs.queueAnswer(platform::ModalResult::Yes);
    h.form->btnRefreshUlvoClick();
    // The hook is cleared right after the refresh so later dialogs don't write into these locals.
    h.dialogs.setOnShow({});

    ASSERT_EQ(h.dialogs.shown().size(), 1);
    EXPECT_EQ(h.dialogs.shown().first().text, QStringLiteral("Attenzione, Salvare i cambiamenti?"));
    // At the prompt the device box is already empty while the entry list keeps its rows and row 0.
    EXPECT_EQ(devicesAtPrompt, 0);
    EXPECT_EQ(listAtPrompt.join('|').toStdString(), "The Matrix|Matador|Heat");
    EXPECT_EQ(rowAtPrompt, 0);
    const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(partText(posts.first(), QStringLiteral("movie_id")), QStringLiteral("1"));
    EXPECT_EQ(partText(posts.first(), QStringLiteral("plot")), QStringLiteral("Edited plot"));
    // After Yes saves entry 1, discovery and reading bring back one device and four entries.
    EXPECT_EQ(ui.cbUlvoFound->count(), 1);
    EXPECT_EQ(h.form->AllMoviesList.Count(), 4);
}
