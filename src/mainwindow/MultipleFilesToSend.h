#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TFormMultipleFilesToSend;
}

// A playlist choice, a track list and an album picture. Created at start-up and never
// shown; it has no events.
class TFormMultipleFilesToSend : public QWidget {
    Q_OBJECT

public:
    explicit TFormMultipleFilesToSend(QWidget *parent = nullptr);
    ~TFormMultipleFilesToSend() override;

    std::unique_ptr<Ui::TFormMultipleFilesToSend> ui;
};

extern TFormMultipleFilesToSend *FormMultipleFilesToSend;
