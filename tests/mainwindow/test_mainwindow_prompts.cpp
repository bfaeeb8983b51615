// The unsaved-changes prompt asked from a focus event (the filter field) and from a mouse
// click ("No Copertina"). A real modal box takes the focus while it asks and the window
// manager gives it back when the box closes; these tests use boxes that do the same
// (FocusTakingDialogs) and send the field focus with each of Qt's reasons. Runs in a network
// namespace of its own, against the stand-in device.
#include "../e2e/CatalogueRoadFixture.h"

#include "FocusTakingDialogs.h"
#include "mainwindow/About.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

const QString kPrompt = QStringLiteral("Attenzione, Salvare i cambiamenti?");

VirtualDevice threeVideos()
{
    VirtualDevice d;
    d.catalogue = catalogueOf({
        {"1", "The Matrix", "matrix.jpg", 1, "Wachowski", "Neo"},
        {"2", "Matador", "Generic.jpg", 0, "Almodovar", "Toro"},
        {"3", "Heat", "heat.jpg", 2, "Mann", "Heist"},
    });
    d.covers[QStringLiteral("matrix.jpg")] = jpegOf(Qt::red);
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    d.covers[QStringLiteral("heat.jpg")] = jpegOf(Qt::blue);
    return d;
}

int prompts(const platform::ScriptedDialogs &boxes)
{
    int n = 0;
    for (const auto &shown : boxes.shown())
        n += shown.text == kPrompt ? 1 : 0;
    return n;
}

// The window on the stand-in device's catalogue, shown and active, with an edit pending.
class Prompts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.start());
        h = std::make_unique<MainWindowHarness>();
        ASSERT_EQ(h->ui().ListBox1->count(), 3);
        // The splash closes on its first tick; then the main window is the active one.
        ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return !h->form->FormAbout->isVisible(); }, 3000));
        h->form->show();
        h->form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(h->form.get()));
        h->ui().ListBox1->setFocus(Qt::OtherFocusReason);
        h->ui().memoPlot->setPlainText(QStringLiteral("pending"));
        ASSERT_TRUE(h->form->dataEdited());
    }
    void TearDown() override { h.reset(); }

    void use(platform::ScriptedDialogs &boxes) { platform::setDialogs(&boxes); }

    void clickNoCopertina(QPoint at = {})
    {
        QCheckBox *box = h->ui().ckNoCopertina;
        if (at.isNull())
            at = QPoint(5, box->height() / 2);
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
    }

    StandInDevice device{{threeVideos()}};
    std::unique_ptr<MainWindowHarness> h;
};

} // namespace

TEST_F(Prompts, TheFilterFieldAsksOnlyWhenTheUserEntersIt)
{
    platform::ScriptedDialogs boxes;
    use(boxes);
    struct Case {
        Qt::FocusReason reason;
        int prompts;
        const char *what;
    };
    const Case cases[] = {
        {Qt::MouseFocusReason, 1, "a click into the field"},
        {Qt::TabFocusReason, 1, "Tab"},
        {Qt::BacktabFocusReason, 1, "Shift+Tab"},
        {Qt::ShortcutFocusReason, 1, "a shortcut"},
        {Qt::ActiveWindowFocusReason, 0, "the window activated again (a box closed)"},
        {Qt::PopupFocusReason, 0, "a popup closed (the field's context menu)"},
        {Qt::OtherFocusReason, 0, "the program"},
        {Qt::MenuBarFocusReason, 0, "a menu bar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        h->ui().ListBox1->setFocus(Qt::OtherFocusReason);
        ASSERT_FALSE(h->ui().edFiltro->hasFocus());
        boxes.clear();
        h->ui().edFiltro->setFocus(c.reason);
        ASSERT_TRUE(h->ui().edFiltro->hasFocus());
        QTest::qWait(20);
        EXPECT_EQ(prompts(boxes), c.prompts);
        EXPECT_TRUE(h->form->dataEdited()); // answered No: the edit stays pending
    }
}

TEST_F(Prompts, AnAnsweredPromptDoesNotComeBackWithTheFocus)
{
    // Clicked into the field: the box takes the focus, is answered No and closes, and the
    // window gets the focus back into the field.
    platform::FocusTakingDialogs boxes;
    boxes.setDefaultAnswer(platform::ModalResult::No);
    use(boxes);
    QTest::mouseClick(h->ui().edFiltro, Qt::LeftButton);
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return h->ui().edFiltro->hasFocus(); }, 3000));
    QTest::qWait(1000);
    EXPECT_EQ(prompts(boxes), 1);
    EXPECT_TRUE(h->ui().edFiltro->hasFocus());
    EXPECT_TRUE(h->form->dataEdited());

    // Entering it again asks again, once.
    h->ui().ListBox1->setFocus(Qt::OtherFocusReason);
    QTest::mouseClick(h->ui().edFiltro, Qt::LeftButton);
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return prompts(boxes) >= 2; }, 3000));
    ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return h->ui().edFiltro->hasFocus(); }, 3000));
    QTest::qWait(1000);
    EXPECT_EQ(prompts(boxes), 2);
}

TEST_F(Prompts, NoCopertinaAsksThenTogglesAndRefills)
{
    struct Case {
        platform::ModalResult answer;
        int posts;
    };
    for (const Case &c : {Case{platform::ModalResult::No, 0}, Case{platform::ModalResult::Yes, 1}}) {
        SCOPED_TRACE(c.answer == platform::ModalResult::Yes ? "Yes" : "No");
        platform::FocusTakingDialogs boxes;
        boxes.queueAnswer(c.answer);
        bool checkedWhenAsked = true;
        int listedWhenAsked = -1;
        boxes.setOnShow([&](const platform::ScriptedDialogs::Shown &shown) {
            if (shown.text == kPrompt && listedWhenAsked < 0) {
                checkedWhenAsked = h->ui().ckNoCopertina->isChecked();
                listedWhenAsked = h->ui().ListBox1->count();
            }
        });
        use(boxes);
        h->ui().memoPlot->setPlainText(QStringLiteral("pending"));
        const bool before = h->ui().ckNoCopertina->isChecked();
        const auto postsBefore = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php")).size();

        clickNoCopertina();
        ASSERT_TRUE(MainWindowHarness::waitUntil([&] { return h->ui().ckNoCopertina->isChecked() != before; }, 3000))
            << "the click was lost";
        QTest::qWait(300);
        // Asked first, with the list as it was; then toggled and refilled.
        EXPECT_EQ(checkedWhenAsked, before);
        EXPECT_EQ(listedWhenAsked, before ? 1 : 3);
        EXPECT_EQ(h->ui().ListBox1->count(), before ? 3 : 1);
        EXPECT_EQ(requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php")).size(), postsBefore + c.posts);
        // No leaves the edit pending, so the refill's selection asks once more.
        EXPECT_EQ(prompts(boxes), c.answer == platform::ModalResult::Yes ? 1 : 2);
        use(h->dialogs);
    }
}

TEST_F(Prompts, NoCopertinaIgnoresAPressReleasedOutsideIt)
{
    platform::FocusTakingDialogs boxes;
    use(boxes);
    QCheckBox *box = h->ui().ckNoCopertina;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(box->width() + 30, box->height() / 2));
    QTest::qWait(300);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(prompts(boxes), 0);
    EXPECT_EQ(h->ui().ListBox1->count(), 3);
}
