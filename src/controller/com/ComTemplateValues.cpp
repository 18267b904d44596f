/*
 * Checks, for each template setting key, whether the value a template put into a serial logger's
 * configuration is one the screen's selectors list and one the save's checks would accept, and
 * returns key to translated reason. refusedIn first rebuilds the form as the screen would show it
 * after import (shownForm, through loadComConfig). It then tests each key in one of two ways:
 * membership in a selector list (RefusedValue::unlessListed, unlessAmong, notOffered), or
 * ComConfigRules::checkConfig with that one field marked as entered. refused runs this on the
 * fitted configuration and, when given the logger's own configuration, hands both results to
 * RefusedValue::dropHeld.
 */
#include "controller/com/ComTemplateValues.h"

#include <optional>

#include "base/StringHelper.h"
#include "controller/com/ComConfigRules.h"
#include "controller/common/configuration/RefusedValue.h"
#include "controller/common/templates/TemplateSettings.h"
#include "devices/DeviceConfig.h"

namespace ComTemplateValues {

namespace {

using Check = std::optional<RefusedValue>;
using F = ComConfigForm;

// The unit code the form is compared with to pick " ℃"; any other code, including 0 for an absent
// unit, gets " ℉".
constexpr int kCelsius = 0x31;
// 86390 s, that is 23 h 59 min 50 s, the largest value the hour, minute and ten-second selectors
// can add up to.
constexpr int kLongestInterval = 23 * 3600 + 59 * 60 + 50;

// An absent value reads 0, so a missing Interval is checked as 0 and meets the zero-interval
// refusal, and a missing sensorType is looked up as 0.
int num(const std::optional<int>& value) {
    return value.value_or(0);
}

// The values as the screen shows `c` after a template import (a selector the logger does not
// have reads 0; a logger without humidity shows its second fields empty).
ComConfigForm shownForm(const DeviceConfig& c, const ComLoggerCapabilities& logger) {
    // The optional selectors are present only when loadComConfig decides the logger shows them; an
    // absent one becomes 0 in the form.
    const ComConfigLoad load = loadComConfig(c, logger);
    ComConfigForm form;
    form.stationNO = load.stationNO;
    form.travelDesc = load.travelDesc;
    form.intervalH = load.intervalH;
    form.intervalM = load.intervalM;
    form.intervalS = load.intervalS;
    form.keyStop = load.keyStop;
    form.startDelay = load.startDelay;
    form.tempUnit = load.tempUnit;
    form.alarm = load.alarm;
    form.keyTone = load.keyTone;
    form.alarmInterval = load.alarmInterval.value_or(0);
    form.showTime = load.showTime.value_or(0);
    form.IntervalShort = load.IntervalShort.value_or(0);
    form.storageMode = load.storageMode.value_or(0);
    form.DailyExtremum = load.DailyExtremum.value_or(0);
    form.sensorType = load.sensorType.value_or(0);
    form.tempUpLimit = load.tempUpLimit;
    form.tempLowLimit = load.tempLowLimit;
    form.tempCalibration = load.tempCalibration;
    // Without humidity the three second-channel fields keep their default empty text, which is
    // what checkConfig then sees for them.
    if (logger.hasHumidity) {
        form.humiUpLimit = load.humiUpLimit;
        form.humiLowLimit = load.humiLowLimit;
        form.humiCalibration = load.humiCalibration;
    }
    return form;
}

QMap<QString, QString> refusedIn(const DeviceConfig& c, const QStringList& keys,
                                 const ComLoggerCapabilities& logger,
                                 const QList<int>& sensorTypes) {
    // Built once; each entered() call works on its own copy, so one marked field never leaks into
    // the check of another key.
    const ComConfigForm form = shownForm(c, logger);
    // A value is checked as the save checks one the user entered, the others being as shown.
    const auto entered = [&](const QString& value, QString F::*field) -> Check {
        ComConfigForm before = form;
        before.*field = RefusedValue::enteredMark(before.*field);
        if (const auto problem = ComConfigRules::checkConfig(form, logger.hasHumidity, before))
            return RefusedValue{value, problem->text()};
        return std::nullopt;
    };
    // Temperatures as the fields show them (a second probe in the unit shown), with the unit.
    const QString degrees = form.tempUnit == kCelsius ? QStringLiteral(" ℃") : QStringLiteral(" ℉");
    // A second temperature probe shows its limits in the temperature unit; otherwise the second
    // channel is humidity and gets " %".
    const bool secondTemperature = ComConfigRules::isSecondTemperature(form.sensorType);
    const QString second = secondTemperature ? degrees : QStringLiteral(" %");
    const int interval = num(c.Interval);
    // The same bounds as the Interval refusal below, so the shortened-interval rule only applies
    // when the interval itself would be accepted.
    const bool intervalListed = interval > 0 && interval <= kLongestInterval && interval % 10 == 0;

    QMap<QString, QString> out;
    // Empty checks are ignored, and a key that already has a reason keeps it, so when both
    // IntervalShortened checks fail only the first one is reported. The setting's label is looked
    // up for the serial screen kind and translated.
    const auto refuse = [&](const QString& key, const Check& check) {
        if (!check || out.contains(key)) return;
        out.insert(key, check->text(localizedString(
                            TemplateSettings::label(key, ConfigurationScreen::Kind::Com))));
    };

    // Keys that match no branch, and the isSupportAdditional keys on a logger without that
    // support, fall through and produce no entry.
    for (const QString& key : keys) {
        if (key == QLatin1String("TravelDesc")) {
            refuse(key, entered(RefusedValue::quoted(form.travelDesc), &F::travelDesc));
        } else if (key == QLatin1String("Interval")) {
            // Hours, minutes and tens of seconds, as the three selectors list them.
            const QString value = QString::number(interval) + QStringLiteral(" s");
            // Examples: 125 gives 125 % 10 = 5, so "125 s" is not offered; 86400 exceeds 86390 and
            // is not offered; 0 passes this test and gets the zero-interval message; 600 passes
            // both and is not named.
            if (interval < 0 || interval > kLongestInterval || interval % 10 != 0) {
                refuse(key, RefusedValue::notOffered(value));
            } else if (interval == 0) {
                refuse(key, RefusedValue{value, localizedString("记录间隔不能为0")});
            }
        } else if (key == QLatin1String("AllowPause") || key == QLatin1String("StopByButton")) {
            // The stop button is the pause byte's two-way code.
            refuse(key, RefusedValue::unlessListed(c.AllowPause, "ComDeviceSwitch"));
        } else if (key == QLatin1String("KeyTone")) {
            refuse(key, RefusedValue::unlessListed(c.KeyTone, "ComDeviceSwitch"));
        } else if (key == QLatin1String("Alarmtone")) {
            refuse(key, RefusedValue::unlessListed(c.Alarmtone, "ComAlarmTone"));
        } else if (key == QLatin1String("TempUnits")) {
            // Neither code is no unit: the temperatures would be read in one nobody chose.
            refuse(key, RefusedValue::unlessListed(c.TempUnits, "COMTempUnit"));
        } else if (key == QLatin1String("StartDelay")) {
            refuse(key,
                   RefusedValue::unlessAmong(c.StartDelay, ComConfigRules::startDelayOptions()));
        } else if (key == QLatin1String("SensorType")) {
            // Only loggers with a double-temperature option check the sensor type, and only
            // against the types the screen lists for the model; other loggers never refuse it
            // here.
            if (logger.isSuportDoubleTemp && !sensorTypes.contains(num(c.sensorType)))
                refuse(key, RefusedValue::notOffered(QString::number(num(c.sensorType))));
        } else if (logger.isSupportAdditional && key == QLatin1String("WarningInterval")) {
            refuse(key, RefusedValue::unlessListed(c.WarningInterval, "AlarmInterval"));
        } else if (logger.isSupportAdditional && key == QLatin1String("TimeShow")) {
            refuse(key, RefusedValue::unlessListed(c.TimeShow, "ShowTime"));
        } else if (logger.isSupportAdditional && key == QLatin1String("StorageMode")) {
            refuse(key, RefusedValue::unlessListed(c.StorageMode, "StoreMode"));
        } else if (logger.isSupportAdditional && key == QLatin1String("IntervalShortened")) {
            refuse(key, RefusedValue::unlessListed(c.IntervalShortened, "ComDeviceSwitch"));
            // Below a minute the screen holds the shortened interval off. An interval refused
            // itself stays the logger's: the rule then follows that one.
            if (intervalListed && !ComConfigRules::intervalShortEnabled(interval) &&
                num(c.IntervalShortened) != ComConfigRules::kIntervalShortForced)
                refuse(key, RefusedValue::notOffered(QString::number(num(c.IntervalShortened))));
        } else if (key == QLatin1String("DailyExtremum")) {
            // Checked only when the screen shows the daily-extremum selector for this logger, that
            // is when loadComConfig yields a value for it.
            if (loadComConfig(c, logger).DailyExtremum)
                refuse(key, RefusedValue::unlessListed(c.dailyExtremum, "DailyExtremum"));
        } else if (key == QLatin1String("TempHigh")) {
            // The unit is appended only for the message; the check itself runs on the field's text
            // through entered().
            refuse(key, entered(form.tempUpLimit + degrees, &F::tempUpLimit));
        } else if (key == QLatin1String("TempLow")) {
            refuse(key, entered(form.tempLowLimit + degrees, &F::tempLowLimit));
        } else if (key == QLatin1String("CalibrationTemp")) {
            refuse(key, entered(form.tempCalibration + degrees, &F::tempCalibration));
        } else if (key == QLatin1String("HumiHigh")) {
            refuse(key, entered(form.humiUpLimit + second, &F::humiUpLimit));
        } else if (key == QLatin1String("HumiLow")) {
            refuse(key, entered(form.humiLowLimit + second, &F::humiLowLimit));
        } else if (key == QLatin1String("CalibrationHumi")) {
            refuse(key, entered(form.humiCalibration + second, &F::humiCalibration));
        }
    }
    return out;
}

}  // namespace

// The pass on `held` runs only when the fitted configuration drew a refusal, since there is
// otherwise nothing to drop.
QMap<QString, QString> refused(const DeviceConfig& fitted, const QStringList& keys,
                               const ComLoggerCapabilities& logger, const QList<int>& sensorTypes,
                               const DeviceConfig* held) {
    QMap<QString, QString> out = refusedIn(fitted, keys, logger, sensorTypes);
    if (held && !out.isEmpty())
        RefusedValue::dropHeld(out, refusedIn(*held, keys, logger, sensorTypes));
    return out;
}

}  // namespace ComTemplateValues
