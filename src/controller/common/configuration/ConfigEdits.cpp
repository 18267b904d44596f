#include "controller/common/configuration/ConfigEdits.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/StringHelper.h"
#include "controller/common/configuration/ConfigChanges.h"
#include "controller/common/configuration/StartSchedule.h"
#include "devices/DeviceConfig.h"
#include "devices/UsbConfigCodec.h"

namespace ConfigEdits {

namespace {

using C = DeviceConfig;
using Kind = ConfigurationScreen::Kind;

// Every field one of the configuration screens encodes.
constexpr std::optional<int> C::*kIntFields[] = {
    &C::Interval,
    &C::StartDelay,
    &C::StartMode,
    &C::TempUnits,
    &C::TProbeType,
    &C::HProbeType,
    &C::MultiBoot,
    &C::AllowPause,
    &C::TimeZone,
    &C::TimeZoneMin,
    &C::TemporaryPDF,
    &C::PDFLanguage,
    &C::Capaticy,
    &C::StopMode,
    &C::isPasswordEnable,
    &C::isCSVEnable,
    &C::LoopWhenFull,
    &C::station,
    &C::backLightTimeShow,
    &C::dailyExtremum,
    &C::LedFlashing,
    &C::TempAlarmType,
    &C::TempAlarmHighDelay3,
    &C::TempAlarmHighDelay2,
    &C::TempAlarmHighDelay1,
    &C::TempAlarmLowDelay2,
    &C::TempAlarmLowDelay1,
    &C::TH3Type,
    &C::TH2Type,
    &C::TH1Type,
    &C::TL1Type,
    &C::TL2Type,
    &C::HumiAlarmType,
    &C::HumiAlarmHighDelay,
    &C::HumiAlarmLowDelay,
    &C::HHType,
    &C::HLType,
    &C::KeyTone,
    &C::Alarmtone,
    &C::WarningInterval,
    &C::TimeShow,
    &C::IntervalShortened,
    &C::StorageMode,
    &C::sensorType,
};
constexpr std::optional<float> C::*kRealFields[] = {
    &C::CalibrationTemp, &C::CalibrationHumi, &C::TempAlarmHigh3,
    &C::TempAlarmHigh2,  &C::TempAlarmHigh1,  &C::TempAlarmLow2,
    &C::TempAlarmLow1,   &C::HumiAlarmHigh,   &C::HumiAlarmLow,
};
constexpr std::optional<QString> C::*kTextFields[] = {
    &C::TravelNum,
    &C::TravelDesc,
    &C::Password,
    &C::deviceName,
};
// The logger clock (deviceTime) is not among them: a save always sets it.
constexpr std::optional<QDateTime> C::*kDateFields[] = {&C::StartTime};

// A USB logger's start settings, merged by StartSchedule.
constexpr std::optional<int> C::*kUsbStartInts[] = {&C::StartMode, &C::StartDelay, &C::TimeZone,
                                                    &C::TimeZoneMin};

// One temperature of a kind of logger: its field and name, whether it is an offset (a
// calibration scales without the 32 degrees), and the words the serial screen uses for it (the
// USB screen's come from ConfigChanges).
struct Temperature {
    std::optional<float> C::*field;
    const char* name;
    bool offset;
    const char* comLabel;
};
constexpr Temperature kUsbTemperatures[] = {
    {&C::TempAlarmHigh1, "TempAlarmHigh1", false, nullptr},
    {&C::TempAlarmHigh2, "TempAlarmHigh2", false, nullptr},
    {&C::TempAlarmHigh3, "TempAlarmHigh3", false, nullptr},
    {&C::TempAlarmLow1, "TempAlarmLow1", false, nullptr},
    {&C::TempAlarmLow2, "TempAlarmLow2", false, nullptr},
    {&C::CalibrationTemp, "CalibrationTemp", true, nullptr},
};
// A serial logger has one pair of limits. The second probe's values (sensor types 21 and 23)
// are held in Celsius whatever the unit, so they are no part of the unit's group.
constexpr Temperature kComTemperatures[] = {
    {&C::TempAlarmHigh1, "TempAlarmHigh1", false, translatable("上限(温度)")},
    {&C::TempAlarmLow1, "TempAlarmLow1", false, translatable("下限(温度)")},
    {&C::CalibrationTemp, "CalibrationTemp", true, translatable("温度校准")},
};

std::span<const Temperature> temperaturesOf(Kind kind) {
    if (kind == Kind::Usb) return kUsbTemperatures;
    return kComTemperatures;
}

enum class Unit { Celsius, Fahrenheit };

constexpr int kUsbCelsius = 0;
constexpr int kUsbFahrenheit = 1;
constexpr int kComCelsius = 0x31;
constexpr int kComFahrenheit = 0x13;
constexpr int kWideRangeSensor = 23;

std::optional<Unit> unitOf(const std::optional<int>& code, Kind kind) {
    if (!code) return std::nullopt;
    const int celsius = kind == Kind::Usb ? kUsbCelsius : kComCelsius;
    const int fahrenheit = kind == Kind::Usb ? kUsbFahrenheit : kComFahrenheit;
    if (*code == celsius) return Unit::Celsius;
    if (*code == fahrenheit) return Unit::Fahrenheit;
    return std::nullopt;
}

double converted(double value, Unit from, Unit to, bool offset) {
    if (from == to) return value;
    const double shift = offset ? 0 : 32;
    return to == Unit::Fahrenheit ? value * 1.8 + shift : (value - shift) / 1.8;
}

long long tenths(double value) {
    return std::llround(value * 10);
}

QString temperatureText(double value, Unit unit) {
    return QString::asprintf("%0.1f", value) + QString::fromUtf8(unit == Unit::Celsius ? "℃" : "℉");
}

struct Range {
    double min;
    double max;
};

// What may be typed for a temperature in `unit`, as the screens check it.
Range typedRange(const Temperature& t, Unit unit, Kind kind, const TemperatureRange& usb,
                 const DeviceConfig& merged) {
    const bool celsius = unit == Unit::Celsius;
    if (t.offset) return celsius ? Range{-5, 5} : Range{-10, 10};
    if (kind == Kind::Usb) {
        if (celsius) return {double(usb.min), double(usb.max)};
        return {usb.min * 1.8 + 32, usb.max * 1.8 + 32};
    }
    // Of a two-external-probe serial logger, the first probe has the wide range.
    if (merged.sensorType == kWideRangeSensor) return celsius ? Range{-85, 150} : Range{-121, 302};
    return celsius ? Range{-40, 90} : Range{-40, 190};
}

// A USB limit at or beyond the alarm-off limit switches its row off: a marker, no temperature.
// A serial logger's one pair of limits is always on.
bool isOff(const std::optional<float>& value, const DeviceConfig& owner, Kind kind) {
    if (kind != Kind::Usb || !value) return false;
    return std::abs(std::trunc(*value)) >=
           static_cast<float>(UsbConfigCodec::alarmOffLimit(owner.protolVer));
}

// A USB alarm row: its limit, delay and zone type mean something only together. A row off
// encodes delay and type 0 whatever the logger holds behind it, so a row the user switched on or
// off takes the user's delay and type whole (the limit follows its own rule); within a row that
// stays on, each part is an edit of its own.
struct AlarmRowFields {
    std::optional<float> C::*limit;
    std::optional<int> C::*delay;
    std::optional<int> C::*type;
};
constexpr AlarmRowFields kUsbAlarmRows[] = {
    {&C::TempAlarmHigh1, &C::TempAlarmHighDelay1, &C::TH1Type},
    {&C::TempAlarmHigh2, &C::TempAlarmHighDelay2, &C::TH2Type},
    {&C::TempAlarmHigh3, &C::TempAlarmHighDelay3, &C::TH3Type},
    {&C::TempAlarmLow1, &C::TempAlarmLowDelay1, &C::TL1Type},
    {&C::TempAlarmLow2, &C::TempAlarmLowDelay2, &C::TL2Type},
    {&C::HumiAlarmHigh, &C::HumiAlarmHighDelay, &C::HHType},
    {&C::HumiAlarmLow, &C::HumiAlarmLowDelay, &C::HLType},
};

void keepRows(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown) {
    for (const AlarmRowFields& row : kUsbAlarmRows) {
        if (isOff(edited.*row.limit, edited, Kind::Usb) ==
            isOff(shown.*row.limit, shown, Kind::Usb))
            continue;
        target.*row.delay = edited.*row.delay;
        target.*row.type = edited.*row.type;
    }
}

// Each field of `fields` that `edited` and `shown` encode differently takes the edited value,
// but those `grouped` answers true for: their group merges them.
template <class Field, std::size_t N, class Grouped>
void keep(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown,
          Field (&fields)[N], Grouped grouped) {
    for (Field field : fields) {
        if (!grouped(field) && edited.*field != shown.*field) target.*field = edited.*field;
    }
}

// The unit and its temperatures, merged as one setting (see the header); the three
// configurations each hold a unit of the kind.
void keepTemperatures(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown,
                      Kind kind, const TemperatureRange& usbRange, Outcome& outcome) {
    const std::optional<Unit> shownUnit = unitOf(shown.TempUnits, kind);
    const std::optional<Unit> editedUnit = unitOf(edited.TempUnits, kind);
    const std::optional<Unit> targetUnit = unitOf(target.TempUnits, kind);
    const bool unitChosen = edited.TempUnits != shown.TempUnits;
    const Unit unit = unitChosen ? *editedUnit : *targetUnit;
    if (unitChosen) target.TempUnits = edited.TempUnits;

    for (const Temperature& t : temperaturesOf(kind)) {
        const std::optional<float>& e = edited.*t.field;
        const std::optional<float>& s = shown.*t.field;
        // Changed by the user: compared as temperatures, the shown one in the edited unit.
        bool touched = e != s;
        if (e && s && !isOff(e, edited, kind) && !isOff(s, shown, kind) &&
            *shownUnit != *editedUnit)
            touched = tenths(*e) != tenths(converted(*s, *shownUnit, *editedUnit, t.offset));

        const std::optional<float> source = touched ? e : target.*t.field;
        const Unit from = touched ? *editedUnit : *targetUnit;
        if (!source || isOff(source, touched ? edited : target, kind) || from == unit) {
            target.*t.field = source;
            continue;
        }
        const double value = std::round(converted(*source, from, unit, t.offset) * 10) / 10;
        target.*t.field = static_cast<float>(value);

        const QString label = t.comLabel ? localizedString(t.comLabel)
                                         : ConfigChanges::fieldLabel(QString::fromLatin1(t.name));
        const QString was = label + QLatin1Char(' ') + temperatureText(*source, from);
        const QString now = temperatureText(value, unit);
        // Refused when the conversion is what takes the value beyond what may be typed; a value
        // the logger already held beyond it never blocks a save.
        const Range range = typedRange(t, unit, kind, usbRange, target);
        const Range sourceRange = typedRange(t, from, kind, usbRange, target);
        const bool wasTypable = *source >= sourceRange.min && *source <= sourceRange.max;
        if (outcome.refusal.isEmpty() && wasTypable && (value < range.min || value > range.max)) {
            outcome.refusal = StringHelper::format(
                localizedString("%@换算为%@后超出允许的范围%@~%@,未写入任何设置。"),
                {was, now, temperatureText(range.min, unit), temperatureText(range.max, unit)});
        }
        // What the screen showed at the save is what the user expects written: say where the
        // conversion gave another value or unit.
        if (unit != *editedUnit || !e || isOff(e, edited, kind) || tenths(*e) != tenths(value))
            outcome.converted << was + QStringLiteral("→") + now;
    }
}

}  // namespace

Outcome keepUnedited(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown,
                     ConfigurationScreen::Kind kind, TemperatureRange usbRange) {
    const bool usb = kind == Kind::Usb;
    // A unit code that is no unit of the kind gives nothing to convert: then the unit and its
    // temperatures are fields like the others.
    const bool byUnit = unitOf(shown.TempUnits, kind) && unitOf(edited.TempUnits, kind) &&
                        unitOf(target.TempUnits, kind);
    const auto inUnitGroup = [&](std::optional<float> C::*field) {
        const auto group = temperaturesOf(kind);
        return byUnit && std::any_of(group.begin(), group.end(),
                                     [&](const Temperature& t) { return t.field == field; });
    };
    const auto intGrouped = [&](std::optional<int> C::*field) {
        if (byUnit && field == &C::TempUnits) return true;
        return usb && std::find(std::begin(kUsbStartInts), std::end(kUsbStartInts), field) !=
                          std::end(kUsbStartInts);
    };
    // Field by field first: the serial temperatures' ranges depend on the merged sensor type.
    keep(target, edited, shown, kIntFields, intGrouped);
    keep(target, edited, shown, kRealFields, inUnitGroup);
    keep(target, edited, shown, kTextFields, [](auto) { return false; });
    keep(target, edited, shown, kDateFields, [usb](auto) { return usb; });
    if (edited.clearedTexts != shown.clearedTexts) target.clearedTexts = edited.clearedTexts;

    if (usb) keepRows(target, edited, shown);
    if (usb) StartSchedule::keepUnedited(target, edited, shown);
    Outcome outcome;
    if (byUnit) keepTemperatures(target, edited, shown, kind, usbRange, outcome);
    return outcome;
}

}  // namespace ConfigEdits
