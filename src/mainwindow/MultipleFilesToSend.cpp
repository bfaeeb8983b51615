/*
 * Builds the form from its designer file, sets its fonts in pixel sizes and a fixed size, and
 * makes both combos ignore the mouse; the global pointer starts null.
 */
#include "mainwindow/MultipleFilesToSend.h"

#include "mainwindow/Theme.h"
#include "ui_MultipleFilesToSend.h"

TFormMultipleFilesToSend *FormMultipleFilesToSend = nullptr;

TFormMultipleFilesToSend::TFormMultipleFilesToSend(QWidget *parent)
    : QWidget(parent, Qt::Window), ui(std::make_unique<Ui::TFormMultipleFilesToSend>())
{
    ui->setupUi(this);
    Theme::usePixelFontSizes(this);
    setFixedSize(539, 558);
    // The two combos do not react to the mouse.
    ui->cbPlayList->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->ComboBox1->setAttribute(Qt::WA_TransparentForMouseEvents);
}

TFormMultipleFilesToSend::~TFormMultipleFilesToSend() = default;
