#include "controller/common/templates/TemplateSettings.h"

#include <cmath>

#include "base/StringHelper.h"
#include "devices/DeviceConfig.h"

namespace TemplateSettings {

namespace {

using C = DeviceConfig;

constexpr unsigned kUsb = 1;
constexpr unsigned kCom = 2;
constexpr unsigned kBoth = kUsb | kCom;

constexpr int kSerialFahrenheit = 0x13;
constexpr int kSerialCelsius = 0x31;

unsigned bit(Kind kind) {
    return kind == Kind::Usb ? kUsb : kCom;
}

// The configuration fields of one setting, of whatever type.
template <class... Fields>
struct Members {
    std::tuple<Fields...> fields;

    bool present(const C& c) const { return (c.*std::get<0>(fields)).has_value(); }
    void copy(const C& from, C& to) const {
        std::apply([&](auto... f) { ((to.*f = from.*f), ...); }, fields);
    }
    void clear(C& c) const {
        std::apply([&](auto... f) { ((c.*f).reset(), ...); }, fields);
    }
};
template <class... Fields>
Members<Fields...> members(Fields... f) {
    return {std::tuple<Fields...>(f...)};
}

const auto kTempAlarmRows = members(
    &C::TempAlarmType, &C::HumiAlarmType, &C::TempAlarmHigh1, &C::TempAlarmHigh2,
    &C::TempAlarmHigh3, &C::TempAlarmLow1, &C::TempAlarmLow2, &C::TempAlarmHighDelay1,
    &C::TempAlarmHighDelay2, &C::TempAlarmHighDelay3, &C::TempAlarmLowDelay1,
    &C::TempAlarmLowDelay2, &C::TH1Type, &C::TH2Type, &C::TH3Type, &C::TL1Type, &C::TL2Type);
const auto kHumiAlarmRows = members(&C::HumiAlarmHigh, &C::HumiAlarmLow, &C::HumiAlarmHighDelay,
                                    &C::HumiAlarmLowDelay, &C::HHType, &C::HLType);

// The alarm-off limit of a USB configuration's protocol generation.
int offLimit(const C& c) {
    return c.protolVer >= 1 && c.protolVer <= 3 ? 400 : 300;
}

// A USB limit copied to a logger of another protocol generation: a row switched off stays off
// (at the logger's own off limit) instead of becoming a limit of 300 or 400 degrees.
void copyLimit(std::optional<float> C::*field, const C& from, C& to) {
    const std::optional<float> v = from.*field;
    if (v && std::abs(std::trunc(*v)) >= float(offLimit(from))) {
        to.*field = float(offLimit(to));
    } else {
        to.*field = v;
    }
}

bool fahrenheit(const C& c, Kind kind) {
    const int unit = c.TempUnits.value_or(kind == Kind::Usb ? 0 : kSerialCelsius);
    return kind == Kind::Usb ? unit == 1 : unit == kSerialFahrenheit;
}

// Sensor types 21 and 23 put a second temperature probe where other loggers keep humidity.
bool secondChannelIsTemperature(const C& c, Kind kind) {
    const int sensor = c.sensorType.value_or(0);
    return kind == Kind::Com && (sensor == 21 || sensor == 23);
}

struct Setting {
    const char* key;
    const char* usbLabel;
    const char* comLabel;
    unsigned kinds;
    // Taken from a template of the other kind (same meaning and codes on both).
    bool crossesKinds;
    bool (*present)(const C&);
    void (*copy)(const C& from, Kind fromKind, C& to, Kind toKind);
    void (*clear)(C&);
};

#define QM_ONE(field)                                                    \
    [](const C& c) { return c.field.has_value(); },                      \
        [](const C& from, Kind, C& to, Kind) { to.field = from.field; }, \
        [](C& c) { c.field.reset(); }

const Setting kSettings[] = {
    {"TravelNum", translatable("行程编码"), nullptr, kUsb, false, QM_ONE(TravelNum)},
    {"TravelDesc", translatable("行程描述"), translatable("行程描述"), kBoth, true,
     QM_ONE(TravelDesc)},
    {"Interval", translatable("记录间隔"), translatable("记录间隔"), kBoth, true, QM_ONE(Interval)},
    // The unit comes before every temperature so that they can follow it.
    {"TempUnits", translatable("温度单位"), translatable("温度单位"), kBoth, false,
     QM_ONE(TempUnits)},
    {"ProbeType", translatable("探头类型"), nullptr, kUsb, false,
     [](const C& c) { return c.TProbeType.has_value(); },
     [](const C& from, Kind, C& to, Kind) {
         to.TProbeType = from.TProbeType;
         to.HProbeType = from.HProbeType;
     },
     [](C& c) {
         c.TProbeType.reset();
         c.HProbeType.reset();
     }},
    {"SensorType", nullptr, translatable("传感器类型"), kCom, false, QM_ONE(sensorType)},
    {"CalibrationTemp", translatable("温度校准"), translatable("校正(温度)"), kBoth, true,
     [](const C& c) { return c.CalibrationTemp.has_value(); },
     [](const C& from, Kind fromKind, C& to, Kind toKind) {
         to.CalibrationTemp = from.CalibrationTemp;
         // An offset: it scales between the units, without the 32 degrees.
         const bool fromF = fahrenheit(from, fromKind);
         const bool toF = fahrenheit(to, toKind);
         if (from.CalibrationTemp && fromF != toF) {
             const double v = toF ? *from.CalibrationTemp * 1.8 : *from.CalibrationTemp / 1.8;
             to.CalibrationTemp = float(std::round(v * 10) / 10);
         }
     },
     [](C& c) { c.CalibrationTemp.reset(); }},
    {"CalibrationHumi", translatable("湿度校准"), translatable("校正(湿度)"), kBoth, true,
     QM_ONE(CalibrationHumi)},
    {"TempHigh", nullptr, translatable("上限(温度)"), kCom, false, QM_ONE(TempAlarmHigh1)},
    {"TempLow", nullptr, translatable("下限(温度)"), kCom, false, QM_ONE(TempAlarmLow1)},
    {"HumiHigh", nullptr, translatable("上限(湿度)"), kCom, false, QM_ONE(HumiAlarmHigh)},
    {"HumiLow", nullptr, translatable("下限(湿度)"), kCom, false, QM_ONE(HumiAlarmLow)},
    {"TempAlarms", translatable("温度报警"), nullptr, kUsb, false,
     [](const C& c) { return c.TempAlarmType.has_value(); },
     [](const C& from, Kind, C& to, Kind) {
         to.TempAlarmType = from.TempAlarmType;
         to.HumiAlarmType = from.HumiAlarmType;
         for (auto f : {&C::TempAlarmHigh1, &C::TempAlarmHigh2, &C::TempAlarmHigh3,
                        &C::TempAlarmLow1, &C::TempAlarmLow2})
             copyLimit(f, from, to);
         for (auto f : {&C::TempAlarmHighDelay1, &C::TempAlarmHighDelay2, &C::TempAlarmHighDelay3,
                        &C::TempAlarmLowDelay1, &C::TempAlarmLowDelay2, &C::TH1Type, &C::TH2Type,
                        &C::TH3Type, &C::TL1Type, &C::TL2Type})
             to.*f = from.*f;
     },
     [](C& c) { kTempAlarmRows.clear(c); }},
    {"HumiAlarms", translatable("湿度报警"), nullptr, kUsb, false,
     [](const C& c) { return c.HumiAlarmHigh.has_value(); },
     [](const C& from, Kind, C& to, Kind) {
         copyLimit(&C::HumiAlarmHigh, from, to);
         copyLimit(&C::HumiAlarmLow, from, to);
         for (auto f : {&C::HumiAlarmHighDelay, &C::HumiAlarmLowDelay, &C::HHType, &C::HLType})
             to.*f = from.*f;
     },
     [](C& c) { kHumiAlarmRows.clear(c); }},
    {"LoopWhenFull", translatable("循环记录"), nullptr, kUsb, false, QM_ONE(LoopWhenFull)},
    {"MultiBoot", translatable("重复启动"), nullptr, kUsb, false, QM_ONE(MultiBoot)},
    {"TemporaryPDF", translatable("临时PDF"), nullptr, kUsb, false, QM_ONE(TemporaryPDF)},
    {"PDFLanguage", translatable("PDF语言"), nullptr, kUsb, false, QM_ONE(PDFLanguage)},
    {"AllowPause", translatable("允许暂停"), translatable("按键停止"), kBoth, false,
     QM_ONE(AllowPause)},
    {"LedFlashing", translatable("LED闪烁"), nullptr, kUsb, false, QM_ONE(LedFlashing)},
    {"TimeShow", translatable("显示时间"), translatable("显示时间"), kBoth, false,
     QM_ONE(TimeShow)},
    {"StorageMode", nullptr, translatable("存储方式"), kCom, false, QM_ONE(StorageMode)},
    {"DailyExtremum", nullptr, translatable("日极值"), kCom, false, QM_ONE(dailyExtremum)},
    // The start time belongs to a timed start only: otherwise it is the moment the screen
    // loaded, no setting of the template's.
    {"StartMode", translatable("启动模式"), nullptr, kUsb, false,
     [](const C& c) { return c.StartMode.has_value(); },
     [](const C& from, Kind, C& to, Kind) {
         to.StartMode = from.StartMode;
         if (from.StartMode == 2 && from.StartTime) to.StartTime = from.StartTime;
     },
     [](C& c) {
         c.StartMode.reset();
         c.StartTime.reset();
     }},
    {"StartDelay", translatable("启动延时"), translatable("启动延时(小时)"), kBoth, false,
     QM_ONE(StartDelay)},
    // The stop button only: the other stop-mode bits are the logger's own.
    {"StopMode", translatable("按键停止"), nullptr, kUsb, false,
     [](const C& c) { return c.StopMode.has_value(); },
     [](const C& from, Kind, C& to, Kind) {
         to.StopMode = (to.StopMode.value_or(0) & ~1) | (from.StopMode.value_or(0) & 1);
     },
     [](C& c) { c.StopMode.reset(); }},
    {"Password", translatable("设置密码"), nullptr, kUsb, false,
     [](const C& c) { return c.isPasswordEnable.has_value(); },
     [](const C& from, Kind, C& to, Kind) {
         to.isPasswordEnable = from.isPasswordEnable;
         to.Password = from.Password;
     },
     [](C& c) {
         c.isPasswordEnable.reset();
         c.Password.reset();
     }},
    {"TimeZone", translatable("时区"), nullptr, kUsb, false,
     [](const C& c) { return c.TimeZone.has_value(); },
     [](const C& from, Kind, C& to, Kind) {
         to.TimeZone = from.TimeZone;
         to.TimeZoneMin = from.TimeZoneMin;
     },
     [](C& c) {
         c.TimeZone.reset();
         c.TimeZoneMin.reset();
     }},
    {"BackLight", translatable("背光时间"), nullptr, kUsb, false, QM_ONE(backLightTimeShow)},
    {"KeyTone", translatable("提示音"), translatable("提示音"), kBoth, false, QM_ONE(KeyTone)},
    {"Alarmtone", translatable("报警音"), translatable("报警音"), kBoth, false, QM_ONE(Alarmtone)},
    {"WarningInterval", translatable("报警间隔"), translatable("报警间隔"), kBoth, false,
     QM_ONE(WarningInterval)},
    {"IntervalShortened", translatable("间隔缩短"), translatable("间隔缩短"), kBoth, false,
     QM_ONE(IntervalShortened)},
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

Kind sourceKind(const DeviceConfig& tmpl) {
    const int unit = tmpl.TempUnits.value_or(-1);
    if (unit == kSerialFahrenheit || unit == kSerialCelsius || tmpl.station) return Kind::Com;
    return Kind::Usb;
}

void keepOffered(DeviceConfig& tmpl, Kind kind, const QSet<QString>& offered) {
    for (const Setting& s : kSettings) {
        if ((s.kinds & bit(kind)) && !offered.contains(QLatin1String(s.key))) s.clear(tmpl);
    }
    if (kind == Kind::Com) {
        // The serial screen has one limit pair and no delays or zone types: what it writes there
        // is filler, not a setting of the logger's.
        DeviceConfig limits;
        limits.TempAlarmHigh1 = tmpl.TempAlarmHigh1;
        limits.TempAlarmLow1 = tmpl.TempAlarmLow1;
        limits.HumiAlarmHigh = tmpl.HumiAlarmHigh;
        limits.HumiAlarmLow = tmpl.HumiAlarmLow;
        kTempAlarmRows.clear(tmpl);
        kHumiAlarmRows.clear(tmpl);
        tmpl.TempAlarmHigh1 = limits.TempAlarmHigh1;
        tmpl.TempAlarmLow1 = limits.TempAlarmLow1;
        tmpl.HumiAlarmHigh = limits.HumiAlarmHigh;
        tmpl.HumiAlarmLow = limits.HumiAlarmLow;
        tmpl.station.reset();
    }
}

Fit fit(const DeviceConfig& tmpl, DeviceConfig& target, Kind targetKind,
        const QSet<QString>& offered) {
    Fit result;
    const DeviceConfig original = target;
    const Kind from = sourceKind(tmpl);
    for (const Setting& s : kSettings) {
        const QString key = QString::fromLatin1(s.key);
        // A setting the template's kind of logger does not have cannot be in it.
        if (!(s.kinds & bit(from))) continue;
        if (!s.present(tmpl)) {
            if ((s.kinds & bit(targetKind)) && offered.contains(key)) result.notInTemplate << key;
            continue;
        }
        bool takes = (s.kinds & bit(targetKind)) && offered.contains(key) &&
                     (from == targetKind || s.crossesKinds);
        // The second channel only where it measures the same thing on both loggers (the
        // logger's sensor type as the template may just have set it).
        if (takes && isSecondChannel(key))
            takes = secondChannelIsTemperature(tmpl, from) ==
                    secondChannelIsTemperature(target, targetKind);
        // A unit that crosses kinds is taken only where it is the logger's already: the logger's
        // own temperatures stay, and they are in its unit.
        if (key == QLatin1String("TempUnits") && from != targetKind && offered.contains(key) &&
            (s.kinds & bit(targetKind)))
            takes = fahrenheit(tmpl, from) == fahrenheit(target, targetKind);
        if (!takes) {
            result.leftOut << key;
            continue;
        }
        if (from == targetKind || s.crossesKinds) s.copy(tmpl, from, target, targetKind);
        result.applied << key;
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
    return result;
}

QString describe(const Fit& fit, Kind targetKind) {
    const auto names = [&](const QStringList& keys) {
        QStringList out;
        for (const QString& key : keys) out << localizedString(label(key, targetKind));
        return out.join(QStringLiteral(", "));
    };
    QStringList lines;
    if (!fit.leftOut.isEmpty())
        lines << StringHelper::format(localizedString("以下设置不适用于此记录仪,未导入:%@"),
                                      {names(fit.leftOut)});
    if (!fit.notInTemplate.isEmpty())
        lines << StringHelper::format(localizedString("模板中没有以下设置,保持记录仪当前的值:%@"),
                                      {names(fit.notInTemplate)});
    return lines.join(QLatin1Char('\n'));
}

}  // namespace TemplateSettings
