#pragma once

#include <qcustomplot.h>

#include "controller/common/chart/FittingAxisTicker.h"

// Ticks of the reading-number axis: whole numbers only, however far the user zooms in.
class NumberAxisTicker : public FittingAxisTicker {
  public:
    NumberAxisTicker();

  protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;
};
