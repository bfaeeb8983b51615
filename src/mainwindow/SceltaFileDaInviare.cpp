#include "mainwindow/SceltaFileDaInviare.h"

#include "mainwindow/Theme.h"
#include "ui_SceltaFileDaInviare.h"

#include <QGuiApplication>
#include <QLabel>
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
    for (const QLabel *label : {ui->lblFileVideo, ui->lblFileAudio, ui->lblCartellaAudio})
        m_textMiddles.append(label->geometry().center().y());
    connect(ui->btnFileVideo, &QPushButton::clicked, this, &TFormSceltaFileDaInviare::btnFileVideoClick);
    connect(ui->btnFileAudio, &QPushButton::clicked, this, &TFormSceltaFileDaInviare::btnFileAudioClick);
    connect(ui->btnCartellaAudio, &QPushButton::clicked, this, &TFormSceltaFileDaInviare::btnCartellaAudioClick);
}

TFormSceltaFileDaInviare::~TFormSceltaFileDaInviare() = default;

void TFormSceltaFileDaInviare::showEvent(QShowEvent *event)
{
    // In the theme's 14 pixels the explanations take more lines than their boxes hold: each
    // box grows to its text about the same middle line, so the text stays centred beside
    // its button and nothing of it is cut.
    QLabel *const labels[] = {ui->lblFileVideo, ui->lblFileAudio, ui->lblCartellaAudio};
    for (int i = 0; i < 3; ++i) {
        QLabel *label = labels[i];
        label->ensurePolished();
        const int height = qMax(label->height(), label->heightForWidth(label->width()));
        label->setGeometry(label->x(), m_textMiddles.at(i) - (height - 1) / 2, label->width(), height);
    }
    QDialog::showEvent(event);
}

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
