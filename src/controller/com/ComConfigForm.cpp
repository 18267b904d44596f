#include "controller/com/ComConfigForm.h"

#include <algorithm>
#include <cmath>

#include "controller/com/ComConfigRules.h"
#include "devices/ComConfigCodec.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerUnit.h"

ComLoggerCapabilities ComLoggerCapabilities::of(const Device& device) {
    ComLoggerCapabilities caps;
    caps.deviceName = device.deviceName();
    caps.rules = device.modelRules();
    caps.isSupportAdditional = device.isSupportAdditional();
    caps.isSuportDoubleTemp = device.isSuportDoubleTemp();
    caps.hasHumidity = device.hasHumidity();
    caps.deviceCapaticy = device.deviceCapaticy();
    return caps;
}

namespace {

// A value shown as a plain number: as many digits as the single-precision value needs, no
// trailing zeros; empty when the configuration has none.
QString numberText(const std::optional<float>& value) {
    if (!value) return {};
    return QString::number(double(*value), 'g', 7);
}

}  // namespace

ComConfigLoad loadComConfig(const DeviceConfig& c, const ComLoggerCapabilities& logger) {
    ComConfigLoad load;
    if (c.deviceTime) load.deviceTime = *c.deviceTime;
    if (c.Serial) load.serial = *c.Serial;
    load.stationNO = QString::number(c.station.value_or(0));
    load.travelDesc = c.TravelDesc.value_or(QString());

    // A negative interval (a corrupt template) must not give negative selector values.
    const int seconds = std::max(0, c.Interval.value_or(0));
    load.intervalH = seconds / 3600;
    load.intervalM = (seconds % 3600) / 60;
    load.intervalS = seconds % 60;

    load.keyStop = c.AllowPause.value_or(0);
    load.startDelay = c.StartDelay.value_or(0);
    load.tempUnit = c.TempUnits.value_or(0);
    load.alarm = c.Alarmtone.value_or(0);
    if (logger.isSupportAdditional) {
        load.alarmInterval = c.WarningInterval.value_or(0);
        load.alarmIntervalUnread = !c.WarningInterval;
        load.showTime = c.TimeShow.value_or(0);
        load.showTimeUnread = !c.TimeShow;
        load.IntervalShort = c.IntervalShortened.value_or(0);
        load.storageMode = c.StorageMode.value_or(0);
    }
    // Offered only where it can be sent (with the additional block) and the logger reported one
    // of its two codes.
    if (c.comProtolVer == 1 && logger.isSupportAdditional && c.dailyExtremum)
        load.DailyExtremum = *c.dailyExtremum;
    load.keyTone = c.KeyTone.value_or(0);

    load.tempUpLimit = QString::asprintf("%0.1f", double(c.TempAlarmHigh1.value_or(0)));
    load.tempLowLimit = QString::asprintf("%0.1f", double(c.TempAlarmLow1.value_or(0)));
    // A second temperature probe's limits are kept in Celsius whatever the unit; a logger in
    // Fahrenheit shows them in Fahrenheit, as its reports do.
    if (logger.isSuportDoubleTemp &&
        LoggerUnit::secondProbeInCelsius(
            c, ComConfigRules::isSecondTemperature(c.sensorType.value_or(0)))) {
        const auto shown = [](const std::optional<float>& v) {
            if (!v) return QString();
            return QString::asprintf("%0.1f", double(LoggerUnit::toFahrenheit(*v)));
        };
        load.humiUpLimit = shown(c.HumiAlarmHigh);
        load.humiLowLimit = shown(c.HumiAlarmLow);
    } else {
        load.humiUpLimit = numberText(c.HumiAlarmHigh);
        load.humiLowLimit = numberText(c.HumiAlarmLow);
    }
    load.tempCalibration = numberText(c.CalibrationTemp);
    load.humiCalibration = numberText(c.CalibrationHumi);

    if (logger.isSuportDoubleTemp) load.sensorType = c.sensorType.value_or(0);
    return load;
}

void genComConfig(const ComConfigForm& form, DeviceConfig& c) {
    using ComConfigRules::floatValue;
    c.TempAlarmType = 0;
    c.HumiAlarmType = 0;

    // The screen offers one high and one low limit per channel; the other rows are switched off.
    constexpr float kRowOff = ComConfigCodec::kUnusedAlarmRow;
    c.TempAlarmHigh3 = kRowOff;
    c.TempAlarmHigh2 = kRowOff;
    c.TempAlarmHigh1 = kRowOff;
    c.TempAlarmLow1 = kRowOff;
    c.TempAlarmLow2 = kRowOff;
    c.HumiAlarmHigh = kRowOff;
    c.HumiAlarmLow = kRowOff;

    c.TempAlarmHighDelay3 = 0;
    c.TempAlarmHighDelay2 = 0;
    c.TempAlarmHighDelay1 = 0;
    c.TempAlarmLowDelay1 = 0;
    c.TempAlarmLowDelay2 = 0;
    c.HumiAlarmHighDelay = 0;
    c.HumiAlarmLowDelay = 0;

    c.TH3Type = 0;
    c.TH2Type = 0;
    c.TH1Type = 0;
    c.TL1Type = 0;
    c.TL2Type = 0;
    c.HHType = 0;
    c.HLType = 0;

    c.Interval = ComConfigRules::intervalSeconds(form.intervalH, form.intervalM, form.intervalS);
    c.CalibrationTemp = floatValue(form.tempCalibration);
    c.CalibrationHumi = floatValue(form.humiCalibration);
    c.station = ComConfigRules::intValue(form.stationNO);

    c.TempAlarmHigh1 = floatValue(form.tempUpLimit);
    c.TempAlarmLow1 = floatValue(form.tempLowLimit);
    c.HumiAlarmHigh = floatValue(form.humiUpLimit);
    c.HumiAlarmLow = floatValue(form.humiLowLimit);
    // A second temperature probe shown in Fahrenheit is kept in Celsius, to the tenth.
    if (ComConfigRules::isSecondTemperature(form.sensorType) &&
        form.tempUnit == LoggerUnit::kSerialFahrenheit) {
        for (auto field : {&DeviceConfig::HumiAlarmHigh, &DeviceConfig::HumiAlarmLow})
            c.*field = float(std::round((double(*(c.*field)) - 32) / 1.8 * 10) / 10);
    }

    c.AllowPause = form.keyStop;
    c.StartDelay = form.startDelay;
    c.KeyTone = form.keyTone;
    c.Alarmtone = form.alarm;
    c.TempUnits = form.tempUnit;
    c.StorageMode = form.storageMode;
    c.IntervalShortened = form.IntervalShort;
    c.TimeShow = form.showTime;
    c.WarningInterval = form.alarmInterval;

    c.TravelDesc = form.travelDesc;
    c.sensorType = form.sensorType;
    if (c.comProtolVer == 1 &&
        (form.DailyExtremum == ComConfigCodec::kOn || form.DailyExtremum == ComConfigCodec::kOff))
        c.dailyExtremum = form.DailyExtremum;
}
