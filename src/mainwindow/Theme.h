#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

// The main window's theme: one style sheet and the pictures drawn for it.
namespace Theme {

QString styleSheet();
// Font sizes of the forms are given in pixels, as the theme was drawn; turns the point
// sizes the form files carry into pixel sizes for a widget and all its children.
void usePixelFontSizes(QWidget *root);
QPixmap panelPicture();
QPixmap connectorPicture();
QPixmap leftArrowPicture();
QPixmap rightArrowPicture();

} // namespace Theme
