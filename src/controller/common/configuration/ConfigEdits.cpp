#include "controller/common/configuration/ConfigEdits.h"

#include "devices/DeviceConfig.h"

namespace ConfigEdits {

namespace {

using C = DeviceConfig;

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

template <class Field, std::size_t N>
void keep(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown,
          Field (&fields)[N]) {
    for (Field field : fields) {
        if (edited.*field != shown.*field) target.*field = edited.*field;
    }
}

}  // namespace

void keepUnedited(DeviceConfig& target, const DeviceConfig& edited, const DeviceConfig& shown) {
    keep(target, edited, shown, kIntFields);
    keep(target, edited, shown, kRealFields);
    keep(target, edited, shown, kTextFields);
    keep(target, edited, shown, kDateFields);
    if (edited.clearedTexts != shown.clearedTexts) target.clearedTexts = edited.clearedTexts;
}

}  // namespace ConfigEdits
