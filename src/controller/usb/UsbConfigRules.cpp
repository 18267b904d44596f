#include "controller/usb/UsbConfigRules.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/StringHelper.h"
#include "controller/common/configuration/ConfigEdits.h"
#include "controller/common/configuration/LoggerText.h"
#include "controller/common/configuration/StartSchedule.h"
#include "devices/DeviceConfig.h"
#include "devices/UsbConfigCodec.h"

namespace UsbConfigRules {

namespace {

constexpr int kExtendedMode = 0xD008;

// The configuration fields of one alarm row.
struct RowFields {
    std::optional<float> DeviceConfig::*limit;
    std::optional<int> DeviceConfig::*delay;
    std::optional<int> DeviceConfig::*type;
    bool high;  // an off high row holds alarmNoMax, an off low row alarmNoMin
};

RowFields fieldsOf(UsbAlarmRow row) {
    switch (row) {
        case UsbAlarmRow::H1:
            return {&DeviceConfig::TempAlarmHigh1, &DeviceConfig::TempAlarmHighDelay1,
                    &DeviceConfig::TH1Type, true};
        case UsbAlarmRow::H2:
            return {&DeviceConfig::TempAlarmHigh2, &DeviceConfig::TempAlarmHighDelay2,
                    &DeviceConfig::TH2Type, true};
        case UsbAlarmRow::H3:
            return {&DeviceConfig::TempAlarmHigh3, &DeviceConfig::TempAlarmHighDelay3,
                    &DeviceConfig::TH3Type, true};
        case UsbAlarmRow::L1:
            return {&DeviceConfig::TempAlarmLow1, &DeviceConfig::TempAlarmLowDelay1,
                    &DeviceConfig::TL1Type, false};
        case UsbAlarmRow::L2:
            return {&DeviceConfig::TempAlarmLow2, &DeviceConfig::TempAlarmLowDelay2,
                    &DeviceConfig::TL2Type, false};
        case UsbAlarmRow::HH:
            return {&DeviceConfig::HumiAlarmHigh, &DeviceConfig::HumiAlarmHighDelay,
                    &DeviceConfig::HHType, true};
        case UsbAlarmRow::HL:
            return {&DeviceConfig::HumiAlarmLow, &DeviceConfig::HumiAlarmLowDelay,
                    &DeviceConfig::HLType, false};
    }
    return {&DeviceConfig::TempAlarmHigh1, &DeviceConfig::TempAlarmHighDelay1,
            &DeviceConfig::TH1Type, true};
}

int num(const std::optional<int>& value) {
    return value.value_or(0);
}

// Fills "%@" and "%0.1f" placeholders in their order of appearance.
QString fill(QString format, const QStringList& args) {
    int from = 0;
    for (const QString& arg : args) {
        const int text = static_cast<int>(format.indexOf(QLatin1String("%@"), from));
        const int number = static_cast<int>(format.indexOf(QLatin1String("%0.1f"), from));
        if (text < 0 && number < 0) break;
        const bool isText = number < 0 || (text >= 0 && text < number);
        const int at = isText ? text : number;
        const int length = isText ? 2 : 5;
        format.replace(at, length, arg);
        from = at + static_cast<int>(arg.size());
    }
    return format;
}

QString oneDecimal(double value) {
    return QString::asprintf("%0.1f", value);
}

// The pieces a trip description may not contain; the logger's display and its report cannot
// show them. The empty piece between "¤" and "|" matches nothing.
const QStringList& forbiddenPieces() {
    static const QStringList pieces =
        QStringLiteral(
            "~,@,%,￥,#,&,*,<,>,《,》,(,),[,],{,},【,】,^,@,/,￡,¤,,|,§,¨,「,」,『,』,￠,"
            "￢,￣,（,）,——,+,|,$,_,€,¥")
            .split(QLatin1Char(','));
    return pieces;
}

}  // namespace

// ---- option lists ----

QList<DictEntry> numberOptions(int first, int last, int step) {
    QList<DictEntry> items;
    for (int v = first; v <= last; v += step) items.append({v, QString::number(v)});
    return items;
}

QList<DictEntry> secondOptions() {
    return numberOptions(0, 50, 10);
}

QList<DictEntry> logCycleDayOptions() {
    QList<DictEntry> items;
    for (int days : {6, 15, 30, 60, 90, 120, 150, 180}) items.append({days, QString::number(days)});
    return items;
}

QList<DictEntry> timeZoneOptions() {
    QList<DictEntry> items;
    for (int tag = 0; tag <= 23; ++tag) {
        items.append({tag, tag <= 12 ? QString::asprintf("UTC +%02d:00", tag)
                                     : QString::asprintf("UTC -%02d:00", 24 - tag)});
    }
    return items;
}

QList<DictEntry> timeZoneMinOptions() {
    return numberOptions(0, 45, 15);
}

QList<DictEntry> showTimeOptions() {
    QList<DictEntry> items{{0, localizedString("不显示")}};
    for (int tag = 1; tag <= 4; ++tag) items.append({tag, QString::asprintf("%dS", 15 * tag)});
    items.append({5, localizedString("一直显示")});
    return items;
}

// ---- per-model set-up ----

int infoHeight(const ModelRules& rules) {
    return rules.extendedInfo ? 430 : 320;
}

// ---- record-cycle capacity table ----

CapacityTable makeCapaticyDict() {
    static const int days[] = {6, 15, 30, 60, 90, 120, 150, 180};
    struct Column {
        int capacity;
        int intervals[8];  // minutes, one per entry of `days`
    };
    static const Column columns[] = {
        {16000, {1, 2, 3, 6, 10, 12, 15, 18}},
        {32000, {1, 1, 2, 3, 5, 6, 8, 9}},
        {10000, {1, 3, 5, 10, 15, 20, 25, 30}},
    };
    CapacityTable table;
    for (const Column& column : columns) {
        QMap<QString, CycleEntry> byDays;
        for (int i = 0; i < 8; ++i) {
            const int interval = column.intervals[i];
            byDays.insert(QString::number(days[i]), {interval, days[i] * 1440 / interval + 1});
        }
        table.insert(QString::number(column.capacity), byDays);
    }
    return table;
}

std::optional<CycleEntry> cycleEntry(const CapacityTable& table, int capacity, int days) {
    const auto column = table.constFind(QString::number(capacity));
    if (column != table.constEnd()) {
        const auto entry = column->constFind(QString::number(days));
        if (entry != column->constEnd()) return *entry;
    }
    return fittingCycle(capacity, days);
}

std::optional<CycleEntry> fittingCycle(int capacity, int days) {
    if (capacity < 2 || days <= 0) return std::nullopt;
    // The shortest whole-minute interval whose cycle the memory holds: (days x 1440 / interval)
    // records plus the first one.
    const int64_t minutes = int64_t(days) * 1440;
    int64_t interval = (minutes + capacity - 2) / (capacity - 1);
    if (interval < 1) interval = 1;
    while (minutes / interval + 1 > capacity) ++interval;
    return CycleEntry{int(interval), int(minutes / interval + 1)};
}

// ---- texts and numbers ----

float floatValue(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    const char* p = bytes.constData();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    // Only the decimal form: no hexadecimal, "inf" or "nan", which strtod would also take.
    std::string number;
    if (*p == '+' || *p == '-') number += *p++;
    bool digits = false;
    while (*p >= '0' && *p <= '9') {
        number += *p++;
        digits = true;
    }
    if (*p == '.') {
        number += *p++;
        while (*p >= '0' && *p <= '9') {
            number += *p++;
            digits = true;
        }
    }
    if (!digits) return 0.0f;
    if (*p == 'e' || *p == 'E') {
        std::string exponent(1, 'e');
        const char* q = p + 1;
        if (*q == '+' || *q == '-') exponent += *q++;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') exponent += *q++;
            number += exponent;
        }
    }
    const float value = std::strtof(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

QString numberText(double value) {
    // Single-precision values shown with the digits they were typed with (25.5, not 25.50000).
    return QString::number(static_cast<double>(static_cast<float>(value)), 'g', 7);
}

bool checkIsNum(const QString& text) {
    if (text.isEmpty()) return false;
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return false;
    }
    return true;
}

QString formatTime(int64_t seconds) {
    const int64_t days = seconds / 86400;
    const int64_t hours = (seconds % 86400) / 3600;
    const int64_t minutes = (seconds % 3600) / 60;
    return QString::asprintf("%lldD %lldH %lldM %lldS", static_cast<long long>(days),
                             static_cast<long long>(hours), static_cast<long long>(minutes),
                             static_cast<long long>(seconds % 60));
}

int intervalSeconds(int hours, int minutes, int seconds) {
    return hours * 3600 + minutes * 60 + seconds;
}

int alarmOffLimit(uint64_t protolVer) {
    return protolVer >= 1 && protolVer <= 3 ? 400 : 300;
}

// ---- interactive handlers ----

QString recordTimeText(const UsbConfigForm& form, int32_t deviceCapaticy) {
    const int64_t interval = intervalSeconds(form.IntervalH, form.IntervalM, form.IntervalS);
    return formatTime((static_cast<int64_t>(deviceCapaticy) - 1) * interval);
}

void selectInterval(UsbConfigForm& form, const CapacityTable& table, int32_t deviceCapaticy) {
    if (!form.recordCycle) return;
    const auto entry = cycleEntry(table, deviceCapaticy, form.LogCycleDay);
    form.IntervalH = 0;
    form.IntervalS = 0;
    form.IntervalM = entry ? entry->interval : 0;
}

void setAlarm(UsbConfigForm& form) {
    if (form.AlarmMuli) return;
    for (UsbAlarmRowValues& row : form.alarms) row.on = false;
    setAlarmOn(form, std::nullopt);
}

void setAlarmOn(UsbConfigForm& form, std::optional<UsbAlarmRow> sender) {
    if (sender == UsbAlarmRow::H1) form.row(UsbAlarmRow::L1).on = form.row(UsbAlarmRow::H1).on;
    if (sender == UsbAlarmRow::L1) form.row(UsbAlarmRow::H1).on = form.row(UsbAlarmRow::L1).on;
    if (sender == UsbAlarmRow::HH) form.row(UsbAlarmRow::HL).on = form.row(UsbAlarmRow::HH).on;
    if (sender == UsbAlarmRow::HL) form.row(UsbAlarmRow::HH).on = form.row(UsbAlarmRow::HL).on;
    if (!form.row(UsbAlarmRow::H1).on) form.row(UsbAlarmRow::H2).on = false;
    if (!form.row(UsbAlarmRow::L1).on) form.row(UsbAlarmRow::L2).on = false;
    if (!form.row(UsbAlarmRow::H2).on) form.row(UsbAlarmRow::H3).on = false;
    for (UsbAlarmRowValues& row : form.alarms) {
        if (!row.on) row = UsbAlarmRowValues{};
    }
}

void keepRowValues(const UsbConfigForm& before, UsbConfigForm& after, RowMemory& memory) {
    for (std::size_t i = 0; i < kUsbAlarmRowCount; ++i) {
        const UsbAlarmRowValues& was = before.alarms[i];
        UsbAlarmRowValues& now = after.alarms[i];
        if (was.on && !now.on) memory.rows[i] = was;
        if (!was.on && now.on && now.value.isEmpty() && memory.rows[i]) {
            now = *memory.rows[i];
            now.on = true;
        }
    }
    if (before.AlarmMuli && !after.AlarmMuli) memory.beforeNoAlarm = before.alarms;
    // Multiple alarms with no row on cannot be saved: coming back from the no-alarm choice, the
    // rows are those the user had before it.
    const auto anyOn = [](const UsbConfigForm& f) {
        return std::any_of(f.alarms.begin(), f.alarms.end(),
                           [](const UsbAlarmRowValues& row) { return row.on; });
    };
    if (!before.AlarmMuli && after.AlarmMuli && !anyOn(after) && memory.beforeNoAlarm) {
        after.alarms = *memory.beforeNoAlarm;
        memory.beforeNoAlarm.reset();
        setAlarmOn(after, std::nullopt);
    }
}

void keepIntervalAcrossModes(const UsbConfigForm& before, UsbConfigForm& after,
                             std::optional<IntervalParts>& kept) {
    if (!before.recordCycle && after.recordCycle)
        kept = IntervalParts{before.IntervalH, before.IntervalM, before.IntervalS};
    if (before.recordCycle && !after.recordCycle && kept) {
        after.IntervalH = kept->hours;
        after.IntervalM = kept->minutes;
        after.IntervalS = kept->seconds;
    }
}

void setPassowrdEnabled(UsbConfigForm& form) {
    if (!form.SetPassword) form.password.clear();
}

bool alarmCheckEnabled(const UsbConfigForm& form, UsbAlarmRow row, bool hasHumidity) {
    switch (row) {
        case UsbAlarmRow::H1:
        case UsbAlarmRow::L1:
            return form.AlarmMuli;
        case UsbAlarmRow::HH:
        case UsbAlarmRow::HL:
            return form.AlarmMuli && hasHumidity;
        case UsbAlarmRow::H2:
            return form.row(UsbAlarmRow::H1).on;
        case UsbAlarmRow::L2:
            return form.row(UsbAlarmRow::L1).on;
        case UsbAlarmRow::H3:
            return form.row(UsbAlarmRow::H2).on;
    }
    return false;
}

bool probeTypeEditable(const UsbConfigLogger& logger) {
    // The extended model offers its own sensor list whatever its fixed probe kind says.
    return logger.isProbeTypeSet || logger.rules.extendedInfo;
}

bool recordModeShown(const UsbConfigLogger& logger) {
    return logger.isSupportRecordMode && !logger.isRemoveRecordMode;
}

void followRecordMode(UsbConfigForm& form, const UsbConfigLogger& logger, bool recordModeChanged) {
    if (!recordModeShown(logger)) return;
    if (recordModeChanged) {
        form.LoopWhenFull = form.RecordMode;
    } else {
        form.RecordMode = form.LoopWhenFull;
    }
}

namespace {

// A temperature text in the other unit, with one decimal; a text that is not a number stays.
QString convertedText(const QString& text, bool toFahrenheit, bool offset) {
    if (!checkIsNum(text)) return text;
    const double v = floatValue(text);
    double converted = 0;
    if (offset) {
        converted = toFahrenheit ? v * 1.8 : v / 1.8;
    } else {
        converted = toFahrenheit ? v * 1.8 + 32 : (v - 32) / 1.8;
    }
    return numberText(std::round(converted * 10) / 10);
}

}  // namespace

void changeTempUnit(UsbConfigForm& form, int previousUnit, const UsbConfigForm* origin) {
    if (previousUnit == form.TempUnit) return;
    const bool toFahrenheit = form.TempUnit == 1;
    // A value still as loaded (in the unit it was loaded in, or its conversion shown since) is
    // converted from the loaded text, so that switching back gives that text again.
    const auto convert = [&](QString& text, const QString* loaded, bool offset) {
        if (loaded && origin) {
            const bool inLoadedUnit = previousUnit == origin->TempUnit;
            const QString shownSoFar =
                inLoadedUnit ? *loaded : convertedText(*loaded, previousUnit == 1, offset);
            if (text == shownSoFar) {
                text = form.TempUnit == origin->TempUnit
                           ? *loaded
                           : convertedText(*loaded, toFahrenheit, offset);
                return;
            }
        }
        text = convertedText(text, toFahrenheit, offset);
    };
    for (UsbAlarmRow r :
         {UsbAlarmRow::H1, UsbAlarmRow::H2, UsbAlarmRow::H3, UsbAlarmRow::L1, UsbAlarmRow::L2}) {
        UsbAlarmRowValues& row = form.row(r);
        if (!row.on) continue;
        const bool loadedOn = origin && origin->row(r).on;
        convert(row.value, loadedOn ? &origin->row(r).value : nullptr, false);
    }
    // The calibration is an offset: it scales, without the 32 degrees.
    convert(form.CalibrationTemp, origin ? &origin->CalibrationTemp : nullptr, true);
}

// ---- start time ----

namespace {

// The start-time picker shows the moment the logger will start, in the computer's own zone;
// the logger keeps it as a wall clock of the zone the form selects. A zone code that names no
// zone leaves the wall clock as it is, both ways.
QDateTime startShown(const QDateTime& stored, const UsbConfigForm& form) {
    const auto zone = StartSchedule::zoneOffset(form.TimeZone, form.TimeZoneMin);
    if (!zone) return stored;
    return StartSchedule::instantOf(stored, *zone).toLocalTime();
}

QDateTime startWritten(const UsbConfigForm& form) {
    const auto zone = StartSchedule::zoneOffset(form.TimeZone, form.TimeZoneMin);
    if (!zone || !form.StartTime.isValid()) return form.StartTime;
    return StartSchedule::storedFor(form.StartTime, *zone).value_or(form.StartTime);
}

}  // namespace

// ---- loading ----

void loadConfig(const DeviceConfig& c, const UsbConfigLogger& logger, const CapacityTable& table,
                UsbConfigForm& form, const QDateTime& now) {
    const auto countText = [](const std::optional<int>& value) {
        return value ? QString::number(*value) : QString();
    };
    if (num(c.mode) == kExtendedMode) {
        form.recordName = c.deviceName.value_or(QString());
        form.recordCapacity = countText(c.Capaticy);
        form.currentRecordPoint = countText(c.actualNumber);
        form.stopRecordPoint = countText(c.numberAfterStop);
        form.backLightTime = num(c.backLightTimeShow);
        form.keyPromptTone = num(c.KeyTone);
        form.voiceAlarm = num(c.Alarmtone);
        form.voiceAlarmTimeInterval = num(c.WarningInterval);
        form.overrunInterval = num(c.IntervalShortened);
    }
    if (c.Serial) form.DeviceNo = *c.Serial;

    const int interval = num(c.Interval);
    form.IntervalH = interval / 3600;
    form.IntervalM = (interval - form.IntervalH * 3600) / 60;
    form.IntervalS = interval % 60;
    selectInterval(form, table, logger.deviceCapaticy);

    if (c.TravelNum) form.TripNo = *c.TravelNum;
    if (c.TravelDesc) form.TripDesc = *c.TravelDesc;

    form.StartTime = now;
    const int delay = num(c.StartDelay);
    form.DelayH = delay / 3600;
    form.DelayM = (delay % 3600) / 60;
    form.TimeZone = num(c.TimeZone);
    form.TimeZoneMin = num(c.TimeZoneMin);
    if (num(c.StartMode) == 2 && c.StartTime) form.StartTime = startShown(*c.StartTime, form);

    form.CalibrationTemp = numberText(c.CalibrationTemp.value_or(0.0f));
    form.CalibrationHumi = numberText(c.CalibrationHumi.value_or(0.0f));

    form.TempUnit = num(c.TempUnits);
    form.StartMode = num(c.StartMode);
    form.AllowPause = num(c.AllowPause);
    form.PDFLanguage = num(c.PDFLanguage);
    form.TemporaryPDF = num(c.TemporaryPDF);
    form.MultiBoot = num(c.MultiBoot);
    form.LoopWhenFull = num(c.LoopWhenFull);
    // The recording mode of the models that offer it is what the logger does when full.
    if (recordModeShown(logger)) form.RecordMode = form.LoopWhenFull;
    form.LedFlashing = num(c.LedFlashing);
    form.showTime = num(c.TimeShow);

    form.ProbeType = probeTypeEditable(logger) ? num(c.TProbeType) : logger.probeType;

    if (num(c.TempAlarmType) == 2) {
        form.AlarmMuli = true;
        setAlarm(form);
    }

    const int off = alarmOffLimit(c.protolVer);
    for (UsbAlarmRow r : kUsbAlarmRows) {
        const RowFields fields = fieldsOf(r);
        const float limit = (c.*fields.limit).value_or(0.0f);
        UsbAlarmRowValues& row = form.row(r);
        // At or beyond the off limit is off, as the codec reads it: a template written with the
        // model's own off value (400 while the limit is 300) must not switch the row on.
        // A limit that is no number (a hand-edited template) cannot be shown as one either.
        if (!std::isfinite(limit) || std::abs(std::trunc(limit)) >= static_cast<float>(off)) {
            row.on = false;
            continue;
        }
        row.on = true;
        row.value = numberText(limit);
        row.type = num(c.*fields.type);
        const int d = num(c.*fields.delay);
        row.hours = d / 3600;
        row.minutes = (d - row.hours * 3600) / 60;
        row.seconds = d % 60;
    }
    setAlarmOn(form, std::nullopt);

    // A password another tool wrote in bytes that cannot be shown still protects the logger:
    // the box says so, and the field stays empty (a save keeps the password unless replaced).
    const bool passwordUnreadable =
        UsbConfigCodec::unreadableTexts(c).contains(QStringLiteral("Password"));
    if (num(c.isPasswordEnable) == 1 &&
        ((c.Password && !c.Password->isEmpty()) || passwordUnreadable)) {
        form.password = c.Password.value_or(QString());
        form.SetPassword = true;
    } else {
        form.SetPassword = false;
        form.password.clear();
    }
    form.StopByButton = (num(c.StopMode) & 1) != 0;
    // Shown (the box stays disabled) so that a save writes back what the logger holds.
    form.StopBySoft = (num(c.StopMode) & 2) != 0;
}

BatteryGauge batteryGauge(int power) {
    using Colour = BatteryGauge::Colour;
    switch (power) {
        case 0:
            return {Colour::Purple, 1.0};
        case 1:
            return {Colour::Red, 1.0};
        case 2:
            return {Colour::Unchanged, 0.0};
        case 3:
            return {Colour::Green, 0.5};
        case 4:
            return {Colour::Green, 1.0};
        default:
            return {Colour::Unchanged, 1.0};
    }
}

bool saveAllowed(const UsbConfigLogger& logger, const DeviceConfig& config) {
    if (logger.isDisposable && num(config.DeviceStatus) > 6) return false;
    return logger.isAllowSetCofnig;
}

// ---- encoding ----

void genConfig(const UsbConfigForm& form, const UsbConfigLogger& logger, const CapacityTable& table,
               DeviceConfig& c, const QDateTime& now, int localOffsetSeconds) {
    c.Interval = intervalSeconds(form.IntervalH, form.IntervalM, form.IntervalS);
    c.CalibrationTemp = floatValue(form.CalibrationTemp);
    c.CalibrationHumi = floatValue(form.CalibrationHumi);
    c.StartMode = form.StartMode;
    c.TempUnits = form.TempUnit;
    c.AllowPause = form.AllowPause;
    c.LedFlashing = form.LedFlashing;
    c.PDFLanguage = form.PDFLanguage;
    c.TimeZone = form.TimeZone;
    c.TimeZoneMin = form.TimeZoneMin;
    c.TemporaryPDF = form.TemporaryPDF;
    c.MultiBoot = form.MultiBoot;
    c.LoopWhenFull = form.LoopWhenFull;
    c.StartDelay = form.DelayH * 3600 + form.DelayM * 60;
    c.isPasswordEnable = form.SetPassword ? 1 : 0;
    c.isCSVEnable = form.CSV ? 1 : 0;
    c.Password = form.password;
    // Bits 0 and 1 are the screen's; the logger's other stop-mode bits stay.
    c.StopMode = (num(c.StopMode) & ~3) | (form.StopByButton ? 1 : 0) | (form.StopBySoft ? 2 : 0);

    // Alarms: everything off first, then the rows the user switched on. A logger without
    // humidity has no humidity rows on the screen: what it holds there stays.
    const int off = alarmOffLimit(c.protolVer);
    const auto offered = [&](UsbAlarmRow r) {
        return logger.hasHumidity || (r != UsbAlarmRow::HH && r != UsbAlarmRow::HL);
    };
    // A row the logger already holds switched off keeps its bytes, whichever of the off
    // values it uses: switching the alarm choice does not rewrite rows that stay off.
    const DeviceConfig held = c;
    const auto switchOff = [&](const RowFields& fields, float value) {
        const std::optional<float> was = held.*fields.limit;
        c.*fields.limit =
            was && std::abs(std::trunc(*was)) >= static_cast<float>(off) ? *was : value;
    };
    c.TempAlarmType = 0;
    if (logger.hasHumidity) c.HumiAlarmType = 0;
    for (UsbAlarmRow r : kUsbAlarmRows) {
        if (!offered(r)) continue;
        const RowFields fields = fieldsOf(r);
        switchOff(fields, static_cast<float>(off));
        c.*fields.delay = 0;
        c.*fields.type = 0;
    }
    if (form.AlarmMuli) {
        c.TempAlarmType = 2;
        if (logger.hasHumidity) c.HumiAlarmType = 1;
        for (UsbAlarmRow r : kUsbAlarmRows) {
            if (!offered(r)) continue;
            const RowFields fields = fieldsOf(r);
            const UsbAlarmRowValues& row = form.row(r);
            if (row.on) {
                c.*fields.type = row.type;
                c.*fields.limit = floatValue(row.value);
                c.*fields.delay = intervalSeconds(row.hours, row.minutes, row.seconds);
            } else {
                switchOff(fields,
                          static_cast<float>(fields.high ? logger.alarmNoMax : logger.alarmNoMin));
            }
        }
    }

    c.TravelNum = form.TripNo;
    c.TravelDesc = form.TripDesc;
    // "Do not show" is a display time of its own (code 0), not 15 seconds.
    c.TimeShow = form.showTime;
    c.TProbeType = form.ProbeType;
    c.HProbeType = logger.rules.fixedHumidityProbe ? 0 : form.ProbeType;

    // The logger keeps wall-clock time of its own zone: the computer's clock is shifted from the
    // computer's current offset into that zone, and the start is written as the wall clock its
    // moment has there (the computer's offset at that moment may differ from today's).
    const int32_t zone = form.TimeZone <= 12
                             ? form.TimeZone * 3600 + form.TimeZoneMin * 60
                             : -((24 - form.TimeZone) * 3600 + form.TimeZoneMin * 60);
    const int32_t shift = zone - localOffsetSeconds;
    c.deviceTime = now.addSecs(shift);
    c.StartTime = startWritten(form);

    if (form.recordCycle) {
        const auto entry = cycleEntry(table, logger.deviceCapaticy, form.LogCycleDay);
        if (entry) {
            c.Capaticy = entry->count;
        } else {
            c.Capaticy.reset();
        }
    } else {
        c.Capaticy = logger.deviceCapaticy;
    }

    if (num(c.mode) == kExtendedMode) {
        c.deviceName = form.recordName;
        c.backLightTimeShow = form.backLightTime;
        c.KeyTone = form.keyPromptTone;
        c.Alarmtone = form.voiceAlarm;
        c.WarningInterval = form.voiceAlarmTimeInterval;
        c.IntervalShortened = form.overrunInterval;
        c.TProbeType = form.ProbeType;
        c.HProbeType = form.ProbeType;
    }
}

void genConfigKeeping(const UsbConfigForm& form, const UsbConfigForm& shown,
                      const UsbConfigLogger& logger, const CapacityTable& table, DeviceConfig& c,
                      const QDateTime& now, int localOffsetSeconds) {
    DeviceConfig edited = c;
    genConfig(form, logger, table, edited, now, localOffsetSeconds);
    DeviceConfig unedited = c;
    genConfig(shown, logger, table, unedited, now, localOffsetSeconds);
    (void)ConfigEdits::keepUnedited(c, edited, unedited, ConfigurationScreen::Kind::Usb,
                                    {logger.tempMin, logger.tempMax});
    c.deviceTime = edited.deviceTime;  // a write always sets the logger's clock
}

// ---- validation ----

std::optional<QString> checkConfig(const UsbConfigForm& form, const UsbConfigLogger& logger,
                                   const QDateTime& now,
                                   const std::optional<UsbConfigForm>& shown) {
    // What the user changed; without a base everything counts as changed. A value the unit
    // switch converted is compared with the conversion of the loaded one: a conversion alone is
    // no edit, and a loaded value whose conversion leaves the range is shown, not refused.
    std::optional<UsbConfigForm> base = shown;
    if (base && base->TempUnit != form.TempUnit) {
        const UsbConfigForm loaded = *base;
        base->TempUnit = form.TempUnit;
        changeTempUnit(*base, loaded.TempUnit, &loaded);
    }
    const auto edited = [&](auto member) { return !base || form.*member != (*base).*member; };
    // A row's limit (with whether the row is on), its delay: each is checked only when changed.
    const auto limitEdited = [&](UsbAlarmRow r) {
        return !base || form.row(r).on != base->row(r).on ||
               form.row(r).value != base->row(r).value;
    };
    const auto delayEdited = [&](UsbAlarmRow r) {
        const UsbAlarmRowValues& a = form.row(r);
        if (!base) return true;
        const UsbAlarmRowValues& b = base->row(r);
        return a.on != b.on || a.hours != b.hours || a.minutes != b.minutes ||
               a.seconds != b.seconds;
    };
    const auto rowEdited = [&](UsbAlarmRow r) { return !base || form.row(r) != base->row(r); };
    const auto notNumber = [](const char* field) {
        return fill(localizedString("%@必须是数字"), {localizedString(field)});
    };

    if (edited(&UsbConfigForm::CalibrationTemp)) {
        if (!checkIsNum(form.CalibrationTemp)) return notNumber(translatable("温度校准"));
        const float calibrationTemp = floatValue(form.CalibrationTemp);
        if (form.TempUnit == 0) {
            if (calibrationTemp < -5 || calibrationTemp > 5)
                return localizedString("温度校正不能超出-5℃~5℃");
        } else if (calibrationTemp < -10 || calibrationTemp > 10) {
            return localizedString("温度校正不能超出-10℉~10℉");
        }
    }
    if (edited(&UsbConfigForm::CalibrationHumi)) {
        // A logger without humidity shows an empty field, which means no offset.
        if (!(form.CalibrationHumi.isEmpty() && !logger.hasHumidity) &&
            !checkIsNum(form.CalibrationHumi))
            return notNumber(translatable("湿度校准"));
        const float calibrationHumi = floatValue(form.CalibrationHumi);
        if (calibrationHumi < -20 || calibrationHumi > 20)
            return localizedString("湿度校正不能超出-20%~20%");
    }
    // Each text also has to be one the logger can keep (printable ASCII): anything else would be
    // written, then read back empty, and a password the logger stores differently locks out.
    if (form.SetPassword &&
        (edited(&UsbConfigForm::SetPassword) || edited(&UsbConfigForm::password))) {
        if (form.password.size() != 6) return localizedString("请输入6位密码");
        if (!LoggerText::isStorable(form.password))
            return LoggerText::notStorableMessage(translatable("密码"));
    }
    if (edited(&UsbConfigForm::TripNo)) {
        if (form.TripNo.size() > 7) return localizedString("行程编码长度不能大于7");
        if (!LoggerText::isStorable(form.TripNo))
            return LoggerText::notStorableMessage(translatable("行程编码"));
    }
    if (edited(&UsbConfigForm::TripDesc)) {
        if (form.TripDesc.size() > 99) return localizedString("行程描述长度不能大于99");
        for (const QString& piece : forbiddenPieces()) {
            if (!piece.isEmpty() && form.TripDesc.contains(piece, Qt::CaseSensitive))
                return localizedString("行程描述不能输入非法字符");
        }
        if (!LoggerText::isStorable(form.TripDesc))
            return LoggerText::notStorableMessage(translatable("行程描述"));
    }
    bool alarmsEdited = edited(&UsbConfigForm::AlarmMuli);
    for (UsbAlarmRow r : kUsbAlarmRows) alarmsEdited = alarmsEdited || rowEdited(r);
    if (form.AlarmMuli && alarmsEdited) {
        bool any = false;
        for (const UsbAlarmRowValues& row : form.alarms) any = any || row.on;
        if (!any) return localizedString("请选择报警温度湿度");
    }

    double max = logger.tempMax;
    double min = logger.tempMin;
    if (form.TempUnit == 1) {
        max = max * 1.8 + 32;
        min = min * 1.8 + 32;
    }
    // The unit's sign, as the other range messages write it (not the unit list's long name).
    const QString unit = form.TempUnit == 1 ? QStringLiteral("℉") : QStringLiteral("℃");
    const auto range = [&](const char* label) {
        return fill(localizedString("温度%@报警值范围必须在%0.1f%@~%0.1f%@之间"),
                    {localizedString(label), oneDecimal(min), unit, oneDecimal(max), unit});
    };
    // A row's limit is checked when it is on and the user changed it; the order between two rows
    // when either limit changed.
    const auto on = [&](UsbAlarmRow r) { return form.row(r).on && limitEdited(r); };
    const auto pair = [&](UsbAlarmRow a, UsbAlarmRow b) {
        return form.row(a).on && form.row(b).on && (limitEdited(a) || limitEdited(b));
    };
    const auto text = [&](UsbAlarmRow r) { return form.row(r).value; };
    const auto value = [&](UsbAlarmRow r) { return static_cast<double>(floatValue(text(r))); };
    const auto outside = [&](double v) { return v > max || v < min; };

    using R = UsbAlarmRow;
    if (on(R::H1)) {
        if (!checkIsNum(text(R::H1))) return localizedString("请设置温度高于1报警值");
        if (outside(value(R::H1))) return range(translatable("高于1"));
    }
    if (on(R::L1)) {
        if (!checkIsNum(text(R::L1))) return localizedString("请设置温度低于1报警值");
        if (outside(value(R::L1))) return range(translatable("低于1"));
    }
    if (pair(R::H1, R::L1)) {
        if (value(R::H1) < value(R::L1))
            return localizedString("温度高于1报警值不能小于温度低于1报警值");
        if (value(R::H1) - value(R::L1) < 1) return localizedString("报警间隔要大于等于1度");
    }
    if (on(R::H2) && !checkIsNum(text(R::H2))) return localizedString("请设置温度高于2报警值");
    if (pair(R::H2, R::H1)) {
        if (value(R::H2) < value(R::H1))
            return localizedString("温度高于2报警值不能小于温度高于1报警值");
        if (value(R::H2) - value(R::H1) < 1) return localizedString("报警间隔要大于等于1度");
    }
    if (on(R::H2) && outside(value(R::H2))) return range(translatable("高于2"));
    if (on(R::L2) && !checkIsNum(text(R::L2))) return localizedString("请设置温度低于2报警值");
    if (pair(R::L2, R::L1)) {
        if (value(R::L2) > value(R::L1))
            return localizedString("温度低于2报警值不能大于温度低于1报警值");
        if (value(R::L1) - value(R::L2) < 1) return localizedString("报警间隔要大于等于1度");
    }
    if (on(R::L2) && outside(value(R::L2))) return range(translatable("低于2"));
    if (on(R::H3) && !checkIsNum(text(R::H3))) return localizedString("请设置温度高于3报警值");
    if (pair(R::H3, R::H2)) {
        if (value(R::H3) < value(R::H2))
            return localizedString("温度高于3报警值不能小于温度高于2报警值");
        if (value(R::H3) - value(R::H2) < 1) return localizedString("报警间隔要大于等于1度");
    }
    if (on(R::H3) && outside(value(R::H3))) return range(translatable("高于3"));
    const auto humidityRange = [&](const char* label) {
        return fill(localizedString("湿度%@报警值范围必须在0%~100%之间"), {localizedString(label)});
    };
    if (on(R::HH)) {
        if (!checkIsNum(text(R::HH))) return localizedString("请设置湿度高于1报警值");
        if (value(R::HH) > 100 || value(R::HH) < 0) return humidityRange(translatable("高于1"));
    }
    if (on(R::HL)) {
        if (!checkIsNum(text(R::HL))) return localizedString("请设置湿度低于1报警值");
        if (value(R::HL) > 100 || value(R::HL) < 0) return humidityRange(translatable("低于1"));
    }
    if (pair(R::HH, R::HL) && value(R::HH) < value(R::HL))
        return localizedString("湿度高于1报警值不能小于湿度低于1报警值");

    if (form.StartMode == 2 &&
        (edited(&UsbConfigForm::StartMode) || edited(&UsbConfigForm::StartTime)) &&
        now.secsTo(form.StartTime) < 60)
        return localizedString("启动时间必须晚于当前时间一分钟");
    const bool intervalEdited =
        edited(&UsbConfigForm::IntervalH) || edited(&UsbConfigForm::IntervalM) ||
        edited(&UsbConfigForm::IntervalS) || edited(&UsbConfigForm::recordCycle) ||
        edited(&UsbConfigForm::LogCycleDay);
    if (intervalEdited && form.IntervalH == 0 && form.IntervalM == 0 && form.IntervalS == 0)
        return localizedString("记录间隔不能为0");
    for (R r : {R::H1, R::H2, R::H3, R::L1, R::L2, R::HH, R::HL}) {
        const UsbAlarmRowValues& row = form.row(r);
        if (row.on && delayEdited(r) &&
            intervalSeconds(row.hours, row.minutes, row.seconds) > 86400)
            return localizedString("报警延迟不能超过24小时");
    }
    return std::nullopt;
}

}  // namespace UsbConfigRules
