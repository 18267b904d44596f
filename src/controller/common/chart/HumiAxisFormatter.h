#pragma once

#include <QString>

// Labels a value axis of the chart: the value plus an offset, with one decimal and a unit. The
// right axis of the both-values mode adds the humidity offset back, so it reads real humidity
// beside the shifted humidity curve.
class HumiAxisFormatter {
  public:
    HumiAxisFormatter() = default;
    HumiAxisFormatter(float diffHumi, QString unit) : diffHumi(diffHumi), unit(std::move(unit)) {}

    // "%0.1f%@" with (value as a 32-bit float) + diffHumi and unit; never "-0.0".
    QString stringForObjectValue(double value) const;

    float diffHumi = 0.0f;
    QString unit;
};
