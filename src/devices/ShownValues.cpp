#include "devices/ShownValues.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/StringHelper.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "devices/LoggerUnit.h"
#include "devices/ReadingRow.h"
#include "devices/usb/UsbDevice.h"

// Device.h's alias, named here too: the unity build then never compiles this file in one unit
// with a file that has a helper of that name.
using DevicePtr = std::shared_ptr<Device>;

namespace {

int wholePart(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);  // truncates toward zero
}

// Whether a value printed with one decimal reads `text`, whose value is `near`. Only values
// close by are printed: statistics ask this of every reading.
bool readsAs(float value, float near, std::string_view text) {
    if (!(value > near - 0.1f && value < near + 0.1f)) return false;
    char printed[64];
    std::snprintf(printed, sizeof printed, "%.1f", static_cast<double>(value));
    return std::string_view(printed) == text;
}

}  // namespace

ShownValues::ShownValues(Facts facts) : facts_(std::move(facts)) {
    offLimit_ = facts_.protolVer >= 1 && facts_.protolVer <= 3 ? 400 : 300;
}

ShownValues::ShownValues(const DeviceConfig& config, bool isUsb, bool hasHumidity,
                         bool isDoubleTemp, bool hasOwnSummary)
    : ShownValues(Facts{config.TempUnits, config.protolVer, isUsb, hasHumidity, isDoubleTemp,
                        hasOwnSummary, config.TempAlarmHigh1, config.TempAlarmLow1,
                        config.HumiAlarmHigh, config.HumiAlarmLow}) {}

ShownValues ShownValues::of(const Device& device) {
    const DeviceConfigPtr config = device.config();
    const DeviceConfig empty;
    return ShownValues(config ? *config : empty, dynamic_cast<const UsbDevice*>(&device) != nullptr,
                       device.hasHumidity(), device.isDoubleTemp(), device.isSupportAdditional());
}

bool ShownValues::isFahrenheit() const {
    const int code = facts_.tempUnits.value_or(0);
    return facts_.isUsb ? code == 1 : code == LoggerUnit::kSerialFahrenheit;
}

bool ShownValues::serialFahrenheit() const {
    return facts_.tempUnits.value_or(0) == LoggerUnit::kSerialFahrenheit;
}

bool ShownValues::isFaultValue(double value, int offLimit, bool fahrenheit) {
    // Below absolute zero is no temperature (nor a humidity): the negative probe-fault mark
    // (-3276.8 °C, -5866.2 °F).
    const double absoluteZero = fahrenheit ? -459.67 : -273.15;
    return std::isnan(value) || wholePart(value) >= offLimit || value < absoluteZero;
}

bool ShownValues::isFault(double value) const {
    return isFaultValue(value, offLimit_, isFahrenheit());
}

std::optional<float> ShownValues::limit(const std::optional<float>& stored, Channel channel) const {
    // A limit standing at or beyond the alarm-off value is switched off; a switched-off lower
    // limit (-300, -400) is taken, and colours nothing.
    if (!stored || std::isnan(*stored) || wholePart(*stored) >= offLimit_) return std::nullopt;
    if (channel == Channel::Second && facts_.isDoubleTemp && serialFahrenheit()) {
        // A two-probe serial logger keeps its second probe's limits in Celsius.
        return LoggerUnit::toFahrenheit(*stored);
    }
    return stored;
}

std::optional<float> ShownValues::high(Channel channel) const {
    return limit(channel == Channel::First ? facts_.tempHigh : facts_.secondHigh, channel);
}

std::optional<float> ShownValues::low(Channel channel) const {
    return limit(channel == Channel::First ? facts_.tempLow : facts_.secondLow, channel);
}

ShownValues::Alarm ShownValues::alarmOf(Channel channel, float value) const {
    if (const auto h = high(channel); h && value > *h) return Alarm::High;
    if (const auto l = low(channel); l && value < *l) return Alarm::Low;
    return Alarm::None;
}

bool ShownValues::isNotConnectedMark(float value) {
    return readsAs(value, -100.0f, "-100.0");
}

ShownValues::Value ShownValues::reading(Channel channel, std::optional<float> value,
                                        bool lowBattery) const {
    Value shown;
    const Value::Kind missing = lowBattery ? Value::Kind::NotConnected : Value::Kind::Fault;
    if (!value || isFault(*value)) {
        shown.kind = missing;
        return shown;
    }
    // A disconnected temperature probe reads -100.0.
    if ((channel == Channel::First || facts_.isDoubleTemp) && isNotConnectedMark(*value)) {
        shown.kind = Value::Kind::NotConnected;
        return shown;
    }
    shown.kind = Value::Kind::Measured;
    shown.value = *value;
    shown.alarm = alarmOf(channel, *value);
    return shown;
}

ShownValues::Value ShownValues::first(const ReadingRow& row) const {
    return reading(Channel::First, row.temperature(), row.isLowBattery());
}

ShownValues::Value ShownValues::second(const ReadingRow& row) const {
    return reading(Channel::Second, row.humidity(), row.isLowBattery());
}

std::optional<float> ShownValues::measured(Channel channel, const ReadingRow& row) const {
    const Value value = channel == Channel::First ? first(row) : second(row);
    return value.measured() ? std::optional<float>(value.value) : std::nullopt;
}

std::optional<double> ShownValues::statistic(Channel channel, const std::optional<float>& stored,
                                             Source source) const {
    // The no-value mark 888.8 and the probe-fault marks are tested on the value as stored.
    if (!stored || wholePart(*stored) >= offLimit_) return std::nullopt;
    // Nor is a temperature's disconnected-probe mark an extreme, whichever summary holds it.
    const bool temperature = channel == Channel::First || facts_.isDoubleTemp;
    if (temperature && isNotConnectedMark(*stored)) return std::nullopt;
    double value = *stored;
    // A serial logger set to Fahrenheit reports its own temperature statistics, and its second
    // probe's, in Celsius.
    const bool inCelsius = channel == Channel::First ? facts_.hasOwnSummary : facts_.isDoubleTemp;
    if (source == Source::Logger && inCelsius && serialFahrenheit())
        value = LoggerUnit::toFahrenheit(*stored);
    if (isFault(value)) return std::nullopt;
    return value;
}

const char* ShownValues::channelName(Channel channel) const {
    if (channel == Channel::First) return translatable("温度");
    return facts_.isDoubleTemp ? translatable("温度2") : translatable("湿度");
}

QString ShownValues::unitName(const DeviceDict& dict) const {
    const int code = facts_.tempUnits.value_or(0);
    const QString usb = dict.getTempUnits(code);
    return usb.isEmpty() ? dict.getComTempUnits(code) : usb;
}

QString ShownValues::unitSymbol(Channel channel, const DeviceDict& dict) const {
    if (channel == Channel::Second && !facts_.isDoubleTemp) return QStringLiteral("%RH");
    return symbolOf(unitName(dict));
}

QString ShownValues::symbolOf(const QString& unitName) {
    const qsizetype close = unitName.lastIndexOf(QLatin1Char(')'));
    const qsizetype open = close < 0 ? -1 : unitName.lastIndexOf(QLatin1Char('('), close);
    if (open < 0) return unitName;
    return unitName.mid(open + 1, close - open - 1);
}

QString ShownValues::heading(const QString& translatedName, const QString& unit) {
    if (unit.isEmpty()) return translatedName;
    return QStringLiteral("%1(%2)").arg(translatedName, unit);
}

QString ShownValues::withUnit(const QString& number, const QString& unit) {
    if (unit.isEmpty()) return number;
    const QChar lead = unit.front();
    const bool symbol = lead == QChar(0x00B0) || lead == QChar(0x2103) || lead == QChar(0x2109) ||
                        lead == QLatin1Char('%');
    return symbol ? number + unit : number + QLatin1Char(' ') + unit;
}
