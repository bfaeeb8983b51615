#include "postersearch/FindPosters.h"

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Cerca Immagini su Web"));
    setFixedSize(826, 604);
    setProperty("ulvoBackground", true);
}
