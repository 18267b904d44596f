#pragma once

#include <qcustomplot.h>

#include "controller/common/chart/FittingAxisTicker.h"
#include "controller/common/chart/HumiAxisFormatter.h"

// Ticks of a value axis: about eight major ticks with four minor ticks between them, labelled by
// a HumiAxisFormatter.
class ValueAxisTicker : public FittingAxisTicker {
  public:
    explicit ValueAxisTicker(HumiAxisFormatter formatter);
    const HumiAxisFormatter& formatter() const { return formatter_; }

  protected:
    // Steps of 1, 2 or 5 times a power of ten, never below 0.1: every label then reads exactly
    // with its one decimal.
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

  private:
    HumiAxisFormatter formatter_;
};
