#pragma once

#include <memory>

#include "devices/DeviceConfig.h"
#include "devices/DeviceStatistics.h"
#include "devices/com/ComModels.h"
#include "support/SummaryTestLoggers.h"

// A two-probe serial logger set to Fahrenheit, as a read leaves it: readings in °F (both
// probes), the first probe's limits in °F, the second probe's limits and the logger's own
// extremes and averages in °C, as the logger sends them and every stored read holds them.
//
//   own statistics  32.0 / 18.0 / 25.6 °C  ->  89.6 / 64.4 / 78.1 °F
//   second probe    24.0 / 3.0 / 12.0 °C   ->  75.2 / 37.4 / 53.6 °F
//   second limits   25.0 / 2.0 °C          ->  77.0 / 35.6 °F
// Every second-probe reading lies inside its limits; one first-probe reading is above 86.0 °F.
namespace fahrenheit_two_probe {

inline std::shared_ptr<Nerin34> logger() {
    using summarytest::at;
    using summarytest::reading;
    auto logger = std::make_shared<Nerin34>();
    logger->setIdentifier(QStringLiteral("f2p-1"));
    auto config = std::make_shared<DeviceConfig>();
    config->Serial = QStringLiteral("F-2");
    config->TravelNum = QStringLiteral("T9");
    config->Interval = 60;
    config->DeviceStatus = 2;
    config->TempUnits = 0x13;
    config->sensorType = 21;  // a second temperature probe in the humidity channel
    config->TempAlarmType = 1;
    config->TempAlarmHigh1 = 86.0f;
    config->TempAlarmLow1 = 35.6f;
    config->HumiAlarmHigh = 25.0f;
    config->HumiAlarmLow = 2.0f;
    logger->setConfig(config);

    auto statistics = std::make_shared<DeviceStatistics>();
    statistics->RecordCount = 3;
    statistics->MaxTemp = 32.0f;
    statistics->MinTemp = 18.0f;
    statistics->AvgTemp = 25.6f;
    statistics->MeanKineticTemp = 78.0f;
    statistics->MaxHumi = 24.0f;
    statistics->MinHumi = 3.0f;
    statistics->AvgHumi = 12.0f;
    logger->setStatistics(statistics);

    logger->setRecordList({reading(at(2026, 3, 1, 10), 64.4f, 37.4f),
                           reading(at(2026, 3, 1, 10, 1), 89.6f, 75.2f),
                           reading(at(2026, 3, 1, 10, 2), 78.1f, 53.6f)});
    logger->setOwnSummaryRead(true);
    return logger;
}

}  // namespace fahrenheit_two_probe
