// A slow, broken or hostile device: the window keeps answering, every request ends within
// its bounds with the usual message, nothing of the catalogue is lost. The real main window
// against the stand-in device.
#include "CatalogueRoadFixture.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextOption>

namespace {

VirtualDevice deviceWith(const QList<Entry> &entries)
{
    VirtualDevice d;
    d.catalogue = catalogueOf(entries);
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    return d;
}

} // namespace

TEST(HostileDevice, AOneMegabyteWordInTitleAndPlotShowsAtOnceAndIsSavedWhole)
{
    const QString title = QStringLiteral("Titolo") + QString(1024 * 1024, QChar(0x00e0)) + QStringLiteral("Fine");
    const QString plot = QString(1024 * 1024, QLatin1Char('p')) + QStringLiteral(" ultima parola");
    Entry huge;
    huge.id = QStringLiteral("1");
    huge.title = title;
    huge.plot = plot;
    Entry plain;
    plain.id = QStringLiteral("2");
    plain.title = QStringLiteral("Heat");
    plain.plot = QStringLiteral("Heist");
    StandInDevice device({deviceWith({huge, plain})});
    ASSERT_TRUE(device.start());

    // At start-up the first entry, the huge one, is shown before the window appears.
    QElapsedTimer clock;
    clock.start();
    MainWindowHarness h;
    auto &ui = h.ui();
    EXPECT_LT(clock.elapsed(), 20000);
    ASSERT_EQ(h.form->AllMoviesList.Count(), 2);
    EXPECT_EQ(ui.edTitle->toPlainText(), title);
    EXPECT_EQ(ui.memoPlot->toPlainText(), plot);
    EXPECT_EQ(h.form->AllMoviesList.Objects(0)->MovieTitle, title);

    h.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
    ui.ListBox1->setCurrentRow(1);
    EXPECT_EQ(ui.edTitle->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere); // the form's own
    // Selecting it again lays both texts out and paints them: well within a second here
    // (a 400 KB word used to take a minute).
    clock.restart();
    ui.ListBox1->setCurrentRow(0);
    h.form->repaint();
    QCoreApplication::processEvents();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(ui.edTitle->toPlainText(), title);
    EXPECT_EQ(ui.memoPlot->toPlainText(), plot);

    // Saved whole.
    clock.restart();
    h.form->ButtonSendDataClick();
    const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(partText(posts.first(), QStringLiteral("film_name")), title);
    EXPECT_EQ(partText(posts.first(), QStringLiteral("plot")), plot);
    EXPECT_EQ(ui.ListBox1->itemText(0), title);
    EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join(QLatin1Char('|')).left(300).toStdString();
}
