#pragma once

#include <QProgressBar>

// A progress bar whose value is a real number between 0 and 100, as the poster search
// advances it by 12.5 a picture: five pictures leave it at exactly 62.5.
class TFloatProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit TFloatProgressBar(QWidget *parent = nullptr);

    double progress() const { return m_value; }
    // Kept within 0 to 100.
    void setProgress(double value);

private:
    double m_value = 0;
};
