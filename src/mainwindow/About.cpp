#include "mainwindow/About.h"

#include "mainwindow/Theme.h"
#include "ui_About.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

TFormAbout::TFormAbout(QWidget *owner)
    // A window of its own (no border), owned by the main window for its lifetime.
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::TFormAbout>())
{
    ui->setupUi(this);
    Theme::usePixelFontSizes(this);
    setFixedSize(518, 591);
    // Both labels are sized to their text; the version is centred in the form.
    ui->lblTitolo->adjustSize();
    ui->lblVersione->adjustSize();
    ui->lblVersione->move((width() - ui->lblVersione->width()) / 2, (height() - ui->lblVersione->height()) / 2);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFormAbout::~TFormAbout() = default;

void TFormAbout::showPainted(int maxWaitMs)
{
    show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QElapsedTimer clock;
    clock.start();
    while (windowHandle() && !windowHandle()->isExposed() && clock.elapsed() < maxWaitMs) {
        QThread::msleep(5);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
