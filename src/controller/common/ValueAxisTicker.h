#pragma once

#include <qcustomplot.h>

#include "controller/common/HumiAxisFormatter.h"
#include "controller/common/TickLabelRoom.h"

// Ticks of a value axis: about eight major ticks with four minor ticks between them, labelled by
// a HumiAxisFormatter.
class ValueAxisTicker : public QCPAxisTicker {
  public:
    explicit ValueAxisTicker(HumiAxisFormatter formatter);
    const HumiAxisFormatter& formatter() const { return formatter_; }

    // The axis's room for labels: fewer ticks are made when their labels would overlap.
    TickLabelRoom& labelRoom() { return labelRoom_; }

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

  protected:
    // Steps of 1, 2 or 5 times a power of ten, never below 0.1: every label then reads exactly
    // with its one decimal.
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

  private:
    TickLabelRoom labelRoom_;
    HumiAxisFormatter formatter_;
};
