/*
 * Tests the strip geometry: recalcStripLayout places the panels and pictures for a window width,
 * stripTargetX gives the strip offset that shows a panel, and fittedPlotHeight sizes the plot
 * editor. formLayout supplies the form's own rectangles as input. The expected numbers follow from
 * centring the first panel in a 1262-wide window and chaining the other children after it.
 */
#include "mainlogic/StripLayout.h"

#include <gtest/gtest.h>

namespace {
// The strip children as the form places them.
TStripLayout formLayout()
{
    TStripLayout s;
    s.panelMovieList = {144, 24, 401, 553};
    s.image1 = {536, 266, 313, 71};
    s.panelTitolo = {576, 24, 409, 553};
    s.image2 = {1471, 270, 305, 73};
    s.panelPoster = {990, 32, 409, 553};
    s.image3 = {1240, 270, 305, 73};
    s.panelMovieData1 = {1432, 32, 409, 553};
    s.arrowLeft = {336, 520, 81, 81};
    s.arrowRight = {864, 520, 89, 81};
    return s;
}
} // namespace

TEST(StripLayout, PlacesForA1262WideWindow)
{
    // The panels line up from (1262 − 401) / 2 = 430.5, each child starting where the one before
    // ends: 430.5 + 401 = 831.5 for Image1, 831.5 + 313 = 1144.5 for PanelTitolo, and so on. The
    // arrows sit 20 px outside the first panel (329.5 + 81 = 410.5, and 831.5 + 20 = 851.5), with
    // their bottoms level with the panel's bottom at 496 + 81 = 577.
    const TStripLayout s = recalcStripLayout(formLayout(), 1262);
    struct Case {
        const char *name;
        TRectF actual, expected;
    };
    const Case cases[] = {
        {"PanelMovieList", s.panelMovieList, {430.5, 24, 401, 553}},
        {"Image1", s.image1, {831.5, 324, 313, 71}},
        {"PanelTitolo", s.panelTitolo, {1144.5, 24, 401, 553}},
        {"Image2", s.image2, {1545.5, 325, 305, 73}},
        {"PanelPoster", s.panelPoster, {1850.5, 24, 401, 553}},
        {"Image3", s.image3, {2251.5, 325, 305, 73}},
        {"PanelMovieData1", s.panelMovieData1, {2556.5, 24, 409, 553}},
        {"ImageControlLeft", s.arrowLeft, {329.5, 496, 81, 81}},
        {"ImageControlRight", s.arrowRight, {851.5, 496, 89, 81}},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(c.actual.x, c.expected.x) << c.name;
        EXPECT_DOUBLE_EQ(c.actual.y, c.expected.y) << c.name;
        EXPECT_DOUBLE_EQ(c.actual.w, c.expected.w) << c.name;
        EXPECT_DOUBLE_EQ(c.actual.h, c.expected.h) << c.name;
    }
}

TEST(StripLayout, SlideTargets)
{
    const TStripLayout s = recalcStripLayout(formLayout(), 1262);
    // Each target centres its panel in the window. For example, the 409-wide last panel gives
    // (1262 − 409) / 2 − 2556.5 = −2130, and the title panel gives 430.5 − 1144.5 = −714.
    EXPECT_DOUBLE_EQ(stripTargetX(s.panel(ppMovieList), 1262), 0);
    EXPECT_DOUBLE_EQ(stripTargetX(s.panel(ppMovieTitle), 1262), -714);
    EXPECT_DOUBLE_EQ(stripTargetX(s.panel(ppMoviePoster), 1262), -1420);
    EXPECT_DOUBLE_EQ(stripTargetX(s.panel(ppMovieData1), 1262), -2130);
}

TEST(StripLayout, PlotEditorKeepsItsBottomMargin)
{
    // For these numbers, 64 + 459 leaves 30 of the panel's 553 below the editor.
    EXPECT_DOUBLE_EQ(fittedPlotHeight(553, 64), 459);
}
