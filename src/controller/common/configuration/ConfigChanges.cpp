/*
 * Lists the configuration fields that differ between two DeviceConfig values and maps field names
 * to translated screen labels. describe walks four constant tables, one for each optional value
 * type, whose entries pair a field's name with a member pointer. add reads each field from both
 * configurations and prints its name with the old and new text. fieldLabel looks a name up in a
 * fixed table, and fieldLabels removes repeated labels from its results.
 */
#include "controller/common/configuration/ConfigChanges.h"

#include <utility>

#include "base/StringHelper.h"
#include "devices/DeviceConfig.h"

namespace ConfigChanges {

namespace {

using C = DeviceConfig;

// Pairs a field's printed name with a pointer to its optional member, so one loop can read that
// field from any configuration.
template <class T>
struct Named {
    const char* name;
    std::optional<T> C::*field;
};

// Builds a Named entry from the member name alone: the name as a string plus the member pointer,
// with T taken from the optional's value_type. The printed name therefore always matches the
// field.
#define QM_FIELD(f)                     \
    Named<decltype(C::f)::value_type> { \
#f, &C::f                       \
    }

// The order of these tables, and of the calls in describe, fixes the order of the output lines:
// integer fields, then reals, texts and dates.
constexpr Named<int> kIntFields[] = {
    QM_FIELD(Interval),
    QM_FIELD(StartDelay),
    QM_FIELD(StartMode),
    QM_FIELD(TempUnits),
    QM_FIELD(TProbeType),
    QM_FIELD(HProbeType),
    QM_FIELD(MultiBoot),
    QM_FIELD(AllowPause),
    QM_FIELD(TimeZone),
    QM_FIELD(TimeZoneMin),
    QM_FIELD(TemporaryPDF),
    QM_FIELD(PDFLanguage),
    QM_FIELD(Capaticy),
    QM_FIELD(StopMode),
    QM_FIELD(isPasswordEnable),
    QM_FIELD(isCSVEnable),
    QM_FIELD(LoopWhenFull),
    QM_FIELD(station),
    QM_FIELD(backLightTimeShow),
    QM_FIELD(dailyExtremum),
    QM_FIELD(LedFlashing),
    QM_FIELD(TempAlarmType),
    QM_FIELD(TempAlarmHighDelay3),
    QM_FIELD(TempAlarmHighDelay2),
    QM_FIELD(TempAlarmHighDelay1),
    QM_FIELD(TempAlarmLowDelay2),
    QM_FIELD(TempAlarmLowDelay1),
    QM_FIELD(TH3Type),
    QM_FIELD(TH2Type),
    QM_FIELD(TH1Type),
    QM_FIELD(TL1Type),
    QM_FIELD(TL2Type),
    QM_FIELD(HumiAlarmType),
    QM_FIELD(HumiAlarmHighDelay),
    QM_FIELD(HumiAlarmLowDelay),
    QM_FIELD(HHType),
    QM_FIELD(HLType),
    QM_FIELD(KeyTone),
    QM_FIELD(Alarmtone),
    QM_FIELD(WarningInterval),
    QM_FIELD(TimeShow),
    QM_FIELD(IntervalShortened),
    QM_FIELD(StorageMode),
    QM_FIELD(sensorType),
};
constexpr Named<float> kRealFields[] = {
    QM_FIELD(CalibrationTemp), QM_FIELD(CalibrationHumi), QM_FIELD(TempAlarmHigh3),
    QM_FIELD(TempAlarmHigh2),  QM_FIELD(TempAlarmHigh1),  QM_FIELD(TempAlarmLow2),
    QM_FIELD(TempAlarmLow1),   QM_FIELD(HumiAlarmHigh),   QM_FIELD(HumiAlarmLow),
};
// Password is in no table; describe records its change separately with the value masked.
constexpr Named<QString> kTextFields[] = {
    QM_FIELD(TravelNum),
    QM_FIELD(TravelDesc),
    QM_FIELD(deviceName),
};
constexpr Named<QDateTime> kDateFields[] = {QM_FIELD(StartTime)};

#undef QM_FIELD

// An absent value prints as "-", so a field given a value for the first time reads, for example,
// "Interval -→60".
QString text(const std::optional<int>& v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}
QString text(const std::optional<float>& v) {
    return v ? QString::number(double(*v)) : QStringLiteral("-");
}
// Texts are quoted, so an empty string shows as "" and stays distinct from an absent one.
QString text(const std::optional<QString>& v) {
    return v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("-");
}
QString text(const std::optional<QDateTime>& v) {
    return v && v->isValid() ? v->toString(Qt::ISODate) : QStringLiteral("-");
}

// Taking the array by reference keeps N in the type, so each table is walked whole without a
// separate count.
template <class T, std::size_t N>
void add(QStringList& out, const DeviceConfig& before, const DeviceConfig& after,
         const Named<T> (&fields)[N]) {
    for (const Named<T>& named : fields) {
        const std::optional<T>& old = before.*(named.field);
        const std::optional<T>& now = after.*(named.field);
        // With optional comparison, absent equals absent and differs from any value; otherwise the
        // floats compare exactly. So 21.0 against 21.5 gives "TempAlarmHigh1 21→21.5".
        if (old != now)
            out << QString::fromLatin1(named.name) + QLatin1Char(' ') + text(old) +
                       QStringLiteral("→") + text(now);
    }
}

}  // namespace

QStringList describe(const DeviceConfig& before, const DeviceConfig& after) {
    QStringList out;
    add(out, before, after, kIntFields);
    add(out, before, after, kRealFields);
    add(out, before, after, kTextFields);
    add(out, before, after, kDateFields);
    // A secret of the logger: that it changed is worth recording, its value is not.
    if (before.Password != after.Password) out << QStringLiteral("Password ***→***");
    return out;
}

QString fieldLabel(const QString& field) {
    // Several fields share one label because a screen shows them as one setting. For example, a
    // temperature limit, its delay and its zone type all carry the same row label.
    static const std::pair<const char*, const char*> kLabels[] = {
        {"Interval", translatable("记录间隔")},
        {"Capaticy", translatable("记录容量")},
        {"TravelNum", translatable("行程编码")},
        {"TravelDesc", translatable("行程描述")},
        {"StartMode", translatable("启动模式")},
        {"StartDelay", translatable("启动延时")},
        {"StartTime", translatable("启动时间")},
        {"StopMode", translatable("停止模式")},
        {"TempUnits", translatable("温度单位")},
        {"TProbeType", translatable("探头类型")},
        {"HProbeType", translatable("探头类型")},
        {"MultiBoot", translatable("重复启动")},
        {"AllowPause", translatable("允许暂停")},
        {"TimeZone", translatable("时区")},
        {"TimeZoneMin", translatable("时区")},
        {"TemporaryPDF", translatable("临时PDF")},
        {"PDFLanguage", translatable("PDF语言")},
        {"CalibrationTemp", translatable("温度校准")},
        {"CalibrationHumi", translatable("湿度校准")},
        {"isPasswordEnable", translatable("设置密码")},
        {"Password", translatable("设置密码")},
        {"isCSVEnable", "CSV"},
        {"LoopWhenFull", translatable("循环记录")},
        {"LedFlashing", translatable("LED闪烁")},
        {"TimeShow", translatable("显示时间")},
        {"TempAlarmType", translatable("报警设置")},
        {"HumiAlarmType", translatable("报警设置")},
        {"TempAlarmHigh3", translatable("高于3:(温度)")},
        {"TempAlarmHighDelay3", translatable("高于3:(温度)")},
        {"TH3Type", translatable("高于3:(温度)")},
        {"TempAlarmHigh2", translatable("高于2:(温度)")},
        {"TempAlarmHighDelay2", translatable("高于2:(温度)")},
        {"TH2Type", translatable("高于2:(温度)")},
        {"TempAlarmHigh1", translatable("高于1:(温度)")},
        {"TempAlarmHighDelay1", translatable("高于1:(温度)")},
        {"TH1Type", translatable("高于1:(温度)")},
        {"TempAlarmLow1", translatable("低于1:(温度)")},
        {"TempAlarmLowDelay1", translatable("低于1:(温度)")},
        {"TL1Type", translatable("低于1:(温度)")},
        {"TempAlarmLow2", translatable("低于2:(温度)")},
        {"TempAlarmLowDelay2", translatable("低于2:(温度)")},
        {"TL2Type", translatable("低于2:(温度)")},
        {"HumiAlarmHigh", translatable("高于1:(湿度)")},
        {"HumiAlarmHighDelay", translatable("高于1:(湿度)")},
        {"HHType", translatable("高于1:(湿度)")},
        {"HumiAlarmLow", translatable("低于1:(湿度)")},
        {"HumiAlarmLowDelay", translatable("低于1:(湿度)")},
        {"HLType", translatable("低于1:(湿度)")},
        {"backLightTimeShow", translatable("背光时间")},
        {"KeyTone", translatable("提示音")},
        {"Alarmtone", translatable("报警音")},
        {"WarningInterval", translatable("报警间隔")},
        {"IntervalShortened", translatable("间隔缩短")},
        {"deviceName", translatable("记录仪名称")},
        {"station", translatable("站号")},
        {"sensorType", translatable("传感器类型")},
        {"StorageMode", translatable("存储方式")},
        {"dailyExtremum", translatable("日极值")},
    };
    // The search is linear, by exact case-sensitive name. The labels are passed through
    // localizedString only at lookup.
    for (const auto& [name, label] : kLabels) {
        if (field == QLatin1String(name)) return localizedString(label);
    }
    // An unknown name, including an empty one, comes back unchanged.
    return field;
}

QStringList fieldLabels(const QStringList& fields) {
    QStringList out;
    for (const QString& field : fields) {
        const QString label = fieldLabel(field);
        // Fields that share a label collapse into one entry at the first one's position. For
        // example, TempAlarmHigh1 and TH1Type give a single label.
        if (!out.contains(label)) out << label;
    }
    return out;
}

}  // namespace ConfigChanges
