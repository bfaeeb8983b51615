#include "mainwindow/About.h"

#include "mainwindow/Theme.h"
#include "ui_About.h"

#include <QGuiApplication>
#include <QScreen>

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
