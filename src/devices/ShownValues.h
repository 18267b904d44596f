#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class Device;
class DeviceConfig;
class DeviceDict;
struct ReadingRow;

// What every view and every report shows of one logger read: each value in the unit the read is
// shown in, whether it is a measurement, a disconnected probe ("NC") or a probe fault ("故障"),
// which alarm state it is in, and what its channel is called. The summary sheets, the record
// tables, the chart, the history list, the PDF report and both workbooks ask here, so no output
// can convert, colour or name a value on its own.
//
// A read has two channels: the first probe (a temperature) and the second one, which is either
// the humidity or, on a two-probe logger, the second probe's temperature.
class ShownValues {
  public:
    enum class Channel { First, Second };
    enum class Alarm { None, High, Low };

    // One value as shown.
    struct Value {
        enum class Kind {
            Measured,      // a reading: `value` in the read's unit, `alarm` against the limits
            NotConnected,  // "NC": no probe, or the reader removed a faulty value
            Fault,         // "故障": the logger sent no value, or its probe-fault mark
        };
        Kind kind = Kind::Fault;
        float value = 0;
        Alarm alarm = Alarm::None;

        bool measured() const { return kind == Kind::Measured; }
    };

    // What decides the rules, taken from the logger once.
    struct Facts {
        std::optional<int> tempUnits;  // the configuration's unit code
        uint64_t protolVer = 0;
        bool isUsb = false;
        bool hasHumidity = false;
        bool isDoubleTemp = false;
        bool hasOwnSummary = false;     // the extremes and averages are the logger's own
        std::optional<float> tempHigh;  // TempAlarmHigh1 ... HumiAlarmLow as stored
        std::optional<float> tempLow;
        std::optional<float> secondHigh;
        std::optional<float> secondLow;
    };

    ShownValues() = default;
    explicit ShownValues(Facts facts);
    ShownValues(const DeviceConfig& config, bool isUsb, bool hasHumidity, bool isDoubleTemp,
                bool hasOwnSummary);
    static ShownValues of(const Device& device);

    const Facts& facts() const { return facts_; }
    // The alarm-off limit L: a limit at it is switched off, a value at or above it is no
    // measurement. 400 for protocol versions 1 to 3, else 300.
    int offLimit() const { return offLimit_; }
    // The read has a second channel at all.
    bool hasSecond() const { return facts_.hasHumidity || facts_.isDoubleTemp; }
    // The second channel is a temperature (a second probe), not a humidity.
    bool secondIsTemperature() const { return facts_.isDoubleTemp; }
    // The readings are in degrees Fahrenheit (USB unit code 1, serial 0x13).
    bool isFahrenheit() const;

    // The first limits that colour the readings, in the readings' unit; none when missing or
    // switched off.
    std::optional<float> high(Channel channel) const;
    std::optional<float> low(Channel channel) const;
    // Any configured limit of a channel as shown (the summary's zones): none when missing or
    // switched off.
    std::optional<float> limit(const std::optional<float>& stored, Channel channel) const;

    // One reading's value.
    Value reading(Channel channel, std::optional<float> value, bool lowBattery) const;
    Value first(const ReadingRow& row) const;
    Value second(const ReadingRow& row) const;
    // The measured value of a reading's channel; none for "NC" and "故障".
    std::optional<float> measured(Channel channel, const ReadingRow& row) const;
    // A value's alarm state against the channel's colouring limits (strict comparisons).
    Alarm alarmOf(Channel channel, float value) const;

    // Where a statistic comes from: the logger's own summary (a serial logger with its own
    // block reports its temperatures in Celsius whatever it is set to; its second probe's in
    // Celsius too), or one computed from the readings, already in their unit.
    enum class Source { Logger, Readings };
    // A statistic (extreme, average, kinetic temperature) in the readings' unit; none when it
    // is not available: missing, the no-value mark 888.8, a probe-fault value (at or above
    // the alarm-off limit, or below absolute zero) or a temperature's disconnected-probe mark,
    // so no output ever shows a fault reading as an extreme.
    std::optional<double> statistic(Channel channel, const std::optional<float>& stored,
                                    Source source) const;

    // A value the loggers mark as not measured or faulty: its whole-number part at or above
    // the alarm-off limit (the no-value mark 888.8, the probe-fault mark 3276.7), or below
    // absolute zero (the negative probe-fault mark -3276.8). `fahrenheit`: the value's unit.
    static bool isFaultValue(double value, int offLimit, bool fahrenheit);
    // The same in this read's unit.
    bool isFault(double value) const;
    // The disconnected-probe mark of a temperature (either probe): a value that reads -100.0
    // with one decimal. A humidity of -100.0 is a value.
    static bool isNotConnectedMark(float value);

    // The untranslated name of a channel: "温度" for the first probe, "温度2" for a second
    // probe, "湿度" for a humidity.
    const char* channelName(Channel channel) const;
    // The unit name of the read ("Fahrenheit (°F)", "摄氏度(℃)"): the USB table's, else the
    // serial table's.
    QString unitName(const DeviceDict& dict) const;
    // The unit a channel's values carry: the temperature unit's symbol, or "%RH".
    QString unitSymbol(Channel channel, const DeviceDict& dict) const;
    // The symbol of a unit name: the text inside its last pair of parentheses ("摄氏度(℃)" ->
    // "℃"); a name without one is returned as it is.
    static QString symbolOf(const QString& unitName);
    // A column heading: the translated name and the unit in parentheses, "温度(℉)", as the
    // humidity columns have always read "湿度(%RH)".
    static QString heading(const QString& translatedName, const QString& unit);
    // A number and its unit: a symbol follows the number directly ("30.0°C", "50.0%RH"), a
    // unit name after a space ("30.0 Celsius (°C)").
    static QString withUnit(const QString& number, const QString& unit);

  private:
    // Set to the serial loggers' Fahrenheit code: the loggers that send some values in Celsius.
    bool serialFahrenheit() const;

    Facts facts_;
    int offLimit_ = 300;
};
