// A slow, broken or hostile device: the window keeps answering, every request ends within
// its bounds with the usual message, nothing of the catalogue is lost. The real main window
// against the stand-in device.
#include "CatalogueRoadFixture.h"

#include "mainwindow/About.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

const QString kCatalogueFailed = QStringLiteral("Impossibile ottenere contenuti da ULVO:");

QStringList catalogueFailureLines(const QString &folder);

VirtualDevice deviceWith(const QList<Entry> &entries)
{
    VirtualDevice d;
    d.catalogue = catalogueOf(entries);
    d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
    return d;
}

QList<Entry> numbered(int count)
{
    QList<Entry> entries;
    for (int i = 1; i <= count; ++i) {
        Entry e;
        e.id = QString::number(i);
        e.title = QStringLiteral("Film %1").arg(i);
        e.plot = QStringLiteral("Trama del film numero %1").arg(i);
        entries.append(e);
    }
    return entries;
}

// How long the application went without handling events: a timer ticks every 20 ms while
// the watch lives, and the largest gap between two ticks is the longest time the window
// could not paint or answer. It also notes when a main window first showed.
class AnswerWatch {
public:
    AnswerWatch()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(20);
    }
    qint64 longestGapMs()
    {
        tick();
        return m_longest;
    }
    // Milliseconds from the watch's start to the first tick that saw a main window shown;
    // -1 when none did.
    qint64 windowShownAtMs() const { return m_shownAt; }
    // Something to check at every tick (e.g. whether the device actions are held).
    std::function<void()> onTick;

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        if (m_shownAt < 0 && Form1 && Form1->isVisible())
            m_shownAt = now;
        if (m_shownAt < 0) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<TForm1 *>(w) && w->isVisible())
                    m_shownAt = now;
        }
        if (onTick)
            onTick();
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_shownAt = -1;
};

// The window with the limits a real device request has (the harness shortens them).
struct RealLimitsHarness : MainWindowHarness {
    RealLimitsHarness() : MainWindowHarness(false)
    {
        platform::HttpClient::setDefaultLimits(platform::HttpClient::deviceLimits());
    }
};

QList<QJsonObject> sentRecords(const StandInDevice &device, const QString &path)
{
    QList<QJsonObject> out;
    for (const QJsonObject &r : device.received(QStringLiteral("http_sent")))
        if (r.value(QStringLiteral("path")).toString() == path)
            out.append(r);
    return out;
}

QStringList storeTitles(const TForm1 &form)
{
    QStringList titles;
    for (int i = 0; i < form.AllMoviesList.Count(); ++i)
        titles << form.AllMoviesList.Strings(i);
    return titles;
}

QStringList firstTitles(int count)
{
    QStringList titles;
    for (int i = 1; i <= count; ++i)
        titles << QStringLiteral("Film %1").arg(i);
    return titles;
}

const QString kCataloguePath = QStringLiteral("/ulvo/desk/movie_list.php");

} // namespace

TEST(HostileDevice, ADrippingCatalogueEndsOnTheSpeedFloorAndKeepsTheEntriesThatArrivedWhole)
{
    VirtualDevice d = deviceWith(numbered(60)); // about 16 KB
    d.catalogueShape.dripBytesPerSecond = 300;  // below the floor of 1024 bytes/s
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    AnswerWatch watch;
    QElapsedTimer clock;
    clock.start();
    RealLimitsHarness h;
    h.create();
    const qint64 took = clock.elapsed();

    // The floor ends it ten seconds after the first byte; discovery takes a few more.
    EXPECT_LT(took, 20000 + 5000);
    EXPECT_GE(took, 9000);
    EXPECT_LT(watch.longestGapMs(), 5000);
    EXPECT_EQ(h.dialogs.texts(), QStringList{kCatalogueFailed + QStringLiteral("127.0.0.1")});
    // A failed catalogue: what arrived whole is in the store, and the list is not refilled.
    const QStringList titles = storeTitles(*h.form);
    EXPECT_GT(titles.size(), 0);
    EXPECT_LT(titles.size(), 60);
    EXPECT_EQ(titles, firstTitles(int(titles.size())));
    EXPECT_EQ(h.form->AllMoviesList.Objects(0)->MoviePlot, QStringLiteral("Trama del film numero 1"));
    EXPECT_EQ(h.ui().ListBox1->count(), 0);
    EXPECT_FALSE(h.form->deviceRequestRunning());
    EXPECT_FALSE(h.form->deviceActionsHeld());
    EXPECT_TRUE(h.ui().btnRefreshUlvo->isEnabled());
}

TEST(HostileDevice, ACatalogueThatHangsAfterItsHeadersEndsWithinItsLimits)
{
    VirtualDevice d = deviceWith(numbered(3));
    d.catalogueShape.hangAfterBytes = 0;
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    AnswerWatch watch;
    // The splash stays up for the whole start-up, though its timer ticks meanwhile.
    bool splashSeen = false;
    bool splashLeftEarly = false;
    watch.onTick = [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!qobject_cast<TFormAbout *>(w))
                continue;
            splashSeen |= w->isVisible();
            splashLeftEarly |= splashSeen && !w->isVisible();
        }
    };
    QElapsedTimer clock;
    clock.start();
    RealLimitsHarness h;
    h.create();
    watch.onTick = nullptr;
    EXPECT_LT(clock.elapsed(), 20000 + 5000);
    EXPECT_LT(watch.longestGapMs(), 5000);
    EXPECT_EQ(h.dialogs.texts(), QStringList{kCatalogueFailed + QStringLiteral("127.0.0.1")});
    EXPECT_EQ(h.form->AllMoviesList.Count(), 0);
    // The log says what ended it, after how long.
    const QStringList lines = catalogueFailureLines(h.tempFolder());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QStringLiteral(" s, 0 bytes read: Trasferimento più lento di 1024 byte/s")) ||
                lines.first().contains(QStringLiteral(" s, 0 bytes read: Nessun dato ricevuto per 20 s")))
        << lines.first().toStdString();
    // Start-up took long enough for the window to show before it was over.
    EXPECT_GE(watch.windowShownAtMs(), 0);
    EXPECT_TRUE(splashSeen);
    EXPECT_FALSE(splashLeftEarly);
    // It closes at its timer's first tick once start-up is over.
    EXPECT_TRUE(h.form->FormAbout->isVisible());
    EXPECT_TRUE(MainWindowHarness::waitUntil([&] { return !h.form->FormAbout->isVisible(); }, 2500));
}

TEST(HostileDevice, ADrippingCoverHoldsTheDeviceActionsWhileTheWindowAnswers)
{
    VirtualDevice d = deviceWith(numbered(2));
    HttpRoute slow;
    slow.body = jpegOf(Qt::red);
    slow.shape.dripBytesPerSecond = 2;
    d.routes[QStringLiteral("/ulvo/img/repo/norm/slow.jpg")] = slow;
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    RealLimitsHarness h;
    h.create();
    auto &ui = h.ui();
    ASSERT_EQ(ui.ListBox1->count(), 2);
    ASSERT_TRUE(h.dialogs.shown().isEmpty());
    h.form->AllMoviesList.Objects(1)->ImageName = QStringLiteral("slow.jpg");

    h.form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
    AnswerWatch watch;
    bool held = false;
    bool actionsDisabled = false;
    qsizetype cataloguesDuringRequest = -1;
    watch.onTick = [&] {
        if (held || !h.form->deviceActionsHeld())
            return;
        held = true;
        actionsDisabled = !ui.btnRefreshUlvo->isEnabled() && ui.ListBox1->isEnabled() &&
                          !ui.ButtonSendData->isEnabled() && !ui.cbUlvoFound->isEnabled() &&
                          ui.memoPlot->isReadOnly() && ui.edDirector->isReadOnly();
        // A click that reached the refresh before the button was disabled: it must not
        // start a second device request inside this one.
        Q_EMIT ui.btnRefreshUlvo->clicked(false);
        cataloguesDuringRequest = requestsFor(device, kCataloguePath).size();
    };
    QElapsedTimer clock;
    clock.start();
    ui.ListBox1->setCurrentRow(1); // the user's selection: a failure goes to the error box
    const qint64 took = clock.elapsed();

    EXPECT_LT(took, 20000);
    EXPECT_GE(took, 9000); // the speed floor, ten seconds
    EXPECT_LT(watch.longestGapMs(), 5000);
    EXPECT_TRUE(held);
    EXPECT_TRUE(actionsDisabled);
    ASSERT_EQ(h.dialogs.shown().size(), 1);
    EXPECT_EQ(h.dialogs.shown().first().kind, platform::ScriptedDialogs::Kind::Error);
    EXPECT_EQ(h.dialogs.shown().first().text, QStringLiteral("Trasferimento più lento di 1024 byte/s per 10 s"));
    // The editors follow the selection; everything is back in hand.
    EXPECT_EQ(ui.edTitle->toPlainText(), QStringLiteral("Film 2"));
    EXPECT_FALSE(h.form->deviceActionsHeld());
    EXPECT_TRUE(ui.btnRefreshUlvo->isEnabled());
    EXPECT_TRUE(ui.ListBox1->isEnabled());
    EXPECT_FALSE(ui.memoPlot->isReadOnly());
    // The refresh waited for the cover's end, then ran.
    EXPECT_EQ(cataloguesDuringRequest, 1);
    EXPECT_TRUE(MainWindowHarness::waitUntil([&] { return requestsFor(device, kCataloguePath).size() == 2; }, 10000));
    EXPECT_TRUE(MainWindowHarness::waitUntil([&] { return ui.ListBox1->count() == 2; }, 10000));
    EXPECT_EQ(h.dialogs.shown().size(), 1);
}

TEST(HostileDevice, ASaveWhoseAnswerDripsOrHangsHasBeenAnswered)
{
    for (const bool hang : {false, true}) {
        SCOPED_TRACE(hang ? "hang after the headers" : "drip");
        VirtualDevice d = deviceWith(numbered(1));
        if (hang)
            d.postShape.hangAfterBytes = 0;
        else
            d.postShape.dripBytesPerSecond = 1;
        d.postShape.generate = GeneratedBody::junk(1000);
        StandInDevice device({d});
        ASSERT_TRUE(device.start());
        RealLimitsHarness h;
        h.create();
        h.ui().memoPlot->setPlainText(QStringLiteral("nuova trama"));
        QElapsedTimer clock;
        clock.start();
        h.form->ButtonSendDataClick();
        EXPECT_LT(clock.elapsed(), 15000) << "well before the 20 s stall limit";
        EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join(QLatin1Char('|')).toStdString();
        const auto posts = requestsFor(device, QStringLiteral("/ulvo/desk/post_movie_data.php"));
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(partText(posts.first(), QStringLiteral("plot")), QStringLiteral("nuova trama"));
        EXPECT_FALSE(h.form->dataEdited());
    }
}

TEST(HostileDevice, ManyDevicesThatNeverAnswerDoNotKeepTheWindowAway)
{
    // A reading phase lists at most fifteen devices, and the test's namespace has one
    // broadcast address: fifteen devices that accept and never answer, a request each.
    constexpr int kDevices = 15;
    QList<VirtualDevice> devices;
    for (int i = 1; i <= kDevices; ++i) {
        VirtualDevice d;
        d.ip = QStringLiteral("10.77.0.%1").arg(i);
        d.id = QStringLiteral("D%1").arg(i);
        d.name = QStringLiteral("Muto %1").arg(i);
        d.httpMode = QStringLiteral("hang");
        devices.append(d);
    }
    StandInDevice device(devices);
    ASSERT_TRUE(device.start());
    AnswerWatch watch;
    QElapsedTimer clock;
    clock.start();
    MainWindowHarness h; // a 3 s stall limit, so the test takes under a minute
    const qint64 took = clock.elapsed();

    ASSERT_EQ(h.ui().cbUlvoFound->count(), kDevices);
    QStringList expected;
    for (int i = 1; i <= kDevices; ++i)
        expected << kCatalogueFailed + QStringLiteral("10.77.0.%1").arg(i);
    EXPECT_EQ(h.dialogs.texts(), expected);
    EXPECT_LT(took, kDevices * (3000 + 2000) + 10000);
    EXPECT_LT(watch.longestGapMs(), 5000);
    // The window showed early in the start-up, not at its end.
    ASSERT_GE(watch.windowShownAtMs(), 0);
    EXPECT_LT(watch.windowShownAtMs(), 20000);
    EXPECT_GT(took - watch.windowShownAtMs(), 20000);
}

TEST(HostileDevice, AnswersPastTheirCapsStopThere)
{
    // The caps, lowered for the test: the client reads no byte past them.
    const TForm1::AnswerCaps saved = TForm1::answerCaps();
    TForm1::setAnswerCaps({4 * 1024 * 1024, 256 * 1024});
    struct Reset {
        TForm1::AnswerCaps caps;
        ~Reset() { TForm1::setAnswerCaps(caps); }
    } reset{saved};

    // A catalogue of 50 MB: the entries whole within the first 4 MB stay, as for any failed
    // catalogue, and the device is left with most of its answer unsent.
    const QByteArray entry = R"({"id":"{i}","film_name":"Film {i}","position":"Generic.jpg","director":"","year":"",)"
                             R"("genre":"","duration":"","plot":"","cast":"","iso":"","path":"","media_type":1})";
    const qint64 count = 500000;
    VirtualDevice d;
    d.catalogueShape.generate = GeneratedBody::catalogue(count, entry);
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    EXPECT_EQ(h.dialogs.texts(), QStringList{kCatalogueFailed + QStringLiteral("127.0.0.1")});
    // Element i ends at 1 + (length of the elements up to i) + (i - 1) commas.
    const qint64 fixed = entry.size() - 2 * 3; // without its two "{i}"
    qint64 end = 0;
    int whole = 0;
    for (qint64 i = 1; i <= count; ++i) {
        end += 1 + fixed + 2 * QByteArray::number(i).size(); // "[" or "," before it
        if (end > 4 * 1024 * 1024)
            break;
        whole = int(i);
    }
    EXPECT_EQ(h.form->AllMoviesList.Count(), whole);
    EXPECT_EQ(storeTitles(*h.form).last(), QStringLiteral("Film %1").arg(whole));
    ASSERT_TRUE(device.waitForCount(QStringLiteral("http_sent"), 1)); // written once the device sees the end
    const auto sent = sentRecords(device, kCataloguePath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().value(QStringLiteral("outcome")).toString(), QStringLiteral("client_gone"));
    EXPECT_LT(sent.first().value(QStringLiteral("bodyBytes")).toDouble(), 20.0 * 1024 * 1024)
        << "of " << sent.first().value(QStringLiteral("length")).toDouble();
}

TEST(HostileDevice, AnErrorAnswerIsReadForItsStatusOnly)
{
    VirtualDevice d;
    d.catalogueStatus = 500;
    d.catalogueShape.generate = GeneratedBody::junk(qint64(200) * 1024 * 1024);
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    QElapsedTimer clock;
    clock.start();
    MainWindowHarness h;
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(h.dialogs.texts(), QStringList{kCatalogueFailed + QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(device.waitForCount(QStringLiteral("http_sent"), 1)); // written once the device sees the end
    const auto sent = sentRecords(device, kCataloguePath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_LT(sent.first().value(QStringLiteral("bodyBytes")).toDouble(), 20.0 * 1024 * 1024);
}

TEST(HostileDevice, ACoverPastItsCapIsRefusedWithItsMessage)
{
    const TForm1::AnswerCaps saved = TForm1::answerCaps();
    TForm1::setAnswerCaps({saved.catalogue, 1024 * 1024});
    struct Reset {
        TForm1::AnswerCaps caps;
        ~Reset() { TForm1::setAnswerCaps(caps); }
    } reset{saved};

    VirtualDevice d = deviceWith(numbered(2));
    StandInDevice device({d});
    ASSERT_TRUE(device.start());
    MainWindowHarness h;
    ASSERT_TRUE(h.dialogs.shown().isEmpty());
    VirtualDevice huge = d;
    huge.coverShape.generate = GeneratedBody::junk(qint64(100) * 1024 * 1024);
    ASSERT_TRUE(device.update({huge}));
    h.ui().ListBox1->setCurrentRow(1);
    ASSERT_EQ(h.dialogs.shown().size(), 1);
    EXPECT_EQ(h.dialogs.shown().first().text, QStringLiteral("Risposta troppo grande (oltre 1048576 byte)"));
    EXPECT_EQ(h.ui().edTitle->toPlainText(), QStringLiteral("Film 2"));
    ASSERT_TRUE(device.waitForCount(QStringLiteral("http_sent"), 1));
    const QList<QJsonObject> sent = device.received(QStringLiteral("http_sent"));
    EXPECT_LT(sent.last().value(QStringLiteral("bodyBytes")).toDouble(), 20.0 * 1024 * 1024);
}

TEST(HostileDevice, ACoverNameWithDotSegmentsIsNotRequested)
{
    // A server that resolves dot segments would serve these from outside the covers'
    // folder: the first entry, selected at start-up, asks for no cover.
    const QString names[] = {QStringLiteral("../../desk/post_movie_data.php"),
                             QStringLiteral("../../../../etc/passwd")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        Entry e;
        e.id = QStringLiteral("1");
        e.title = QStringLiteral("Trappola");
        e.cover = name;
        StandInDevice device({deviceWith({e})});
        ASSERT_TRUE(device.start());
        MainWindowHarness h;
        QStringList targets;
        for (const QJsonObject &r : device.received(QStringLiteral("http")))
            targets << r.value(QStringLiteral("target")).toString();
        EXPECT_EQ(targets, QStringList{kCataloguePath});
        EXPECT_TRUE(h.ui().ImagePoster->pixmap().isNull());
        EXPECT_TRUE(
            h.logLines().last().endsWith(QStringLiteral("Cover not requested, its name has a dot segment: ") + name))
            << h.logLines().last().toStdString();
        EXPECT_EQ(h.dialogs.texts(), QStringList());
    }
}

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
    EXPECT_LT(clock.elapsed(), 60000) << "seconds here, minutes with word-boundary wrapping";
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
    EXPECT_LT(clock.elapsed(), 60000); // generous for a loaded machine
    EXPECT_EQ(ui.edTitle->wordWrapMode(), QTextOption::WrapAnywhere);
    EXPECT_EQ(ui.memoPlot->wordWrapMode(), QTextOption::WrapAnywhere);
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

namespace {

// How a main window gets closed: by the program (its close button's slot, Alt+F4 in the
// window) or by a window manager, whose request reaches the window as a close event.
enum class CloseBy { Widget, WindowManager };

void closeWindow(TForm1 *form, CloseBy how)
{
    if (how == CloseBy::Widget)
        form->close();
    else
        QCoreApplication::postEvent(form->windowHandle(), new QCloseEvent);
}

// Closes the main window once, as soon as it shows (the window being created counts too).
class CloseWhenShown {
public:
    explicit CloseWhenShown(CloseBy how) : m_how(how)
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *form = qobject_cast<TForm1 *>(w);
                if (!form || !form->isVisible() || m_closedAtMs >= 0)
                    continue;
                m_closedAtMs = m_clock.elapsed();
                closeWindow(form, m_how);
            }
        });
        m_timer.start(50);
    }
    qint64 closedAtMs() const { return m_closedAtMs; }

private:
    CloseBy m_how;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_closedAtMs = -1;
};

template <typename T> int topLevelCount()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return int(std::count_if(windows.begin(), windows.end(), [](QWidget *w) { return qobject_cast<T *>(w); }));
}

// Every line of the run's log file(s) in the harness's temporary folder.
QStringList logFileLines(const QString &folder)
{
    QStringList lines;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("Log_Gyrafold_*.log")}, QDir::Files)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.endsWith('\n')) << bytes.toStdString();
        lines += QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    return lines;
}

} // namespace

TEST(HostileDevice, ClosingTheWindowWhileAHangingStartUpRunsEndsTheStartUpAtOnce)
{
    for (const CloseBy how : {CloseBy::Widget, CloseBy::WindowManager}) {
        SCOPED_TRACE(how == CloseBy::Widget ? "QWidget::close" : "close event of the window");
        // Three devices whose catalogues hang after their headers: each would hold start-up
        // for its full stall limit.
        QList<VirtualDevice> devices;
        for (int i = 1; i <= 3; ++i) {
            VirtualDevice d = deviceWith(numbered(3));
            d.ip = QStringLiteral("10.77.0.%1").arg(i);
            d.id = QStringLiteral("H%1").arg(i);
            d.catalogueShape.hangAfterBytes = 0;
            devices.append(d);
        }
        StandInDevice device(devices);
        ASSERT_TRUE(device.start());
        CloseWhenShown closer(how);
        QElapsedTimer clock;
        clock.start();
        RealLimitsHarness h;
        EXPECT_THROW(h.create(), TForm1::StartUpAbandoned);
        const qint64 took = clock.elapsed();

        // The window showed after its five seconds and was closed; the construction ended
        // right after, though the device holds the catalogue for twenty seconds more.
        EXPECT_GE(closer.closedAtMs(), 4500);
        EXPECT_LT(took, 15000) << "the hanging catalogue would hold it 20 s more";
        EXPECT_FALSE(h.form);
        // No box, not even the failed catalogue's; splash and window are gone.
        EXPECT_EQ(h.dialogs.texts(), QStringList());
        EXPECT_EQ(topLevelCount<TFormAbout>(), 0);
        EXPECT_EQ(topLevelCount<TForm1>(), 0);
        // Only the first device's catalogue was asked for, and nothing more comes.
        QTest::qWait(1000);
        EXPECT_EQ(requestsFor(device, kCataloguePath).size(), 1);
        EXPECT_EQ(device.received(QStringLiteral("http")).size(), 1);
        // The log holds its first line, whole.
        const QStringList lines = logFileLines(h.tempFolder());
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": ---- ULVO GYRAFOLD STAT ----"))) << lines[0].toStdString();
        // The next window starts as usual (no pump or state left behind).
        ASSERT_TRUE(device.update({deviceWith(numbered(2))}));
        MainWindowHarness again;
        EXPECT_EQ(again.form->AllMoviesList.Count(), 2);
        EXPECT_EQ(again.dialogs.texts(), QStringList());
    }
}

TEST(HostileDevice, ClosingTheWindowAfterStartUpIsTheUsualClose)
{
    for (const CloseBy how : {CloseBy::Widget, CloseBy::WindowManager}) {
        SCOPED_TRACE(how == CloseBy::Widget ? "QWidget::close" : "close event of the window");
        StandInDevice device({deviceWith(numbered(2))});
        ASSERT_TRUE(device.start());
        MainWindowHarness h;
        ASSERT_EQ(h.form->AllMoviesList.Count(), 2);
        h.form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.form.get()));
        closeWindow(h.form.get(), how);
        EXPECT_TRUE(MainWindowHarness::waitUntil([&] { return !h.form->isVisible(); }, 2000));
        // The program's event loop ends it; meanwhile nothing more goes to the device and no
        // box comes up.
        h.ui().btnRefreshUlvo->click();
        QTest::qWait(200);
        EXPECT_EQ(requestsFor(device, kCataloguePath).size(), 1);
        EXPECT_EQ(h.form->AllMoviesList.Count(), 2);
        EXPECT_EQ(h.dialogs.texts(), QStringList());
    }
}

namespace {

// The resident memory of this process at its highest since resetResidentPeak, in bytes.
double residentPeakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024;
    }
    return -1;
}
void resetResidentPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The lines of the log that tell why the catalogue of the stand-in device failed.
QStringList catalogueFailureLines(const QString &folder)
{
    QStringList lines = logFileLines(folder);
    lines.removeIf([](const QString &line) { return !line.contains(QStringLiteral("atalogue of 127.0.0.1 failed")); });
    return lines;
}

} // namespace

// Under 1 GB, this whole process (about 0.6 to 0.7 GB in a release build). A sanitizer build
// holds more for the same work: the address sanitizer keeps up to 256 MB of freed blocks
// (a growing body's earlier buffers among them) and a shadow of an eighth of the memory used.
#if defined(__SANITIZE_ADDRESS__)
constexpr double kClientPeakBound = 1.3e9;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr double kClientPeakBound = 1.3e9;
#else
constexpr double kClientPeakBound = 1e9;
#endif
#else
constexpr double kClientPeakBound = 1e9;
#endif

TEST(HostileDevice, NoCatalogueAnswerTakesTheClientPastOneGigabyte)
{
    // The real caps. Answers without end, of junk and of entries so small that more of them
    // fit in the answer's size limit than any device holds; and a real catalogue of 1,000,000
    // entries, which loads whole.
    const QByteArray small = R"({"id":"{i}","film_name":"F{i}","position":"","director":"","year":"","genre":"",)"
                             R"("duration":"","plot":"","cast":"","iso":"","path":"","media_type":1})";
    const QByteArray real = R"({"id":"{i}","film_name":"Film numero {i}","position":"Generic.jpg",)"
                            R"("director":"Regista","year":"1999","genre":"Drammatico","duration":"120","plot":"",)"
                            R"("cast":"Attori","iso":"film_{i}.iso","path":"\/mnt\/hdd\/{i}","media_type":2})";
    struct Case {
        const char *what;
        GeneratedBody body;
        qint64 entries;   // -1: some, as far as the limit let them arrive
        QStringList says; // the log line holds all of these
    };
    const Case cases[] = {
        {"junk without end",
         GeneratedBody::junk(qint64(16) << 30),
         0,
         {QStringLiteral("268435456 bytes read: Risposta troppo grande (oltre 268435456 byte)")}},
        {"small entries without end",
         GeneratedBody::catalogue(qint64(200) * 1000 * 1000, small),
         -1,
         {QStringLiteral("Risposta troppo grande (oltre 268435456 byte)"),
          QStringLiteral(" entries kept; The catalogue needs more than 720 MB of memory: cut after ")}},
        {"a real catalogue of 1,000,000 entries", GeneratedBody::catalogue(1000 * 1000, real), 1000 * 1000, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VirtualDevice d;
        d.catalogueShape.generate = c.body;
        d.covers[QStringLiteral("Generic.jpg")] = jpegOf(Qt::gray);
        StandInDevice device({d});
        ASSERT_TRUE(device.start());
        resetResidentPeak();
        {
            RealLimitsHarness h;
            h.create();
            const double peak = residentPeakBytes();
            EXPECT_LT(peak, kClientPeakBound);
            std::printf("  %s: resident peak %.0f MB, %d entries\n", c.what, peak / 1e6, h.form->AllMoviesList.Count());
            if (c.entries == 0)
                EXPECT_EQ(h.form->AllMoviesList.Count(), 0);
            else if (c.entries > 0)
                EXPECT_EQ(h.form->AllMoviesList.Count(), c.entries);
            else
                EXPECT_GT(h.form->AllMoviesList.Count(), 1000 * 1000);
            if (c.entries > 0) {
                EXPECT_TRUE(h.dialogs.shown().isEmpty()) << h.dialogs.texts().join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(h.form->AllMoviesList.Strings(int(c.entries) - 1), QStringLiteral("Film numero 1000000"));
                continue;
            }
            EXPECT_EQ(h.dialogs.texts(), QStringList{kCatalogueFailed + QStringLiteral("127.0.0.1")});
            const QStringList lines = catalogueFailureLines(h.tempFolder());
            ASSERT_EQ(lines.size(), 1);
            for (const QString &part : c.says)
                EXPECT_TRUE(lines.first().contains(part)) << lines.first().toStdString();
        }
    }
}

TEST(HostileDevice, TheLogSaysWhyACatalogueFailed)
{
    // The box is the same for every cause; the log line names it, with its figure.
    const TForm1::AnswerCaps saved = TForm1::answerCaps();
    struct Reset {
        TForm1::AnswerCaps caps;
        ~Reset() { TForm1::setAnswerCaps(caps); }
    } reset{saved};
    struct Case {
        const char *what;
        std::function<void(VirtualDevice &)> shape;
        QStringList says; // all of these, in the line
    };
    const Case cases[] = {
        {"an HTTP error",
         [](VirtualDevice &d) { d.catalogueStatus = 404; },
         {QStringLiteral("HTTP/1.1 404 Not Found"), QStringLiteral("0 bytes read")}},
        {"bad JSON",
         [](VirtualDevice &d) { d.catalogue = R"([{"id":"1"},])"; },
         {QStringLiteral("13 bytes read"), QStringLiteral("not valid JSON"),
          QStringLiteral("Invalid value. at offset 26")}},
        {"an element without a member",
         [](VirtualDevice &d) { d.catalogue = R"([{"id":"1"}])"; },
         {QStringLiteral("Catalogue element 0 has no \"film_name\"")}},
        {"an answer past the size limit",
         [](VirtualDevice &d) { d.catalogueShape.generate = GeneratedBody::junk(qint64(64) << 20); },
         {QStringLiteral("Risposta troppo grande (oltre 1048576 byte)"), QStringLiteral("1048576 bytes read")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TForm1::setAnswerCaps({1024 * 1024, saved.cover});
        VirtualDevice d;
        c.shape(d);
        StandInDevice device({d});
        ASSERT_TRUE(device.start());
        MainWindowHarness h;
        EXPECT_EQ(h.dialogs.texts(), QStringList{kCatalogueFailed + QStringLiteral("127.0.0.1")});
        const QStringList lines = catalogueFailureLines(h.tempFolder());
        ASSERT_EQ(lines.size(), 1);
        for (const QString &part : c.says)
            EXPECT_TRUE(lines.first().contains(part)) << lines.first().toStdString() << " lacks " << part.toStdString();
    }
}
