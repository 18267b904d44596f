/*
 * Builds fixed inputs for the summary tests: UTC instants, single readings, evenly spaced series,
 * summary settings whose output does not depend on the machine running them, and two fully filled
 * loggers, one USB and one serial, each with a configuration, statistics and three readings.
 */
#include "support/SummaryTestLoggers.h"

#include <QUuid>

#include "devices/DeviceDict.h"

namespace summarytest {

QDateTime at(int year, int month, int day, int hour, int minute, int second) {
    // Qt::UTC makes the instant independent of the machine's local zone, so formatted dates in
    // expected output stay fixed.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

DeviceDataRecordPtr reading(const QDateTime& date, std::optional<float> temperature,
                            std::optional<float> humidity) {
    auto record = std::make_shared<DeviceDataRecord>();
    record->date = date;
    record->Temperature = temperature;
    record->Humidity = humidity;
    return record;
}

std::vector<DeviceDataRecordPtr> series(const QDateTime& first, const QDateTime& last,
                                        int stepMinutes) {
    std::vector<DeviceDataRecordPtr> readings;
    int i = 0;
    // Both ends are included and `i` counts readings, so 08:00 to 08:20 every 10 minutes gives
    // three readings at 20.0, 21.0 and 22.0 with humidity 50. A `first` later than `last` gives an
    // empty series.
    for (QDateTime t = first; t <= last; t = t.addSecs(stepMinutes * 60), ++i)
        readings.push_back(reading(t, 20.0f + float(i), 50.0f));
    return readings;
}

SummarySettings settings() {
    SummarySettings s;
    s.formatDate = [](const QDateTime& date) {
        // The date is converted to UTC before formatting, so a date given in any zone prints the
        // same.
        return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // Identity translation keeps every label in its source text, so tests can compare against
    // plain strings.
    s.translate = [](const QString& text) { return text; };
    s.dict = &DeviceDict::sharedInstance();
    return s;
}

std::shared_ptr<SummaryTestLogger> usbLogger(bool withHumidity) {
    auto logger = std::make_shared<SummaryTestLogger>();
    // The name follows the humidity switch: "Wexa477" with humidity, "Wexa477T" without.
    logger->name = withHumidity ? QStringLiteral("Wexa477") : QStringLiteral("Wexa477T");
    logger->humidity = withHumidity;
    // A fresh random identifier on each call keeps two loggers built in one test apart.
    logger->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));

    auto config = std::make_shared<DeviceConfig>();
    config->protolVer = 4;
    config->FirmwareVer = 1.3f;
    config->Serial = QStringLiteral("SN0001");
    config->TravelNum = QStringLiteral("T-42");
    config->TravelDesc = QStringLiteral("Cold chain");
    config->Interval = 90;
    config->DeviceStatus = 9;
    config->StartMode = 1;
    config->StartDelay = 3725;
    config->TempUnits = 0;
    config->MultiBoot = 1;
    config->AllowPause = 0;
    config->TimeZone = 20;
    config->TimeZoneMin = 30;
    config->TemporaryPDF = 1;
    config->Capaticy = 32000;
    config->StopModeActual = 2;
    config->StopMode = 3;
    config->TempAlarmType = 1;
    config->HumiAlarmType = 0;
    config->TempAlarmHigh3 = 40.0f;
    config->TempAlarmHigh2 = 30.0f;
    config->TempAlarmHigh1 = 25.0f;
    config->TempAlarmLow1 = 2.0f;
    config->TempAlarmLow2 = -5.0f;
    config->HumiAlarmHigh = 80.0f;
    config->HumiAlarmLow = 20.0f;
    config->TempAlarmHighDelay1 = 61;
    config->TH1Type = 1;
    logger->setConfig(config);

    auto statistics = std::make_shared<DeviceStatistics>();
    // The count and the extremes agree with the three readings below: 18.25 and 26.5 °, and 40 and
    // 61 %RH.
    statistics->RecordCount = 3;
    statistics->StartRecordTime = at(2026, 3, 1, 8);
    statistics->ElapsedTime = 90061;
    statistics->MaxTemp = 26.5f;
    statistics->MinTemp = 18.25f;
    statistics->AvgTemp = 21.0f;
    statistics->MeanKineticTemp = 22.0f;
    statistics->MaxHumi = 61.0f;
    statistics->MinHumi = 40.0f;
    statistics->AvgHumi = 50.0f;
    statistics->TH1Times = 3661;
    statistics->TH1Count = 2;
    statistics->TH1State = 1;
    statistics->TempNormal = 600;
    // The alarm record shares the second reading's time and temperature (08:10, 26.5). Its
    // humidity is 55, not the reading's 61.
    statistics->tempAlarmRecord = reading(at(2026, 3, 1, 8, 10), 26.5f, 55.0f);
    logger->setStatistics(statistics);

    logger->setRecordList({reading(at(2026, 3, 1, 8), 18.25f, 40.0f),
                           reading(at(2026, 3, 1, 8, 10), 26.5f, 61.0f),
                           reading(at(2026, 3, 1, 8, 20), 21.0f, 50.0f)});
    return logger;
}

std::shared_ptr<SummaryTestLogger> comLogger() {
    auto logger = std::make_shared<SummaryTestLogger>();
    logger->name = QStringLiteral("Nerin-34");
    // Overrides the field's default of 16000.
    logger->capacity = 100;
    logger->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));

    auto config = std::make_shared<DeviceConfig>();
    config->Serial = QStringLiteral("C-7");
    config->FirmwareVer = 2.1f;
    config->Interval = 60;
    config->DeviceStatus = 1;
    // 0x31 for TempUnits is the serial Celsius code the header describes. The other hex values are
    // raw serial codes, not plain numbers.
    config->StartDelay = 0x21;
    config->TempUnits = 0x31;
    config->sensorType = 49;
    config->TravelDesc = QStringLiteral("Pharma");
    config->AllowPause = 0x13;
    config->KeyTone = 0x31;
    config->Alarmtone = 2;
    config->IntervalShortened = 0x31;
    config->StorageMode = 0x13;
    config->TempAlarmHigh1 = 8.0f;
    config->TempAlarmLow1 = 2.0f;
    config->HumiAlarmHigh = 75.0f;
    config->HumiAlarmLow = 30.0f;
    config->deviceTime = at(2026, 3, 2, 9, 30);
    logger->setConfig(config);

    auto statistics = std::make_shared<DeviceStatistics>();
    // The count, extremes and averages agree with the three readings below. For example, (3.0 +
    // 9.5 + 5.5) / 3 = 6.0 and (40 + 60 + 50) / 3 = 50.
    statistics->RecordCount = 3;
    statistics->MaxTemp = 9.5f;
    statistics->MinTemp = 3.0f;
    statistics->AvgTemp = 6.0f;
    statistics->MeanKineticTemp = 7.0f;
    statistics->MaxHumi = 60.0f;
    statistics->MinHumi = 40.0f;
    statistics->AvgHumi = 50.0f;
    // The first temperature-alarm instant and the alarm record both fall on the second reading,
    // 10:01 with 9.5 °.
    statistics->TH1StartTime = at(2026, 3, 1, 10, 1);
    statistics->tempAlarmRecord = reading(at(2026, 3, 1, 10, 1), 9.5f, 60.0f);
    logger->setStatistics(statistics);

    logger->setRecordList({reading(at(2026, 3, 1, 10), 3.0f, 40.0f),
                           reading(at(2026, 3, 1, 10, 1), 9.5f, 60.0f),
                           reading(at(2026, 3, 1, 10, 2), 5.5f, 50.0f)});
    return logger;
}

}  // namespace summarytest
