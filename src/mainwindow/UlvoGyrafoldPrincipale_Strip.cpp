// The panel strip: layout, slide, arrows and hover effects.
#include "mainwindow/UlvoGyrafoldPrincipale.h"

#include "mainwindow/Theme.h"
#include "ui_UlvoGyrafoldPrincipale.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVariantAnimation>

#include <cmath>

namespace {
void place(QWidget *widget, const TRectF &r)
{
    widget->setGeometry(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.w)), int(std::lround(r.h)));
}
} // namespace

void TForm1::recalcPositions()
{
    m_strip = recalcStripLayout(m_strip, width());
    place(ui->PanelMovieList, m_strip.panelMovieList);
    place(ui->Image1, m_strip.image1);
    place(ui->PanelTitolo, m_strip.panelTitolo);
    place(ui->Image2, m_strip.image2);
    place(ui->PanelPoster, m_strip.panelPoster);
    place(ui->Image3, m_strip.image3);
    place(ui->PanelMovieData1, m_strip.panelMovieData1);
    PanelMovieData1Resize(); // its height was just set, even when it did not change
    place(ui->ImageControlLeft, m_strip.arrowLeft);
    place(ui->ImageControlRight, m_strip.arrowRight);
    // The container draws nothing; it only has to be large enough for Qt not to clip
    // its children, which stand outside its zero height in the form.
    const TRectF &last = m_strip.panelMovieData1;
    ui->PanelContenitore->resize(int(std::ceil(last.x + last.w)), int(std::ceil(last.y + last.h)));
}

void TForm1::GotoPosition(TPanelPosition)
{
    // The current position is centred whatever the argument; every caller of the main
    // window passes CurrentPanelPosition.
    const TRectF &p = m_strip.panel(CurrentPanelPosition);
    const double target = stripTargetX(p, width());

    if (!m_stripAnimation) {
        m_stripAnimation = new QVariantAnimation(this);
        m_stripAnimation->setEasingCurve(QEasingCurve::Linear);
        connect(m_stripAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_stripX = value.toDouble();
            ui->PanelContenitore->move(int(std::lround(m_stripX)), ui->PanelContenitore->y());
        });
    }
    // A new slide starts from wherever the strip is now.
    m_stripAnimation->stop();
    m_stripAnimation->setDuration(300);
    m_stripAnimation->setStartValue(m_stripX);
    m_stripAnimation->setEndValue(target);
    m_stripAnimation->start();

    ui->ImageControlLeft->setVisible(CurrentPanelPosition != ppMovieList);
    ui->ImageControlRight->setVisible(CurrentPanelPosition != ppMovieData1);
}

void TForm1::btnLeftClick()
{
    if (CurrentPanelPosition > ppMovieList) {
        CurrentPanelPosition = TPanelPosition(CurrentPanelPosition - 1);
        GotoPosition(CurrentPanelPosition);
    }
}

void TForm1::btnRightClick()
{
    if (ui->ListBox1->count() > 0 && ui->ListBox1->currentRow() >= 0 && CurrentPanelPosition < ppMovieData1) {
        CurrentPanelPosition = TPanelPosition(CurrentPanelPosition + 1);
        GotoPosition(CurrentPanelPosition);
    }
}

void TForm1::fadeOpacity(QWidget *widget, qreal to)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect)
        return;
    if (QPropertyAnimation *running = m_fades.value(widget))
        running->stop();
    auto *fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(1000);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setStartValue(effect->opacity()); // a leave during an enter fade reverses from here
    fade->setEndValue(to);
    m_fades[widget] = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void TForm1::ImageControlLeftMouseEnter()
{
    fadeOpacity(ui->ImageControlLeft, 1.0);
}
void TForm1::ImageControlLeftMouseLeave()
{
    fadeOpacity(ui->ImageControlLeft, 0.2);
}
void TForm1::ImageControlRightMouseEnter()
{
    fadeOpacity(ui->ImageControlRight, 1.0);
}
void TForm1::ImageControlRightMouseLeave()
{
    fadeOpacity(ui->ImageControlRight, 0.2);
}
void TForm1::btnCercaImmaginiWebMouseEnter()
{
    setOpacity(ui->btnCercaImmaginiWeb, 1.0);
}
void TForm1::btnCercaImmaginiWebMouseLeave()
{
    setOpacity(ui->btnCercaImmaginiWeb, 0.3);
}
void TForm1::btnCaricaLocandinaDaDiscoMouseEnter()
{
    setOpacity(ui->btnCaricaLocandinaDaDisco, 1.0);
}
void TForm1::btnCaricaLocandinaDaDiscoMouseLeave()
{
    setOpacity(ui->btnCaricaLocandinaDaDisco, 0.3);
}

void TForm1::PanelMovieData1Resize()
{
    const double h = fittedPlotHeight(ui->PanelMovieData1->height(), ui->memoPlot->y());
    ui->memoPlot->resize(ui->memoPlot->width(), int(std::lround(h)));
    // Fitted to the panel, the editor reaches under "Salva": what can be used of it ends
    // above the button.
    Theme::keepAbove(ui->memoPlot, ui->Button1, 2);
}
