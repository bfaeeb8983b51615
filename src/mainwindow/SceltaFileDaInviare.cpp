#include "mainwindow/SceltaFileDaInviare.h"

TFormSceltaFileDaInviare *FormSceltaFileDaInviare = nullptr;

TFormSceltaFileDaInviare::TFormSceltaFileDaInviare(QWidget *parent) : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FormSceltaFileDaInviare"));
    setWindowTitle(QStringLiteral("Invia contenuti ad ULVO"));
    setFixedSize(531, 253);
    setProperty("ulvoBackground", true);
}
