/*
 * Lists the configuration fields that differ between two DeviceConfigs as lines of the form "Name
 * old→new". Four constant tables pair each optional field's name with its member pointer, one
 * table per value type. The add template walks a table, compares the two optionals and formats
 * both with the matching text overload. describe runs the tables in a fixed order (int, real,
 * text, date) and then adds a masked password line, so the output follows table order.
 */
#include "controller/common/ConfigChanges.h"

#include <utility>

#include "devices/DeviceConfig.h"

namespace ConfigChanges {

namespace {

using C = DeviceConfig;

// One table entry: the field's printed name and a pointer to the DeviceConfig member, an optional
// of T.
template <class T>
struct Named {
    const char* name;
    std::optional<T> C::*field;
};

// Stringizes the member name and takes T from the member's own optional type, so listing a field
// in a table of the wrong value type does not compile.
#define QM_FIELD(f)                     \
    Named<decltype(C::f)::value_type> { \
#f, &C::f                       \
    }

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
constexpr Named<QString> kTextFields[] = {
    QM_FIELD(TravelNum),
    QM_FIELD(TravelDesc),
    QM_FIELD(deviceName),
};
constexpr Named<QDateTime> kDateFields[] = {QM_FIELD(StartTime)};

#undef QM_FIELD

// An absent value prints as "-" in every overload, so setting an absent Interval to 60 reads
// "Interval -→60".
QString text(const std::optional<int>& v) {
    return v ? QString::number(*v) : QStringLiteral("-");
}
QString text(const std::optional<float>& v) {
    return v ? QString::number(double(*v)) : QStringLiteral("-");
}
// Quoted, so an empty text shows as "" and is not confused with an absent one ("-").
QString text(const std::optional<QString>& v) {
    return v ? QLatin1Char('"') + *v + QLatin1Char('"') : QStringLiteral("-");
}
QString text(const std::optional<QDateTime>& v) {
    return v && v->isValid() ? v->toString(Qt::ISODate) : QStringLiteral("-");
}

template <class T, std::size_t N>
void add(QStringList& out, const DeviceConfig& before, const DeviceConfig& after,
         const Named<T> (&fields)[N]) {
    for (const Named<T>& named : fields) {
        const std::optional<T>& old = before.*(named.field);
        const std::optional<T>& now = after.*(named.field);
        // Optional comparison: absent versus present counts as a change, and two present values
        // are compared with their own operator== (exact for floats). Example: Interval 60 then 120
        // gives "Interval 60→120".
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

}  // namespace ConfigChanges
