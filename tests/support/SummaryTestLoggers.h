#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "devices/Device.h"
#include "until/reports/SummaryFormat.h"

// A logger for the data-view tests: a Device whose capability answers are plain fields, with
// no transport behind it.
class SummaryTestLogger : public Device {
  public:
    QString name = QStringLiteral("Test-1");
    bool humidity = true;
    int32_t capacity = 16000;
    int32_t probe = 0;
    bool probeSet = false;
    bool ownSummary = false;  // a serial model with the additional block
    std::optional<bool> doubleTemp;

    bool isSupportAdditional() const override { return ownSummary; }
    bool isDoubleTemp() const override { return doubleTemp ? *doubleTemp : Device::isDoubleTemp(); }

    QString deviceName() const override { return name; }
    bool hasHumidity() const override { return humidity; }
    int32_t deviceCapaticy() const override { return capacity; }
    int32_t probeType() const override { return probe; }
    bool isProbeTypeSet() const override { return probeSet; }
};

namespace summarytest {

// A UTC instant from its fields.
QDateTime at(int year, int month, int day, int hour, int minute = 0, int second = 0);
// One reading.
DeviceDataRecordPtr reading(const QDateTime& date, std::optional<float> temperature,
                            std::optional<float> humidity = std::nullopt);
// Readings every `stepMinutes` from `first` to `last`, both included, temperature 20.0 + i.
std::vector<DeviceDataRecordPtr> series(const QDateTime& first, const QDateTime& last,
                                        int stepMinutes);

// Settings with fixed dates ("yyyy-MM-dd HH:mm:ss" in UTC), no translation and the shipped
// setting tables.
SummarySettings settings();

// A USB logger with a full configuration, statistics and three readings 2026-03-01 08:00,
// 08:10, 08:20 (UTC); zones on, protocol version 4.
std::shared_ptr<SummaryTestLogger> usbLogger(bool withHumidity = true);
// A serial logger (Celsius, temperature and humidity sensor), three readings, clock set.
std::shared_ptr<SummaryTestLogger> comLogger();

}  // namespace summarytest
