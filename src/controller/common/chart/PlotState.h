#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "devices/DeviceDataRecord.h"
#include "devices/ReadingStore.h"

class Device;
class DeviceConfig;

// What the chart plots: the values over time or over the reading number.
enum class PlotAxisType { Time, SerialNumber };
// Which values the chart plots: temperature, humidity, or both on one chart (the humidity then
// shifted by tempHumiDiff so both share the left axis).
enum class PlotMode { Temperature, Humidity, TemperatureAndHumidity };

// The chart's state as plain data: the loggers, the chosen axis and mode, the stored time range,
// and what the last range computation kept. The chart widget only draws what this holds; tests
// drive it without any widget.
//
// The readings kept for a logger are held per position in deviceList (not by identifier), so
// loggers restored without an identifier, or with equal ones, never show each other's data.
class PlotState {
  public:
    using DeviceList = std::vector<std::shared_ptr<Device>>;
    // Some readings of one logger's store, by row, in logging order.
    class Records {
      public:
        Records() = default;
        // `rows` in increasing order. When they are every row of the store (the usual case, no
        // filter), no row list is kept.
        Records(ReadingStorePtr store, std::vector<uint32_t> rows);
        // Record objects as readings, in their order (a null entry is a reading with nothing).
        Records(const std::vector<DeviceDataRecordPtr>& records);
        size_t size() const { return whole_ ? store_->size() : rows_.size(); }
        bool empty() const { return size() == 0; }
        const ReadingRow& operator[](size_t i) const {
            return (*store_)[whole_ ? i : size_t(rows_[i])];
        }
        const ReadingRow& front() const { return (*this)[0]; }
        const ReadingRow& back() const { return (*this)[size() - 1]; }
        class const_iterator {
          public:
            const_iterator(const Records* owner, size_t i) : owner_(owner), i_(i) {}
            const ReadingRow& operator*() const { return (*owner_)[i_]; }
            const ReadingRow* operator->() const { return &(*owner_)[i_]; }
            const_iterator& operator++() {
                ++i_;
                return *this;
            }
            bool operator==(const const_iterator& other) const { return i_ == other.i_; }

          private:
            const Records* owner_;
            size_t i_;
        };
        const_iterator begin() const { return {this, 0}; }
        const_iterator end() const { return {this, size()}; }

      private:
        ReadingStorePtr store_;
        std::vector<uint32_t> rows_;  // empty when whole_
        bool whole_ = false;          // every row of store_, in order
    };
    using TagRecords = std::vector<DeviceDataRecordPtr>;

    DeviceList deviceList;
    PlotAxisType axis = PlotAxisType::Time;
    PlotMode mode = PlotMode::Temperature;

    // Origin of the time axis: the earliest first kept reading of any logger, or the moment of
    // the last range computation when no logger kept a reading.
    QDateTime minDate;
    // The stored range; absent means no bound on that side.
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> endTime;
    // The humidity offset of the both-values mode.
    float tempHumiDiff = 0.0f;
    // The temperature unit shown in titles, labels and the read-out.
    QString tempUnits;
    // The first logger's tagged readings inside the range.
    TagRecords filterTagData;

    // The readings of logger `index` inside the range, in logging order. Readings without a date
    // are never kept: they have no place on either axis.
    const Records& kept(size_t index) const;
    // The same for every logger, parallel to deviceList.
    const std::vector<Records>& keptLists() const { return kept_; }
    // Whether logger `index`'s kept readings are in time order (a clock set back while logging
    // breaks it).
    bool inTimeOrder(size_t index) const;
    // Whether some reading of logger `index`'s whole RecordList (not only the kept ones) lacks a
    // temperature / humidity (or holds the disconnected-probe mark), as of the last computation.
    bool lacksTemperature(size_t index) const;
    bool lacksHumidity(size_t index) const;

    // The range computation: stores the bounds, keeps every dated reading with
    // start <= date <= end (an absent bound does not limit), moves minDate, computes
    // tempHumiDiff (both-values mode, one logger) and the tagged readings inside the range.
    void filterData(std::optional<QDateTime> start, std::optional<QDateTime> end,
                    const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Drops the range. Answers whether anything changed (and the chart must redraw): NO when the
    // flag is NO and no range was stored. With the flag YES one logger with humidity switches to
    // the both-values mode. tempHumiDiff keeps its value.
    bool cancelFilter(bool flag, const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Whether dropping the range with `flag` switches these loggers to the both-values mode.
    static bool cancelSwitchesToBothValues(const DeviceList& deviceList, bool flag);

    // The unit text of a configuration: the "COMTempUnit" name of TempUnits above 1, else the
    // "TempUnits" name.
    static QString unitText(const DeviceConfig& config);
    // The short sign of a unit text for the value axes' ticks: " °C" or " °F" (the unit tables
    // name them "摄氏度(℃)", "Celsius (℃)", …), " %" for humidity ("%"); any other text as it is.
    static QString tickUnit(const QString& unitText);

  private:
    // Keeps every dated reading within [lower, upper] (milliseconds since 1970) and notes which
    // values are missing anywhere; adds the kept values to the sums when given.
    void keep(int64_t lower, int64_t upper, const QDateTime& now, double* sumTemp, double* sumHumi);

    std::vector<Records> kept_;
    std::vector<bool> inTimeOrder_;
    std::vector<bool> lacksTemperature_;
    std::vector<bool> lacksHumidity_;
};
