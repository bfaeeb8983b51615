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

    // Shows the form and returns once it is on screen and painted: a window manager maps
    // a new window some event passes after show(), and the caller blocks right after. Waits
    // at most maxWaitMs for the mapping.
    void showPainted(int maxWaitMs = 2000);

    std::unique_ptr<Ui::TFormAbout> ui;
};
