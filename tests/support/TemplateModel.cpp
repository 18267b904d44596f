/*
 * Models, on plain values, the rules for moving logger settings through template files.
 * shownSettings and offeredSettings decide which settings a model's screen holds and which of them
 * the current values leave enabled; exportTemplate copies the offered ones into a Template.
 * checkValue, checkTemps, checkCh2 and checkStart return the refusals for one setting or one
 * group. importTemplate and save both start from a screen Config, sort the incoming settings into
 * temperature, second-channel, start and single groups, convert temperatures between units, and
 * run the checks. Import applies or refuses each group on its own, while save stops at the first
 * refusal and writes nothing.
 */
#include "TemplateModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tmodel {

// The name returned here prefixes every refusal's text. The switch has no default, so a value
// outside the enumerators falls through to "?".
std::string settingName(Setting s) {
    switch (s) {
        case Setting::Interval:
            return "Record interval";
        case Setting::TripNo:
            return "Trip number";
        case Setting::TripDesc:
            return "Trip description";
        case Setting::Station:
            return "Station number";
        case Setting::DeviceName:
            return "Logger name";
        case Setting::TempUnit:
            return "Temperature unit";
        case Setting::TempHigh1:
            return "Temperature high 1";
        case Setting::TempHigh2:
            return "Temperature high 2";
        case Setting::TempHigh3:
            return "Temperature high 3";
        case Setting::TempLow1:
            return "Temperature low 1";
        case Setting::TempLow2:
            return "Temperature low 2";
        case Setting::TempCal:
            return "Temperature calibration";
        case Setting::Ch2High:
            return "Second channel high";
        case Setting::Ch2Low:
            return "Second channel low";
        case Setting::Ch2Cal:
            return "Second channel calibration";
        case Setting::AlarmChoice:
            return "Alarm choice";
        case Setting::StartMode:
            return "Start mode";
        case Setting::StartDelay:
            return "Start delay";
        case Setting::StartTime:
            return "Start time";
        case Setting::TimeZone:
            return "Time zone";
        case Setting::StopByButton:
            return "Stop by button";
        case Setting::AllowPause:
            return "Pause by key";
        case Setting::PDFLanguage:
            return "PDF language";
        case Setting::TemporaryPDF:
            return "Temporary PDF";
        case Setting::MultiBoot:
            return "Repeated start";
        case Setting::LoopWhenFull:
            return "Loop when full";
        case Setting::LedFlashing:
            return "LED flashing";
        case Setting::TimeShow:
            return "Display time";
        case Setting::ProbeType:
            return "Probe type";
        case Setting::Password:
            return "Password";
        case Setting::CSV:
            return "CSV";
        case Setting::SensorType:
            return "Sensor type";
        case Setting::StorageMode:
            return "Storage mode";
        case Setting::IntervalShortened:
            return "Shortened interval";
        case Setting::WarningInterval:
            return "Alarm interval";
        case Setting::AlarmTone:
            return "Alarm tone";
        case Setting::KeyTone:
            return "Key tone";
        case Setting::BackLight:
            return "Backlight";
        case Setting::DailyExtremum:
            return "Daily extremes";
    }
    return "?";
}

namespace {
using S = Setting;
// The five temperature alarm rows. checkTemps, import and save loop over this list to check or
// convert every row.
const std::vector<S> kTempRows = {S::TempHigh1, S::TempHigh2, S::TempHigh3, S::TempLow1,
                                  S::TempLow2};
const std::vector<S> kCh2 = {S::Ch2High, S::Ch2Low, S::Ch2Cal};
const std::vector<S> kStart = {S::StartMode, S::StartDelay, S::StartTime, S::TimeZone};

// The unit and the calibration belong to the temperature group because changing either one changes
// what every row's number means.
bool isTempGroup(S s) {
    return s == S::TempUnit || s == S::TempCal ||
           std::find(kTempRows.begin(), kTempRows.end(), s) != kTempRows.end();
}
bool isCh2(S s) {
    return std::find(kCh2.begin(), kCh2.end(), s) != kCh2.end();
}
bool isStart(S s) {
    return std::find(kStart.begin(), kStart.end(), s) != kStart.end();
}
// Only these settings live in Config::rows as AlarmRow values. Calibrations are plain optional
// numbers, so Ch2Cal is not a row.
bool isRow(S s) {
    return s == S::Ch2High || s == S::Ch2Low ||
           std::find(kTempRows.begin(), kTempRows.end(), s) != kTempRows.end();
}

// unitOf maps 0x31 to Celsius and 0x13 to Fahrenheit on a serial logger. kTwoWay holds the same
// two codes as the accepted states of serial two-way switches.
constexpr int kSerialC = 0x31, kSerialF = 0x13;
const std::vector<long long> kTwoWay = {0x13, 0x31};
// The only serial start-delay codes that checkStart and checkValue accept. Any other code is
// refused.
const std::vector<long long> kSerialDelayCodes = {0x00, 0x01, 0x10, 0x11, 0x20, 0x21, 0x30,
                                                  0x31, 0x40, 0x41, 0x50, 0x51, 0x60};

// One decimal in refusal texts and notes, e.g. 25 becomes "25.0" and -5 becomes "-5.0".
std::string fmt1(double v) {
    char b[48];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}
Refusal refuse(S s, const std::string& why) {
    return {s, settingName(s) + ": " + why};
}
bool in(const std::vector<long long>& v, long long x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}
// Sensor types 21 and 23 make the second channel a second probe. Any other type, including 0 for
// an absent value, makes it humidity.
Channel2 ch2OfSensor(long long sensorType) {
    return (sensorType == 21 || sensorType == 23) ? Channel2::Probe2 : Channel2::Humidity;
}
// Settings whose value means the same thing on a USB and on a serial logger.
bool sameMeaningAcrossKinds(S s) {
    switch (s) {
        case S::Interval:
        case S::TripDesc:
        case S::TempCal:
        case S::Ch2Cal:
            return true;
        default:
            // Alarm rows: a USB row has its switch, delay and zone type, a serial limit none of
            // them; the unit goes with the rows, so the logger keeps its own and a calibration
            // crossing kinds is converted into it.
            // Start delay (seconds vs code), display time, key tone, alarm tone (a USB tone
            // length vs a serial on/off switch), shortened interval, pause: coded differently on
            // the two kinds. The alarm interval repeats the alarm tone, which does not cross.
            return false;
    }
}
}  // namespace

bool serialShowsSensorRow(const std::string& n) {
    return n == "KIV-3" || n == "Nerin-34" || n == "KIV-3m" || n == "Nerin-34m";
}
int startDelayHoursMax(const Caps& c) {
    // The match is on the exact model name: listed models allow 11 hours of start delay, every
    // other model 23.
    static const std::set<std::string> k11 = {"Nerin-94",   "Nerin-44+", "Nerin-88",  "Nerin-84",
                                              "Nerin-84Q",  "Nerin-8+",  "Nerin-41",  "Nerin-41U",
                                              "Nerin-46",   "Nerin-45",  "QOR-84",    "QOR-84Q",
                                              "HalVin ZV8", "HalVin 97", "HalVin 97Q"};
    return k11.count(c.name) ? 11 : 23;
}
int alarmDelayHoursMax(const Caps& c) {
    // The match is on substrings, so "Wexa477" matches "Wexa" and "Nerin-41U" matches "Nerin-41".
    // Each of these allows 24 hours of alarm delay; every other model allows 9.
    for (const char* p : {"Wexa", "DavOn", "Nerin-41", "KIV-6.", "TinyUSB"})
        if (c.name.find(p) != std::string::npos) return 24;
    return 9;
}
int alarmOffLimit(const Caps& c) {
    return (c.kind == Kind::Usb && c.protolVer >= 1 && c.protolVer <= 3) ? 400 : 300;
}

std::optional<int> zoneOffsetSeconds(const Zone& z) {
    // Hour codes 0..12 are offsets east of UTC and 13..23 are 24 minus the hours west, with the
    // minutes taking the same sign. {5, 45} gives 20700 s and {20, 30} gives -(4·3600 + 1800) =
    // -16200 s. Only quarter hours are accepted.
    if (z.hourCode < 0 || z.hourCode > 23) return std::nullopt;
    if (z.minutes != 0 && z.minutes != 15 && z.minutes != 30 && z.minutes != 45)
        return std::nullopt;
    if (z.hourCode <= 12) return z.hourCode * 3600 + z.minutes * 60;
    return -((24 - z.hourCode) * 3600 + z.minutes * 60);
}

std::optional<Unit> unitOf(Kind k, int code) {
    // USB loggers code Celsius and Fahrenheit as 0 and 1, serial loggers as 0x31 and 0x13. Any
    // other code has no unit, and the checks refuse temperatures that carry it.
    if (k == Kind::Usb) {
        if (code == 0) return Unit::C;
        if (code == 1) return Unit::F;
        return std::nullopt;
    }
    if (code == kSerialC) return Unit::C;
    if (code == kSerialF) return Unit::F;
    return std::nullopt;
}
int unitCode(Kind k, Unit u) {
    if (k == Kind::Usb) return u == Unit::C ? 0 : 1;
    return u == Unit::C ? kSerialC : kSerialF;
}
std::optional<Unit> calUnit(const Config& c) {
    // A calibration is held in the unit of its own config's unit code, so a unit change must
    // convert the calibration too.
    return unitOf(c.kind, c.unitCode);
}

double tenths(double v) {
    // Rounds to one decimal, halves away from zero, e.g. 12.34 becomes 12.3 and 46.35 becomes
    // 46.4.
    return std::round(v * 10.0) / 10.0;
}
double toUnit(double v, Unit from, Unit to) {
    // Converts an absolute temperature, with the 32° shift: 25 °C becomes 77 °F and back.
    if (from == to) return v;
    return from == Unit::C ? v * 1.8 + 32.0 : (v - 32.0) / 1.8;
}
double offsetToUnit(double v, Unit from, Unit to) {
    // Converts a difference such as a calibration, which scales but does not shift: 1 °C becomes
    // 1.8 °F, not 33.8.
    if (from == to) return v;
    return from == Unit::C ? v * 1.8 : v / 1.8;
}
double serialWireCelsius(double v, int code) {
    return code == kSerialF ? (v - 32.0) / 1.8 : v;
}

long long shownWallClock(long long utc, int computerOffsetSec) {
    return utc + computerOffsetSec;
}
long long utcFromShown(long long wall, int computerOffsetSec) {
    return wall - computerOffsetSec;
}
std::optional<long long> writtenWallClock(const Config& c) {
    if (!c.startUtc || !c.zone) return std::nullopt;
    auto off = zoneOffsetSeconds(*c.zone);
    if (!off) return std::nullopt;
    return *c.startUtc + *off;
}
std::optional<long long> utcFromWritten(long long wall, const Zone& z) {
    auto off = zoneOffsetSeconds(z);
    if (!off) return std::nullopt;
    return wall - *off;
}

// ---------------------------------------------------------------- (a) shown / offered
std::set<Setting> shownSettings(const Caps& m, const Config& st) {
    // Starts from what every model of the kind shows, then adds the settings that each capability
    // flag switches on. The loaded config does not change the result.
    std::set<S> r;
    if (m.kind == Kind::Usb) {
        r = {S::Interval,     S::TripNo,      S::TripDesc,    S::TempUnit,  S::TempHigh1,
             S::TempHigh2,    S::TempHigh3,   S::TempLow1,    S::TempLow2,  S::TempCal,
             S::AlarmChoice,  S::StartMode,   S::StartDelay,  S::StartTime, S::TimeZone,
             S::StopByButton, S::PDFLanguage, S::TemporaryPDF};
        if (m.hasHumidity) r.insert(kCh2.begin(), kCh2.end());
        if (m.probeTypeSet || m.kiv6y) r.insert(S::ProbeType);
        if (m.showTime && !m.removeShowTime) r.insert(S::TimeShow);
        // The LED control follows the protocol generation after every read.
        if (m.ledFlashing && m.protolVer == 3) r.insert(S::LedFlashing);
        if (m.multiBoot) r.insert(S::MultiBoot);
        if (m.loopWhenFull) r.insert(S::LoopWhenFull);
        if (m.password) r.insert(S::Password);
        if (m.csv) r.insert(S::CSV);
        if (m.kiv6y)
            r.insert({S::DeviceName, S::BackLight, S::IntervalShortened, S::AlarmTone,
                      S::WarningInterval, S::KeyTone});
        return r;
    }
    r = {S::Interval,  S::Station, S::TripDesc,  S::AllowPause, S::StartDelay, S::TempUnit,
         S::AlarmTone, S::KeyTone, S::TempHigh1, S::TempLow1,   S::TempCal};
    if (m.hasHumidity) r.insert(kCh2.begin(), kCh2.end());
    if (m.additional)
        r.insert({S::WarningInterval, S::TimeShow, S::IntervalShortened, S::StorageMode});
    if (m.comProtolVer == 1) r.insert(S::DailyExtremum);
    // Shown and enabled: a row that is hidden is no setting of the model even when enabled.
    if (serialShowsSensorRow(m.name) && m.doubleTemp) r.insert(S::SensorType);
    (void)st;
    return r;
}

std::set<Setting> offeredSettings(const Caps& m, const Config& sc) {
    // Removes the settings whose controls the current values disable. A serial interval of 30 s,
    // or no interval at all, drops the shortened interval. USB start mode 1 keeps the delay and
    // drops the time, mode 2 does the reverse, and any other mode drops both.
    auto r = shownSettings(m, sc);
    if (m.kind == Kind::Serial) {
        // An absent alarm tone reads as 0, so the warning interval is also removed.
        auto tone = sc.ints.count(S::AlarmTone) ? sc.ints.at(S::AlarmTone) : 0;
        // The control is disabled while the tone is off.
        if (tone == 0 || tone == kSerialC) r.erase(S::WarningInterval);
        auto iv = sc.ints.count(S::Interval) ? sc.ints.at(S::Interval) : 0;
        if (iv < 60) r.erase(S::IntervalShortened);  // fixed to "off" below one minute
    } else {
        auto mode = sc.ints.count(S::StartMode) ? sc.ints.at(S::StartMode) : 0;
        if (mode != 1) r.erase(S::StartDelay);
        if (mode != 2) r.erase(S::StartTime);
    }
    return r;
}

// ---------------------------------------------------------------- (b) export
Template exportTemplate(const Caps& a, const Config& sc) {
    // Only offered settings enter the template, so a hidden or disabled control never reaches the
    // file. The kind and model are recorded, which lets import skip the old-file guesswork.
    Template t;
    t.recorded = true;
    t.kind = a.kind;
    t.model = a.name;
    t.values.kind = a.kind;
    // The unit code is always copied, even when TempUnit is not offered, because import reads
    // every temperature and calibration in the file in this unit.
    t.values.unitCode = sc.unitCode;
    // A model without humidity records no second-channel meaning, so import leaves its channel
    // settings out.
    t.values.ch2 = a.hasHumidity ? sc.ch2 : Channel2::None;
    auto off = offeredSettings(a, sc);
    // Identity is not a setting to copy to another logger; the backlight time is no archived
    // value, so no template file can hold it.
    off.erase(S::Station);
    off.erase(S::DeviceName);
    off.erase(S::BackLight);
    for (S s : off) {
        if (isRow(s)) {
            if (sc.rows.count(s)) t.values.rows[s] = sc.rows.at(s);
        } else if (s == S::TempCal) {
            t.values.tempCal = sc.tempCal;
        } else if (s == S::Ch2Cal) {
            t.values.ch2Cal = sc.ch2Cal;
        } else if (s == S::StartTime) {
            t.values.startUtc = sc.startUtc;
        } else if (s == S::TimeZone) {
            t.values.zone = sc.zone;
        } else if (s == S::TempUnit) {
        } else if (sc.texts.count(s)) {
            t.values.texts[s] = sc.texts.at(s);
        } else if (sc.ints.count(s)) {
            t.values.ints[s] = sc.ints.at(s);
        }
        // The switch is copied as well as the text, so a password travels with both parts.
        if (s == S::Password && sc.ints.count(s)) t.values.ints[s] = sc.ints.at(s);
        // A setting is marked carried even when the config holds no value for it.
        t.carried.insert(s);
    }
    return t;
}

// ---------------------------------------------------------------- checks
namespace {
// Collects every temperature refusal instead of stopping at the first. An unknown unit stops the
// check at once, because no limit can then be compared. Rows that are off are never checked.
std::vector<Refusal> checkTemps(const Caps& b, const Config& c) {
    std::vector<Refusal> out;
    auto u = unitOf(c.kind, c.unitCode);
    if (!u) {
        out.push_back(refuse(
            S::TempUnit, "code " + std::to_string(c.unitCode) + " is not a unit of this logger"));
        return out;
    }
    auto row = [&](S s) -> const AlarmRow* {
        auto it = c.rows.find(s);
        return (it != c.rows.end() && it->second.on) ? &it->second : nullptr;
    };
    if (c.tempCal) {
        double cal = *c.tempCal;
        // calUnit reads the same code unitOf just accepted, so it has a value here.
        Unit cu = *calUnit(c);
        // Typed calibrations are bounded in the unit the screen shows.
        double lim = (b.kind == Kind::Usb ? (cu == Unit::C ? 5 : 10) : (*u == Unit::C ? 5 : 10));
        if (cal < -lim || cal > lim)
            out.push_back(
                refuse(S::TempCal, fmt1(cal) + " is outside -" + fmt1(lim) + ".." + fmt1(lim)));
    }
    if (b.kind == Kind::Usb) {
        // The model's range is held in Celsius and is converted when the rows are in Fahrenheit,
        // e.g. -40..70 °C becomes -40..158 °F.
        double mx = b.tempMax, mn = b.tempMin;
        if (*u == Unit::F) {
            mx = mx * 1.8 + 32;
            mn = mn * 1.8 + 32;
        }
        for (S s : kTempRows)
            if (auto r = row(s); r && (r->limit > mx || r->limit < mn))
                out.push_back(
                    refuse(s, fmt1(r->limit) + " is outside " + fmt1(mn) + ".." + fmt1(mx)));
        auto h1 = row(S::TempHigh1), l1 = row(S::TempLow1), h2 = row(S::TempHigh2),
             l2 = row(S::TempLow2), h3 = row(S::TempHigh3);
        // The rows must keep low 2 < low 1 < high 1 < high 2 < high 3, each at least one degree
        // from its neighbour. A pair is checked only when both rows are on, e.g. high 1 at 8.0
        // with low 1 at 7.5 is refused.
        if (h1 && l1 && h1->limit - l1->limit < 1)
            out.push_back(refuse(S::TempHigh1, "must lie at least 1 degree above low 1"));
        if (h2 && h1 && h2->limit - h1->limit < 1)
            out.push_back(refuse(S::TempHigh2, "must lie at least 1 degree above high 1"));
        if (l2 && l1 && l1->limit - l2->limit < 1)
            out.push_back(refuse(S::TempLow2, "must lie at least 1 degree below low 1"));
        if (h3 && h2 && h3->limit - h2->limit < 1)
            out.push_back(refuse(S::TempHigh3, "must lie at least 1 degree above high 2"));
        for (S s : kTempRows)
            if (auto r = row(s)) {
                // A delay must be a multiple of 10 s, at most a day, and its whole hours may not
                // pass the model's maximum. With a maximum of 9, 35990 s passes (35990 / 3600 = 9)
                // and 36000 s is refused.
                if (r->delaySec < 0 || r->delaySec > 86400 || r->delaySec % 10 != 0 ||
                    r->delaySec / 3600 > alarmDelayHoursMax(b))
                    out.push_back(refuse(
                        s, "alarm delay " + std::to_string(r->delaySec) + " s cannot be set"));
                if (r->zoneType != 0 && r->zoneType != 1)
                    out.push_back(
                        refuse(s, "zone type " + std::to_string(r->zoneType) + " is not offered"));
            }
    } else {
        // An absent sensor type reads as 0. Only type 23 gets the wide range: -85..150 °C or
        // -121..302 °F. Other types get -40..90 °C or -40..190 °F.
        long long sensor = c.ints.count(S::SensorType) ? c.ints.at(S::SensorType) : 0;
        bool wide = sensor == 23;  // the first temperature gets the wide range
        double mn = wide ? (*u == Unit::C ? -85 : -121) : -40;
        double mx = wide ? (*u == Unit::C ? 150 : 302) : (*u == Unit::C ? 90 : 190);
        auto h = row(S::TempHigh1), l = row(S::TempLow1);
        // A serial logger needs both limits on. When neither is on, the refusal names high 1. The
        // early return keeps the comparisons below from reading a null row.
        if (!h || !l) {
            out.push_back(
                refuse(h ? S::TempLow1 : S::TempHigh1, "a serial logger needs both limits"));
            return out;
        }
        if (l->limit > h->limit)
            out.push_back(refuse(S::TempLow1, "must not lie above the high limit"));
        if (h->limit > mx || h->limit < mn)
            out.push_back(
                refuse(S::TempHigh1, fmt1(h->limit) + " is outside " + fmt1(mn) + ".." + fmt1(mx)));
        if (l->limit > mx || l->limit < mn)
            out.push_back(
                refuse(S::TempLow1, fmt1(l->limit) + " is outside " + fmt1(mn) + ".." + fmt1(mx)));
    }
    return out;
}

std::vector<Refusal> checkCh2(const Caps& b, const Config& c) {
    std::vector<Refusal> out;
    auto row = [&](S s) -> const AlarmRow* {
        auto it = c.rows.find(s);
        return (it != c.rows.end() && it->second.on) ? &it->second : nullptr;
    };
    auto h = row(S::Ch2High), l = row(S::Ch2Low);
    // Probe limits are held in Celsius and checked as the screen shows them. An unknown unit falls
    // back to Fahrenheit. 88 °C shows as 190.4 °F and is refused, while the order check compares
    // the held Celsius values.
    if (c.ch2 == Channel2::Probe2) {
        // Held in Celsius, checked as the screen shows them: in the logger's unit.
        auto u = unitOf(c.kind, c.unitCode).value_or(Unit::F);
        double mn = -40, mx = u == Unit::C ? 90 : 190;
        auto shown = [&](double v) { return tenths(toUnit(v, Unit::C, u)); };
        if (h && (shown(h->limit) < mn || shown(h->limit) > mx))
            out.push_back(refuse(
                S::Ch2High, fmt1(shown(h->limit)) + " is outside " + fmt1(mn) + ".." + fmt1(mx)));
        if (l && (shown(l->limit) < mn || shown(l->limit) > mx))
            out.push_back(refuse(
                S::Ch2Low, fmt1(shown(l->limit)) + " is outside " + fmt1(mn) + ".." + fmt1(mx)));
        if (h && l && l->limit > h->limit)
            out.push_back(refuse(S::Ch2Low, "must not lie above the high limit"));
        // The calibration is converted as a difference, e.g. 3 °C becomes 5.4 °F, which lies
        // within ±10.
        double cal = c.ch2Cal ? tenths(offsetToUnit(*c.ch2Cal, Unit::C, u)) : 0;
        double lim = u == Unit::C ? 5 : 10;
        if (c.ch2Cal && (cal < -lim || cal > lim))
            out.push_back(refuse(S::Ch2Cal, fmt1(cal) + " is outside the calibration range"));
        return out;
    }
    // Humidity limits must lie in 0..100 %RH, with high not below low, and the calibration within
    // ±20. Only USB rows carry delays to check.
    if (h && (h->limit < 0 || h->limit > 100))
        out.push_back(refuse(S::Ch2High, fmt1(h->limit) + " is outside 0..100 %RH"));
    if (l && (l->limit < 0 || l->limit > 100))
        out.push_back(refuse(S::Ch2Low, fmt1(l->limit) + " is outside 0..100 %RH"));
    if (h && l && h->limit < l->limit)
        out.push_back(refuse(S::Ch2High, "must not lie below the low limit"));
    if (c.ch2Cal && (*c.ch2Cal < -20 || *c.ch2Cal > 20))
        out.push_back(refuse(S::Ch2Cal, fmt1(*c.ch2Cal) + " is outside -20..20 %RH"));
    if (b.kind == Kind::Usb)
        for (S s : {S::Ch2High, S::Ch2Low})
            if (auto r = row(s);
                r && (r->delaySec < 0 || r->delaySec > 86400 || r->delaySec % 10 != 0 ||
                      r->delaySec / 3600 > alarmDelayHoursMax(b)))
                out.push_back(
                    refuse(s, "alarm delay " + std::to_string(r->delaySec) + " s cannot be set"));
    return out;
}

std::vector<Refusal> checkStart(const Caps& b, const Config& c) {
    std::vector<Refusal> out;
    // An absent start mode reads as 0. The scheduled time itself is not checked for lying ahead
    // here; save does that.
    long long mode = c.ints.count(S::StartMode) ? c.ints.at(S::StartMode) : 0;
    if (mode < 0 || mode > 2)
        out.push_back(refuse(S::StartMode, "code " + std::to_string(mode) + " is not offered"));
    if (c.ints.count(S::StartDelay)) {
        long long d = c.ints.at(S::StartDelay);
        if (b.kind == Kind::Serial) {
            if (!in(kSerialDelayCodes, d))
                out.push_back(
                    refuse(S::StartDelay, "code " + std::to_string(d) + " is not offered"));
        } else if (d < 0 || d % 60 != 0 || d / 3600 > startDelayHoursMax(b)) {
            out.push_back(refuse(S::StartDelay, std::to_string(d) + " s cannot be set"));
        }
    }
    if (c.zone && !zoneOffsetSeconds(*c.zone))
        out.push_back(refuse(S::TimeZone, "code " + std::to_string(c.zone->hourCode) + "/" +
                                              std::to_string(c.zone->minutes) + " is not a zone"));
    if (mode == 2 && !c.startUtc)
        out.push_back(refuse(S::StartTime, "a scheduled start needs its time"));
    return out;
}
}  // namespace

std::optional<Refusal> checkValue(const Caps& b, const Config& c, Setting s) {
    // Checks one setting on its own. An absent value reads as 0, so an absent interval is refused
    // as 0 s, while the code lists below let any absent value pass.
    auto has = [&](S k) { return c.ints.count(k) > 0; };
    long long v = has(s) ? c.ints.at(s) : 0;
    auto bad = [&](const std::string& why) { return std::optional<Refusal>(refuse(s, why)); };
    auto code = [&](const std::vector<long long>& ok) -> std::optional<Refusal> {
        if (!has(s) || in(ok, v)) return std::nullopt;
        return bad("code " + std::to_string(v) + " is not offered");
    };
    bool usb = b.kind == Kind::Usb;
    switch (s) {
        case S::Interval:
            // The longest interval is 23·3600 + 59·60 + 50 = 86390 s, in steps of 10 s.
            if (v < 10 || v > 23 * 3600 + 59 * 60 + 50 || v % 10 != 0)
                return bad(std::to_string(v) + " s cannot be set");
            return std::nullopt;
        case S::TripNo:
            if (c.texts.count(s) && c.texts.at(s).size() > 7) return bad("longer than 7");
            return std::nullopt;
        case S::TripDesc:
            // A description may hold 99 characters on USB and 100 on serial, counted as bytes of
            // the string.
            if (c.texts.count(s) && c.texts.at(s).size() > (usb ? 99u : 100u))
                return bad("too long");
            return std::nullopt;
        case S::PDFLanguage:
            return code(b.onlyChinesePdf ? std::vector<long long>{0}
                                         : std::vector<long long>{0, 1});
        case S::TemporaryPDF:
        case S::MultiBoot:
        case S::LoopWhenFull:
        case S::LedFlashing:
        case S::ProbeType:
        case S::StopByButton:
        case S::CSV:
        case S::BackLight:
            return code({0, 1});
        case S::AlarmChoice:
            return code({0, 2});
        case S::TimeShow:
            return code({0, 1, 2, 3, 4, 5});
        case S::AlarmTone:  // USB: how long it sounds; serial: a two-way switch
            return usb ? code({0, 1, 2, 3}) : code(kTwoWay);
        case S::WarningInterval:
            return code({0, 1, 5, 10, 15, 30, 60});
        case S::KeyTone:
        case S::IntervalShortened:
            return usb ? code({0, 1}) : code(kTwoWay);
        case S::AllowPause:
        case S::StorageMode:
        case S::DailyExtremum:
            return code(kTwoWay);
        case S::StartDelay:
            if (!usb) return code(kSerialDelayCodes);
            return std::nullopt;  // USB start delay: checked with its group
        case S::SensorType: {
            std::vector<long long> ok(b.sensorTypes.begin(), b.sensorTypes.end());
            // The model's own list of sensor types is the only set of accepted codes.
            return code(ok);
        }
        case S::Password: {
            // The password is on only for code 1, and then its text must be exactly 6 characters.
            // With the switch off, any text passes.
            bool on = has(s) && v == 1;
            auto t = c.texts.count(s) ? c.texts.at(s) : std::string();
            if (has(s) && v != 0 && v != 1)
                return bad("switch code " + std::to_string(v) + " is not offered");
            if (on && t.size() != 6) return bad("must be 6 characters");
            return std::nullopt;
        }
        default:
            // Settings with no rule of their own, and the grouped ones handled elsewhere, always
            // pass here.
            return std::nullopt;
    }
}

// ---------------------------------------------------------------- (c) import
namespace {
// What every model of a kind shows: all an old template (source model unknown) can carry.
std::set<S> everyModelShows(Kind k) {
    // These are the same base sets shownSettings starts from, before any capability flag adds to
    // them.
    if (k == Kind::Usb)
        return {S::Interval,     S::TripNo,      S::TripDesc,    S::TempUnit,  S::TempHigh1,
                S::TempHigh2,    S::TempHigh3,   S::TempLow1,    S::TempLow2,  S::TempCal,
                S::AlarmChoice,  S::StartMode,   S::StartDelay,  S::StartTime, S::TimeZone,
                S::StopByButton, S::PDFLanguage, S::TemporaryPDF};
    return {S::Interval,  S::TripDesc, S::AllowPause, S::StartDelay, S::TempUnit,
            S::AlarmTone, S::KeyTone,  S::TempHigh1,  S::TempLow1,   S::TempCal};
}
}  // namespace

// Works on a copy of the screen and never fails as a whole, except for an old file whose kind
// cannot be told. Each group is applied in full or refused in full, and settings B cannot take go
// to leftOut. The order matters: the old-file filter, sorting into groups, sensor type,
// temperature, second channel, start, single settings, and then the USB alarm choice.
ImportResult importTemplate(const Caps& b, const Config& before, const Template& tIn) {
    ImportResult r;
    r.screen = before;
    // A copy, because an old template's carried set is narrowed below.
    Template t = tIn;

    if (!t.recorded) {
        // An old file records neither kind nor model; its keys tell the kind: only USB
        // templates hold USB-only keys, only serial templates hold a station without them.
        if (t.holdsUsbOnlyKeys)
            t.kind = Kind::Usb;
        else if (t.holdsStation)
            t.kind = Kind::Serial;
        else {
            r.readable = false;
            r.fileMessage = "The template file's kind of logger cannot be told.";
            return r;
        }
        t.values.kind = t.kind;
        r.oldTemplate = true;
        // An old file's source model is unknown, so only settings every model of its kind shows
        // are kept, plus settings the file itself proves were shown.
        auto keep = everyModelShows(t.kind);
        if (t.kind == Kind::Usb) {
            // Positive evidence that the source showed a setting: a password switched on with
            // its text; a humidity row that is on.
            if (t.values.ints.count(S::Password) && t.values.ints.at(S::Password) == 1)
                keep.insert(S::Password);
            for (S s : {S::Ch2High, S::Ch2Low})
                if (t.values.rows.count(s) && t.values.rows.at(s).on) keep.insert(s);
        }
        std::set<S> carried;
        for (S s : t.carried) {
            if (keep.count(s))
                carried.insert(s);
            else
                r.leftOut.insert(s);
        }
        t.carried = carried;
    }
    const Kind tk = t.kind;
    // Across kinds, only the four settings sameMeaningAcrossKinds lists can be applied at all.
    const bool cross = tk != b.kind;
    const auto shown = shownSettings(b, before);

    // Sort carried settings into groups; drop those B cannot take, naming them.
    std::set<S> temp, ch2, start, single;
    for (S s : t.carried) {
        if (!shown.count(s) || (cross && !sameMeaningAcrossKinds(s))) {
            r.leftOut.insert(s);
            continue;
        }
        if (isTempGroup(s))
            temp.insert(s);
        else if (isCh2(s))
            ch2.insert(s);
        else if (isStart(s))
            start.insert(s);
        else
            single.insert(s);
    }
    // A USB row that is off has no serial meaning (serial limits are always on).
    if (cross && b.kind == Kind::Serial)
        for (S s : {S::TempHigh1, S::TempLow1, S::Ch2High, S::Ch2Low})
            if ((temp.count(s) || ch2.count(s)) &&
                !(t.values.rows.count(s) && t.values.rows.at(s).on)) {
                temp.erase(s);
                ch2.erase(s);
                r.leftOut.insert(s);
            }

    // Sensor type first: it decides what B's second channel measures.
    Config work = r.screen;
    // The sensor type is applied first because the second-channel step compares the template's
    // channel meaning with the screen's meaning after this change.
    if (single.count(S::SensorType)) {
        work.ints[S::SensorType] = t.values.ints.at(S::SensorType);
        if (auto f = checkValue(b, work, S::SensorType)) {
            r.refused.push_back(*f);
            // A refused sensor type leaves the screen and the working copy as they were.
            work = r.screen;
        } else {
            r.screen = work;
            // The channel meaning follows the new type, e.g. type 23 makes it a probe.
            r.screen.ch2 = ch2OfSensor(work.ints[S::SensorType]);
            r.applied.insert(S::SensorType);
        }
        single.erase(S::SensorType);
    }

    // Temperature group: the unit travels with every temperature.
    if (!temp.empty()) {
        Config w = r.screen;
        auto tu = unitOf(tk, t.values.unitCode);
        auto su = unitOf(b.kind, r.screen.unitCode);
        if (!tu) {
            // Without a unit no temperature of the template means anything: each is refused.
            for (S s : temp)
                r.refused.push_back(refuse(s, "the template's unit code " +
                                                  std::to_string(t.values.unitCode) +
                                                  " is not a unit"));
        } else {
            // The new unit is the template's when it carries TempUnit. Otherwise it is B's current
            // unit, or the template's unit when B's code is unknown.
            Unit nu = temp.count(S::TempUnit) ? *tu : su.value_or(*tu);
            // Temperatures the template does not carry keep their physical value.
            for (S s : kTempRows)
                if (!temp.count(s) && w.rows.count(s) && w.rows[s].on && su)
                    w.rows[s].limit = tenths(toUnit(w.rows[s].limit, *su, nu));
            // The calibration's old unit must be read before the unit code changes.
            Unit oldCal = calUnit(w).value_or(nu);
            w.unitCode = unitCode(b.kind, nu);
            Unit newCal = *calUnit(w);
            if (!temp.count(S::TempCal) && w.tempCal)
                w.tempCal = tenths(offsetToUnit(*w.tempCal, oldCal, newCal));
            for (S s : temp) {
                if (isRow(s)) {
                    AlarmRow row = t.values.rows.count(s) ? t.values.rows.at(s) : AlarmRow{};
                    if (cross) {  // serial rows have no delay or type: keep B's
                        AlarmRow keep = w.rows.count(s) ? w.rows[s] : AlarmRow{};
                        // Across kinds, a row takes B's delay and zone type when B's row is on,
                        // and zero for both otherwise.
                        row.delaySec = keep.on ? keep.delaySec : 0;
                        row.zoneType = keep.on ? keep.zoneType : 0;
                    }
                    // The template's limit is converted from the template's unit, e.g. 46.4 °F
                    // into Celsius becomes 8.0.
                    if (row.on) row.limit = tenths(toUnit(row.limit, *tu, nu));
                    w.rows[s] = row;
                } else if (s == S::TempCal && t.values.tempCal) {
                    Unit from = *calUnit(t.values);
                    // tu has a value in this branch, so the template's calibration unit is known.
                    w.tempCal = tenths(offsetToUnit(*t.values.tempCal, from, newCal));
                }
            }
            // The group is checked as it would be written. Any refusal rejects the whole group and
            // leaves r.screen unchanged.
            auto f = checkTemps(b, w);
            if (f.empty()) {
                r.screen = w;
                r.applied.insert(temp.begin(), temp.end());
            } else {
                r.refused.insert(r.refused.end(), f.begin(), f.end());
            }
        }
    }

    // Second channel: only into a channel that measures the same thing.
    if (!ch2.empty()) {
        // Values are applied only into a channel that measures the same thing, e.g. humidity
        // limits never land on a probe channel.
        if (t.values.ch2 != r.screen.ch2) {
            r.leftOut.insert(ch2.begin(), ch2.end());
        } else {
            Config w = r.screen;
            for (S s : ch2) {
                if (s == S::Ch2Cal)
                    w.ch2Cal = t.values.ch2Cal;
                else if (t.values.rows.count(s)) {
                    AlarmRow row = t.values.rows.at(s);
                    if (cross) {
                        AlarmRow keep = w.rows.count(s) ? w.rows[s] : AlarmRow{};
                        row.delaySec = keep.on ? keep.delaySec : 0;
                        row.zoneType = keep.on ? keep.zoneType : 0;
                    }
                    w.rows[s] = row;
                }
            }
            auto f = checkCh2(b, w);
            if (f.empty()) {
                r.screen = w;
                r.applied.insert(ch2.begin(), ch2.end());
            } else
                r.refused.insert(r.refused.end(), f.begin(), f.end());
        }
    }

    // Start group: mode, delay, instant and zone move together.
    if (!start.empty()) {
        // Absent template values become 0, then mode, delay, time and zone are checked together.
        Config w = r.screen;
        if (start.count(S::StartMode))
            w.ints[S::StartMode] =
                t.values.ints.count(S::StartMode) ? t.values.ints.at(S::StartMode) : 0;
        if (start.count(S::StartDelay))
            w.ints[S::StartDelay] =
                t.values.ints.count(S::StartDelay) ? t.values.ints.at(S::StartDelay) : 0;
        if (start.count(S::StartTime)) w.startUtc = t.values.startUtc;
        if (start.count(S::TimeZone)) w.zone = t.values.zone;
        auto f = checkStart(b, w);
        if (f.empty()) {
            r.screen = w;
            r.applied.insert(start.begin(), start.end());
        } else
            r.refused.insert(r.refused.end(), f.begin(), f.end());
    }

    // Everything else, one by one.
    for (S s : single) {
        // Each single setting is tried on its own copy, so a refusal drops only that setting.
        Config w = r.screen;
        if (t.values.texts.count(s)) w.texts[s] = t.values.texts.at(s);
        if (t.values.ints.count(s)) w.ints[s] = t.values.ints.at(s);
        // Switching the password off also clears its text, so no earlier text stays on the screen.
        if (s == S::Password && w.ints.count(s) && w.ints[s] == 0) w.texts[s].clear();
        if (auto f = checkValue(b, w, s)) {
            r.refused.push_back(*f);
            continue;
        }
        r.screen = w;
        r.applied.insert(s);
    }
    // The USB alarm choice follows the rows: "no alarm" is every row off. A template's choice
    // says nothing of rows it does not hold (a humidity row from a logger without humidity).
    if (b.kind == Kind::Usb && shown.count(S::AlarmChoice)) {
        // The choice is recomputed from the rows on the screen: every row off gives 0, any counted
        // row on gives 2. Humidity rows count only when B has humidity.
        bool any = false;
        for (const auto& [s, row] : r.screen.rows)
            if (row.on && (s != S::Ch2High && s != S::Ch2Low ? true : b.hasHumidity)) any = true;
        r.screen.ints[S::AlarmChoice] = any ? 2 : 0;
    }
    // Removes every applied setting from leftOut, so no setting is reported both as applied and as
    // left out.
    for (S s : r.applied) r.leftOut.erase(s);
    return r;
}

// ---------------------------------------------------------------- (d) save
SaveResult save(const Caps& m, const Config& loaded, const Config& current,
                const std::vector<Edit>& edits, long long now) {
    // Save is all or nothing: the first refusing group returns with written false, and r.logger is
    // not set. Temperatures are checked first, then the second channel, start and the other
    // settings.
    SaveResult r;
    Config w = current;
    std::map<S, Edit> e;
    // When one setting is edited twice, the last edit wins.
    for (const auto& x : edits) e[x.setting] = x;

    // Temperatures: the user's chosen unit, or the logger's current one; every temperature
    // not typed keeps its physical value; every typed one is converted from the unit it was
    // typed in. Never a number in a unit nobody chose.
    bool tempEdited = std::any_of(e.begin(), e.end(), [](auto& p) { return isTempGroup(p.first); });
    if (tempEdited) {
        auto cu = unitOf(m.kind, current.unitCode);
        if (!cu) {
            r.refused.push_back(refuse(S::TempUnit, "the logger's unit is not known"));
            return r;
        }
        // With no TempUnit edit, the rows stay in the logger's current unit.
        Unit nu = *cu;
        if (e.count(S::TempUnit)) {
            auto x = unitOf(m.kind, (int)e[S::TempUnit].code);
            if (!x) {
                r.refused.push_back(refuse(S::TempUnit, "code is not a unit"));
                return r;
            }
            nu = *x;
        }
        Config probe = current;
        // The calibration's old unit is taken from the logger's current config, before the unit
        // code changes.
        Unit oldCal = *calUnit(probe);
        w.unitCode = unitCode(m.kind, nu);
        Unit newCal = *calUnit(w);
        for (S s : kTempRows) {
            if (e.count(s)) {
                const Edit& x = e[s];
                if (!x.typedIn) {
                    r.refused.push_back(refuse(s, "typed in no known unit"));
                    return r;
                }
                AlarmRow row = w.rows.count(s) ? w.rows[s] : AlarmRow{};
                row.on = x.rowOn;
                if (x.rowOn) {
                    // The typed number is converted from the unit it was typed in, e.g. 77 °F on a
                    // Celsius logger is written as 25.0 with a note. A typed row with no unit is
                    // refused even when it is off.
                    row.limit = tenths(toUnit(x.number, *x.typedIn, nu));
                    if (*x.typedIn != nu)
                        r.notes.push_back(settingName(s) + ": " + fmt1(x.number) +
                                          (*x.typedIn == Unit::C ? " °C" : " °F") + " written as " +
                                          fmt1(row.limit) + (nu == Unit::C ? " °C" : " °F"));
                }
                w.rows[s] = row;
            } else if (w.rows.count(s) && w.rows[s].on) {
                // Rows not typed keep their physical value, e.g. 8.0 °C becomes 46.4 °F.
                w.rows[s].limit = tenths(toUnit(w.rows[s].limit, *cu, nu));
            }
        }
        if (e.count(S::TempCal)) {
            const Edit& x = e[S::TempCal];
            if (!x.typedIn) {
                r.refused.push_back(refuse(S::TempCal, "typed in no known unit"));
                return r;
            }
            // A typed calibration is converted as a difference, e.g. 1.8 °F becomes 1.0 °C.
            w.tempCal = tenths(offsetToUnit(x.number, *x.typedIn, newCal));
        } else if (w.tempCal) {
            w.tempCal = tenths(offsetToUnit(*w.tempCal, oldCal, newCal));
        }
        auto f = checkTemps(m, w);
        if (!f.empty()) {
            r.refused = f;
            return r;
        }
    }

    // Second channel: a typed value only means something against what the channel measured
    // when it was typed.
    Channel2 meaning = current.ch2;
    if (e.count(S::SensorType)) {
        w.ints[S::SensorType] = e[S::SensorType].code;
        if (auto f = checkValue(m, w, S::SensorType)) {
            r.refused.push_back(*f);
            return r;
        }
        meaning = ch2OfSensor(e[S::SensorType].code);
        w.ch2 = meaning;
    }
    for (S s : kCh2) {
        if (!e.count(s)) continue;
        // Without a sensor-type edit, the values were typed for the channel as loaded, so they are
        // refused when the logger's channel has changed meaning since loading.
        Channel2 typedFor = e.count(S::SensorType) ? meaning : loaded.ch2;
        if (typedFor != current.ch2 && !e.count(S::SensorType)) {
            r.refused.push_back(refuse(
                s, "the logger's second channel changed meaning since the screen was loaded"));
            return r;
        }
        if (s == S::Ch2Cal)
            w.ch2Cal = e[s].number;
        else {
            AlarmRow row = w.rows.count(s) ? w.rows[s] : AlarmRow{};
            row.on = e[s].rowOn;
            // Second-channel numbers are stored as typed, and checkCh2 then checks them as the
            // screen shows them.
            row.limit = e[s].number;
            w.rows[s] = row;
        }
    }
    if (std::any_of(kCh2.begin(), kCh2.end(), [&](S s) { return e.count(s); }) ||
        e.count(S::SensorType)) {
        auto f = checkCh2(m, w);
        if (!f.empty()) {
            r.refused = f;
            return r;
        }
    }

    // Start: mode, delay and time as the screen showed them move together; a zone change alone
    // keeps the logger's current start and its instant.
    bool startEdited = e.count(S::StartMode) || e.count(S::StartDelay) || e.count(S::StartTime);
    if (startEdited) {
        // Values not edited come from the loaded screen rather than the current logger, because
        // mode, delay and time are written as the screen showed them.
        auto get = [&](S s) {
            return e.count(s) ? e[s].code : (loaded.ints.count(s) ? loaded.ints.at(s) : 0);
        };
        w.ints[S::StartMode] = get(S::StartMode);
        w.ints[S::StartDelay] = get(S::StartDelay);
        w.startUtc = e.count(S::StartTime) ? std::optional<long long>(e[S::StartTime].code)
                                           : loaded.startUtc;
        if (w.ints[S::StartMode] != 2)
            w.startUtc = current.startUtc;  // unused; left as the logger holds it
    }
    // A zone edit that holds no zone leaves the zone unchanged.
    if (e.count(S::TimeZone) && e[S::TimeZone].zone) w.zone = e[S::TimeZone].zone;
    if (startEdited || e.count(S::TimeZone)) {
        auto f = checkStart(m, w);
        if (!f.empty()) {
            r.refused = f;
            return r;
        }
        // A scheduled start must lie at least 60 s after now, e.g. with now at 1000, a start at
        // 1059 is refused and 1060 passes.
        if (startEdited && w.ints[S::StartMode] == 2 && (!w.startUtc || *w.startUtc - now < 60)) {
            r.refused.push_back(refuse(S::StartTime, "must lie at least one minute ahead"));
            return r;
        }
    }

    // Everything else: the edit alone.
    for (auto& [s, x] : e) {
        // Grouped settings and the sensor type were handled above.
        if (isTempGroup(s) || isCh2(s) || isStart(s) || s == S::SensorType) continue;
        // Trip texts are always written, even empty, so they can be cleared. Other texts are
        // written only when the edit has one.
        if (!x.text.empty() || s == S::TripNo || s == S::TripDesc) w.texts[s] = x.text;
        if (s != S::TripNo && s != S::TripDesc) w.ints[s] = x.code;
        if (auto f = checkValue(m, w, s)) {
            r.refused.push_back(*f);
            return r;
        }
    }
    // Reached only when every check has passed. The logger then holds w in full.
    r.written = true;
    r.logger = w;
    return r;
}

}  // namespace tmodel
