#pragma once

#include <QPixmap>
#include <QString>

class QAbstractScrollArea;
class QLabel;
class QWidget;

// The main window's theme: one style sheet and the pictures drawn for it.
namespace Theme {

QString styleSheet();
// Font sizes of the forms are given in pixels, as the theme was drawn; turns the point
// sizes the form files carry into pixel sizes for a widget and all its children.
void usePixelFontSizes(QWidget *root);
// The open lists of a widget's combo boxes draw their rows with the style sheet's item
// rules (the selected row and the row under the pointer); the combos' own delegate
// paints every row alike.
void useStyledDropDowns(QWidget *root);
// Ends what can be used of a scrolling editor (its frame, view and scroll bars) `gap`
// pixels above a sibling that lies over its lower part; its place and size stay.
void keepAbove(QAbstractScrollArea *editor, const QWidget *below, int gap);
// Moves a label's text up (a field below it) or left (a field beside it) inside the
// label's own box, so that no glyph comes within `gap` pixels of the field, as far as
// the box allows. Call it once the label has its final font and text.
void keepTextClearOf(QLabel *label, const QWidget *field, int gap);
QPixmap panelPicture();
QPixmap connectorPicture();
QPixmap leftArrowPicture();
QPixmap rightArrowPicture();

} // namespace Theme
