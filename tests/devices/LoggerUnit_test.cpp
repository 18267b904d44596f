// Which values of a logger are in Celsius while its readings are shown in Fahrenheit.
#include "devices/LoggerUnit.h"

#include <gtest/gtest.h>

#include "devices/DeviceConfig.h"

namespace {
DeviceConfig withUnit(int unit) {
    DeviceConfig config;
    config.TempUnits = unit;
    return config;
}
}  // namespace

TEST(LoggerUnit, OnlyASerialFahrenheitLoggerHasCelsiusValues) {
    struct Case {
        int unit;
        bool doubleTemp, ownSummary, secondInCelsius, ownInCelsius;
    };
    const Case cases[] = {
        {0x13, true, true, true, true},      // two-probe serial logger in °F
        {0x13, false, true, false, true},    // one probe, own summary
        {0x13, false, false, false, false},  // statistics computed over °F readings
        {0x31, true, true, false, false},    // serial in °C
        {1, true, true, false, false},       // USB in °F: its own unit everywhere
    };
    for (const Case& c : cases) {
        const DeviceConfig config = withUnit(c.unit);
        EXPECT_EQ(LoggerUnit::secondProbeInCelsius(config, c.doubleTemp), c.secondInCelsius)
            << c.unit;
        EXPECT_EQ(LoggerUnit::ownStatisticsInCelsius(config, c.ownSummary), c.ownInCelsius)
            << c.unit;
    }
}

TEST(LoggerUnit, ConversionsKeepAbsentValuesAndConvertTheOthers) {
    const DeviceConfig f = withUnit(0x13);
    EXPECT_FLOAT_EQ(*LoggerUnit::secondProbeLimit(25.0f, f, true), 77.0f);
    EXPECT_FLOAT_EQ(*LoggerUnit::secondProbeLimit(2.0f, f, true), 35.6f);
    EXPECT_FALSE(LoggerUnit::secondProbeLimit(std::nullopt, f, true));
    EXPECT_FLOAT_EQ(*LoggerUnit::secondProbeLimit(25.0f, f, false), 25.0f);
    EXPECT_NEAR(LoggerUnit::ownTemperature(25.6, f, true), 78.08, 1e-4);
    EXPECT_DOUBLE_EQ(LoggerUnit::ownTemperature(25.6, withUnit(0x31), true), 25.6);
    EXPECT_NEAR(LoggerUnit::secondProbeStatistic(-10.0, f, true), 14.0, 1e-4);
}
