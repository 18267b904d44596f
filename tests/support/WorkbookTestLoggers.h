/*
 * Provides logger objects for workbook tests whose capability answers come from public fields,
 * plus a fixture that fills one with a fixed configuration, statistics and three readings. The
 * template derives from UsbDevice or ComDevice, so the same fields and fixture serve both
 * transports. workbook_fixture::logger builds the device, sets its humidity flag, then passes the
 * configuration, statistics and record list through the device's own setters.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "devices/com/ComDevice.h"
#include "devices/usb/UsbDevice.h"

// Loggers for the workbook tests: a USB (UsbDevice) or serial (ComDevice) logger object whose
// capability answers are plain fields, with no connection behind it.
template <class Transport>
class WorkbookTestLogger : public Transport {
  public:
    // Tests change these fields after construction; each override below returns its field
    // unchanged.
    QString name = QStringLiteral("Test-1");
    bool humidity = false;
    bool doubleTemp = false;
    bool temperature = true;
    int32_t capacity = 16000;

    QString deviceName() const override { return name; }
    bool hasHumidity() const override { return humidity; }
    bool isDoubleTemp() const override { return doubleTemp; }
    bool hasTemperature() const override { return temperature; }
    int32_t deviceCapaticy() const override { return capacity; }
};

using UsbWorkbookLogger = WorkbookTestLogger<UsbDevice>;
using ComWorkbookLogger = WorkbookTestLogger<ComDevice>;

namespace workbook_fixture {

inline QDateTime at(int hour, int minute, int second = 0) {
    // All timestamps fall on one fixed day in UTC, so readings made with this helper differ only
    // by time of day.
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute, second), Qt::UTC);
}

// Temperature and humidity are optional, so a reading can lack either one; humidity defaults to
// absent and low battery to false.
inline DeviceDataRecordPtr reading(const QDateTime& date, std::optional<float> temperature,
                                   std::optional<float> humidity = std::nullopt,
                                   bool lowBattery = false) {
    auto record = std::make_shared<DeviceDataRecord>();
    record->date = date;
    record->Temperature = temperature;
    record->Humidity = humidity;
    record->isLowBattery = lowBattery;
    return record;
}

// A logger with all temperature zones on (protocol 4, L = 300), Celsius, serial SN1, trip T-9,
// statistics set and three readings at 08:00, 08:10 and 08:20.
template <class Logger>
std::shared_ptr<Logger> logger(bool humidity = false) {
    auto device = std::make_shared<Logger>();
    device->humidity = humidity;
    auto config = std::make_shared<DeviceConfig>();
    config->protolVer = 4;
    config->Serial = QStringLiteral("SN1");
    config->TravelNum = QStringLiteral("T-9");
    config->TravelDesc = QStringLiteral("Vaccines");
    config->Interval = 600;
    config->TempUnits = 0;
    config->TempAlarmType = 1;
    config->TempAlarmHigh3 = 40.0f;
    config->TempAlarmHigh2 = 35.0f;
    config->TempAlarmHigh1 = 30.0f;
    config->TempAlarmLow1 = 2.0f;
    config->TempAlarmLow2 = -5.0f;
    config->HumiAlarmHigh = 80.0f;
    config->HumiAlarmLow = 20.0f;
    config->TempAlarmHighDelay1 = 90061;
    config->StopMode = 1;
    config->TimeZone = 8;
    config->TimeZoneMin = 30;
    device->setConfig(config);

    auto statistics = std::make_shared<DeviceStatistics>();
    statistics->MaxTemp = 31.0f;
    statistics->MinTemp = 1.5f;
    statistics->AvgTemp = 20.0f;
    statistics->MaxHumi = 60.0f;
    statistics->MinHumi = 40.0f;
    statistics->AvgHumi = 50.0f;
    statistics->MeanKineticTemp = 21.0f;
    statistics->TH1State = 1;
    statistics->TH1Times = 3661;
    statistics->TH1Count = 2;
    statistics->TL1State = 0;
    statistics->TempNormal = 600;
    device->setStatistics(statistics);

    // These readings carry humidity even when the humidity argument is false. The statistics'
    // maximum 31.0 and minimum 1.5 match the second and third readings, and 31.0 lies above
    // TempAlarmHigh1 of 30.0.
    device->setRecordList({reading(at(8, 0), 20.0f, 50.0f), reading(at(8, 10), 31.0f, 55.0f),
                           reading(at(8, 20), 1.5f, 45.0f)});
    return device;
}

}  // namespace workbook_fixture
