#include "mainwindow/SceltaFileDaInviare.h"

#include "mainwindow/Theme.h"
#include "ui_SceltaFileDaInviare.h"

#include <QGuiApplication>
#include <QScreen>

TFormSceltaFileDaInviare *FormSceltaFileDaInviare = nullptr;

TFormSceltaFileDaInviare::TFormSceltaFileDaInviare(QWidget *parent)
    : QDialog(parent, Qt::Tool), ui(std::make_unique<Ui::TFormSceltaFileDaInviare>())
{
    ui->setupUi(this);
    Theme::usePixelFontSizes(this);
    setFixedSize(531, 253);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(ui->btnFileVideo, &QPushButton::clicked, this, &TFormSceltaFileDaInviare::btnFileVideoClick);
    connect(ui->btnFileAudio, &QPushButton::clicked, this, &TFormSceltaFileDaInviare::btnFileAudioClick);
    connect(ui->btnCartellaAudio, &QPushButton::clicked, this, &TFormSceltaFileDaInviare::btnCartellaAudioClick);
}

TFormSceltaFileDaInviare::~TFormSceltaFileDaInviare() = default;

void TFormSceltaFileDaInviare::btnFileVideoClick()
{
    FilterIndex = 1;
    accept();
}

void TFormSceltaFileDaInviare::btnFileAudioClick()
{
    FilterIndex = 2;
    accept();
}

void TFormSceltaFileDaInviare::btnCartellaAudioClick()
{
    FilterIndex = 3;
    accept();
}
