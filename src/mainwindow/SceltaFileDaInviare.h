#pragma once

#include <QDialog>

// The send-choice dialog: which kind of content to send. Its choices come with the
// content upload; until then it is an empty dialog of the right size.
class TFormSceltaFileDaInviare : public QDialog {
    Q_OBJECT

public:
    explicit TFormSceltaFileDaInviare(QWidget *parent = nullptr);
};

extern TFormSceltaFileDaInviare *FormSceltaFileDaInviare;
