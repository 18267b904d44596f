#include "controller/usb/UsbTemplateValues.h"

#include <cmath>
#include <functional>
#include <optional>

#include "base/StringHelper.h"
#include "controller/common/configuration/RefusedValue.h"
#include "controller/common/templates/TemplateSettings.h"
#include "controller/usb/UsbConfigRules.h"
#include "devices/DeviceConfig.h"

namespace UsbTemplateValues {

namespace {

using Check = std::optional<RefusedValue>;
using R = UsbAlarmRow;

constexpr int kExtendedMode = 0xD008;

int num(const std::optional<int>& value) {
    return value.value_or(0);
}

// The configuration fields of one alarm row.
struct RowFields {
    R row;
    std::optional<float> DeviceConfig::*limit;
    std::optional<int> DeviceConfig::*delay;
    std::optional<int> DeviceConfig::*type;
};
// In the order the save checks them: the first pair, then the rows that build on it.
constexpr RowFields kTemperatureRows[] = {
    {R::H1, &DeviceConfig::TempAlarmHigh1, &DeviceConfig::TempAlarmHighDelay1,
     &DeviceConfig::TH1Type},
    {R::L1, &DeviceConfig::TempAlarmLow1, &DeviceConfig::TempAlarmLowDelay1,
     &DeviceConfig::TL1Type},
    {R::H2, &DeviceConfig::TempAlarmHigh2, &DeviceConfig::TempAlarmHighDelay2,
     &DeviceConfig::TH2Type},
    {R::L2, &DeviceConfig::TempAlarmLow2, &DeviceConfig::TempAlarmLowDelay2,
     &DeviceConfig::TL2Type},
    {R::H3, &DeviceConfig::TempAlarmHigh3, &DeviceConfig::TempAlarmHighDelay3,
     &DeviceConfig::TH3Type},
};
constexpr RowFields kHumidityRows[] = {
    {R::HH, &DeviceConfig::HumiAlarmHigh, &DeviceConfig::HumiAlarmHighDelay, &DeviceConfig::HHType},
    {R::HL, &DeviceConfig::HumiAlarmLow, &DeviceConfig::HumiAlarmLowDelay, &DeviceConfig::HLType},
};

QString seconds(int value) {
    return QString::number(value) + QStringLiteral(" s");
}

QString degrees(float value, const DeviceConfig& c) {
    return RefusedValue::number(value) +
           (num(c.TempUnits) == 1 ? QStringLiteral(" ℉") : QStringLiteral(" ℃"));
}

QString percent(float value) {
    return RefusedValue::number(value) + QStringLiteral(" %");
}

// Whether hour, minute and (when `tens`) second pop-ups make up `value` seconds: hours up to
// `maxHours`, seconds in tens (without them, whole minutes).
bool durationListed(int value, int maxHours, bool tens) {
    if (value < 0 || value % (tens ? 10 : 60) != 0) return false;
    return value / 3600 <= maxHours;
}

// The values as the screen shows `c` after a template import: loaded, then set up for the logger
// (password and CSV boxes, the alarm choice and the humidity calibration).
UsbConfigForm shownForm(const DeviceConfig& c, const UsbConfigLogger& logger,
                        const UsbConfigRules::CapacityTable& table, const QDateTime& now) {
    UsbConfigForm form;
    UsbConfigRules::loadConfig(c, logger, table, form, now);
    if (!logger.isSupportPassowrd) {
        form.SetPassword = false;
        UsbConfigRules::setPassowrdEnabled(form);
    }
    if (!logger.isSupportCSV) form.CSV = false;
    form.AlarmMuli = num(c.TempAlarmType) > 0;
    UsbConfigRules::setAlarm(form);
    if (!logger.hasHumidity) form.CalibrationHumi.clear();
    return form;
}

// What the save's checks say about `form` when only what `enter` changes in the values shown
// before counts as entered by the user.
class TypedChecks {
  public:
    TypedChecks(const UsbConfigLogger& logger, const QDateTime& now) : logger_(logger), now_(now) {}

    std::optional<QString> operator()(const UsbConfigForm& form,
                                      const std::function<void(UsbConfigForm&)>& enter) const {
        UsbConfigForm before = form;
        enter(before);
        return UsbConfigRules::checkConfig(form, logger_, now_, before);
    }

  private:
    const UsbConfigLogger& logger_;
    const QDateTime& now_;
};

// The off values a screen or a logger writes into a switched-off row: the alarm-off limits of
// both protocol generations, either sign, and the model's own.
bool isOffValue(float limit, const UsbConfigLogger& logger) {
    for (const int off : {300, 400, logger.alarmNoMax, -logger.alarmNoMin}) {
        if (limit == float(off) || limit == -float(off)) return true;
    }
    return false;
}

// The rows of one alarm setting. Under the no-alarm choice every row goes off whatever it held,
// which is the choice's meaning, not a value lost.
template <std::size_t N>
Check alarmRows(const DeviceConfig& c, const UsbConfigForm& form, const UsbConfigLogger& logger,
                const TypedChecks& typed, const RowFields (&rows)[N], bool humidity) {
    if (num(c.TempAlarmType) <= 0) return std::nullopt;
    const int off = UsbConfigRules::alarmOffLimit(c.protolVer);
    for (const RowFields& f : rows) {
        const float limit = (c.*f.limit).value_or(0.0f);
        const QString value = humidity ? percent(limit) : degrees(limit, c);
        const auto enterLimit = [&f](UsbConfigForm& before) {
            before.row(f.row).value = RefusedValue::enteredMark(before.row(f.row).value);
        };
        if (std::abs(std::trunc(limit)) >= float(off)) {
            if (isOffValue(limit, logger)) continue;
            // A limit beyond the range that is no off value: shown, the row would just be off.
            UsbConfigForm on = form;
            on.row(f.row).on = true;
            on.row(f.row).value = UsbConfigRules::numberText(limit);
            const auto message = typed(on, enterLimit);
            return message ? RefusedValue{value, *message} : RefusedValue::notOffered(value);
        }
        // A second or third limit without the one it builds on cannot be switched on.
        if (!form.row(f.row).on) return RefusedValue::notOffered(value);
        if (const Check type = RefusedValue::unlessListed(c.*f.type, "AlarmType")) return type;
        const int delay = num(c.*f.delay);
        if (!durationListed(delay, logger.rules.alarmDelayHourMax, true))
            return RefusedValue::notOffered(seconds(delay));
        if (const auto message =
                typed(form, [&f](UsbConfigForm& before) { before.row(f.row).hours = -1; }))
            return RefusedValue{seconds(delay), *message};
        if (const auto message = typed(form, enterLimit)) return RefusedValue{value, *message};
    }
    return std::nullopt;
}

// The key the template's start settings travel under that holds `own`: its own key, or the one
// setting that carries the whole start.
QString startKey(const QStringList& keys, const char* own) {
    const QString key = QString::fromLatin1(own);
    if (keys.contains(key)) return key;
    for (const char* group : {"StartMode", "Start"}) {
        if (keys.contains(QLatin1String(group))) return QString::fromLatin1(group);
    }
    return {};
}

QMap<QString, QString> refusedIn(const DeviceConfig& c, const QStringList& keys,
                                 const UsbConfigLogger& logger, const QDateTime& now) {
    const UsbConfigRules::CapacityTable table = UsbConfigRules::makeCapaticyDict();
    const UsbConfigForm form = shownForm(c, logger, table, now);
    const TypedChecks typed(logger, now);
    const auto entered = [&](const QString& value, QString UsbConfigForm::*field) -> Check {
        const auto message = typed(form, [field](UsbConfigForm& before) {
            before.*field = RefusedValue::enteredMark(before.*field);
        });
        if (message) return RefusedValue{value, *message};
        return std::nullopt;
    };
    const bool extended = num(c.mode) == kExtendedMode;

    QMap<QString, QString> out;
    const auto refuse = [&](const QString& key, const Check& check) {
        if (!check || key.isEmpty() || out.contains(key)) return;
        out.insert(key, check->text(localizedString(
                            TemplateSettings::label(key, ConfigurationScreen::Kind::Usb))));
    };

    for (const QString& key : keys) {
        if (key == QLatin1String("TravelNum")) {
            refuse(key, entered(RefusedValue::quoted(c.TravelNum.value_or(QString())),
                                &UsbConfigForm::TripNo));
        } else if (key == QLatin1String("TravelDesc")) {
            refuse(key, entered(RefusedValue::quoted(c.TravelDesc.value_or(QString())),
                                &UsbConfigForm::TripDesc));
        } else if (key == QLatin1String("Interval")) {
            const int interval = num(c.Interval);
            if (!durationListed(interval, 23, true)) {
                refuse(key, RefusedValue::notOffered(seconds(interval)));
            } else if (const auto message =
                           typed(form, [](UsbConfigForm& before) { before.IntervalH = -1; })) {
                refuse(key, RefusedValue{seconds(interval), *message});
            }
        } else if (key == QLatin1String("TempUnits")) {
            refuse(key, RefusedValue::unlessListed(c.TempUnits, "TempUnits"));
        } else if (key == QLatin1String("ProbeType")) {
            if (UsbConfigRules::probeTypeEditable(logger))
                refuse(key, RefusedValue::unlessListed(c.TProbeType, logger.rules.extendedInfo
                                                                         ? "SensorTypeKIV6Y"
                                                                         : "ProbeType"));
        } else if (key == QLatin1String("CalibrationTemp")) {
            refuse(key, entered(degrees(c.CalibrationTemp.value_or(0.0f), c),
                                &UsbConfigForm::CalibrationTemp));
        } else if (key == QLatin1String("CalibrationHumi")) {
            if (logger.hasHumidity)
                refuse(key, entered(percent(c.CalibrationHumi.value_or(0.0f)),
                                    &UsbConfigForm::CalibrationHumi));
        } else if (key == QLatin1String("TempAlarms")) {
            refuse(key, alarmRows(c, form, logger, typed, kTemperatureRows, false));
            // The multiple-alarm choice needs a row switched on.
            if (const auto message = typed(
                    form, [](UsbConfigForm& before) { before.AlarmMuli = !before.AlarmMuli; }))
                refuse(key, RefusedValue{localizedString("多重报警"), *message});
        } else if (key == QLatin1String("HumiAlarms")) {
            if (logger.hasHumidity)
                refuse(key, alarmRows(c, form, logger, typed, kHumidityRows, true));
        } else if (key == QLatin1String("LoopWhenFull")) {
            refuse(key, RefusedValue::unlessListed(c.LoopWhenFull, "DeviceSwitch"));
        } else if (key == QLatin1String("MultiBoot")) {
            refuse(key, RefusedValue::unlessListed(c.MultiBoot, "DeviceSwitch"));
        } else if (key == QLatin1String("TemporaryPDF")) {
            refuse(key, RefusedValue::unlessListed(c.TemporaryPDF, "DeviceSwitch"));
        } else if (key == QLatin1String("AllowPause")) {
            refuse(key, RefusedValue::unlessListed(c.AllowPause, "DeviceSwitch"));
        } else if (key == QLatin1String("PDFLanguage")) {
            refuse(key, RefusedValue::unlessListed(c.PDFLanguage, logger.isSupportOnlyChinesepdf
                                                                      ? "LanguageOnlyChinese"
                                                                      : "Language"));
        } else if (key == QLatin1String("LedFlashing")) {
            refuse(key, RefusedValue::unlessListed(c.LedFlashing, "LedFlashing"));
        } else if (key == QLatin1String("TimeShow")) {
            // Only models whose screen keeps the display-time list have the setting.
            if (logger.isSupportShowTime && !logger.isRemoveShowTime)
                refuse(key,
                       RefusedValue::unlessAmong(c.TimeShow, UsbConfigRules::showTimeOptions()));
        } else if (logger.isSupportPassowrd && key == QLatin1String("Password")) {
            const int enable = num(c.isPasswordEnable);
            const QString password = c.Password.value_or(QString());
            const QString value = enable == 1 && !password.isEmpty()
                                      ? QString(password.size(), QLatin1Char('*'))
                                      : QString::number(enable);
            if (enable != 0 && enable != 1) {
                refuse(key, RefusedValue::notOffered(value));
            } else if (enable == 1 && !form.SetPassword) {
                // Protection without a password loads as no protection.
                refuse(key, RefusedValue::notOffered(value));
            } else {
                refuse(key, entered(value, &UsbConfigForm::password));
            }
        } else if (extended && key == QLatin1String("BackLight")) {
            refuse(key, RefusedValue::unlessListed(c.backLightTimeShow, "BackLight"));
        } else if (extended && key == QLatin1String("KeyTone")) {
            refuse(key, RefusedValue::unlessListed(c.KeyTone, "KeyPromptTone"));
        } else if (extended && key == QLatin1String("Alarmtone")) {
            refuse(key, RefusedValue::unlessListed(c.Alarmtone, "AlarmTone"));
        } else if (extended && key == QLatin1String("WarningInterval")) {
            refuse(key, RefusedValue::unlessListed(c.WarningInterval, "AlarmInterval"));
        } else if (extended && key == QLatin1String("IntervalShortened")) {
            refuse(key, RefusedValue::unlessListed(c.IntervalShortened, "OverrunIntervalLow"));
        }
    }

    // The start: its mode, its delay in whole minutes up to the model's last hour, and the zone
    // the logger keeps its clock in. A scheduled start already past is left to the save.
    refuse(startKey(keys, "StartMode"), RefusedValue::unlessListed(c.StartMode, "StartType"));
    const QString delayKey = startKey(keys, "StartDelay");
    const int delay = num(c.StartDelay);
    if (!durationListed(delay, logger.rules.startDelayHourMax, false))
        refuse(delayKey, RefusedValue::notOffered(seconds(delay)));
    const QString zoneKey = startKey(keys, "TimeZone");
    refuse(zoneKey, RefusedValue::unlessAmong(c.TimeZone, UsbConfigRules::timeZoneOptions()));
    refuse(zoneKey, RefusedValue::unlessAmong(c.TimeZoneMin, UsbConfigRules::timeZoneMinOptions()));
    return out;
}

}  // namespace

QMap<QString, QString> refused(const DeviceConfig& fitted, const QStringList& keys,
                               const UsbConfigLogger& logger, const QDateTime& now,
                               const DeviceConfig* held) {
    QMap<QString, QString> out = refusedIn(fitted, keys, logger, now);
    if (held && !out.isEmpty()) RefusedValue::dropHeld(out, refusedIn(*held, keys, logger, now));
    return out;
}

}  // namespace UsbTemplateValues
