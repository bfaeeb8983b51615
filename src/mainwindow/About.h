#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TFormAbout;
}

// The splash and about form: no code and no events of its own.
class TFormAbout : public QWidget {
    Q_OBJECT

public:
    explicit TFormAbout(QWidget *owner);
    ~TFormAbout() override;

    std::unique_ptr<Ui::TFormAbout> ui;
};
