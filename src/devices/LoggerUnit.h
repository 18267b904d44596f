#pragma once

#include <optional>

class Device;
class DeviceConfig;

// Which of a logger's numbers are not in the unit its readings are shown in, and how they are
// brought there. A serial logger set to Fahrenheit (TempUnits 0x13) sends everything in Celsius;
// the download converts its readings, and its configuration holds the first probe's limits
// converted. Its second probe's limits (a two-probe logger) stay in Celsius in the
// configuration, as the logger and every stored read have them, and so do the extremes and
// averages the logger computes itself. Everything that shows or compares these values against
// the readings converts them with the rules below, the way the download's alarm counts do.
// USB loggers send every value in their own unit: nothing is converted for them.
class LoggerUnit {
  public:
    // The serial loggers' Fahrenheit unit code.
    static constexpr int kSerialFahrenheit = 0x13;

    // x 1.8 + 32 in double precision, kept in single precision (as the readings are converted).
    static float toFahrenheit(float celsius);

    // A serial logger set to Fahrenheit.
    static bool isSerialFahrenheit(const DeviceConfig& config);
    // The second channel is a temperature in Celsius that is shown converted: a two-probe
    // serial logger set to Fahrenheit.
    static bool secondProbeInCelsius(const DeviceConfig& config, bool isDoubleTemp);
    // The logger's own temperature extremes and average come in Celsius and are shown
    // converted: a serial logger with its own summary, set to Fahrenheit.
    static bool ownStatisticsInCelsius(const DeviceConfig& config, bool hasOwnSummary);

    // A second-channel limit (HumiAlarmHigh, HumiAlarmLow) in the readings' unit. Callers test
    // the stored value against the alarm-off limit first; an absent value stays absent.
    static std::optional<float> secondProbeLimit(const std::optional<float>& stored,
                                                 const DeviceConfig& config, bool isDoubleTemp);
    static std::optional<float> secondProbeLimit(const std::optional<float>& stored,
                                                 const Device& device);
    // The logger's own temperature statistic (MaxTemp, MinTemp, AvgTemp) in the readings' unit.
    static double ownTemperature(double stored, const DeviceConfig& config, bool hasOwnSummary);
    // A second-channel statistic (MaxHumi, MinHumi, AvgHumi) in the readings' unit.
    static double secondProbeStatistic(double stored, const DeviceConfig& config,
                                       bool isDoubleTemp);
};
