/*
 * Shows a real percentage on an integer bar of 10000 steps; for example, 62.5 becomes value 6250.
 */
#include "postersearch/FloatProgressBar.h"

namespace {
constexpr int kSteps = 10000; // hundredths of a unit
}

TFloatProgressBar::TFloatProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, kSteps);
    setValue(0);
    setTextVisible(false);
}

void TFloatProgressBar::setProgress(double value)
{
    m_value = qBound(0.0, value, 100.0);
    setValue(qRound(m_value * kSteps / 100.0));
}
