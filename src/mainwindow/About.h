#pragma once

#include <QWidget>

namespace Ui {
class TFormAbout;
}

// The splash and about form: no code and no events of its own.
class TFormAbout : public QWidget {
    Q_OBJECT

public:
    explicit TFormAbout(QWidget *owner);
    ~TFormAbout() override;

    Ui::TFormAbout *ui;
};
