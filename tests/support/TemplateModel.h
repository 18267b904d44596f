// An independent model of what configuration templates and configuration saves must do, for the
// template property test. Plain C++20, no Qt, nothing from the program: it gives expected outcomes
// only, so the program is held to rules written apart from its code.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tmodel {

enum class Kind { Usb, Serial };
enum class Unit { C, F };
// What the second channel (the "humidity" fields) measures.
enum class Channel2 { Humidity, Probe2, None };

// Every setting a screen can show. Alarm rows are settings of their own; a row carries its
// limit, delay and zone type together, since a delay without its limit means nothing.
enum class Setting {
    Interval,
    TripNo,
    TripDesc,
    Station,
    DeviceName,
    TempUnit,
    TempHigh1,
    TempHigh2,
    TempHigh3,
    TempLow1,
    TempLow2,
    TempCal,
    Ch2High,
    Ch2Low,
    Ch2Cal,
    AlarmChoice,  // USB: no alarm / multiple alarms
    StartMode,
    StartDelay,
    StartTime,
    TimeZone,
    StopByButton,
    AllowPause,
    PDFLanguage,
    TemporaryPDF,
    MultiBoot,
    LoopWhenFull,
    LedFlashing,
    TimeShow,
    ProbeType,
    Password,
    CSV,
    SensorType,
    StorageMode,
    IntervalShortened,
    WarningInterval,
    AlarmTone,
    KeyTone,
    BackLight,
    DailyExtremum,
};
std::string settingName(Setting s);

// Facts about one logger model: the capability answers of the model tables, and the option
// codes its lists hold. The model is a function of these; it does not embed the model tables.
struct Caps {
    Kind kind = Kind::Usb;
    std::string name;
    bool hasHumidity = false;
    int capacity = 16000;
    // USB
    int tempMax = 95, tempMin = -45;  // whole degrees Celsius; the base answers
    bool probeTypeSet = false, password = false, showTime = false, removeShowTime = false,
         ledFlashing = false, multiBoot = false, loopWhenFull = false, csv = false,
         onlyChinesePdf = false, kiv6y = false;  // csv: no model answers YES
    int protolVer = 0;
    // serial
    bool additional = false, doubleTemp = false;
    int comProtolVer = 0;
    std::vector<int> sensorTypes;  // after the model's filter
};

// The names whose screens show the sensor-type row at all.
bool serialShowsSensorRow(const std::string& name);
int startDelayHoursMax(const Caps& c);  // 11 or 23
int alarmDelayHoursMax(const Caps& c);  // 9 or 24
int alarmOffLimit(const Caps& c);       // 300 or 400

struct AlarmRow {
    bool on = false;
    double limit = 0;  // in the configuration's unit (temperature rows) or %RH
    int delaySec = 0;  // USB only
    int zoneType = 0;  // USB only
};

// A time-zone as the USB screen's two pop-ups hold it.
struct Zone {
    int hourCode = 0;  // 0..12 UTC+h, 13..23 UTC-(24-h)
    int minutes = 0;   // 0, 15, 30, 45, in the direction of the hour code
};
std::optional<int> zoneOffsetSeconds(const Zone& z);  // none when the codes are not valid

// One configuration: a logger's state, a screen's controls, or a template's values. Every value
// sits next to what gives it meaning: temperatures with `unitCode`, the second channel with
// `ch2`, the scheduled start as an instant with its zone.
struct Config {
    Kind kind = Kind::Usb;
    int unitCode = 0;  // USB 0 C / 1 F; serial 0x31 C / 0x13 F
    // TempHigh1..TempLow2 in the configured unit; Ch2High, Ch2Low in %RH, or in Celsius whatever
    // the unit when a serial logger's second channel is a second probe.
    std::map<Setting, AlarmRow> rows;
    std::optional<double> tempCal;  // offset, in the unit of `calUnit()`
    std::optional<double> ch2Cal;   // humidity: %RH; a serial second probe: Celsius
    Channel2 ch2 = Channel2::Humidity;
    std::optional<long long> startUtc;  // scheduled start, UTC seconds
    std::optional<Zone> zone;           // the logger's zone (USB)
    std::map<Setting, long long>
        ints;  // option codes, durations (seconds; serial start delay: its code)
    std::map<Setting, std::string> texts;  // TripNo, TripDesc, Password, DeviceName
};
std::optional<Unit> unitOf(Kind k, int code);
int unitCode(Kind k, Unit u);
// The unit a configuration's temperature calibration is in: the configured unit, on both kinds (a
// serial logger takes its calibration as its screen shows it; nothing converts it on the way).
std::optional<Unit> calUnit(const Config& c);

// A template file as the model sees it.
struct Template {
    bool recorded = true;       // new format: kind and model written in the file
    Kind kind = Kind::Usb;      // recorded kind (new) or the kind read from the keys (old)
    std::string model;          // recorded source model (new only)
    Config values;              // only the settings the template carries
    std::set<Setting> carried;  // which settings it carries
    // old-format evidence (keys present in the file)
    bool holdsStation = false, holdsAlarmRows = false, holdsUsbOnlyKeys = false;
};

// (a) What a screen of this model shows and offers.
std::set<Setting> shownSettings(const Caps& m, const Config& loggerState);
// The settings a screen shows whose control is also enabled at this moment (export carries
// exactly these).
std::set<Setting> offeredSettings(const Caps& m, const Config& screen);

// (b) Export.
Template exportTemplate(const Caps& a, const Config& screen);

// (c) Import.
struct Refusal {
    Setting setting;
    std::string message;  // always names the setting
};
struct ImportResult {
    bool readable = true;     // false: the file was refused as a whole
    std::string fileMessage;  // set when !readable
    Config screen;            // the screen after the import
    std::set<Setting> applied;
    std::set<Setting> leftOut;  // named once each
    std::vector<Refusal> refused;
    bool oldTemplate = false;  // the message says so
};
ImportResult importTemplate(const Caps& b, const Config& screenBefore, const Template& t);

// Checks a value as if the user had typed/selected it on B's screen.
std::optional<Refusal> checkValue(const Caps& b, const Config& screen, Setting s);

// (d) Save of screen edits over a logger changed meanwhile.
struct Edit {
    Setting setting;
    double number = 0;   // limits, calibrations
    long long code = 0;  // option codes, durations, start instant (UTC s)
    std::string text;
    std::optional<Unit> typedIn;  // the unit shown on the screen when the number was typed
    std::optional<Zone> zone;     // TimeZone edits
    bool rowOn = true;
};
struct SaveResult {
    bool written = false;
    Config logger;  // what the logger holds afterwards
    std::vector<Refusal> refused;
    std::vector<std::string> notes;  // e.g. "converted from °C to °F"
};
// `loaded` is what the screen showed when it was loaded (the edits were made against it),
// `current` what the logger holds now. `now` is UTC seconds; a scheduled start the user set
// must lie at least 60 s ahead.
SaveResult save(const Caps& m, const Config& loaded, const Config& current,
                const std::vector<Edit>& edits, long long now);

// The start a USB screen shows (computer-zone wall clock, seconds since the epoch as if the
// wall clock were UTC) and the one the logger is written (logger-zone wall clock).
long long shownWallClock(long long utc, int computerOffsetSec);
long long utcFromShown(long long shownWall, int computerOffsetSec);
std::optional<long long> writtenWallClock(const Config& c);  // startUtc + logger zone
std::optional<long long> utcFromWritten(long long wall, const Zone& z);

// Serial wire: the first limits go out in Celsius.
double serialWireCelsius(double value, int unitCode);

double toUnit(double v, Unit from, Unit to);        // a temperature
double offsetToUnit(double v, Unit from, Unit to);  // a difference (calibration)
double tenths(double v);                            // the loggers' resolution

}  // namespace tmodel
