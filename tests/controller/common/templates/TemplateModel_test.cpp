// The independent template model (tests/support/TemplateModel) on the cases it was written from:
// a scheduled start through a template and a save under computers in several zones, saves over a
// logger changed meanwhile, templates across models and kinds, old templates and values out of
// range. The model gives the template property its expected outcomes, so a fault here would hide
// faults there.
#include "support/TemplateModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace template_model_test {

using namespace tmodel;
using S = Setting;

// Checks the independent template model through its free functions. Fixtures build model
// capabilities (Caps) and logger configurations (Config), and edits are built as typed numbers,
// codes or zones. Each test runs exportTemplate, importTemplate or save on them and compares the
// resulting screen or logger and the refused, left-out and applied sets. Times are plain seconds
// since 1970 counted as if UTC, made by wall, and zones are hour and minute offsets such as
// kZ0830. Every Config is built fresh by its function, so tests may copy and alter them. near
// compares within 1e-6, so an expected limit such as 49.1 must come out exact to that tolerance.
bool near(double a, double b) {
    return std::fabs(a - b) < 1e-6;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(int y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day ends the counted year: January and February belong to
    // the year before, and 1970-01-01 is taken as month 10 of 1969.
    y -= m <= 2;
    // Eras are 400-year blocks of 146097 days; for a negative year the subtraction of 399 makes
    // the division round down instead of toward zero.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March: January maps to 10, giving (153*10+2)/5 = 306, then
    // d-1 is added.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // Adds the leap days of the era's first yoe years: every fourth year except centuries, the
    // 400th being the era boundary itself.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The subtraction puts 1970-01-01 at zero: 1969 is era 4, yoe 369, doe 135080, and
    // 4*146097+135080 is exactly 719468.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}
// No zone is applied here, so the result is a wall clock expressed as a number, which the tests
// then pass through the model's zone functions.
long long wall(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// Every USB fixture gets capacity 32000 unless changed afterwards, as kiv6y does; hum and pwd set
// humidity and password support.
Caps usb(const std::string& name, bool hum, bool pwd) {
    Caps c;
    c.kind = Kind::Usb;
    c.name = name;
    c.hasHumidity = hum;
    c.password = pwd;
    c.capacity = 32000;
    return c;
}
// sensors lists the sensor type codes the model offers; the tests build loggers with 19 or 21.
Caps serial(const std::string& name, bool hum, bool addl, bool dbl, std::vector<int> sensors) {
    Caps c;
    c.kind = Kind::Serial;
    c.name = name;
    c.hasHumidity = hum;
    c.additional = addl;
    c.doubleTemp = dbl;
    c.sensorTypes = std::move(sensors);
    return c;
}
const Caps kWexa477Q = usb("Wexa477Q", true, true);
const Caps kWexa477 = usb("Wexa477", false, true);
const Caps kNerin84 = usb("Nerin-84", false, false);
// A function rather than a constant, so each call returns a fresh value; it is the only fixture
// setting kiv6y and probeTypeSet, with capacity 100000.
Caps kiv6y() {
    Caps c = usb("KIV-6.", true, false);
    c.kiv6y = true;
    c.probeTypeSet = true;
    c.capacity = 100000;
    return c;
}
const Caps kNerin34 = serial("Nerin-34", true, true, true, {19, 21, 49});
const Caps kKiv6 = serial("KIV-6", true, true, true, {19, 49});
const Caps kQor34 = serial("QOR-34", true, true, true, {19, 21, 49});

// Delay and type default to 0, which the serial fixtures use; the USB high and low rows pass 600
// and a type instead.
AlarmRow on(double v, int delay = 0, int type = 0) {
    return {true, v, delay, type};
}

// Unit 0 is °C and 1 is °F, with the same limits in both: 8.0 °C is 46.4 °F, 2.0 °C is 35.6 °F,
// and a 0.5 °C calibration is 0.9 °F (a difference, so only times 1.8). startUtc is the scheduled
// instant and z the logger's own zone.
Config usbLogger(int unit, Zone z, int mode, long long startUtc) {
    Config c;
    c.kind = Kind::Usb;
    c.unitCode = unit;
    c.rows[S::TempHigh1] = on(unit == 0 ? 8.0 : 46.4, 600, 1);
    c.rows[S::TempLow1] = on(unit == 0 ? 2.0 : 35.6, 600, 0);
    c.rows[S::TempHigh2] = {false, 300, 0, 0};
    c.rows[S::TempHigh3] = {false, 300, 0, 0};
    c.rows[S::TempLow2] = {false, 300, 0, 0};
    c.rows[S::Ch2High] = on(85, 0, 0);
    c.rows[S::Ch2Low] = on(15, 0, 0);
    c.tempCal = unit == 0 ? 0.5 : 0.9;
    c.ch2Cal = 1.0;
    c.zone = z;
    c.startUtc = startUtc;
    c.ints = {{S::Interval, 600},   {S::StartMode, mode}, {S::AlarmChoice, 2}, {S::PDFLanguage, 0},
              {S::TemporaryPDF, 0}, {S::StopByButton, 1}, {S::CSV, 0},         {S::Password, 1}};
    // Only mode 1 gets a start delay, so a logger built in mode 0 has none to export; the range
    // test relies on this when it bends StartDelay.
    if (mode == 1) c.ints[S::StartDelay] = 3600;
    c.texts = {{S::TripNo, "T1"}, {S::TripDesc, "load"}, {S::Password, "123456"}};
    return c;
}
// Unit 0x13 gives °F limits and any other code °C ones. Sensor 21 or 23 makes the second channel a
// second probe with -10..40 limits and 0.3 calibration; any other sensor makes it humidity with
// 15..85 and 2.0. tempCal is 0.5 in either unit.
Config serialLogger(int unit, int sensor) {
    Config c;
    c.kind = Kind::Serial;
    c.unitCode = unit;
    const bool f = unit == 0x13;
    c.rows[S::TempHigh1] = on(f ? 46.4 : 8.0);
    c.rows[S::TempLow1] = on(f ? 35.6 : 2.0);
    const bool p2 = sensor == 21 || sensor == 23;
    c.ch2 = p2 ? Channel2::Probe2 : Channel2::Humidity;
    c.rows[S::Ch2High] = on(p2 ? 40 : 85);
    c.rows[S::Ch2Low] = on(p2 ? -10 : 15);
    c.tempCal = 0.5;
    c.ch2Cal = p2 ? 0.3 : 2.0;
    // Raw codes kept as numbers; the tests compare them as such, for example a serial screen
    // keeping AlarmTone 0x13.
    c.ints = {{S::Interval, 600},      {S::Station, 7},        {S::AllowPause, 0x31},
              {S::StartDelay, 0x11},   {S::AlarmTone, 0x13},   {S::KeyTone, 0x13},
              {S::WarningInterval, 5}, {S::TimeShow, 2},       {S::IntervalShortened, 0x13},
              {S::StorageMode, 0x31},  {S::SensorType, sensor}};
    c.texts = {{S::TripDesc, "cold chain"}};
    return c;
}

// unit is what the number was typed in, or nullopt for a value with no temperature unit such as
// humidity.
Edit typed(S s, double v, std::optional<Unit> unit) {
    Edit e;
    e.setting = s;
    e.number = v;
    e.typedIn = unit;
    return e;
}
// Sets a code or an instant directly; used for modes, the unit switch, intervals and start times.
Edit coded(S s, long long code) {
    Edit e;
    e.setting = s;
    e.code = code;
    return e;
}
// Test 1 passes the zone the import put on screen, re-submitting it as shown.
Edit zoned(std::optional<Zone> z) {
    Edit e;
    e.setting = S::TimeZone;
    e.zone = z;
    return e;
}

// UTC+08:30, so an offset of 30600 s.
const Zone kZ0830{8, 30};
// The fixed present for every save, so the "less than a minute ahead" check does not depend on the
// clock.
const long long kNow = wall(2026, 12, 16, 8, 0, 0);

// A logger's own template and a save keep a scheduled start where it was, whatever zone the
// computer is in: 07:08:09 at UTC+08:30 is shown in the computer's zone and written back as it was.
TEST(TemplateModel, ScheduledStartSurvivesTemplateAndSaveInEveryComputerZone) {
    struct Row {
        const char* computer;
        int offset;
    };
    // Computer zone offsets in seconds: 0, +5:30, +5:45 and -3:30, so half-hour, quarter-hour and
    // negative offsets are all covered.
    const Row rows[] = {{"UTC", 0},
                        {"Asia/Kolkata", 19800},
                        {"Asia/Kathmandu", 20700},
                        {"America/St_Johns", -12600}};
    const long long loggerWall = wall(2027, 3, 1, 7, 8, 9);
    for (const Caps* m : {&kWexa477Q, &kNerin84}) {
        // The instant that the logger's 07:08:09 at +08:30 stands for; it is the same in every
        // row.
        const long long utc = *utcFromWritten(loggerWall, kZ0830);
        const Config lg = usbLogger(0, kZ0830, 2, utc);
        for (const auto& r : rows) {
            SCOPED_TRACE(m->name + " under " + r.computer);
            const Template t = exportTemplate(*m, lg);
            EXPECT_TRUE(t.carried.count(S::StartTime) && t.carried.count(S::TimeZone));
            const ImportResult im = importTemplate(*m, lg, t);
            EXPECT_TRUE(im.refused.empty());
            // The screen shows the instant in the computer's zone: at +5:30 (19800), 07:08:09 -
            // 8:30 + 5:30 gives 04:08:09.
            const long long shown = shownWallClock(*im.screen.startUtc, r.offset);
            EXPECT_EQ(shown, loggerWall - 30600 + r.offset);
            // Re-submits what the user saw: the shown time turned back into an instant in the same
            // computer zone, plus the zone the import showed.
            const std::vector<Edit> ed = {coded(S::StartMode, 2),
                                          coded(S::StartTime, utcFromShown(shown, r.offset)),
                                          zoned(im.screen.zone)};
            const SaveResult sv = save(*m, lg, lg, ed, kNow);
            EXPECT_TRUE(sv.written);
            // The save writes the wall clock in the logger's zone again, so it must equal the
            // original 07:08:09 whatever the computer's zone.
            EXPECT_EQ(writtenWallClock(sv.logger), loggerWall);
        }
        // Changing only the zone keeps the instant; the wall clock written follows the zone.
        const SaveResult sv = save(*m, lg, lg, {zoned(Zone{5, 30})}, kNow);
        // No start edit is made, so the instant must stay utc exactly.
        EXPECT_TRUE(sv.written && sv.logger.startUtc == utc);
        // Going from +08:30 to +05:30 is three hours, so 07:08:09 is written as 04:08:09.
        EXPECT_EQ(writtenWallClock(sv.logger), loggerWall - 3 * 3600);
    }
}

// Each row saves edits made over the loaded logger onto a current logger that may have changed
// since, then checks what is written.
TEST(TemplateModel, SaveOverALoggerChangedMeanwhileKeepsEveryTemperatureInAUnit) {
    const long long utc = *utcFromWritten(wall(2027, 3, 1, 7, 8, 9), kZ0830);
    const Config loaded = usbLogger(0, kZ0830, 0, utc);
    const Config nowF = usbLogger(1, kZ0830, 0, utc);
    Config calChanged = loaded;
    calChanged.tempCal = 1.0;
    const Config scheduled = usbLogger(0, kZ0830, 2, utc);
    struct Row {
        const char* what;
        Config current;
        std::vector<Edit> edits;
        std::function<bool(const SaveResult&)> expect;
    };
    const std::vector<Row> rows = {
        {"9.5 °C typed, logger now in °F: 49.1 °F, said",
         nowF,
         {typed(S::TempHigh1, 9.5, Unit::C)},
         [](const SaveResult& r) {
             // 9.5 °C is 9.5*1.8+32 = 49.1 °F; the untouched low limit and calibration keep the
             // current °F values 35.6 and 0.9, and a note tells the user.
             return r.written && r.logger.unitCode == 1 &&
                    near(r.logger.rows.at(S::TempHigh1).limit, 49.1) &&
                    near(r.logger.rows.at(S::TempLow1).limit, 35.6) &&
                    near(*r.logger.tempCal, 0.9) && !r.notes.empty();
         }},
        {"calibration changed meanwhile is kept",
         calChanged,
         {typed(S::TempHigh1, 9.5, Unit::C)},
         [](const SaveResult& r) {
             // Only the limit was edited, so the current logger's calibration of 1.0 wins over the
             // loaded 0.5.
             return r.written && near(*r.logger.tempCal, 1.0) &&
                    near(r.logger.rows.at(S::TempHigh1).limit, 9.5);
         }},
        {"the user's unit switch converts calibration and limits",
         loaded,
         {coded(S::TempUnit, 1)},
         [](const SaveResult& r) {
             // 8.0 °C becomes 46.4 °F and the 0.5 calibration becomes 0.9; a row that was switched
             // off stays off.
             return r.written && r.logger.unitCode == 1 && near(*r.logger.tempCal, 0.9) &&
                    near(r.logger.rows.at(S::TempHigh1).limit, 46.4) &&
                    !r.logger.rows.at(S::TempHigh2).on;
         }},
        {"out of range after conversion refuses the save, named",
         nowF,
         {typed(S::TempHigh1, 100, Unit::C)},
         [](const SaveResult& r) {
             // 100 °C is 212 °F after conversion; the refusal names the limit first.
             return !r.written && !r.refused.empty() && r.refused[0].setting == S::TempHigh1;
         }},
        {"scheduled meanwhile, then a zone edit: the scheduled instant stays",
         scheduled,
         {zoned(Zone{9, 0})},
         [utc](const SaveResult& r) {
             // The current logger was scheduled after loading; a zone edit alone must neither
             // reset mode 2 nor move the instant.
             return r.written && r.logger.ints.at(S::StartMode) == 2 && r.logger.startUtc == utc;
         }},
        {"a scheduled start less than a minute ahead is refused",
         loaded,
         {coded(S::StartMode, 2), coded(S::StartTime, kNow + 59)},
         [](const SaveResult& r) { return !r.written && r.refused.at(0).setting == S::StartTime; }},
        {"an interval edit alone leaves the temperatures in the logger's unit",
         nowF,
         {coded(S::Interval, 300)},
         [](const SaveResult& r) {
             // Nothing temperature-related was edited, so the current 46.4 °F stays as it is.
             return r.written && r.logger.unitCode == 1 && r.logger.ints.at(S::Interval) == 300 &&
                    near(r.logger.rows.at(S::TempHigh1).limit, 46.4);
         }},
    };
    // Every row saves with the same loaded logger and the same kNow.
    for (const auto& r : rows)
        EXPECT_TRUE(r.expect(save(kWexa477Q, loaded, r.current, r.edits, kNow))) << r.what;

    // Serial: -15.0 °C typed, the logger switched to °F meanwhile: -15.0 °C reaches the wire, and
    // the logger's calibration (in its unit) is converted with it.
    const Config sLoaded = serialLogger(0x31, 19);
    // 0x13 is the °F serial unit in serialLogger, so the logger changed unit between load and
    // save.
    const Config sNow = serialLogger(0x13, 19);
    const SaveResult s = save(kNerin34, sLoaded, sNow, {typed(S::TempLow1, -15.0, Unit::C)}, kNow);
    ASSERT_TRUE(s.written);
    // -15 °C is -15*1.8+32 = 5 °F, stored in the logger's unit.
    EXPECT_NEAR(s.logger.rows.at(S::TempLow1).limit, 5.0, 1e-6);
    // The wire value is Celsius whatever the logger's unit, so 5 °F must come back as -15.
    EXPECT_NEAR(serialWireCelsius(s.logger.rows.at(S::TempLow1).limit, s.logger.unitCode), -15.0,
                1e-6);
    EXPECT_NEAR(*s.logger.tempCal, 0.5, 1e-6);
    // A serial calibration typed in °C over a logger now in °F is converted like a limit.
    const SaveResult c = save(kNerin34, sLoaded, sNow, {typed(S::TempCal, 1.0, Unit::C)}, kNow);
    ASSERT_TRUE(c.written);
    // A calibration is a difference, so it is only scaled: 1.0 °C becomes 1.8 °F, with no 32
    // added.
    EXPECT_NEAR(*c.logger.tempCal, 1.8, 1e-6);
    // A second-channel edit typed as humidity over a logger switched to two probes is refused.
    const SaveResult h = save(kNerin34, sLoaded, serialLogger(0x31, 21),
                              {typed(S::Ch2High, 70, std::nullopt)}, kNow);
    // Sensor 21 makes the current second channel a probe, so a value typed as humidity has no
    // place there.
    EXPECT_TRUE(!h.written && h.refused.at(0).setting == S::Ch2High);
}

TEST(TemplateModel, TwoProbeTemplateMovesTheSecondChannelOnlyWhereItMeansTheSame) {
    // Sensor 21 gives a second-probe channel with 40/-10 limits and 0.3 calibration.
    const Template t = exportTemplate(kNerin34, serialLogger(0x31, 21));
    EXPECT_TRUE(t.kind == Kind::Serial && t.model == "Nerin-34" &&
                t.values.ch2 == Channel2::Probe2);
    // The serial export leaves Station out of what it carries.
    EXPECT_FALSE(t.carried.count(S::Station));
    for (const Caps* b : {&kKiv6, &kQor34}) {
        SCOPED_TRACE(b->name);
        // The targets use sensor 19, a humidity channel. QOR-34 lists 21 just as Nerin-34 does,
        // yet the channel is still left out; only the same model takes it.
        const ImportResult r = importTemplate(*b, serialLogger(0x31, 19), t);
        EXPECT_EQ(r.screen.ints.at(S::SensorType), 19);
        EXPECT_TRUE(near(r.screen.rows.at(S::Ch2High).limit, 85) &&
                    near(r.screen.rows.at(S::Ch2Low).limit, 15));
        // The target keeps its own humidity values: 85/15 limits and 2.0 calibration.
        EXPECT_TRUE(near(*r.screen.ch2Cal, 2.0) && r.screen.ch2 == Channel2::Humidity);
        EXPECT_TRUE(r.leftOut.count(S::SensorType) && r.leftOut.count(S::Ch2High));
        EXPECT_TRUE(r.applied.count(S::TempHigh1) && r.applied.count(S::Interval));
    }
    // Into the same model, the probe channel, its sensor type and its limit of 40 are all taken.
    const ImportResult same = importTemplate(kNerin34, serialLogger(0x31, 19), t);
    EXPECT_TRUE(same.screen.ints.at(S::SensorType) == 21 && same.screen.ch2 == Channel2::Probe2 &&
                near(same.screen.rows.at(S::Ch2High).limit, 40));
}

TEST(TemplateModel, TemplatesAcrossKindsCarryOnlyWhatMeansTheSameOnBoth) {
    // A serial template into a USB logger: kind from the record, never from the unit byte.
    const Template ts = exportTemplate(kNerin34, serialLogger(0x31, 19));
    // Mode 1, so the target has a 3600 s start delay to keep.
    const Config ub = usbLogger(0, kZ0830, 1, 0);
    const ImportResult u = importTemplate(kWexa477Q, ub, ts);
    EXPECT_TRUE(u.leftOut.count(S::StartDelay) && u.screen.ints.at(S::StartDelay) == 3600);
    // Serial rows carry delay 0 and type 0, so the USB row keeps its own 600 and type 1.
    EXPECT_TRUE(u.screen.rows.at(S::TempHigh1).delaySec == 600 &&
                u.screen.rows.at(S::TempHigh1).zoneType == 1);
    EXPECT_TRUE(near(u.screen.rows.at(S::Ch2High).limit, 85));
    // KeyTone is carried and then left out; Station was never carried, so it is not listed.
    EXPECT_TRUE(u.leftOut.count(S::KeyTone) && !u.leftOut.count(S::Station));
    // Its unit byte 0x00 is no unit: the temperature group is refused and named.
    Template t0 = ts;
    t0.values.unitCode = 0x00;
    const ImportResult u0 = importTemplate(kWexa477Q, ub, t0);
    ASSERT_FALSE(u0.refused.empty());
    // TempCal is the first refused entry, and the limits stay the logger's 8.0.
    EXPECT_TRUE(u0.refused[0].setting == S::TempCal &&
                near(u0.screen.rows.at(S::TempHigh1).limit, 8.0));

    // A USB template into a serial logger: the alarm rows (switch, delay, zone type) and with
    // them the unit stay out, named; the calibration is converted into the logger's unit.
    Config kl = usbLogger(1, kZ0830, 1, 0);
    // Gives the template a USB AlarmTone of 2 to carry.
    kl.ints[S::AlarmTone] = 2;
    // The kiv6y source is in °F (unit 1), while the serial target is in °C (0x31).
    const ImportResult s =
        importTemplate(kNerin34, serialLogger(0x31, 19), exportTemplate(kiv6y(), kl));
    EXPECT_TRUE(s.leftOut.count(S::TempHigh1) && s.leftOut.count(S::TempUnit));
    EXPECT_TRUE(s.screen.unitCode == 0x31 && near(s.screen.rows.at(S::TempHigh1).limit, 8.0));
    // 0.9 divided by 1.8 is 0.5 °C.
    EXPECT_NEAR(*s.screen.tempCal, 0.5, 1e-6);  // 0.9 °F
    // A USB tone length has no serial meaning (the serial tone is on or off).
    EXPECT_TRUE(s.leftOut.count(S::AlarmTone) && s.leftOut.count(S::StartDelay));
    // The serial screen keeps its own 0x13.
    EXPECT_EQ(s.screen.ints.at(S::AlarmTone), 0x13);

    // A serial calibration is in the logger's unit: 1.0 on a °F serial screen is 0.6 on a USB
    // screen in °C.
    Config sf = serialLogger(0x13, 19);
    sf.tempCal = 1.0;
    const ImportResult c =
        importTemplate(kWexa477, usbLogger(0, kZ0830, 0, 0), exportTemplate(kNerin34, sf));
    // 1.0/1.8 is 0.556, yet 0.6 is expected within 1e-6, so the converted calibration comes out at
    // one decimal.
    EXPECT_TRUE(c.screen.unitCode == 0 && near(*c.screen.tempCal, 0.6));
    // The alarm interval of a control the source showed disabled is not carried.
    Config silent = serialLogger(0x31, 19);
    silent.ints[S::AlarmTone] = 0x31;
    silent.ints[S::WarningInterval] = 60;
    // Left out even though it is set to a non-zero 60.
    EXPECT_FALSE(exportTemplate(kNerin34, silent).carried.count(S::WarningInterval));
    // A °F template into a °C logger keeps its numbers and takes its unit.
    const ImportResult rt = importTemplate(kWexa477Q, usbLogger(0, kZ0830, 0, 0),
                                           exportTemplate(kWexa477Q, usbLogger(1, kZ0830, 0, 0)));
    // Takes the template's °F unit along with its own 46.4 and 0.9, rather than converting them to
    // the logger's °C.
    EXPECT_TRUE(rt.screen.unitCode == 1 && near(rt.screen.rows.at(S::TempHigh1).limit, 46.4) &&
                near(*rt.screen.tempCal, 0.9));
}

TEST(TemplateModel, OldTemplatesApplyOnlyWhatEveryModelOfTheirKindShows) {
    Template old;  // an old Nerin-2 serial file: zeros for what a Nerin-2 never showed
    // Without a record the kind must be inferred; the unknown case below shows that with neither
    // holds flag the template cannot be read at all.
    old.recorded = false;
    old.holdsStation = true;
    old.holdsAlarmRows = true;
    old.values.kind = Kind::Serial;
    old.values.unitCode = 0x31;
    old.values.rows[S::TempHigh1] = on(30);
    old.values.rows[S::TempLow1] = on(-5);
    old.values.rows[S::Ch2High] = on(0);
    old.values.rows[S::Ch2Low] = on(0);
    old.values.tempCal = 0;
    old.values.ch2Cal = 0;
    // Zeros stand for what the old model never showed; applying them would overwrite the target's
    // own values.
    old.values.ints = {{S::Interval, 300},        {S::SensorType, 0},  {S::StorageMode, 0},
                       {S::IntervalShortened, 0}, {S::TimeShow, 0},    {S::WarningInterval, 0},
                       {S::Station, 3},           {S::AlarmTone, 0x13}};
    old.carried = {
        S::Interval,          S::TempUnit, S::TempHigh1,       S::TempLow1,   S::TempCal,
        S::Ch2High,           S::Ch2Low,   S::Ch2Cal,          S::SensorType, S::StorageMode,
        S::IntervalShortened, S::TimeShow, S::WarningInterval, S::Station,    S::AlarmTone};
    // Interval is applied, while the settings looped over below, which not every serial model
    // shows, are left out by name.
    const ImportResult r = importTemplate(kNerin34, serialLogger(0x31, 19), old);
    EXPECT_TRUE(r.oldTemplate);
    EXPECT_TRUE(r.applied.count(S::Interval) && r.screen.ints.at(S::Interval) == 300);
    for (S s : {S::Ch2High, S::Ch2Low, S::Ch2Cal, S::SensorType, S::StorageMode,
                S::IntervalShortened, S::TimeShow, S::WarningInterval, S::Station})
        EXPECT_TRUE(r.leftOut.count(s) && !r.applied.count(s)) << settingName(s);
    // Left out means the target keeps its own values: StorageMode 0x31 and Ch2High 85 rather than
    // the file's zeros.
    EXPECT_TRUE(r.screen.ints.at(S::StorageMode) == 0x31 &&
                near(r.screen.rows.at(S::Ch2High).limit, 85));

    Template oldUsb;  // from a model without a password: password off, empty
    oldUsb.recorded = false;
    oldUsb.holdsUsbOnlyKeys = true;
    oldUsb.values.kind = Kind::Usb;
    oldUsb.values.ints = {{S::Password, 0}, {S::Interval, 120}};
    oldUsb.values.texts = {{S::Password, ""}};
    oldUsb.carried = {S::Password, S::Interval};
    // The off switch and empty password are left out, so the logger's 123456 stays.
    const ImportResult p = importTemplate(kWexa477Q, usbLogger(0, kZ0830, 0, 0), oldUsb);
    EXPECT_TRUE(p.oldTemplate && p.screen.texts.at(S::Password) == "123456" &&
                p.leftOut.count(S::Password));

    Template unknown;  // neither USB keys nor a station: no kind can be told
    unknown.recorded = false;
    unknown.carried = {S::Interval};
    unknown.values.ints = {{S::Interval, 120}};
    // Without a kind the whole template is unreadable, not partly applied.
    EXPECT_FALSE(importTemplate(kWexa477Q, usbLogger(0, kZ0830, 0, 0), unknown).readable);
}

TEST(TemplateModel, ValuesOutOfRangeInATemplateAreRefusedByNameAndTheRestApplies) {
    struct Row {
        const char* what;
        const Caps* b;
        Setting s;
        std::function<void(Template&)> bend;
    };
    // Each row bends one value of a template exported from a fresh logger of that model.
    const std::vector<Row> rows = {
        {"interval 1e9 (USB)", &kWexa477Q, S::Interval,
         [](Template& t) { t.values.ints[S::Interval] = 1000000000; }},
        {"interval 1e9 (serial)", &kNerin34, S::Interval,
         [](Template& t) { t.values.ints[S::Interval] = 1000000000; }},
        {"interval 15 s", &kWexa477Q, S::Interval,
         [](Template& t) { t.values.ints[S::Interval] = 15; }},
        {"start delay 1e8", &kWexa477Q, S::StartDelay,
         [](Template& t) {
             // The mode-0 logger has no start delay, so the row sets mode 1 and marks the delay
             // carried so that it is imported at all.
             t.values.ints[S::StartMode] = 1;
             t.values.ints[S::StartDelay] = 100000000;
             t.carried.insert(S::StartDelay);
         }},
        {"time zone 99", &kWexa477Q, S::TimeZone,
         [](Template& t) {
             // 99 hours is beyond any real UTC offset.
             t.values.zone = Zone{99, 0};
         }},
        {"unit code 7", &kWexa477Q, S::TempUnit, [](Template& t) { t.values.unitCode = 7; }},
        {"limit 9999", &kWexa477Q, S::TempHigh1,
         [](Template& t) { t.values.rows[S::TempHigh1] = on(9999); }},
        {"PDF language 250", &kWexa477Q, S::PDFLanguage,
         [](Template& t) { t.values.ints[S::PDFLanguage] = 250; }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const Config before =
            r.b->kind == Kind::Usb ? usbLogger(0, kZ0830, 0, 0) : serialLogger(0x31, 19);
        Template t = exportTemplate(*r.b, before);
        r.bend(t);
        const ImportResult im = importTemplate(*r.b, before, t);
        // Passes only if some refusal is for this setting and its message begins with the
        // setting's name.
        bool named = false;
        for (const auto& f : im.refused)
            if (f.setting == r.s && f.message.find(settingName(r.s)) == 0) named = true;
        EXPECT_TRUE(named);
        EXPECT_FALSE(im.applied.count(r.s));
        // Another carried setting must still apply: TripDesc when the interval is the bent one,
        // and the interval otherwise.
        EXPECT_TRUE(im.applied.count(r.s == S::Interval ? S::TripDesc : S::Interval));
    }
}

}  // namespace template_model_test
