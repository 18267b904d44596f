#pragma once

#include <QDate>
#include <QDateTime>
#include <QLatin1Char>
#include <QString>
#include <QTime>
#include <cmath>
#include <memory>

#include "base/ArchiveClassRegistry.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceStatistics.h"
#include "devices/ReadingStore.h"

// A logger with humidity and a numbered model name, for benchmarks that fill it by hand.
class BenchLogger : public Device {
  public:
    explicit BenchLogger(int n) : name_(QStringLiteral("Logger%1").arg(n)) {}
    QString deviceName() const override { return name_; }
    bool hasHumidity() const override { return true; }

    // Logger number `index` filled with `readings` readings a minute apart from 1 January 2024
    // (UTC), temperature and humidity on a daily wave, alarm limits and statistics set.
    static std::shared_ptr<Device> filled(int index, int readings) {
        auto device = std::make_shared<BenchLogger>(index);
        auto config = std::make_shared<DeviceConfig>();
        config->TempUnits = 0;
        config->Interval = 60;
        config->Serial = QStringLiteral("SN%1").arg(index, 6, 10, QLatin1Char('0'));
        config->TravelNum = QStringLiteral("1");
        config->TempAlarmHigh1 = 28.0f;
        config->TempAlarmLow1 = 2.0f;
        device->setConfig(config);
        auto statistics = std::make_shared<DeviceStatistics>();
        statistics->MaxTemp = 30.0f;
        statistics->MinTemp = 1.0f;
        device->setStatistics(statistics);
        const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
        ReadingStore records;
        records.reserve(size_t(readings));
        for (int i = 0; i < readings; ++i) {
            ReadingRow r;
            r.setUtcMsecs(start.toMSecsSinceEpoch() + qint64(i) * 60'000);
            const double wave = std::sin(i * 2.0 * M_PI / 1440.0);
            r.setTemperature(float(15.0 + 12.0 * wave + index));
            r.setHumidity(float(50.0 + 25.0 * wave));
            records.push_back(r);
        }
        device->setReadings(std::move(records));
        return device;
    }

    // The same logger as filled(), as a logger of a real model (registered with the archive
    // classes) that a download leaves: for what the program does only with its own models
    // (saving, exporting from a window).
    static std::shared_ptr<Device> ofRealModel(int index, int readings) {
        const auto filledIn = filled(index, readings);
        const auto device = std::dynamic_pointer_cast<Device>(
            ArchiveClassRegistry::sharedInstance().factory(QStringLiteral("KIV3"))());
        device->setConfig(filledIn->config());
        device->setStatistics(filledIn->statistics());
        device->setReadings(*filledIn->readings());
        return device;
    }

  private:
    QString name_;
};
