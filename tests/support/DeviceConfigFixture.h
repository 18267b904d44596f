/*
 * Builds test data for checking that a DeviceConfig survives being stored and read back. An
 * X-macro lists every property, so one line can fill each property with a value set by its
 * position, and another can turn each property into typed text. archivedPropertiesAndKeys pairs
 * each stored property with its archive key, in writing order, and builds the list only once. A
 * test can fill a config with fullyPopulatedConfig, store and reload it, and compare fieldTexts of
 * both property by property; emptyFieldTexts gives the baseline for a default-constructed record.
 */
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include "devices/DeviceConfig.h"

// Every property of DeviceConfig, in declaration order.
// clang-format off
#define QUILLMERE_DEVICE_CONFIG_FIELDS(X) \
    X(tempset1) X(tempvalue1) X(tempdelay1) X(tempset2) X(tempvalue2) X(tempdelay2) X(tempset3) \
    X(tempvalue3) X(tempdelay3) X(tempset4) X(tempvalue4) X(tempdelay4) X(tempset5) \
    X(tempvalue5) X(tempdelay5) X(tempset6) X(tempvalue6) X(tempdelay6) X(humset1) X(humvalue1) \
    X(humdelay1) X(humset2) X(humvalue2) X(humdelay2) X(humset3) X(humvalue3) X(humdelay3) \
    X(humset4) X(humvalue4) X(humdelay4) X(humset5) X(humvalue5) X(humdelay5) X(humset6) \
    X(humvalue6) X(humdelay6) X(availableTime) X(mode) X(Serial) X(TravelNum) X(TravelDesc) \
    X(Interval) X(StartDelay) X(StartTime) X(TemperatureAlarmValue1) X(ConfigureTime) \
    X(DeviceStatus) X(StartMode) X(TempUnits) X(TProbeType) X(HProbeType) X(MultiBoot) \
    X(AllowPause) X(TimeZone) X(TimeZoneMin) X(TemporaryPDF) X(PDFLanguage) X(Capaticy) \
    X(StopModeActual) X(StopMode) X(FirmwareVer) X(CalibrationTemp) X(CalibrationHumi) \
    X(isPasswordEnable) X(Password) X(isCSVEnable) X(LoopWhenFull) X(Power) X(deviceTime) \
    X(station) X(oldStation) X(numberAfterStop) X(actualNumber) X(backLightTimeShow) \
    X(dailyExtremum) X(LedFlashing) X(deviceProperties) X(protolVer) X(comProtolVer) \
    X(protolVerNum) X(ConfigureCode) X(timingSettings) X(timingWeekly) X(customizedProductModel) \
    X(originPassWord) X(deviceName) X(TempAlarmType) X(TempAlarmHigh3) X(TempAlarmHigh2) \
    X(TempAlarmHigh1) X(TempAlarmLow2) X(TempAlarmLow1) X(TempAlarmHighDelay3) \
    X(TempAlarmHighDelay2) X(TempAlarmHighDelay1) X(TempAlarmLowDelay2) X(TempAlarmLowDelay1) \
    X(TH3Type) X(TH2Type) X(TH1Type) X(TL1Type) X(TL2Type) X(TL3Type) X(HumiAlarmType) \
    X(HumiAlarmHigh) X(HumiAlarmLow) X(HumiAlarmHighDelay) X(HumiAlarmLowDelay) X(HHType) \
    X(HLType) X(KeyTone) X(Alarmtone) X(WarningInterval) X(TimeShow) X(IntervalShortened) \
    X(StorageMode) X(sensor) X(isSave) X(sensorType)
// clang-format on

namespace config_fixture {

// The stored archive key of each archived property (the stored vocabulary of qvnd files, qvtp
// templates and database blobs), in writing order.
inline const QList<QPair<QString, QString>>& archivedPropertiesAndKeys() {
    // The static is built by the lambda on the first call only, and every later call returns the
    // same list.
    static const QList<QPair<QString, QString>> list = [] {
        QList<QPair<QString, QString>> l;
        const QStringList sameName = {"deviceName",
                                      "Serial",
                                      "TravelNum",
                                      "TravelDesc",
                                      "Interval",
                                      "StartDelay",
                                      "StartTime",
                                      "TemperatureAlarmValue1",
                                      "ConfigureTime",
                                      "DeviceStatus",
                                      "StartMode",
                                      "TempUnits",
                                      "MultiBoot",
                                      "AllowPause",
                                      "TimeZone",
                                      "TimeZoneMin",
                                      "TemporaryPDF",
                                      "PDFLanguage",
                                      "Capaticy",
                                      "StopModeActual",
                                      "StopMode",
                                      "FirmwareVer",
                                      "CalibrationTemp",
                                      "CalibrationHumi",
                                      "isPasswordEnable",
                                      "Password",
                                      "isCSVEnable",
                                      "LoopWhenFull",
                                      "Power",
                                      "TempAlarmType",
                                      "TempAlarmHigh3",
                                      "TempAlarmHigh2",
                                      "TempAlarmHigh1",
                                      "TempAlarmLow2",
                                      "TempAlarmLow1",
                                      "TempAlarmHighDelay3",
                                      "TempAlarmHighDelay2",
                                      "TempAlarmHighDelay1",
                                      "TempAlarmLowDelay2",
                                      "TempAlarmLowDelay1",
                                      "TH3Type",
                                      "TH2Type",
                                      "TH1Type",
                                      "TL1Type",
                                      "TL2Type",
                                      "TL3Type",
                                      "HumiAlarmType",
                                      "HumiAlarmHigh",
                                      "HumiAlarmLow",
                                      "HumiAlarmHighDelay",
                                      "HumiAlarmLowDelay",
                                      "HHType",
                                      "HLType"};
        // Most properties are stored under their own name, so property and key are the same.
        for (const QString& name : sameName) l.emplaceBack(name, name);
        // These keys differ from the property names: KeyTone is stored as "Prompttone", Alarmtone
        // as "Warningtone" and IntervalShortened as "IntervalShort". A test that maps names
        // straight to keys would miss them.
        l.emplaceBack("KeyTone", "Prompttone");
        l.emplaceBack("Alarmtone", "Warningtone");
        l.emplaceBack("WarningInterval", "WarningInterval");
        l.emplaceBack("TimeShow", "TimeShow");
        l.emplaceBack("IntervalShortened", "IntervalShort");
        // These come after the renamed ones, and that order is part of the returned list.
        for (const char* name : {"StorageMode", "TProbeType", "HProbeType", "station", "sensorType",
                                 "protolVer", "dailyExtremum", "LedFlashing", "ConfigureCode",
                                 "customizedProductModel", "deviceProperties", "protolVerNum"}) {
            l.emplaceBack(name, name);
        }
        return l;
    }();
    return list;
}

// The property names alone, in the same writing order, with the keys dropped.
inline QStringList archivedProperties() {
    QStringList names;
    for (const auto& [property, key] : archivedPropertiesAndKeys()) names << property;
    return names;
}

inline void fillValue(std::optional<int>& v, int i) {
    // The sign alternates by position, so neighbouring properties never share a value: i = 1 gives
    // -1001 and i = 2 gives 1002.
    v = (i % 2 ? -1 : 1) * (1000 + i);
}
inline void fillValue(std::optional<float>& v, int i) {
    // Fractional and, for early positions, negative: i = 1 gives -19.7f and i = 25 gives 4.3f.
    v = -20.7f + static_cast<float>(i);
}
inline void fillValue(std::optional<double>& v, int i) {
    // A fractional value per position, for example 3.1 for i = 3.
    v = 0.1 + i;
}
inline void fillValue(std::optional<QString>& v, int i) {
    // The text holds a non-ASCII character, double quotes and the markup-special characters <, &
    // and >. A store that fails to escape or encode them reads back a different value.
    v = QStringLiteral("值%1 \"<&>\"").arg(i);
}
inline void fillValue(std::optional<QDateTime>& v, int i) {
    // Each position adds one day plus 123 ms, so the milliseconds part is tested too. UTC keeps
    // the value independent of the local zone.
    v = QDateTime::fromMSecsSinceEpoch(1'600'000'000'000LL + i * 86'400'123LL, Qt::UTC);
}
inline void fillValue(uint64_t& v, int i) {
    // Cycles through 1, 2 and 3 (i % 3 + 1) and is never zero.
    v = static_cast<uint64_t>(i % 3 + 1);
}
inline void fillValue(int8_t& v, int i) {
    v = static_cast<int8_t>(-i);
}

// A configuration with every one of its properties set to a value of its own.
inline DeviceConfig fullyPopulatedConfig() {
    DeviceConfig c;
    // Pre-incremented in the macro, so the first property gets 1 and each later one the next
    // number.
    int i = 0;
// Expands to one fillValue call per property. Overload resolution picks the call by the member's
// type, so a property of any other type fails to compile here.
#define QUILLMERE_FILL(name) fillValue(c.name, ++i);
    QUILLMERE_DEVICE_CONFIG_FIELDS(QUILLMERE_FILL)
#undef QUILLMERE_FILL
    c.KeyTone = 0x13;
    c.protolVer = 3;
    c.comProtolVer = 1;
    return c;
}

inline QString valueText(const std::optional<int>& v) {
    // Each text carries a type tag, so a value that comes back as a different type shows as a
    // difference even when its digits match, such as "int:5" against "number:5".
    return v ? QStringLiteral("int:%1").arg(*v) : QStringLiteral("absent");
}
inline QString valueText(const std::optional<float>& v) {
    // The float is widened to double and printed with 9 significant digits, which is enough to
    // tell any two floats apart.
    return v ? QStringLiteral("real:%1").arg(static_cast<double>(*v), 0, 'g', 9)
             : QStringLiteral("absent");
}
inline QString valueText(const std::optional<double>& v) {
    // 17 significant digits tell any two doubles apart.
    return v ? QStringLiteral("number:%1").arg(*v, 0, 'g', 17) : QStringLiteral("absent");
}
inline QString valueText(const std::optional<QString>& v) {
    // "absent" and an empty string give different texts ("absent" against "text:").
    return v ? QStringLiteral("text:") + *v : QStringLiteral("absent");
}
inline QString valueText(const std::optional<QDateTime>& v) {
    // Compared as milliseconds since the epoch, so two equal instants in different time zones
    // match.
    return v ? QStringLiteral("date:%1").arg(v->toMSecsSinceEpoch()) : QStringLiteral("absent");
}
inline QString valueText(uint64_t v) {
    return QStringLiteral("u64:%1").arg(v);
}
inline QString valueText(int8_t v) {
    return QStringLiteral("i8:%1").arg(v);
}

// Property name -> its value as text ("absent" for an absent value), for every property.
inline QMap<QString, QString> fieldTexts(const DeviceConfig& c) {
    QMap<QString, QString> m;
// #name turns the property's own spelling into the map key, the same spelling archivedProperties
// uses.
#define QUILLMERE_TEXT(name) m.insert(QStringLiteral(#name), valueText(c.name));
    QUILLMERE_DEVICE_CONFIG_FIELDS(QUILLMERE_TEXT)
#undef QUILLMERE_TEXT
    return m;
}

// What a new, empty record holds in each property.
inline QMap<QString, QString> emptyFieldTexts() {
    // Each property as a default-constructed DeviceConfig leaves it.
    return fieldTexts(DeviceConfig{});
}

}  // namespace config_fixture
