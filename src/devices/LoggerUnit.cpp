/*
 * Brings the numbers a serial Fahrenheit logger keeps in Celsius into the readings' unit. Each
 * public conversion asks one of two predicates, both built on isSerialFahrenheit, then either
 * returns the stored value as it is or passes it through toFahrenheit.
 */
#include "devices/LoggerUnit.h"

#include "devices/Device.h"
#include "devices/DeviceConfig.h"

float LoggerUnit::toFahrenheit(float celsius) {
    // The product is taken in double and only then narrowed, e.g. 25.0 gives 25 x 1.8 + 32 = 77.0
    // and -40.0 stays -40.0.
    return static_cast<float>(static_cast<double>(celsius) * 1.8 + 32.0);
}

bool LoggerUnit::isSerialFahrenheit(const DeviceConfig& config) {
    // A configuration with no TempUnits counts as unit 0, so it is never taken for Fahrenheit.
    return config.TempUnits.value_or(0) == kSerialFahrenheit;
}

bool LoggerUnit::secondProbeInCelsius(const DeviceConfig& config, bool isDoubleTemp) {
    return isDoubleTemp && isSerialFahrenheit(config);
}

bool LoggerUnit::ownStatisticsInCelsius(const DeviceConfig& config, bool hasOwnSummary) {
    return hasOwnSummary && isSerialFahrenheit(config);
}

std::optional<float> LoggerUnit::secondProbeLimit(const std::optional<float>& stored,
                                                  const DeviceConfig& config, bool isDoubleTemp) {
    if (!stored || !secondProbeInCelsius(config, isDoubleTemp)) return stored;
    return toFahrenheit(*stored);
}

std::optional<float> LoggerUnit::secondProbeLimit(const std::optional<float>& stored,
                                                  const Device& device) {
    return secondProbeLimit(stored, *device.config(), device.isDoubleTemp());
}

double LoggerUnit::ownTemperature(double stored, const DeviceConfig& config, bool hasOwnSummary) {
    if (!ownStatisticsInCelsius(config, hasOwnSummary)) return stored;
    // The double statistic is narrowed to float first, so it goes through the same
    // single-precision conversion as a reading would.
    return toFahrenheit(static_cast<float>(stored));
}

double LoggerUnit::secondProbeStatistic(double stored, const DeviceConfig& config,
                                        bool isDoubleTemp) {
    if (!secondProbeInCelsius(config, isDoubleTemp)) return stored;
    return toFahrenheit(static_cast<float>(stored));
}
