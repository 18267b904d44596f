#pragma once

#include <qcustomplot.h>

#include "controller/common/TickLabelRoom.h"

// Ticks of the reading-number axis: whole numbers only, however far the user zooms in.
class NumberAxisTicker : public QCPAxisTicker {
  public:
    NumberAxisTicker();

    // The axis's room for labels: fewer ticks are made when their labels would overlap.
    TickLabelRoom& labelRoom() { return labelRoom_; }

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

  protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

  private:
    TickLabelRoom labelRoom_;
};
