#pragma once

#include <qcustomplot.h>

#include "controller/common/chart/TickLabelRoom.h"

// A number ticker that makes fewer ticks than it would like when their labels would overlap on
// the axis's current length.
class FittingAxisTicker : public QCPAxisTicker {
  public:
    explicit FittingAxisTicker(int preferredTicks);

    // The axis's room for labels: fewer ticks are made when their labels would overlap.
    TickLabelRoom& labelRoom() { return labelRoom_; }

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

  private:
    int preferredTicks_;
    TickLabelRoom labelRoom_;
};
