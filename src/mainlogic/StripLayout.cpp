/*
 * Computes the main window's strip geometry. The list panel is centred in the window, and each
 * connector and panel then starts at the right edge of the one before it. The arrows sit at the
 * list panel's bottom, one on each side. stripTargetX gives the shift that centres a chosen panel.
 */
#include "mainlogic/StripLayout.h"

const TRectF &TStripLayout::panel(TPanelPosition position) const
{
    switch (position) {
    case ppMovieList:
        return panelMovieList;
    case ppMovieTitle:
        return panelTitolo;
    case ppMoviePoster:
        return panelPoster;
    case ppMovieData1:
        break;
    }
    // ppMovieData1, and any value outside the enumeration, yields the plot panel.
    return panelMovieData1;
}

TStripLayout recalcStripLayout(const TStripLayout &form, double FW)
{
    constexpr double kArrowGap = 20;
    TStripLayout s = form;
    TRectF &pml = s.panelMovieList;
    // Centred: with FW 1262 and w 401, x is 631 - 200.5 = 430.5.
    pml.x = FW / 2 - pml.w / 2;

    s.image1.x = pml.x + pml.w;
    s.image1.y = (pml.y + pml.h) / 2 + s.image1.h / 2;

    s.panelTitolo = {s.image1.x + s.image1.w, pml.y, pml.w, pml.h};

    s.image2.x = s.panelTitolo.x + s.panelTitolo.w;
    s.image2.y = (s.panelTitolo.y + s.panelTitolo.h) / 2 + s.image2.h / 2;

    s.panelPoster = {s.image2.x + s.image2.w, pml.y, pml.w, pml.h};

    s.image3.x = s.panelPoster.x + s.panelPoster.w;
    s.image3.y = (s.panelPoster.y + s.panelPoster.h) / 2 + s.image3.h / 2;

    s.panelMovieData1.x = s.image3.x + s.image3.w;
    s.panelMovieData1.y = pml.y;
    s.panelMovieData1.h = pml.h;

    // Both arrows are bottom-aligned with the list panel and kept 20 units from its sides.
    s.arrowLeft.y = pml.y + pml.h - s.arrowLeft.h;
    s.arrowLeft.x = pml.x - s.arrowLeft.w - kArrowGap;
    s.arrowRight.y = pml.y + pml.h - s.arrowRight.h;
    s.arrowRight.x = pml.x + pml.w + kArrowGap;
    return s;
}

double stripTargetX(const TRectF &panel, double FW)
{
    // With panel x 430.5, w 401 and FW 1262, the centre is 631, so the result is 0.
    return FW / 2 - (panel.x + panel.w / 2);
}

double fittedPlotHeight(double panelHeight, double memoTop)
{
    return panelHeight - memoTop - 30;
}
