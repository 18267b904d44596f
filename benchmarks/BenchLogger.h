#pragma once

#include <QString>

#include "devices/Device.h"

// A logger with humidity and a numbered model name, for benchmarks that fill it by hand.
class BenchLogger : public Device {
  public:
    explicit BenchLogger(int n) : name_(QStringLiteral("Logger%1").arg(n)) {}
    QString deviceName() const override { return name_; }
    bool hasHumidity() const override { return true; }

  private:
    QString name_;
};
