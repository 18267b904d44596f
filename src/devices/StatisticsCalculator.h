#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class DeviceStatistics;
class DeviceDataRecord;
class ReadingStore;

// Summary values computed from a list of readings: how many readings lie beyond each of the four
// first limits, when each limit was first crossed and which reading crossed first, the extremes
// and averages of temperature and humidity, and the mean kinetic temperature. The serial download
// fills the logger's own statistics with it; the time-filtered summary fills fresh records.
//
// Rules:
// - L, the alarm-off limit, is 400 when the record's config has protolVer 1-3, else 300 (also
//   without a config). A value is valid when present and its integer part (truncated toward
//   zero) is below L, it is not below absolute zero (-273.15 °C, -459.67 °F) and it is not the
//   disconnected-probe mark of a temperature (`ShownValues::isNotConnectedMark`, also on a
//   second probe, which reports through the humidity fields): the loggers' probe-fault marks
//   (3276.7 and -3276.8) and the -100.0 of a missing probe are never measured values. A limit
//   whose integer part is >= L or <= -L is switched off: it counts no readings and marks no
//   crossing.
// - Alarm counts take every present value (valid or not) strictly beyond a limit that is on.
// - Extremes, sums, the first crossings and the kinetic temperature take valid values only.
//   Comparisons are strict and in single precision.
// - A first crossing is marked only while the zone's first time is absent; the serial transport
//   clears the four first times before its call. The earliest crossing reading of each kind
//   becomes tempAlarmRecord / humiAlarmRecord; without one they keep their values.
// - No valid value: 888.8 for the extremes, averages and mean kinetic temperature.
// - Mean kinetic temperature: exp(-10000 / (t + 273.1)) averaged in double precision, then
//   10000 / -ln(mean) - 273.1, rounded to whole degrees (halves away from zero); 3000 or more and
//   -2000 or less become 0. Readings of a Fahrenheit logger are converted to Celsius for the
//   exponential (the formula is on the absolute scale) and the result converted back to
//   Fahrenheit before it is rounded to whole degrees Fahrenheit.
class StatisticsCalculator {
  public:
    // Fills `statistics` from `readings` (in logging order). With onlyAlarm the extremes and
    // averages are left untouched (the logger reported them); the counts, first crossings, alarm
    // readings and mean kinetic temperature are always set. `isFahrenheit` tells that the
    // readings are in degrees Fahrenheit (serial TempUnits 0x13, USB TempUnits 1);
    // `secondIsTemperature` that the humidity fields hold a second probe's temperature.
    // The rows of a store that became the alarm readings (absent when none did).
    struct AlarmRows {
        std::optional<std::size_t> temp;
        std::optional<std::size_t> humi;
    };
    // The alarm readings are the store's records of their rows (its shared record where it has
    // one, else a new record): a caller that archives the statistics with the readings makes
    // them the rows' shared records (Device::shareReading).
    static AlarmRows fromData(DeviceStatistics& statistics, const ReadingStore& readings,
                              bool onlyAlarm, float tempH, float tempL, float humiH, float humiL,
                              bool isFahrenheit = false, bool secondIsTemperature = false);
    // The same over record objects (null entries are skipped); the alarm readings are the
    // list's own objects.
    static void fromData(DeviceStatistics& statistics,
                         const std::vector<std::shared_ptr<DeviceDataRecord>>& readings,
                         bool onlyAlarm, float tempH, float tempL, float humiH, float humiL,
                         bool isFahrenheit = false, bool secondIsTemperature = false);

    // The value stored where there is nothing to compute from.
    static constexpr float kNoValue = 888.8f;
};
