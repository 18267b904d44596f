#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "controller/usb/UsbConfigForm.h"
#include "controller/usb/UsbConfigLogger.h"
#include "devices/DictEntry.h"

class DeviceConfig;

// The rules of the USB logger's configuration screen that need no widget: the lists it builds
// itself, what each model gets, the record-cycle table, showing a configuration as control
// values, keeping dependent values consistent while the user edits, turning the values into a
// configuration and the checks run before a save.
namespace UsbConfigRules {

// ---- option lists the screen builds itself (the others come from DeviceProperty.plist) ----
// Items first, first + step, ... up to last, titled with the number.
QList<DictEntry> numberOptions(int first, int last, int step = 1);
QList<DictEntry> secondOptions();       // 0, 10 .. 50
QList<DictEntry> logCycleDayOptions();  // 6, 15, 30, 60, 90, 120, 150, 180 days
QList<DictEntry> timeZoneOptions();     // tags 0-12 "UTC +hh:00", 13-23 "UTC -(24-tag):00"
QList<DictEntry> timeZoneMinOptions();  // 0, 15, 30, 45
QList<DictEntry> showTimeOptions();  // 0 "不显示", 1-4 "15S".."60S", 5 "一直显示" (translated)

// ---- per-model set-up ----
// The start-delay and alarm-delay hour limits, the extended fields and the fixed humidity probe
// are the model's own (UsbConfigLogger::rules).
// The height of the information area: 430 with the extended fields, else 320.
int infoHeight(const ModelRules& rules);

// ---- record-cycle capacity table ----
struct CycleEntry {
    int interval = 0;  // minutes
    int count = 0;     // records the cycle fills
    friend bool operator==(const CycleEntry&, const CycleEntry&) = default;
};
// capacity ("%d") -> days ("%d") -> entry; only the capacities 16000, 32000 and 10000.
using CapacityTable = QMap<QString, QMap<QString, CycleEntry>>;
CapacityTable makeCapaticyDict();
// The table's entry; for a capacity the table does not list (8000, 100000 records), the
// shortest whole-minute interval whose cycle fits the memory, so every offered cycle can be
// saved. None only for a logger without a usable capacity.
std::optional<CycleEntry> cycleEntry(const CapacityTable& table, int capacity, int days);
std::optional<CycleEntry> fittingCycle(int capacity, int days);

// ---- texts and numbers ----
// The leading decimal number of the text (leading blanks skipped; sign, digits, point, exponent),
// 0 when it does not start with one. Never NaN or infinite.
float floatValue(const QString& text);
// The text shown for a stored number with tenths ("25.5", "-3", "0").
QString numberText(double value);
// YES when the text is not empty and every UTF-8 byte is a digit, a point or a minus sign.
bool checkIsNum(const QString& text);
// "%ldD %ldH %ldM %ldS".
QString formatTime(int64_t seconds);
int intervalSeconds(int hours, int minutes, int seconds);
// The alarm-off limit of a configuration: 400 for protocol 1 to 3, else 300.
int alarmOffLimit(uint64_t protolVer);

// ---- interactive handlers, on values ----
// What the record-time label shows in the record-interval choice: the time the logger needs
// to fill its capacity, (capacity - 1) intervals.
QString recordTimeText(const UsbConfigForm& form, int32_t deviceCapaticy);
// The record-cycle choice puts the cycle's interval into the interval values (0 without an
// entry); the record-interval choice changes nothing.
void selectInterval(UsbConfigForm& form, const CapacityTable& table, int32_t deviceCapaticy);
// The no-alarm choice clears every row.
void setAlarm(UsbConfigForm& form);
// Pairs H1/L1 and HH/HL after `sender` changed, turns rows off whose chain parent is off, and
// clears the values of every row that is off.
void setAlarmOn(UsbConfigForm& form, std::optional<UsbAlarmRow> sender);
// A row switched off loses its values (setAlarmOn); switched on again by the user it gets them
// back. Going from the no-alarm choice back to multiple alarms, with every row still off, gives
// back the rows as they were when the no-alarm choice was made.
struct RowMemory {
    // The values of the rows the user switched off since the last load.
    std::array<std::optional<UsbAlarmRowValues>, kUsbAlarmRowCount> rows{};
    // The rows when the no-alarm choice was last made.
    std::optional<std::array<UsbAlarmRowValues, kUsbAlarmRowCount>> beforeNoAlarm;
};
void keepRowValues(const UsbConfigForm& before, UsbConfigForm& after, RowMemory& memory);
// The record-cycle choice replaces the interval by the cycle's; going back to the record-interval
// choice gives the interval from before (`kept`, filled when the cycle was chosen).
struct IntervalParts {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};
void keepIntervalAcrossModes(const UsbConfigForm& before, UsbConfigForm& after,
                             std::optional<IntervalParts>& kept);
// With the password box off the password is emptied.
void setPassowrdEnabled(UsbConfigForm& form);

// The probe type is a setting of the logger (shown from and written to TProbeType): models that
// answer isProbeTypeSet, and the extended model with its sensor list.
bool probeTypeEditable(const UsbConfigLogger& logger);
// The models that offer a recording mode: its choice is the loop-when-full option, so the two
// pop-ups follow each other (`recordModeChanged`: the recording mode was the one changed).
bool recordModeShown(const UsbConfigLogger& logger);
void followRecordMode(UsbConfigForm& form, const UsbConfigLogger& logger, bool recordModeChanged);
// The unit was changed from `previousUnit` to form.TempUnit: the temperature limits shown and the
// temperature calibration are converted, so they keep meaning the same temperatures. With
// `origin` (the form as the configuration was loaded), a value the user has not touched is
// converted from its loaded text, and switching back to the loaded unit gives that text again:
// a round trip of units changes nothing.
void changeTempUnit(UsbConfigForm& form, int previousUnit, const UsbConfigForm* origin = nullptr);

// Which alarm-row check boxes may be used.
bool alarmCheckEnabled(const UsbConfigForm& form, UsbAlarmRow row, bool hasHumidity);

// ---- loading ----
// Shows `config` in the form values: overwrites what the configuration carries, keeps the
// rest (CSV, RecordMode, the record-interval / record-cycle choice, and AlarmMuli
// unless TempAlarmType is 2). `now` becomes the start time unless the start is timed; a timed
// start is shown as the moment it stands for, in the computer's own zone.
void loadConfig(const DeviceConfig& config, const UsbConfigLogger& logger,
                const CapacityTable& table, UsbConfigForm& form, const QDateTime& now);

// The battery gauge for the configuration's Power code.
struct BatteryGauge {
    enum class Colour { Unchanged, Purple, Red, Green };
    Colour colour = Colour::Unchanged;
    double fraction = 1.0;
    friend bool operator==(const BatteryGauge&, const BatteryGauge&) = default;
};
BatteryGauge batteryGauge(int power);

// NO for a used single-use logger (DeviceStatus above 6) and for models that refuse a new
// configuration: the save and template-import commands are then disabled for good.
bool saveAllowed(const UsbConfigLogger& logger, const DeviceConfig& config);

// ---- encoding ----
// Writes the form's values into `config`, leaving every field the form does not carry as it
// was. `now` is the computer's time, `localOffsetSeconds` its offset from UTC at `now`; the
// clock and the start time are written in the zone the form selects (the start time, a moment,
// as its wall clock there).
void genConfig(const UsbConfigForm& form, const UsbConfigLogger& logger, const CapacityTable& table,
               DeviceConfig& config, const QDateTime& now, int localOffsetSeconds);

// genConfig that changes only what the user changed: `shown` is the form as it was right after
// the logger's configuration was loaded. Fields whose encoding is the same for both forms keep
// the logger's values (codes no control lists, fields no control shows); the clock is always set.
void genConfigKeeping(const UsbConfigForm& form, const UsbConfigForm& shown,
                      const UsbConfigLogger& logger, const CapacityTable& table, DeviceConfig& c,
                      const QDateTime& now, int localOffsetSeconds);

// ---- validation ----
// The translated message of the first check the values fail, or none when they may be written.
// With `shown` (the values as loaded from the logger) only what the user changed is checked: a
// value the logger already holds goes back as it is and never blocks a save.
std::optional<QString> checkConfig(const UsbConfigForm& form, const UsbConfigLogger& logger,
                                   const QDateTime& now,
                                   const std::optional<UsbConfigForm>& shown = std::nullopt);

}  // namespace UsbConfigRules
