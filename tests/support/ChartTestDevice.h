/*
 * Provides a chart-test logger and helpers that build its readings. Each ChartTestDevice gets a
 * fixed configuration and a fresh random identifier, so two loggers with the same model name stay
 * distinct. reading() makes one record; readings() turns plain doubles into a timed series;
 * logger() hands that series to a new device.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"

// A logger for the chart and table tests: a model name, humidity and two-probe answers chosen by
// the test, readings made from plain values.
class ChartTestDevice : public Device {
  public:
    // humidity goes to setHasHumidity; doubleTemp is only returned by isDoubleTemp.
    ChartTestDevice(QString name, bool humidity, bool doubleTemp = false)
        : name_(std::move(name)), doubleTemp_(doubleTemp) {
        setHasHumidity(humidity);
        // A new UUID per construction, without braces, so each test logger has its own identifier.
        setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
        auto config = std::make_shared<DeviceConfig>();
        config->TempUnits = 0;
        // 60 seconds, the same as the default step of readings() below.
        config->Interval = 60;
        config->Serial = QStringLiteral("SN0001");
        setConfig(config);
    }
    QString deviceName() const override { return name_; }
    bool isDoubleTemp() const override { return doubleTemp_; }

  private:
    QString name_;
    bool doubleTemp_;
};

namespace chart_fixture {

// 2024-03-01 08:00:00 UTC, the start of the readings below.
inline QDateTime baseTime() {
    // Fixed in UTC so times in tests do not depend on the machine's zone.
    return QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0), Qt::UTC);
}

// Every argument may be empty, so a test can build a reading with no date, temperature or
// humidity.
inline DeviceDataRecordPtr reading(std::optional<QDateTime> date, std::optional<float> temp,
                                   std::optional<float> humi = std::nullopt,
                                   bool lowBattery = false) {
    auto r = std::make_shared<DeviceDataRecord>();
    r->date = std::move(date);
    r->Temperature = temp;
    r->Humidity = humi;
    r->isLowBattery = lowBattery;
    return r;
}

// NaN in `temps` / `humis` stands for a missing value; readings every `step` seconds from
// baseTime().
inline std::vector<DeviceDataRecordPtr> readings(const std::vector<double>& temps,
                                                 const std::vector<double>& humis = {},
                                                 int step = 60) {
    std::vector<DeviceDataRecordPtr> out;
    // If humis is shorter than temps, the later readings get no humidity. For example, temps {20,
    // NaN, 21} and humis {50} give readings at 08:00, 08:01 and 08:02 with temperatures 20, none
    // and 21, and humidity 50 only on the first.
    for (size_t i = 0; i < temps.size(); ++i) {
        std::optional<float> t;
        if (!std::isnan(temps[i])) t = float(temps[i]);
        std::optional<float> h;
        if (i < humis.size() && !std::isnan(humis[i])) h = float(humis[i]);
        // i is widened to qint64 before the multiply, so the offset is computed in 64 bits.
        out.push_back(reading(baseTime().addSecs(qint64(i) * step), t, h));
    }
    return out;
}

inline std::shared_ptr<ChartTestDevice> logger(const QString& name, bool humidity,
                                               std::vector<DeviceDataRecordPtr> records,
                                               bool doubleTemp = false) {
    auto device = std::make_shared<ChartTestDevice>(name, humidity, doubleTemp);
    // The records are moved into the device; the caller's vector is left empty.
    device->setRecordList(std::move(records));
    return device;
}

}  // namespace chart_fixture
