#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "until/reports/SummaryFormat.h"

class Device;
#include "devices/ReadingStore.h"

class DeviceDataRecord;
class DeviceStatistics;

// What the several-logger summary sheets show: 32 row labels and, per logger, a column of 32
// texts (settings, statistics, reading period, alarm thresholds). Also the two steps of the
// time-filtered sheet: which readings lie in a range, and statistics computed afresh over them.
class MultiSummaryContent {
  public:
    static constexpr int kRows = 32;
    // Row numbers of the column (the first of each group).
    enum Row {
        ProbeType = 0,
        Serial = 1,
        Interval = 3,
        StartDelay = 4,
        TimeZone = 6,
        AlarmTone = 9,
        MaxTemp = 14,
        MaxHumi = 17,
        MeanKineticTemp = 20,
        FirstReading = 21,
        LastReading = 22,
        ReadingCount = 23,
        Period = 24,
        TempAlarmHigh3 = 25,
        HumiAlarmLow = 31,
    };

    // The 32 row labels, translated.
    static QStringList labels(const SummarySettings& settings);
    // The same for the loggers shown: the second channel's rows name a second probe when every
    // logger with a second channel has one.
    static QStringList labels(const SummarySettings& settings,
                              const std::vector<std::shared_ptr<Device>>& devices);

    // Where a column's statistics come from: the logger's own (as read and stored; a serial
    // logger's own extremes and averages may be in Celsius while it shows Fahrenheit) or
    // computed afresh over the readings shown (always in the readings' unit).
    enum class StatisticsSource { Logger, Readings };

    // The 32 texts of one logger's column, from its configuration, the given statistics (none:
    // every statistic is "N/A") and the given readings (in logging order). Every temperature
    // is shown in the unit of the logger's readings, as its live summary shows it.
    static QStringList column(const Device& device, const DeviceStatistics* statistics,
                              const ReadingStore& readings, const SummarySettings& settings,
                              StatisticsSource source = StatisticsSource::Logger);
    static QStringList column(const Device& device, const DeviceStatistics* statistics,
                              const std::vector<std::shared_ptr<DeviceDataRecord>>& readings,
                              const SummarySettings& settings,
                              StatisticsSource source = StatisticsSource::Logger);

    // The readings of a range, both ends included; an absent end is open. The walk follows the
    // logging order: readings before the start are skipped, and the first reading after the end
    // ends the walk (a logger's readings only go forward in time; a later one that seems back
    // inside the range belongs to a clock that was set back). A reading without a date cannot
    // lie in a range and is skipped when either end is given.
    static ReadingStore readingsInRange(const ReadingStore& readings,
                                        const std::optional<QDateTime>& start,
                                        const std::optional<QDateTime>& end);
    static std::vector<std::shared_ptr<DeviceDataRecord>> readingsInRange(
        const std::vector<std::shared_ptr<DeviceDataRecord>>& readings,
        const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);

    // Fresh statistics over the readings (the first limits of the logger's configuration;
    // absent limits count as 0), computed with the logger's own alarm-off limit and unit; a
    // second probe's limits are taken in the unit of its readings.
    static std::shared_ptr<DeviceStatistics> statisticsOver(const Device& device,
                                                            const ReadingStore& readings);
    static std::shared_ptr<DeviceStatistics> statisticsOver(
        const Device& device, const std::vector<std::shared_ptr<DeviceDataRecord>>& readings);

    // The key of a logger's column: its identifier, or, for a logger without one, a key made
    // from the object so that two such loggers do not share a column.
    static QString columnIdentifier(const Device& device);

    // An interval and a start delay: "%02d:%02d:%02d" (hours, minutes, seconds).
    static QString formatTime(int seconds) { return SummaryFormat::paddedInterval(seconds); }
    static QString formatTime1(int seconds) { return SummaryFormat::paddedInterval(seconds); }
    // The duration from start to end in whole seconds, as "%dD %dH %dM %dS".
    static QString formatTime2(const QDateTime& start, const QDateTime& end);
};
