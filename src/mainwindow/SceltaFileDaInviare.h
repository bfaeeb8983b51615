#pragma once

#include <QDialog>
#include <QList>

#include <memory>

namespace Ui {
class TFormSceltaFileDaInviare;
}

// The send-choice dialog: which kind of content to send. Shown modally; a button closes it
// with OK, any other way of closing it is Cancel.
class TFormSceltaFileDaInviare : public QDialog {
    Q_OBJECT

public:
    explicit TFormSceltaFileDaInviare(QWidget *parent = nullptr);
    ~TFormSceltaFileDaInviare() override;

    // The kind chosen last: 1 video files, 2 audio files, 3 an audio folder; 0 before the
    // first choice. Kept between shows.
    qint32 FilterIndex = 0;

    std::unique_ptr<Ui::TFormSceltaFileDaInviare> ui;

public Q_SLOTS:
    void btnFileVideoClick();
    void btnFileAudioClick();
    void btnCartellaAudioClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Each explanation's middle line, as the form places it.
    QList<int> m_textMiddles;
};

extern TFormSceltaFileDaInviare *FormSceltaFileDaInviare;
