#include "controller/common/templates/TemplateSettings.h"

#include <cmath>

#include "base/StringHelper.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"

namespace TemplateSettings {

namespace {

using C = DeviceConfig;

constexpr unsigned kUsb = 1;
constexpr unsigned kCom = 2;
constexpr unsigned kBoth = kUsb | kCom;

constexpr int kSerialFahrenheit = 0x13;
constexpr int kSerialCelsius = 0x31;
constexpr int kSerialOff = 0x31;
// A serial limit this far out is a filler, not a temperature.
constexpr float kSerialFiller = 300;
// A serial logger repeats its alarm tone only at an interval of a minute or more.
constexpr int kShortestIntervalForShortening = 60;

constexpr const char* kUsbKind = "usb";
constexpr const char* kSerialKind = "serial";
constexpr int kFormat = 2;

unsigned bit(Kind kind) {
    return kind == Kind::Usb ? kUsb : kCom;
}

// The fields of one group of alarm rows.
template <class... Fields>
void clearAll(C& c, Fields... f) {
    ((c.*f).reset(), ...);
}

void clearTempAlarmRows(C& c) {
    clearAll(c, &C::TempAlarmType, &C::HumiAlarmType, &C::TempAlarmHigh1, &C::TempAlarmHigh2,
             &C::TempAlarmHigh3, &C::TempAlarmLow1, &C::TempAlarmLow2, &C::TempAlarmHighDelay1,
             &C::TempAlarmHighDelay2, &C::TempAlarmHighDelay3, &C::TempAlarmLowDelay1,
             &C::TempAlarmLowDelay2, &C::TH1Type, &C::TH2Type, &C::TH3Type, &C::TL1Type,
             &C::TL2Type);
}

void clearHumiAlarmRows(C& c) {
    clearAll(c, &C::HumiAlarmHigh, &C::HumiAlarmLow, &C::HumiAlarmHighDelay, &C::HumiAlarmLowDelay,
             &C::HHType, &C::HLType);
}

// The alarm-off limit of a USB configuration's protocol generation.
int offLimit(const C& c) {
    return c.protolVer >= 1 && c.protolVer <= 3 ? 400 : 300;
}

float tenths(double v) {
    return float(std::round(v * 10) / 10);
}

// YES for Fahrenheit, NO for Celsius, none for a code that is no unit of that kind.
std::optional<bool> fahrenheit(const C& c, Kind kind) {
    if (!c.TempUnits) return std::nullopt;
    const int unit = *c.TempUnits;
    if (kind == Kind::Usb) {
        if (unit == 0 || unit == 1) return unit == 1;
        return std::nullopt;
    }
    if (unit == kSerialFahrenheit || unit == kSerialCelsius) return unit == kSerialFahrenheit;
    return std::nullopt;
}

// Sensor types 21 and 23 put a second temperature probe where other loggers keep humidity.
bool secondChannelIsTemperature(const C& c, Kind kind) {
    const int sensor = c.sensorType.value_or(0);
    return kind == Kind::Com && (sensor == 21 || sensor == 23);
}

bool serialToneOn(int code) {
    return code != 0 && code != kSerialOff;
}

// How a temperature moves from the template into the logger: from the template's unit into the
// unit the logger ends up with (both known when a temperature is copied).
struct Units {
    bool fromFahrenheit = false;
    bool toFahrenheit = false;
    bool differ() const { return fromFahrenheit != toFahrenheit; }
};

float convertTemperature(float v, const Units& u) {
    if (!u.differ()) return v;
    return tenths(u.toFahrenheit ? v * 1.8 + 32 : (v - 32) / 1.8);
}

// A calibration is an offset: it scales between the units, without the 32 degrees.
float convertOffset(float v, const Units& u) {
    if (!u.differ()) return v;
    return tenths(u.toFahrenheit ? v * 1.8 : v / 1.8);
}

// A USB limit: a row switched off stays off (at the logger's own off limit, whatever its
// protocol generation) and is never converted; a limit is converted into the logger's unit.
// Only the off limit itself marks a row off: a number beyond it in a file is a value out of
// range, left as it is for the screen's checks to refuse, not a row to switch off.
void copyUsbLimit(std::optional<float> C::*field, const C& from, C& to, const Units& u) {
    const std::optional<float> v = from.*field;
    if (v && std::abs(std::trunc(*v)) == float(offLimit(from))) {
        to.*field = float(offLimit(to));
    } else {
        to.*field = v ? std::optional<float>(convertTemperature(*v, u)) : std::nullopt;
    }
}

void copySerialLimit(std::optional<float> C::*field, const C& from, C& to, const Units& u) {
    const std::optional<float> v = from.*field;
    to.*field =
        v && std::abs(*v) < kSerialFiller ? std::optional<float>(convertTemperature(*v, u)) : v;
}

// A USB logger's start: its mode, delay, scheduled time and zone only mean something together
// (the scheduled time is a wall clock of the zone). Complete only with everything the mode uses.
bool startComplete(const C& c) {
    if (!c.StartMode || !c.TimeZone) return false;
    if (*c.StartMode == 2 && !c.StartTime) return false;
    if (*c.StartMode == 1 && !c.StartDelay) return false;
    return true;
}

struct Setting {
    const char* key;
    const char* usbLabel;
    const char* comLabel;
    unsigned kinds;
    // Taken from a template of the other kind (same meaning and codes on both).
    bool crossesKinds;
    // The kinds on which every model has it: what an old template (whose model is not known and
    // which may hold a control's filler where its model lacked the setting) may set.
    unsigned everyModel;
    // A temperature (or holds some): it travels with the template's unit.
    bool temperature;
    bool (*present)(const C&, Kind);
    void (*copy)(const C& from, Kind fromKind, C& to, Kind toKind, const Units&);
    void (*clear)(C&, Kind);
};

#define QM_ONE(field)                                                                  \
    [](const C& c, Kind) { return c.field.has_value(); },                              \
        [](const C& from, Kind, C& to, Kind, const Units&) { to.field = from.field; }, \
        [](C& c, Kind) { c.field.reset(); }

const Setting kSettings[] = {
    {"TravelNum", translatable("行程编码"), nullptr, kUsb, false, kUsb, false, QM_ONE(TravelNum)},
    {"TravelDesc", translatable("行程描述"), translatable("行程描述"), kBoth, true, kBoth, false,
     QM_ONE(TravelDesc)},
    {"Interval", translatable("记录间隔"), translatable("记录间隔"), kBoth, true, kBoth, false,
     QM_ONE(Interval)},
    // The unit comes before every temperature so that they can follow it.
    {"TempUnits", translatable("温度单位"), translatable("温度单位"), kBoth, false, kBoth, false,
     QM_ONE(TempUnits)},
    {"ProbeType", translatable("探头类型"), nullptr, kUsb, false, 0, false,
     [](const C& c, Kind) { return c.TProbeType.has_value(); },
     [](const C& from, Kind, C& to, Kind, const Units&) {
         to.TProbeType = from.TProbeType;
         to.HProbeType = from.HProbeType;
     },
     [](C& c, Kind) {
         c.TProbeType.reset();
         c.HProbeType.reset();
     }},
    // Before the second channel, which means what the sensor type the logger ends up with says.
    {"SensorType", nullptr, translatable("传感器类型"), kCom, false, 0, false, QM_ONE(sensorType)},
    {"CalibrationTemp", translatable("温度校准"), translatable("校正(温度)"), kBoth, true, kBoth,
     true, [](const C& c, Kind) { return c.CalibrationTemp.has_value(); },
     [](const C& from, Kind, C& to, Kind, const Units& u) {
         to.CalibrationTemp = from.CalibrationTemp
                                  ? std::optional<float>(convertOffset(*from.CalibrationTemp, u))
                                  : std::nullopt;
     },
     [](C& c, Kind) { c.CalibrationTemp.reset(); }},
    // The second channel: humidity, or a second probe whose values a serial logger's
    // configuration holds in Celsius whatever its unit; it crosses only where both are humidity.
    {"CalibrationHumi", translatable("湿度校准"), translatable("校正(湿度)"), kBoth, true, 0, false,
     QM_ONE(CalibrationHumi)},
    {"TempHigh", nullptr, translatable("上限(温度)"), kCom, false, kCom, true,
     [](const C& c, Kind) { return c.TempAlarmHigh1.has_value(); },
     [](const C& from, Kind, C& to, Kind, const Units& u) {
         copySerialLimit(&C::TempAlarmHigh1, from, to, u);
     },
     [](C& c, Kind) { c.TempAlarmHigh1.reset(); }},
    {"TempLow", nullptr, translatable("下限(温度)"), kCom, false, kCom, true,
     [](const C& c, Kind) { return c.TempAlarmLow1.has_value(); },
     [](const C& from, Kind, C& to, Kind, const Units& u) {
         copySerialLimit(&C::TempAlarmLow1, from, to, u);
     },
     [](C& c, Kind) { c.TempAlarmLow1.reset(); }},
    {"HumiHigh", nullptr, translatable("上限(湿度)"), kCom, false, 0, false, QM_ONE(HumiAlarmHigh)},
    {"HumiLow", nullptr, translatable("下限(湿度)"), kCom, false, 0, false, QM_ONE(HumiAlarmLow)},
    {"TempAlarms", translatable("温度报警"), nullptr, kUsb, false, kUsb, true,
     [](const C& c, Kind) { return c.TempAlarmType.has_value(); },
     [](const C& from, Kind, C& to, Kind, const Units& u) {
         to.TempAlarmType = from.TempAlarmType;
         to.HumiAlarmType = from.HumiAlarmType;
         for (auto f : {&C::TempAlarmHigh1, &C::TempAlarmHigh2, &C::TempAlarmHigh3,
                        &C::TempAlarmLow1, &C::TempAlarmLow2})
             copyUsbLimit(f, from, to, u);
         for (auto f : {&C::TempAlarmHighDelay1, &C::TempAlarmHighDelay2, &C::TempAlarmHighDelay3,
                        &C::TempAlarmLowDelay1, &C::TempAlarmLowDelay2, &C::TH1Type, &C::TH2Type,
                        &C::TH3Type, &C::TL1Type, &C::TL2Type})
             to.*f = from.*f;
     },
     [](C& c, Kind) { clearTempAlarmRows(c); }},
    {"HumiAlarms", translatable("湿度报警"), nullptr, kUsb, false, 0, false,
     [](const C& c, Kind) { return c.HumiAlarmHigh.has_value(); },
     [](const C& from, Kind, C& to, Kind, const Units& u) {
         copyUsbLimit(&C::HumiAlarmHigh, from, to, u);
         copyUsbLimit(&C::HumiAlarmLow, from, to, u);
         for (auto f : {&C::HumiAlarmHighDelay, &C::HumiAlarmLowDelay, &C::HHType, &C::HLType})
             to.*f = from.*f;
     },
     [](C& c, Kind) { clearHumiAlarmRows(c); }},
    {"LoopWhenFull", translatable("循环记录"), nullptr, kUsb, false, 0, false,
     QM_ONE(LoopWhenFull)},
    {"MultiBoot", translatable("重复启动"), nullptr, kUsb, false, 0, false, QM_ONE(MultiBoot)},
    {"TemporaryPDF", translatable("临时PDF"), nullptr, kUsb, false, kUsb, false,
     QM_ONE(TemporaryPDF)},
    {"PDFLanguage", translatable("PDF语言"), nullptr, kUsb, false, kUsb, false,
     QM_ONE(PDFLanguage)},
    {"AllowPause", translatable("允许暂停"), nullptr, kUsb, false, 0, false, QM_ONE(AllowPause)},
    // One setting on both screens: the stop-mode bit of a USB logger, the key-stop option of a
    // serial one (its AllowPause field). The other stop-mode bits are the logger's own.
    {"StopByButton", translatable("按键停止"), translatable("按键停止"), kBoth, false, kBoth, false,
     [](const C& c, Kind kind) {
         return kind == Kind::Usb ? c.StopMode.has_value() : c.AllowPause.has_value();
     },
     [](const C& from, Kind fromKind, C& to, Kind, const Units&) {
         if (fromKind == Kind::Usb) {
             to.StopMode = (to.StopMode.value_or(0) & ~1) | (from.StopMode.value_or(0) & 1);
         } else {
             to.AllowPause = from.AllowPause;
         }
     },
     [](C& c, Kind kind) {
         if (kind == Kind::Usb) {
             c.StopMode.reset();
         } else {
             c.AllowPause.reset();
         }
     }},
    {"LedFlashing", translatable("LED闪烁"), nullptr, kUsb, false, 0, false, QM_ONE(LedFlashing)},
    {"TimeShow", translatable("显示时间"), translatable("显示时间"), kBoth, false, 0, false,
     QM_ONE(TimeShow)},
    {"StorageMode", nullptr, translatable("存储方式"), kCom, false, 0, false, QM_ONE(StorageMode)},
    {"DailyExtremum", nullptr, translatable("日极值"), kCom, false, 0, false,
     QM_ONE(dailyExtremum)},
    // Mode, delay, scheduled time and zone: applied together or not at all. The time is the
    // wall clock of the zone stored with it, so it keeps its moment in the logger's
    // configuration; it belongs to a timed start only (otherwise it is the moment the screen
    // loaded, no setting of the template's).
    {"Start", translatable("启动模式、启动延时、启动时间和时区"), nullptr, kUsb, false, kUsb, false,
     [](const C& c, Kind) { return startComplete(c); },
     [](const C& from, Kind, C& to, Kind, const Units&) {
         to.StartMode = from.StartMode;
         if (from.StartDelay) to.StartDelay = from.StartDelay;
         to.TimeZone = from.TimeZone;
         to.TimeZoneMin = from.TimeZoneMin.value_or(0);
         if (from.StartMode == 2) to.StartTime = from.StartTime;
     },
     [](C& c, Kind) {
         clearAll(c, &C::StartMode, &C::StartDelay, &C::StartTime, &C::TimeZone, &C::TimeZoneMin);
     }},
    {"StartDelay", nullptr, translatable("启动延时(小时)"), kCom, false, kCom, false,
     QM_ONE(StartDelay)},
    {"Password", translatable("设置密码"), nullptr, kUsb, false, 0, false,
     [](const C& c, Kind) { return c.isPasswordEnable.has_value(); },
     [](const C& from, Kind, C& to, Kind, const Units&) {
         to.isPasswordEnable = from.isPasswordEnable;
         to.Password = from.Password;
     },
     [](C& c, Kind) {
         c.isPasswordEnable.reset();
         c.Password.reset();
     }},
    {"BackLight", translatable("背光时间"), nullptr, kUsb, false, 0, false,
     QM_ONE(backLightTimeShow)},
    {"KeyTone", translatable("提示音"), translatable("提示音"), kBoth, false, kCom, false,
     QM_ONE(KeyTone)},
    {"Alarmtone", translatable("报警音"), translatable("报警音"), kBoth, false, kCom, false,
     QM_ONE(Alarmtone)},
    // After the alarm tone, which decides whether a serial logger's alarm interval applies.
    {"WarningInterval", translatable("报警间隔"), translatable("报警间隔"), kBoth, false, 0, false,
     QM_ONE(WarningInterval)},
    {"IntervalShortened", translatable("间隔缩短"), translatable("间隔缩短"), kBoth, false, 0,
     false, QM_ONE(IntervalShortened)},
};
#undef QM_ONE

const Setting* find(const QString& key) {
    for (const Setting& s : kSettings) {
        if (key == QLatin1String(s.key)) return &s;
    }
    return nullptr;
}

bool isSecondChannel(const QString& key) {
    return key == QLatin1String("CalibrationHumi") || key == QLatin1String("HumiHigh") ||
           key == QLatin1String("HumiLow") || key == QLatin1String("HumiAlarms");
}

// Keys no screen of the other kind writes: the set of keys tells a file's kind where it does
// not record it. A USB export always holds its start and report settings; a serial one never
// does, and always holds its two tones.
bool holdsUsbKeys(const C& c) {
    return c.StartMode || c.TimeZone || c.TimeZoneMin || c.TemporaryPDF || c.PDFLanguage ||
           c.TravelNum || c.isPasswordEnable || c.MultiBoot || c.LoopWhenFull;
}

bool holdsSerialKeys(const C& c) {
    return c.station || c.KeyTone || c.Alarmtone;
}

// The template's sensor type is a setting only where its screen showed the sensor-type row;
// elsewhere it only says what the second channel measures.
bool sensorTypeIsSetting(const Origin& origin) {
    return origin.recorded && origin.kind == Kind::Com &&
           LoggerModels::rulesForDisplayName(origin.model).sensorTypeRow;
}

// What the logger takes. A serial screen offers its alarm interval only while the alarm tone is
// on and its shortened interval only at an interval of a minute or more, as the screen is now;
// the template may change both, so those two are judged by the logger as it ends up (below), on
// every logger with the additional settings they belong to (which always offer a storage mode).
bool offeredOn(const Target& t, const QString& key) {
    if (t.offered.contains(key)) return true;
    return t.kind == Kind::Com && t.offered.contains(QStringLiteral("StorageMode")) &&
           (key == QLatin1String("WarningInterval") || key == QLatin1String("IntervalShortened"));
}

void moveKey(QStringList& from, QStringList& to, const QString& key) {
    from.removeAll(key);
    to << key;
}

}  // namespace

QStringList keys(Kind kind) {
    QStringList out;
    for (const Setting& s : kSettings) {
        if (s.kinds & bit(kind)) out << QString::fromLatin1(s.key);
    }
    return out;
}

const char* label(const QString& key, Kind kind) {
    const Setting* s = find(key);
    if (!s) return "";
    const char* own = kind == Kind::Usb ? s->usbLabel : s->comLabel;
    return own ? own : (s->usbLabel ? s->usbLabel : s->comLabel);
}

std::optional<Origin> origin(const DeviceConfig& tmpl) {
    Origin o;
    const QString kind = tmpl.templateKind.value_or(QString());
    if (kind == QLatin1String(kUsbKind) || kind == QLatin1String(kSerialKind)) {
        o.kind = kind == QLatin1String(kUsbKind) ? Kind::Usb : Kind::Com;
        o.model = tmpl.templateModel.value_or(QString());
        o.recorded = true;
        return o;
    }
    if (holdsUsbKeys(tmpl)) {
        o.kind = Kind::Usb;
    } else if (holdsSerialKeys(tmpl)) {
        o.kind = Kind::Com;
    } else {
        return std::nullopt;
    }
    return o;
}

void recordOrigin(DeviceConfig& tmpl, Kind kind, const QString& model) {
    tmpl.templateKind = QString::fromLatin1(kind == Kind::Usb ? kUsbKind : kSerialKind);
    tmpl.templateModel = model;
    tmpl.templateFormat = kFormat;
}

void keepOffered(DeviceConfig& tmpl, Kind kind, const QSet<QString>& offered) {
    const std::optional<int> sensorType = tmpl.sensorType;
    for (const Setting& s : kSettings) {
        if ((s.kinds & bit(kind)) && !offered.contains(QLatin1String(s.key))) s.clear(tmpl, kind);
    }
    if (kind == Kind::Com) {
        // The serial screen has one limit pair and no delays or zone types: what it writes there
        // is filler, not a setting of the logger's.
        DeviceConfig limits;
        limits.TempAlarmHigh1 = tmpl.TempAlarmHigh1;
        limits.TempAlarmLow1 = tmpl.TempAlarmLow1;
        limits.HumiAlarmHigh = tmpl.HumiAlarmHigh;
        limits.HumiAlarmLow = tmpl.HumiAlarmLow;
        clearTempAlarmRows(tmpl);
        clearHumiAlarmRows(tmpl);
        tmpl.TempAlarmHigh1 = limits.TempAlarmHigh1;
        tmpl.TempAlarmLow1 = limits.TempAlarmLow1;
        tmpl.HumiAlarmHigh = limits.HumiAlarmHigh;
        tmpl.HumiAlarmLow = limits.HumiAlarmLow;
        tmpl.station.reset();
        if (offered.contains(QStringLiteral("HumiHigh"))) tmpl.sensorType = sensorType;
    }
}

Fit fit(const DeviceConfig& tmpl, const Origin& origin, DeviceConfig& target,
        const Target& targetLogger, const QMap<QString, QString>& refused) {
    Fit result;
    result.oldTemplate = !origin.recorded;
    const DeviceConfig original = target;
    const Kind from = origin.kind;
    const Kind to = targetLogger.kind;
    const std::optional<bool> fromFahrenheit = fahrenheit(tmpl, from);
    const bool sensorSetting = sensorTypeIsSetting(origin);
    // The unit and the temperatures are one group: once one of them is refused, none of them is
    // taken, so that no temperature is left in a unit it was not meant in.
    bool temperaturesRefused = false;
    for (const Setting& s : kSettings) {
        if ((s.temperature || QLatin1String(s.key) == QLatin1String("TempUnits")) &&
            refused.contains(QLatin1String(s.key)))
            temperaturesRefused = true;
    }

    for (const Setting& s : kSettings) {
        // The fields of a setting the template's kind of screen lacks are no setting of it.
        if (!(s.kinds & bit(from))) continue;
        const QString key = QString::fromLatin1(s.key);
        const bool isSensorType = key == QLatin1String("SensorType");
        const bool offered = (s.kinds & bit(to)) && offeredOn(targetLogger, key);
        // A screen that never shows a sensor type does not speak of one.
        const bool named = !isSensorType || offered;
        // (An old template's sensor type is named as not taken where the logger shows one.)
        const bool present =
            s.present(tmpl, from) && (!isSensorType || sensorSetting || !origin.recorded);
        // An old template sets only what every model of its kind has; whatever else it holds
        // may be a filler, and what it lacks beyond that it could not have brought.
        if (result.oldTemplate && !(s.everyModel & bit(from))) {
            if (present && named) result.notFromOld << key;
            continue;
        }
        if (!present) {
            if (offered) result.notInTemplate << key;
            continue;
        }
        bool takes = offered && (from == to || s.crossesKinds);
        // The second channel only where it measures the same thing on both loggers (by the
        // sensor type the logger ends up with: the template's where it was just taken).
        if (takes && isSecondChannel(key))
            takes =
                secondChannelIsTemperature(tmpl, from) == secondChannelIsTemperature(target, to);
        // A unit that crosses kinds is taken only where it is the logger's already: the logger's
        // own temperatures stay, and they are in its unit.
        if (offered && key == QLatin1String("TempUnits") && from != to) {
            const std::optional<bool> own = fahrenheit(target, to);
            takes = fromFahrenheit && own && *fromFahrenheit == *own;
        }
        if (!takes) {
            if (named) result.leftOut << key;
            continue;
        }
        if (refused.contains(key)) {
            result.refused << qMakePair(key, refused.value(key));
            continue;
        }
        const auto refuse = [&](const char* reason) {
            result.refused << qMakePair(
                key,
                StringHelper::format(localizedString(reason), {localizedString(label(key, to))}));
        };
        if (temperaturesRefused && (s.temperature || key == QLatin1String("TempUnits"))) {
            refuse(translatable("%@:与被拒绝的温度设置一起保持记录仪当前的值"));
            continue;
        }
        if (isSensorType && !targetLogger.sensorTypes.contains(*tmpl.sensorType)) {
            refuse(translatable("%@:此记录仪没有这种传感器类型"));
            continue;
        }
        Units units;
        const bool unitless = key == QLatin1String("TempUnits") && from == to;
        if (s.temperature || unitless) {
            const std::optional<bool> own = fahrenheit(target, to);
            if (!fromFahrenheit) {
                refuse(translatable("%@:模板的温度单位无法识别"));
                continue;
            }
            if (!own && s.temperature) {
                refuse(translatable("%@:记录仪的温度单位无法识别"));
                continue;
            }
            units.fromFahrenheit = *fromFahrenheit;
            units.toFahrenheit = own.value_or(*fromFahrenheit);
        }
        if (from == to || s.crossesKinds) s.copy(tmpl, from, target, to, units);
        result.applied << key;
    }

    // Temperatures the template does not set stay the logger's, in the meaning they have: in
    // the unit the logger ends up with.
    const std::optional<bool> ownBefore = fahrenheit(original, to);
    const std::optional<bool> ownAfter = fahrenheit(target, to);
    if (ownBefore && ownAfter && *ownBefore != *ownAfter) {
        const Units units{*ownBefore, *ownAfter};
        for (const Setting& s : kSettings) {
            if (s.temperature && (s.kinds & bit(to)) &&
                !result.applied.contains(QLatin1String(s.key)))
                s.copy(original, to, target, to, units);
        }
    }

    if (to == Kind::Com) {
        // Controls the serial screen disables: the alarm interval while the alarm tone is off,
        // the shortened interval below a minute (then forced off). A value for them means
        // nothing on the logger as it ends up.
        const auto dependent = [&](const char* key, std::optional<int> C::*field, bool usable) {
            const QString k = QString::fromLatin1(key);
            if (usable) return;
            // A disabled control is nothing the template should have held.
            result.notInTemplate.removeAll(k);
            if (!result.applied.contains(k)) return;
            target.*field = original.*field;
            moveKey(result.applied, result.leftOut, k);
        };
        dependent("WarningInterval", &C::WarningInterval,
                  serialToneOn(target.Alarmtone.value_or(0)));
        dependent("IntervalShortened", &C::IntervalShortened,
                  target.Interval.value_or(0) >= kShortestIntervalForShortening);
    }

    // One choice (no alarm / several alarms) switches both kinds of alarm rows on the USB screen.
    // Humidity alarms the template does not set stay as the logger has them: a template of a
    // logger without humidity that has no alarms switches off the temperature rows only.
    if (result.applied.contains(QLatin1String("TempAlarms")) &&
        !result.applied.contains(QLatin1String("HumiAlarms"))) {
        target.HumiAlarmType = original.HumiAlarmType;
        const auto on = [&](const std::optional<float>& limit) {
            return limit && std::abs(std::trunc(*limit)) < float(offLimit(target));
        };
        if (target.TempAlarmType.value_or(0) == 0 && original.TempAlarmType.value_or(0) > 0 &&
            (on(target.HumiAlarmHigh) || on(target.HumiAlarmLow)))
            target.TempAlarmType = original.TempAlarmType;
    }
    // Humidity alarms taken without the temperature alarms bring their own switch along; where
    // they are on and the logger's choice is "no alarm", that choice would switch them off.
    if (result.applied.contains(QLatin1String("HumiAlarms")) &&
        !result.applied.contains(QLatin1String("TempAlarms"))) {
        target.HumiAlarmType = tmpl.HumiAlarmType ? tmpl.HumiAlarmType : original.HumiAlarmType;
        const auto on = [&](const std::optional<float>& limit) {
            return limit && std::abs(std::trunc(*limit)) < float(offLimit(target));
        };
        if (target.TempAlarmType.value_or(0) == 0 && tmpl.TempAlarmType.value_or(0) > 0 &&
            (on(target.HumiAlarmHigh) || on(target.HumiAlarmLow)))
            target.TempAlarmType = tmpl.TempAlarmType;
    }
    return result;
}

QString describe(const Fit& fit, Kind targetKind) {
    // Each setting named once, in the target screen's words.
    const auto names = [&](const QStringList& keys) {
        QStringList out;
        for (const QString& key : keys) {
            const QString name = localizedString(label(key, targetKind));
            if (!out.contains(name)) out << name;
        }
        return out.join(QStringLiteral(", "));
    };
    QStringList lines;
    if (fit.oldTemplate) {
        lines << (fit.notFromOld.isEmpty()
                      ? localizedString("这是旧版本程序保存的模板。")
                      : StringHelper::format(
                            localizedString("这是旧版本程序保存的模板,以下设置未导入:%@"),
                            {names(fit.notFromOld)}));
    }
    if (!fit.leftOut.isEmpty())
        lines << StringHelper::format(localizedString("以下设置不适用于此记录仪,未导入:%@"),
                                      {names(fit.leftOut)});
    if (!fit.refused.isEmpty()) {
        lines << localizedString("模板中以下设置的值不能用于此记录仪,保持记录仪当前的值:");
        for (const auto& [key, reason] : fit.refused) {
            if (!lines.contains(reason)) lines << reason;
        }
    }
    if (!fit.notInTemplate.isEmpty())
        lines << StringHelper::format(localizedString("模板中没有以下设置,保持记录仪当前的值:%@"),
                                      {names(fit.notInTemplate)});
    return lines.join(QLatin1Char('\n'));
}

}  // namespace TemplateSettings
