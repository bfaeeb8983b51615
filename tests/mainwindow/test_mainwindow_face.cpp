// The main window as it comes up: start-up order, face, theme, splash. Runs in a network
// namespace of its own (the window probes the network while it is created).
#include "FaceProbe.h"
#include "MainWindowHarness.h"

#include "mainwindow/About.h"
#include "platform/PlatformError.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

// Checks the log and the window state right after creation with no device found, then checks the
// timing of the single warning box.
TEST(MainWindowStartup, FirstLogLineAndStateAfterADiscoveryWithoutDevices)
{
    MainWindowHarness h;
    const QStringList lines = h.logLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral(": ---- ULVO GYRAFOLD STAT ----")))
        << lines.first().toStdString();
    EXPECT_EQ(lines.size(), 1); // discovery writes nothing to the log

    // "Video" is selected without the change handler having run.
    EXPECT_EQ(h.ui().cbTipoContenuto->count(), 2);
    // The content type box must already sit on "Video", without its change handler having been
    // run.
    EXPECT_EQ(h.ui().cbTipoContenuto->itemText(0), QStringLiteral("Video"));
    EXPECT_EQ(h.ui().cbTipoContenuto->itemText(1), QStringLiteral("Audio"));
    EXPECT_EQ(h.ui().cbTipoContenuto->currentIndex(), 0);
    EXPECT_EQ(h.ui().lblDirector->text(), QStringLiteral("REGIA"));
    EXPECT_EQ(h.ui().lblPlot->text(), QStringLiteral("Trama"));

    EXPECT_EQ(h.ui().cbUlvoFound->count(), 0);
    EXPECT_EQ(h.ui().ListBox1->count(), 0);
    // No device answered, so both the device box and the entry list are empty.
    EXPECT_EQ(h.form->AllMoviesList.Count(), 0);
    EXPECT_FALSE(h.form->dataEdited());
    EXPECT_EQ(h.form->CurrentPanelPosition, ppMovieList);
    // Dictionary maps each panel position to its panel widget.
    EXPECT_EQ(h.form->Dictionary.value(ppMovieList), h.ui().PanelMovieList);
    EXPECT_EQ(h.form->Dictionary.value(ppMovieTitle), h.ui().PanelTitolo);
    EXPECT_EQ(h.form->Dictionary.value(ppMoviePoster), h.ui().PanelPoster);
    EXPECT_EQ(h.form->Dictionary.value(ppMovieData1), h.ui().PanelMovieData1);
    EXPECT_TRUE(h.form->ipBroadCast().contains(QStringLiteral("127.0.0.255")));
    // No box may appear during creation itself; the warning comes later from a timer.
    EXPECT_TRUE(h.dialogs.shown().isEmpty());

    // The no-device warning comes once, three seconds after the refresh.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return !h.dialogs.shown().isEmpty(); }, 6000));
    ASSERT_EQ(h.dialogs.shown().size(), 1);
    const auto &box = h.dialogs.shown().first();
    EXPECT_EQ(box.kind, platform::ScriptedDialogs::Kind::MessageDlg);
    EXPECT_EQ(box.type, platform::DialogType::Error);
    EXPECT_EQ(box.buttons, platform::mbOK);
    EXPECT_EQ(box.text,
              QStringLiteral("Impossibile trovare ULVO\r\nVerificare che il sistema sia in rete\r\nEd Aggiornato"));
    // Waiting 3300 ms more, past another three-second period, proves the warning does not repeat.
    QTest::qWait(3300);
    EXPECT_EQ(h.dialogs.shown().size(), 1);
}

// The splash is a child of the window and is visible with its timer running when creation ends.
// The first tick hides it and stops the timer.
TEST(MainWindowStartup, SplashClosesOnTheFirstTickAndComesBackWhenHidden)
{
    MainWindowHarness h;
    ASSERT_NE(h.form->FormAbout, nullptr);
    EXPECT_EQ(h.form->FormAbout->parent(), h.form.get());
    EXPECT_TRUE(h.form->FormAbout->isVisible());
    EXPECT_TRUE(h.form->TimerSplash->isActive());
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return !h.form->FormAbout->isVisible(); }, 3000));
    EXPECT_FALSE(h.form->TimerSplash->isActive());

    // A splash already hidden at the tick is shown again for three seconds.
    h.form->TimerSplashTimer();
    EXPECT_TRUE(h.form->FormAbout->isVisible());
    EXPECT_EQ(h.form->TimerSplash->interval(), 3000);
    EXPECT_TRUE(h.form->TimerSplash->isActive());
    // A tick while the splash is visible hides it again.
    h.form->TimerSplashTimer();
    EXPECT_FALSE(h.form->FormAbout->isVisible());
}

namespace {
// When the splash was first painted and when it was hidden, on the test's clock.
class SplashWatch : public QObject {
public:
    // The filter is installed on the whole application, so it is in place before the harness
    // creates the splash. It is removed when the watcher is destroyed.
    explicit SplashWatch(const QElapsedTimer &clock) : m_clock(clock) { qApp->installEventFilter(this); }
    ~SplashWatch() override { qApp->removeEventFilter(this); }
    // −1 means that the event has not yet been seen.
    qint64 painted = -1;
    qint64 hidden = -1;

protected:
    // Only the first Paint is recorded. A Hide counts only after a paint, so a hide before the
    // splash was ever drawn is ignored. Returning false lets every event through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (qobject_cast<TFormAbout *>(watched)) {
            if (event->type() == QEvent::Paint && painted < 0)
                painted = m_clock.elapsed();
            else if (event->type() == QEvent::Hide && painted >= 0 && hidden < 0)
                hidden = m_clock.elapsed();
        }
        return false;
    }

private:
    // The watcher holds a reference to the clock, so the clock must be declared before it, as the
    // test does.
    const QElapsedTimer &m_clock;
};
} // namespace

TEST(MainWindowStartup, TheSplashIsPaintedBeforeTheFirstDiscoveryAndStaysAtLeastASecond)
{
    QElapsedTimer clock;
    clock.start();
    SplashWatch watch(clock);
    MainWindowHarness h; // the discovery finds no device: 1.5 s of listening
    const qint64 created = clock.elapsed();
    ASSERT_GE(watch.painted, 0);
    // Creation includes 1.5 s of listening, so a paint more than 1000 ms before creation returns
    // happened before that listening began.
    EXPECT_LT(watch.painted, created - 1000); // before the discovery's listening
    EXPECT_TRUE(h.form->FormAbout->isVisible());
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return watch.hidden >= 0; }, 5000));
    // The splash stays up for at least a second after it is first painted.
    EXPECT_GE(watch.hidden - watch.painted, 1000);
}

TEST(MainWindowStartup, StripSlidesToTheListPanel)
{
    MainWindowHarness h;
    // The list panel's target offset is 0, so the strip has arrived once stripX reads 0.0.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return h.form->stripX() == 0.0; }, 2000));
    EXPECT_EQ(h.ui().PanelContenitore->x(), 0);
    // On the first panel, the left arrow is hidden and the right one is shown dimmed to 0.2
    // opacity.
    EXPECT_FALSE(h.ui().ImageControlLeft->isVisibleTo(h.form.get()));
    EXPECT_TRUE(h.ui().ImageControlRight->isVisibleTo(h.form.get()));
    EXPECT_DOUBLE_EQ(TForm1::opacityOf(h.ui().ImageControlRight), 0.2);
    EXPECT_DOUBLE_EQ(TForm1::opacityOf(h.ui().btnCercaImmaginiWeb), 0.3);
    EXPECT_DOUBLE_EQ(TForm1::opacityOf(h.ui().btnCaricaLocandinaDaDisco), 0.3);
    // The right arrow needs a selected entry.
    h.form->btnRightClick();
    // With no entry selected, the right arrow click leaves the strip on the list panel.
    EXPECT_EQ(h.form->CurrentPanelPosition, ppMovieList);
}

TEST(MainWindowFace, ControlsTextsAndPlaces)
{
    MainWindowHarness h;
    TForm1 &f = *h.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("ULVO Content Driver"));
    // The window is fixed at 1262 × 610, the same width the strip tests use.
    EXPECT_EQ(f.size(), QSize(1262, 610));
    EXPECT_EQ(f.minimumSize(), f.maximumSize()); // fixed size
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);

    struct Control {
        const char *name;
        const char *parent;
        QString text;   // empty: no text checked
        QRect geometry; // null: not checked (laid out by the strip)
        bool visible;
    };
    // The strip children's places are the strip layout's at width 1262, on whole pixels. For
    // example, 430.5 becomes 431 for PanelMovieList and 329.5 becomes 330 for ImageControlLeft.
    const Control controls[] = {
        {"ListBox1", "PanelMovieList", {}, {33, 123, 340, 355}, true},
        {"Panel4", "PanelMovieList", {}, {0, 0, 401, 113}, true},
        // The filter row's field and check box stand in the list panel at Panel4's places:
        // Panel4 is 113 high and would cut them.
        {"edFiltro", "PanelMovieList", {}, {83, 94, 182, 23}, true},
        {"Label1", "Panel4", QStringLiteral("Filtra"), {33, 98, 46, 15}, true},
        {"ckNoCopertina", "PanelMovieList", QStringLiteral("No Copertina"), {272, 96, 97, 19}, true},
        {"cbUlvoFound", "Panel4", {}, {83, 32, 225, 22}, true},
        {"Label2", "Panel4", QStringLiteral("Ulvo"), {33, 36, 46, 15}, true},
        {"ckTuttiContenuti", "Panel4", QStringLiteral("Tutte"), {312, 35, 57, 19}, true},
        {"lblTipoContenuto", "Panel4", QStringLiteral("Mostra"), {33, 68, 56, 15}, true},
        {"cbTipoContenuto", "Panel4", {}, {83, 64, 225, 22}, true},
        {"btnSendFile", "PanelMovieList", QStringLiteral("Nuovo Contenuto..."), {36, 488, 157, 35}, true},
        {"btnRefreshUlvo", "PanelMovieList", QStringLiteral("Refresh ULVO"), {200, 488, 121, 35}, true},
        {"ProgressBar1", "PanelMovieList", {}, {37, 489, 154, 33}, false},
        {"btnAddUlvoManually", "PanelMovieList", QStringLiteral("+Ulvo"), {327, 488, 44, 35}, true},
        {"Test", "PanelMovieList", QStringLiteral("Test"), {152, 448, 80, 22}, false},
        {"ImagePoster", "PanelPoster", {}, {37, 30, 332, 491}, true},
        {"btnCercaImmaginiWeb", "PanelPoster", QStringLiteral("Cerca su Web"), {41, 481, 158, 35}, true},
        {"btnCaricaLocandinaDaDisco", "PanelPoster", QStringLiteral("Carica da Disco"), {206, 481, 158, 35}, true},
        {"lblPlot", "PanelMovieData1", QStringLiteral("Trama"), {40, 40, 120, 15}, true},
        {"memoPlot", "PanelMovieData1", {}, {40, 64, 321, 459}, true}, // fitted to its panel
        {"Button1", "PanelMovieData1", QStringLiteral("Salva"), {40, 481, 321, 35}, true},
        {"edTitle", "PanelTitolo", {}, {40, 48, 321, 65}, true},
        {"edDirector", "PanelTitolo", {}, {40, 136, 321, 22}, true},
        {"lblDirector", "PanelTitolo", QStringLiteral("REGIA"), {40, 120, 129, 17}, true},
        {"edYear", "PanelTitolo", {}, {40, 184, 73, 22}, true},
        {"edDuration", "PanelTitolo", {}, {200, 184, 89, 22}, true},
        {"lblYear", "PanelTitolo", QStringLiteral("Anno"), {40, 171, 73, 17}, true},
        {"lblDuration", "PanelTitolo", QStringLiteral("Durata"), {200, 172, 65, 15}, true},
        {"LabelGenre", "PanelTitolo", QStringLiteral("Genere"), {40, 216, 129, 17}, true},
        {"memoGenre", "PanelTitolo", {}, {40, 232, 321, 65}, true},
        {"lblcast", "PanelTitolo", QStringLiteral("Cast"), {40, 307, 120, 15}, true},
        {"memoCast", "PanelTitolo", {}, {40, 328, 321, 153}, true},
        {"ButtonSendData", "PanelTitolo", QStringLiteral("Salva"), {40, 489, 321, 35}, true},
        {"PanelButtons", "Form1", {}, {}, false},
        {"btnFindInUlvo", "PanelButtons", QStringLiteral("Find in ULVO"), {632, 8, 88, 22}, false},
        {"PanelMovieList", "PanelContenitore", {}, {431, 24, 401, 553}, true},
        {"PanelTitolo", "PanelContenitore", {}, {1145, 24, 401, 553}, true},
        {"PanelPoster", "PanelContenitore", {}, {1851, 24, 401, 553}, true},
        {"PanelMovieData1", "PanelContenitore", {}, {2557, 24, 409, 553}, true},
        {"Image1", "PanelContenitore", {}, {832, 324, 313, 71}, true},
        {"ImageControlLeft", "Form1", {}, {330, 496, 81, 81}, false},
        {"ImageControlRight", "Form1", {}, {852, 496, 89, 81}, true},
    };
    for (const Control &c : controls) {
        SCOPED_TRACE(c.name);
        // findChild searches the whole widget tree by object name. The ASSERTs stop this row's
        // checks when a control or its parent is missing.
        auto *w = f.findChild<QWidget *>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(c.parent));
        if (!c.geometry.isNull())
            EXPECT_EQ(w->geometry(), c.geometry);
        // isVisibleTo the window gives each control's own visibility even though the window is
        // never shown in this test.
        EXPECT_EQ(w->isVisibleTo(&f), c.visible);
        // Text is read only from labels and buttons. For any other widget, text stays empty, so an
        // expected text there would fail.
        if (!c.text.isEmpty()) {
            QString text;
            if (auto *label = qobject_cast<QLabel *>(w))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                text = button->text();
            EXPECT_EQ(text, c.text);
        }
    }

    // Fonts of the editors and labels.
    EXPECT_EQ(h.ui().edTitle->font().family(), QStringLiteral("BankGothic Md BT"));
    EXPECT_EQ(h.ui().edTitle->font().pixelSize(), 20);
    EXPECT_EQ(h.ui().memoPlot->font().pixelSize(), 18);
    EXPECT_EQ(h.ui().lblDirector->font().pixelSize(), 14);
    EXPECT_EQ(h.ui().Label1->font().family(), QStringLiteral("BankGothic Lt BT"));
    EXPECT_EQ(h.ui().memoPlot->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // The progress bar is drawn at half opacity over the buttons it shares space with.
    EXPECT_DOUBLE_EQ(TForm1::opacityOf(h.ui().ProgressBar1), 0.5);
    EXPECT_EQ(h.ui().ProgressBar1->minimum(), 0);
    EXPECT_EQ(h.ui().ProgressBar1->maximum(), 100);

    // Theme: the window's ground and the pictures are there.
    EXPECT_TRUE(f.styleSheet().contains(QStringLiteral("#1E0606")));
    EXPECT_FALSE(h.ui().Image1->pixmap().isNull());
    EXPECT_FALSE(h.ui().ImageControlRight->pixmap().isNull());

    // The splash and about form.
    TFormAbout *about = f.FormAbout;
    EXPECT_EQ(about->windowTitle(), QStringLiteral("Informazioni su Ulvo Gyrafold"));
    EXPECT_EQ(about->size(), QSize(518, 591));
    EXPECT_TRUE(about->windowFlags() & Qt::FramelessWindowHint);
    auto *title = about->findChild<QLabel *>(QStringLiteral("lblTitolo"));
    auto *version = about->findChild<QLabel *>(QStringLiteral("lblVersione"));
    ASSERT_TRUE(title && version);
    EXPECT_EQ(title->text(), QStringLiteral("Software per Configurazione Ulvo"));
    EXPECT_EQ(title->pos(), QPoint(72, 32));
    EXPECT_EQ(version->text(), QStringLiteral("Versione 0.9.9.3"));
    // The version label is centred on 259, half of the about form's 518 width.
    EXPECT_NEAR(version->geometry().center().x(), 259, 1);
}

TEST(MainWindowFace, TheFilterFieldIsWholeAndEveryPixelOfNoCopertinaTakesClicks)
{
    MainWindowHarness h;
    h.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
    QLineEdit *filter = h.ui().edFiltro;
    QCheckBox *box = h.ui().ckNoCopertina;
    // Panel4 stays 113 high, which is why the table places the field and the check box in
    // PanelMovieList.
    ASSERT_EQ(h.ui().Panel4->height(), 113);

    // The field's frame is drawn all round, its bottom row included.
    const QImage panel = h.ui().PanelMovieList->grab().toImage();
    const QRect field = filter->geometry();
    const QColor frame(0x3E, 0x3E, 0x3E);
    // The bottom row, the left column and the right column must each show the frame colour
    // 0x3E3E3E, so nothing clips the field's edges.
    EXPECT_EQ(QColor(panel.pixel(field.center().x(), field.bottom())), frame);
    EXPECT_EQ(QColor(panel.pixel(field.left(), field.bottom() - 1)), frame);
    EXPECT_EQ(QColor(panel.pixel(field.right(), field.top() + 1)), frame);

    // A click anywhere on the box's 97 x 19 reaches it and toggles it.
    ASSERT_EQ(box->size(), QSize(97, 19));
    // The spots are the box's four corners (0 to 96 across, 0 to 18 down) and three inner points.
    const QPoint spots[] = {{0, 0}, {96, 0}, {0, 18}, {96, 18}, {48, 9}, {60, 17}, {95, 12}};
    for (const QPoint &spot : spots) {
        const QPoint inWindow = box->mapTo(h.form.get(), spot);
        // childAt must return the box itself, so no sibling such as Panel4 covers it at that
        // point.
        EXPECT_EQ(h.form->childAt(inWindow), box) << spot.x() << "," << spot.y();
        const bool before = box->isChecked();
        // The click goes through the window handle, in window coordinates, and travels the same
        // path as a real click.
        QTest::mouseClick(h.form->windowHandle(), Qt::LeftButton, {}, inWindow);
        // Each click must flip the state. before is read for each spot, so successive clicks
        // alternate.
        EXPECT_TRUE(MainWindowHarness::waitUntil([&] { return box->isChecked() != before; }, 3000))
            << spot.x() << "," << spot.y();
    }
}

TEST(MainWindowStartup, ALogThatCannotBeCreatedEndsTheStartUp)
{
    // The harness is built without the window, so the TMPDIR override below applies before
    // creation.
    MainWindowHarness h(false);
    ScopedEnv missing("TMPDIR", "/nonexistent/ulvo/folder");
    try {
        h.create();
        FAIL() << "the window must not come up without its log";
    } catch (const platform::PlatformError &e) {
        // The error message carries the log path under the missing folder.
        EXPECT_TRUE(e.message().contains(QStringLiteral("/nonexistent/ulvo/folder/Log_Gyrafold_")));
    }
    // make_unique threw before the assignment, so form stays null.
    EXPECT_EQ(h.form, nullptr);
}

namespace {

// The window shown, its splash gone, with the style sheet applied.
class Finish : public ::testing::Test {
protected:
    // The window is shown and the splash has gone, so grabs and clicks see the final face and are
    // not covered.
    void SetUp() override
    {
        h.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
        ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return !h.form->FormAbout->isVisible(); }, 3000));
    }

    // Lists entries of the test's own without running the window's selection handler.
    void listEntries(const QStringList &titles, int current)
    {
        for (const QString &title : titles) {
            m_entries.push_back(std::make_shared<TMovieInfo>(QString(), title, QString(), nullptr));
            m_listed.push_back(m_entries.back());
        }
        const QSignalBlocker blocker(h.ui().ListBox1);
        h.ui().ListBox1->setEntries(m_listed);
        h.ui().ListBox1->setCurrentRow(current);
    }

    MainWindowHarness h;

private:
    std::vector<std::shared_ptr<TMovieInfo>> m_entries;
    std::vector<std::shared_ptr<TMovieInfo>> m_listed;
};

// 200 short lines are enough to make an editor show its vertical scroll bar.
QString manyLines()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("riga %1\n").arg(i);
    return text;
}

} // namespace

TEST_F(Finish, ThePlotEditorsUsableAreaStopsAboveSalva)
{
    auto &ui = h.ui();
    ui.memoPlot->setPlainText(manyLines());
    // processEvents lets the editor lay out and show its scroll bar before the check.
    QCoreApplication::processEvents();
    ASSERT_TRUE(ui.memoPlot->verticalScrollBar()->isVisible());
    // Its place and size stay the form's (fitted to the panel); what can be used ends
    // above the button.
    EXPECT_EQ(ui.memoPlot->geometry(), QRect(40, 64, 321, 459));
    const int buttonTop = ui.Button1->y();
    for (QWidget *part :
         {static_cast<QWidget *>(ui.memoPlot->viewport()), static_cast<QWidget *>(ui.memoPlot->verticalScrollBar())}) {
        SCOPED_TRACE(part->metaObject()->className());
        // Each part is mapped into the panel so its bottom can be compared with the button's y in
        // the same coordinates.
        const QRect inPanel(part->mapTo(ui.PanelMovieData1, QPoint()), part->size());
        EXPECT_LT(inPanel.bottom(), buttonTop);
    }
}

TEST_F(Finish, OpenDropDownListsShowTheSelectedAndTheHoveredRow)
{
    QComboBox *combo = h.ui().cbTipoContenuto;
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // 0xF50A0B is the highlight colour for both the current row and the row under the pointer.
    const QColor selected(0xF5, 0x0A, 0x0B);
    EXPECT_EQ(face::rowColour(view, 0), selected) << "the selected row";
    EXPECT_NE(face::rowColour(view, 1), selected);

    QTest::mouseMove(view->viewport(), view->visualRect(view->model()->index(1, 0)).center());
    // Moving the pointer makes row 1 current. The wait gives the popup time to follow.
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return view->currentIndex().row() == 1; }, 2000));
    EXPECT_EQ(face::rowColour(view, 1), selected) << "the row under the pointer";
    EXPECT_NE(face::rowColour(view, 0), selected);
    combo->hidePopup();
}

TEST_F(Finish, AnOpenDropDownListHasTheThemesDarkFrameAndNoLightLines)
{
    // Focus is set first so the frame is also checked in its focused state.
    for (QComboBox *combo : {h.ui().cbTipoContenuto}) { // the device list is empty here
        combo->setFocus();                              // the focused list too
        // dropDownFrameFaults returns one text per fault found against the dark frame colour; an
        // empty list passes.
        const QStringList faults = face::dropDownFrameFaults(combo, QColor(0x3E, 0x3E, 0x3E));
        EXPECT_TRUE(faults.isEmpty()) << combo->objectName().toStdString() << ": " << faults.join("; ").toStdString();
    }
}

namespace {
// A button as drawn: its face colour a few pixels below its top edge (clear of the text),
// and its brightest pixel (the text).
struct ButtonLook {
    // face is sampled at the middle column, four rows down.
    QColor face;
    // The brightest gray over the whole image is taken as the text's brightness.
    int textGray = 0;
};

ButtonLook lookOf(QPushButton *button)
{
    const QImage image = button->grab().toImage();
    ButtonLook look;
    look.face = image.pixelColor(image.width() / 2, 4);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            look.textGray = std::max(look.textGray, qGray(image.pixel(x, y)));
    return look;
}
} // namespace

TEST_F(Finish, DisabledButtonsLookDisabled)
{
    auto &ui = h.ui();
    // The same thresholds apply to all four buttons, so the enabled and disabled states come from
    // the theme, not from each button.
    QPushButton *const buttons[] = {ui.btnRefreshUlvo, ui.btnAddUlvoManually, ui.btnSendFile, ui.ButtonSendData};
    for (QPushButton *button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        ASSERT_TRUE(button->isEnabled());
        const ButtonLook enabled = lookOf(button);
        button->setEnabled(false);
        const ButtonLook disabled = lookOf(button);
        button->setEnabled(true);
        // Enabled: the theme's bright red with light text.
        EXPECT_GT(enabled.face.red(), 0xB0);
        EXPECT_GE(enabled.textGray, 0xD0);
        // Disabled: a dull, dark red with dimmed text.
        EXPECT_LT(disabled.face.red(), 0x70);
        // Disabled must lose more than 0.2 of saturation, not only get darker.
        EXPECT_LT(disabled.face.saturationF(), enabled.face.saturationF() - 0.2);
        EXPECT_LT(disabled.textGray, 0x90);
        // After re-enabling, the face colour must equal the enabled one exactly.
        EXPECT_EQ(lookOf(button).face, enabled.face); // and back
    }
}

TEST_F(Finish, TheEntryListsTextIsTwelvePixelsHigh)
{
    // QFontInfo reports the pixel size the font actually resolves to, not only the size requested.
    EXPECT_EQ(QFontInfo(h.ui().ListBox1->font()).pixelSize(), 12);
    EXPECT_EQ(h.ui().ListBox1->font().family(), QStringLiteral("BankGothic Md BT"));
}

TEST_F(Finish, CheckBoxesShowATick)
{
    for (QCheckBox *box : {static_cast<QCheckBox *>(h.ui().ckNoCopertina), h.ui().ckTuttiContenuti}) {
        SCOPED_TRACE(box->objectName().toStdString());
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // An indicator at least 9 wide leaves every region checked below a few pixels across.
        ASSERT_GE(indicator.width(), 9);
        // The blocker keeps the box's toggle signals from reaching the window while the test flips
        // it.
        const QSignalBlocker blocker(box);
        box->setChecked(false);
        // Unchecked, no tick-red pixel appears anywhere in the indicator.
        EXPECT_FALSE(face::anyPixel(box->grab().toImage(), indicator, face::isTickRed));
        box->setChecked(true);
        const QImage checked = box->grab().toImage();
        const QPoint c = indicator.center();
        // A tick: a short stroke down to the lower middle, a long one up to the upper right;
        // nothing in the upper left, where a dot or a cross would show.
        EXPECT_TRUE(face::anyPixel(checked, QRect(indicator.topLeft(), c - QPoint(1, 1)), face::isTickRed) == false);
        // The region right of the centre, from the top down to the centre row, catches the long
        // upward stroke.
        EXPECT_TRUE(face::anyPixel(checked, QRect(QPoint(c.x() + 1, indicator.top()), QPoint(indicator.right(), c.y())),
                                   face::isTickRed));
        // The region left of the centre, from the centre row down, catches the short downward
        // stroke.
        EXPECT_TRUE(face::anyPixel(checked, QRect(QPoint(indicator.left(), c.y()), QPoint(c.x(), indicator.bottom())),
                                   face::isTickRed));
        // The box ends unchecked, as the next box's loop pass and later tests expect.
        box->setChecked(false);
    }
}

TEST_F(Finish, ScrollBarArrowButtonsShowWhiteArrows)
{
    h.ui().memoCast->setPlainText(manyLines());
    QCoreApplication::processEvents();
    QScrollBar *bar = h.ui().memoCast->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    const QImage image = bar->grab().toImage();
    // The arrow buttons are taken as squares whose side is the bar's width, one at each end.
    const int button = bar->width(); // the arrow buttons are square
    EXPECT_TRUE(face::anyPixel(image, QRect(0, 0, bar->width(), button), face::isWhite)) << "up";
    EXPECT_TRUE(face::anyPixel(image, QRect(0, bar->height() - button, bar->width(), button), face::isWhite)) << "down";
}

TEST_F(Finish, ASelectedRowKeepsItsTextInPlace)
{
    // Two rows with the same title let the selected and unselected rendering be compared directly.
    listEntries({QStringLiteral("Stesso titolo"), QStringLiteral("Stesso titolo")}, 0);
    TEntryListBox *list = h.ui().ListBox1;
    QCoreApplication::processEvents();
    const QImage image = list->viewport()->grab().toImage();
    auto textStart = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        // firstInkColumn gives the first column with white ink between the row's top and bottom
        // lines. The assert below requires the unselected row to have some.
        return face::firstInkColumn(image, r.top(), r.bottom(), face::isWhite);
    };
    ASSERT_GE(textStart(1), 0);
    EXPECT_EQ(textStart(0), textStart(1));
    // The allowed 5 is 3 for the row's inner margin plus 2 for a glyph's own bearing.
    EXPECT_LE(textStart(1), 3 + 2); // the row's inner margin, and a glyph's own bearing
    const QRect selected = list->visualRect(list->model()->index(0, 0));
    // The selected row is filled with the highlight up to near its right edge, away from the text.
    EXPECT_EQ(QColor(image.pixel(selected.right() - 2, selected.center().y())), QColor(0xF5, 0x0A, 0x0B));
}

TEST_F(Finish, LabelsLeaveTwoPixelsToTheirFields)
{
    auto &ui = h.ui();
    struct Pair {
        QLabel *label;
        QWidget *field;
    };
    const Pair pairs[] = {
        {ui.Label2, ui.cbUlvoFound},   {ui.lblTipoContenuto, ui.cbTipoContenuto},
        {ui.Label1, ui.edFiltro},      {ui.lblDirector, ui.edDirector},
        {ui.lblYear, ui.edYear},       {ui.lblDuration, ui.edDuration},
        {ui.LabelGenre, ui.memoGenre}, {ui.lblcast, ui.memoCast},
        {ui.lblPlot, ui.memoPlot},
    };
    // ASSERT_FALSE inside the lambda returns only from the lambda, so a null glyph box skips that
    // pair while the loop goes on.
    auto check = [](const Pair &p) {
        SCOPED_TRACE(p.label->text().toStdString());
        const QRect glyphs = face::glyphBox(p.label);
        ASSERT_FALSE(glyphs.isNull());
        // The glyph box is grown by 2 px on every side, and even then it must not touch the field.
        EXPECT_FALSE(glyphs.adjusted(-2, -2, 2, 2).intersects(p.field->geometry()))
            << "glyphs " << glyphs.x() << "," << glyphs.y() << " " << glyphs.width() << "x" << glyphs.height();
    };
    for (const Pair &p : pairs)
        check(p);
    // The texts the content type switches to.
    ui.cbTipoContenuto->setCurrentIndex(1);
    check({ui.lblDirector, ui.edDirector});
    check({ui.lblPlot, ui.memoPlot});
}
