// Start-up, face, timers and event wiring of the main window.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "device/UlvoDevice.h"
#include "mainwindow/About.h"
#include "mainwindow/MemoText.h"
#include "mainwindow/Theme.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include "cuesheet/CUEFileInfo.h"
#include "platform/Dialogs.h"
#include "platform/PlatformError.h"
#include "platform/Transport.h"
#include "postersearch/FindPosters.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QScreen>

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>()), TimerSplash(new QTimer(this)), TimerTapKey(new QTimer(this)),
      TimerFindUlvo(new QTimer(this))
{
    ui->setupUi(this);
    for (QPlainTextEdit *memo : {ui->edTitle, ui->memoGenre, ui->memoCast, ui->memoPlot})
        prepareMemo(memo);
    Theme::usePixelFontSizes(this);
    setFixedSize(1262, 610);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    applyTheme();

    TimerSplash->setInterval(1000);
    TimerTapKey->setInterval(1000);
    TimerFindUlvo->setInterval(3000);

    // The UDP client is active from creation: one socket for the whole run.
    IdUDPClient1 = std::make_unique<platform::UdpClient>();
    IdUDPClient1->setHost(UlvoDevice::kInitialUdpHost);
    IdUDPClient1->setPort(UlvoDevice::kUdpPort);

    // The form's layout of the strip, before recalcPositions replaces it.
    auto rectOf = [](const QWidget *w) {
        return TRectF{double(w->x()), double(w->y()), double(w->width()), double(w->height())};
    };
    m_strip.panelMovieList = rectOf(ui->PanelMovieList);
    m_strip.image1 = rectOf(ui->Image1);
    m_strip.panelTitolo = rectOf(ui->PanelTitolo);
    m_strip.image2 = rectOf(ui->Image2);
    m_strip.panelPoster = rectOf(ui->PanelPoster);
    m_strip.image3 = rectOf(ui->Image3);
    m_strip.panelMovieData1 = rectOf(ui->PanelMovieData1);
    m_strip.arrowLeft = rectOf(ui->ImageControlLeft);
    m_strip.arrowRight = rectOf(ui->ImageControlRight);
    m_stripX = ui->PanelContenitore->x();

    wireEvents();
    // Everything that could start a device request, or change what one works on; the entry
    // list stays usable (see DeviceTraffic).
    m_traffic.setControls({{ui->btnRefreshUlvo, ui->btnAddUlvoManually, ui->cbUlvoFound, ui->cbTipoContenuto,
                            ui->ckTuttiContenuti, ui->ckNoCopertina, ui->ButtonSendData, ui->Button1, ui->btnSendFile,
                            ui->btnFindInUlvo, ui->btnCaricaLocandinaDaDisco, ui->btnCercaImmaginiWeb},
                           {ui->edTitle, ui->memoGenre, ui->memoCast, ui->memoPlot},
                           {ui->edDirector, ui->edYear, ui->edDuration},
                           {ui->btnRefreshUlvo, ui->btnAddUlvoManually, ui->btnSendFile}});
    // Device requests keep the window painting (see DeviceTraffic).
    platform::setEventPump([this] { pumpEvents(); });
    try {
        FormCreate();
    } catch (...) {
        platform::setEventPump(nullptr);
        throw;
    }
}

TForm1::~TForm1()
{
    platform::setEventPump(nullptr);
}

namespace {
TForm1::AnswerCaps g_answerCaps;
} // namespace

void TForm1::setAnswerCaps(const AnswerCaps &caps)
{
    g_answerCaps = caps;
}

TForm1::AnswerCaps TForm1::answerCaps()
{
    return g_answerCaps;
}

namespace {
// A start-up still busy with its devices after this long shows the window meanwhile.
constexpr qint64 kShowDuringStartUpMs = 5000;
} // namespace

void TForm1::pumpEvents()
{
    if (m_creating && !m_traffic.closed() && !isVisible() && m_creationClock.elapsed() >= kShowDuringStartUpMs)
        show(); // the splash stays in front until start-up is over
    m_traffic.pump();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program: whatever runs ends at the transport's next
    // call of the pump, and nothing after it asks the device or the user anything.
    if (m_traffic.uploadRunning() && GyrafoldLog)
        GyrafoldLog->WriteLog(QStringLiteral("Upload ended: the main window was closed"));
    m_traffic.windowClosed();
    QWidget::closeEvent(event);
}

void TForm1::deviceAction(const std::function<void()> &handler)
{
    if (m_traffic.closed())
        return;
    if (m_traffic.handlersWait()) {
        // Reached while a request runs (its events are being processed): after it.
        QTimer::singleShot(50, this, [this, handler] { deviceAction(handler); });
        return;
    }
    guarded(handler);
}

void TForm1::applyTheme()
{
    setProperty("ulvoBackground", true);
    setStyleSheet(Theme::styleSheet());
    Theme::useStyledDropDowns(this);
    const QPixmap connector = Theme::connectorPicture();
    for (QLabel *image : {ui->Image1, ui->Image2, ui->Image3})
        image->setPixmap(connector);
    ui->ImageControlLeft->setPixmap(Theme::leftArrowPicture());
    ui->ImageControlRight->setPixmap(Theme::rightArrowPicture());
    setOpacity(ui->ImageControlLeft, 0.2);
    setOpacity(ui->ImageControlRight, 0.2);
    setOpacity(ui->btnCercaImmaginiWeb, 0.3);
    setOpacity(ui->btnCaricaLocandinaDaDisco, 0.3);
    setOpacity(ui->ProgressBar1, 0.5);
    ui->ProgressBar1->setRange(0, 100);
    ui->ProgressBar1->raise(); // lies over "Nuovo Contenuto..."
    // The arrows stand in front of the strip.
    ui->ImageControlLeft->raise();
    ui->ImageControlRight->raise();
    ui->cbUlvoFound->setCurrentIndex(-1);

    // The form's label boxes overlap their fields by a few pixels: the text moves inside
    // its box to stay clear of the field.
    const std::pair<QLabel *, QWidget *> labelled[] = {
        {ui->Label2, ui->cbUlvoFound},   {ui->lblTipoContenuto, ui->cbTipoContenuto},
        {ui->Label1, ui->edFiltro},      {ui->lblDirector, ui->edDirector},
        {ui->lblYear, ui->edYear},       {ui->lblDuration, ui->edDuration},
        {ui->LabelGenre, ui->memoGenre}, {ui->lblcast, ui->memoCast},
        {ui->lblPlot, ui->memoPlot},
    };
    for (const auto &[label, field] : labelled)
        Theme::keepTextClearOf(label, field, 2);
}

void TForm1::wireEvents()
{
    auto on = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    // Handlers that may reach a device (or change what a request works on) wait for the
    // end of a running device request.
    auto onDevice = [this](auto *sender, auto signal, void (TForm1::*handler)()) {
        connect(sender, signal, this, [this, handler] { deviceAction([this, handler] { (this->*handler)(); }); });
    };
    // A timer that ticks while a device request runs (or, for the splash, while the window
    // is still being created) lets the tick pass; it ticks again.
    auto onTimer = [this](QTimer *timer, void (TForm1::*handler)(), bool waitForCreation) {
        connect(timer, &QTimer::timeout, this, [this, handler, waitForCreation] {
            if (m_traffic.handlersWait() || m_traffic.closed() || (waitForCreation && m_creating))
                return;
            guarded([this, handler] { (this->*handler)(); });
        });
    };
    onTimer(TimerSplash, &TForm1::TimerSplashTimer, true);
    onTimer(TimerTapKey, &TForm1::TimerTapKeyTimer, false);
    onTimer(TimerFindUlvo, &TForm1::TimerFindUlvoTimer, false);

    onDevice(ui->btnRefreshUlvo, &QPushButton::clicked, &TForm1::btnRefreshUlvoClick);
    onDevice(ui->btnAddUlvoManually, &QPushButton::clicked, &TForm1::btnAddUlvoManuallyClick);
    onDevice(ui->btnSendFile, &QPushButton::clicked, &TForm1::btnSendFileClick);
    on(ui->Test, &QPushButton::clicked, &TForm1::TestClick);
    onDevice(ui->btnCercaImmaginiWeb, &QPushButton::clicked, &TForm1::btnCercaImmaginiWebClick);
    onDevice(ui->btnCaricaLocandinaDaDisco, &QPushButton::clicked, &TForm1::btnCaricaLocandinaDaDiscoClick);
    onDevice(ui->btnFindInUlvo, &QPushButton::clicked, &TForm1::btnFindInUlvoClick);
    onDevice(ui->ButtonSendData, &QPushButton::clicked, &TForm1::ButtonSendDataClick);
    onDevice(ui->Button1, &QPushButton::clicked, &TForm1::ButtonSendDataClick);

    // A selection that waited for a request is the user's last one: when the handler has run
    // since (for another selection made meanwhile), it would only fetch the same cover again.
    connect(ui->ListBox1, &TEntryListBox::currentRowChanged, this, [this] {
        const quint64 runsBefore = m_selectionRuns;
        deviceAction([this, runsBefore] {
            if (m_selectionRuns == runsBefore)
                ListBox1Change();
        });
    });
    onDevice(ui->cbUlvoFound, &QComboBox::currentIndexChanged, &TForm1::cbUlvoFoundChange);
    onDevice(ui->cbTipoContenuto, &QComboBox::currentIndexChanged, &TForm1::cbTipoContenutoChange);
    onDevice(ui->ckTuttiContenuti, &QCheckBox::toggled, &TForm1::ckTuttiContenutiChange);
    // A click asks first; the box toggles, and its change handler refills, afterwards.
    onDevice(ui->ckNoCopertina, &ClickFirstCheckBox::clickedBeforeToggle, &TForm1::ckNoCopertinaClick);
    onDevice(ui->ckNoCopertina, &QCheckBox::toggled, &TForm1::ckNoCopertinaChange);

    // Memos report every change of their text, the program's own included.
    for (QPlainTextEdit *memo : {ui->edTitle, ui->memoGenre, ui->memoCast, ui->memoPlot}) {
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
            if (!m_filling)
                m_filled[memo].edited = true;
        });
        on(memo, &QPlainTextEdit::textChanged, &TForm1::edTitleChange);
    }
    // One-line edits report a change only when the user commits an edited text
    // (Return, or leaving the field), never when the program sets it.
    for (QLineEdit *edit : {ui->edDirector, ui->edYear, ui->edDuration}) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] {
            m_lineEditDirty[edit] = true;
            m_filled[edit].edited = true;
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            if (m_lineEditDirty.value(edit)) {
                m_lineEditDirty[edit] = false;
                guarded([this] { edTitleChange(); });
            }
        });
    }

    for (QObject *watched :
         std::initializer_list<QObject *>{ui->edFiltro, ui->ImageControlLeft, ui->ImageControlRight,
                                          ui->btnCercaImmaginiWeb, ui->btnCaricaLocandinaDaDisco, ui->PanelMovieData1})
        watched->installEventFilter(this);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    auto isLeftRelease = [&] {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
    };
    if (watched == ui->edFiltro && type == QEvent::FocusIn) {
        // Only the user entering the field asks: a click, Tab or a shortcut into it. The
        // window or a popup giving the focus back (as a closing prompt does) is no entry.
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            deviceAction([this] { edFiltroEnter(); });
            break;
        default:
            break;
        }
    } else if (watched == ui->edFiltro && type == QEvent::KeyRelease) {
        guarded([this] { edFiltroKeyUp(); });
    } else if (watched == ui->ImageControlLeft) {
        if (type == QEvent::MouseButtonRelease && isLeftRelease())
            guarded([this] { btnLeftClick(); });
        else if (type == QEvent::Enter)
            ImageControlLeftMouseEnter();
        else if (type == QEvent::Leave)
            ImageControlLeftMouseLeave();
    } else if (watched == ui->ImageControlRight) {
        if (type == QEvent::MouseButtonRelease && isLeftRelease())
            guarded([this] { btnRightClick(); });
        else if (type == QEvent::Enter)
            ImageControlRightMouseEnter();
        else if (type == QEvent::Leave)
            ImageControlRightMouseLeave();
    } else if (watched == ui->btnCercaImmaginiWeb) {
        if (type == QEvent::Enter)
            btnCercaImmaginiWebMouseEnter();
        else if (type == QEvent::Leave)
            btnCercaImmaginiWebMouseLeave();
    } else if (watched == ui->btnCaricaLocandinaDaDisco) {
        if (type == QEvent::Enter)
            btnCaricaLocandinaDaDiscoMouseEnter();
        else if (type == QEvent::Leave)
            btnCaricaLocandinaDaDiscoMouseLeave();
    } else if (watched == ui->PanelMovieData1 && type == QEvent::Resize) {
        PanelMovieData1Resize();
    }
    return QWidget::eventFilter(watched, event);
}

bool TForm1::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    else if (event->type() == QEvent::Resize)
        FormResize();
    return QWidget::event(event);
}

void TForm1::guarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const WindowClosed &) {
        // The window was closed while the handler waited for a device: it ends here, silently.
    } catch (const platform::PlatformError &e) {
        platform::dialogs().showError(e.message());
    } catch (const std::exception &e) {
        platform::dialogs().showError(QString::fromLocal8Bit(e.what()));
    }
}

void TForm1::setOpacity(QWidget *widget, qreal opacity)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

qreal TForm1::opacityOf(const QWidget *widget)
{
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

void TForm1::FormCreate()
{
    m_creating = true;
    m_creationClock.start();
    const auto created = qScopeGuard([this] { m_creating = false; });

    // The log first: without it the program does not start.
    GyrafoldLog = std::make_unique<TGyrafoldLog>();
    GyrafoldLog->WriteLog(QStringLiteral("---- ULVO GYRAFOLD STAT ----"));

    chDelimiter = QLatin1Char('/');
    FILES_SENDED.clear();
    CurrentPanelPosition = ppMovieList;

    // "Video" selected without running the change handler: the labels keep their texts.
    {
        const QSignalBlocker blocker(ui->cbTipoContenuto);
        ui->cbTipoContenuto->clear();
        ui->cbTipoContenuto->addItem(QStringLiteral("Video"));
        ui->cbTipoContenuto->addItem(QStringLiteral("Audio"));
        ui->cbTipoContenuto->setCurrentIndex(0);
    }

    // The panels of the strip, by position.
    Dictionary.clear();
    Dictionary.insert(ppMovieList, ui->PanelMovieList);
    Dictionary.insert(ppMovieTitle, ui->PanelTitolo);
    Dictionary.insert(ppMoviePoster, ui->PanelPoster);
    Dictionary.insert(ppMovieData1, ui->PanelMovieData1);

    AllMoviesList.Clear();

    // The broadcast addresses of this computer.
    DumpBindings();

    clearListBox();
    fillEditor(ui->edTitle, QString());

    FormAbout = new TFormAbout(this);

    recalcPositions();

    // The splash, painted before the first discovery blocks the thread (one pass of
    // the events is not enough under a window manager, see showPainted).
    FormAbout->showPainted();
    // Its time on screen counts from here.
    TimerSplash->start();

    DataEdited = false;

    // The first discovery, with the catalogue of every device found.
    btnRefreshUlvoClick();

    FormActivate();
}

void TForm1::FormActivate()
{
    GotoPosition(CurrentPanelPosition);
}

void TForm1::FormResize()
{
    // Fixed border: nothing to do.
}

void TForm1::TimerSplashTimer()
{
    TimerSplash->stop();
    if (!FormAbout->isVisible()) {
        FormAbout->show();
        TimerSplash->setInterval(3000);
        TimerSplash->start();
    } else {
        FormAbout->close();
    }
}

void TForm1::TestClick()
{
    if (Form2) {
        Form2->setWindowModality(Qt::ApplicationModal);
        Form2->show();
    }
}

void TForm1::IdUDPServer1UDPRead()
{
    // The UDP server is never activated.
}

std::unique_ptr<TTrackFileList> TForm1::getCUEFileList(const QString &aFileName)
{
    return ::getCUEFileList(aFileName);
}
