#pragma once

#include "mainlogic/TPanelPosition.h"

// Places along the main window's strip, in the toolkit's logical units (floats, so the
// halves of odd sizes are kept: the list panel stands at 430.5 in a 1262-wide window).
struct TRectF {
    double x = 0, y = 0, w = 0, h = 0;
};

// The seven strip children left to right, plus the two arrows (window coordinates).
struct TStripLayout {
    TRectF panelMovieList, image1, panelTitolo, image2, panelPoster, image3, panelMovieData1;
    TRectF arrowLeft, arrowRight;

    const TRectF &panel(TPanelPosition position) const;
};

// Lays the strip out from the form's sizes for a window formWidth wide. Connectors sit at
// half the preceding panel's bottom plus half their own height, and the plot panel keeps
// its own width while the middle panels take the list panel's.
TStripLayout recalcStripLayout(const TStripLayout &form, double formWidth);

// The strip X at which the panel's centre lies on the window's centre.
double stripTargetX(const TRectF &panel, double formWidth);

// Height of the plot editor fitted to its panel, keeping a bottom margin of 30.
double fittedPlotHeight(double panelHeight, double memoTop);
