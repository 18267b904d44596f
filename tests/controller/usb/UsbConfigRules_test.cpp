// The USB configuration screen's rules on plain values: per-model set-up, the record-cycle
// table, loading, the edit handlers, encoding and the ordered checks.
#include "controller/usb/UsbConfigRules.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>
#include <QTimeZone>
#include <array>
#include <functional>
#include <memory>

#include "base/ArchiveClassRegistry.h"
#include "base/DateHelper.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "devices/usb/Nerin8.h"
#include "devices/usb/UsbModels.h"
#include "support/ScopedLocalZone.h"

using namespace UsbConfigRules;
using R = UsbAlarmRow;

namespace {

// Every test moment falls on one fixed day in UTC. utc(8) serves as the current time in most
// tests.
QDateTime utc(int h, int m = 0, int s = 0) {
    return QDateTime(QDate(2026, 3, 1), QTime(h, m, s), Qt::UTC);
}

// A plain logger description with a 32000-record default capacity and humidity, and no model rules
// attached.
UsbConfigLogger logger(int capacity = 32000, bool humidity = true) {
    UsbConfigLogger l;
    l.deviceName = QStringLiteral("Wexa477");
    l.deviceCapaticy = capacity;
    l.hasHumidity = humidity;
    return l;
}

// The logger with the display name and rules of the model of that name.
UsbConfigLogger withRules(UsbConfigLogger l, const char* deviceName) {
    l.deviceName = QString::fromUtf8(deviceName);
    // Attaching the named model's rules is what makes that model's probe and range rules apply in
    // genConfig and checkConfig.
    l.rules = LoggerModels::rulesForDisplayName(l.deviceName);
    return l;
}

// A form that passes every check: 10 min interval, H1 30 / L1 20 on, start by button.
UsbConfigForm validForm() {
    // Every check case starts from this form, so a case that fails can only have been tripped by
    // its own change.
    UsbConfigForm f;
    f.IntervalM = 10;
    f.CalibrationTemp = "0";
    f.CalibrationHumi = "0";
    f.StartMode = 1;
    f.AlarmMuli = true;
    f.row(R::H1) = {true, 0, "30", 0, 0, 0};
    f.row(R::L1) = {true, 0, "20", 0, 0, 0};
    return f;
}

}  // namespace

// Each case pins both delay maxima for one display name. Near-miss spellings such as Nerin-94
// against Nerin94, or HalVin 97Q against HalVin97Q, show the start-delay rule matches exact names.
TEST(UsbConfigRulesSetUp, PerModelRangesFollowTheModel) {
    struct Case {
        const char* name;
        int startDelayMax;
        int alarmDelayMax;
    };
    const Case cases[] = {
        {"Nerin-41U", 11, 24},  // exact start-delay match, and contains "Nerin-41"
        // the display names of the models the list means, not spellings no model carries
        {"Nerin94", 11, 9},
        {"Nerin-44", 11, 9},
        {"HalVin97", 11, 9},
        {"HalVin97Q", 11, 9},
        {"Nerin-94", 23, 9},
        {"HalVin 97Q", 23, 9},
        {"Wexa477X", 23, 24},
        {"wexa477", 23, 9},  // the family test is case-sensitive
        {"DavOn 6 Flora&Vista", 23, 24},
        {"KIV-6.", 23, 24},
        {"TinyUSB", 23, 24},
    };
    for (const Case& c : cases) {
        const ModelRules rules = LoggerModels::rulesForDisplayName(c.name);
        EXPECT_EQ(rules.startDelayHourMax, c.startDelayMax) << c.name;
        EXPECT_EQ(rules.alarmDelayHourMax, c.alarmDelayMax) << c.name;
    }
    // The info area height depends on the exact name. The trailing period alone separates 430 from
    // 320.
    EXPECT_EQ(infoHeight(LoggerModels::rulesForDisplayName("KIV-6.")), 430);
    EXPECT_EQ(infoHeight(LoggerModels::rulesForDisplayName("KIV-6")), 320);
}

TEST(UsbConfigRulesSetUp, ListsTheScreenBuildsItself) {
    // Zone codes 0 to 12 are UTC+00 to +12, and codes 13 to 23 run from UTC-11 to UTC-01. Code 21
    // is therefore UTC-03:00.
    const auto zones = timeZoneOptions();
    ASSERT_EQ(zones.size(), 24);
    EXPECT_EQ(zones[0], (DictEntry{0, "UTC +00:00"}));
    EXPECT_EQ(zones[12], (DictEntry{12, "UTC +12:00"}));
    EXPECT_EQ(zones[13], (DictEntry{13, "UTC -11:00"}));
    EXPECT_EQ(zones[23], (DictEntry{23, "UTC -01:00"}));

    // Six display-time options, from not shown (0) through 60S (4) to always shown (5).
    const auto show = showTimeOptions();
    ASSERT_EQ(show.size(), 6);
    EXPECT_EQ(show[0], (DictEntry{0, "不显示"}));
    EXPECT_EQ(show[4], (DictEntry{4, "60S"}));
    EXPECT_EQ(show[5], (DictEntry{5, "一直显示"}));

    EXPECT_EQ(secondOptions().last(), (DictEntry{50, "50"}));
    EXPECT_EQ(secondOptions().size(), 6);
    // numberOptions includes both ends: 0 to 24 gives 25 entries.
    EXPECT_EQ(numberOptions(0, 24).size(), 25);
}

// Each published entry pairs an interval in minutes with count = days × 1440 / interval + 1. For
// example, 16000 records over 90 days at 10 minutes gives 129600 / 10 + 1 = 12961.
TEST(UsbConfigRulesCapacity, TableHoldsEveryPublishedEntryAndNothingElse) {
    const CapacityTable table = makeCapaticyDict();
    struct Case {
        int capacity, days, interval, count;
    };
    const Case cases[] = {
        {16000, 6, 1, 8641},     {16000, 15, 2, 10801},  {16000, 90, 10, 12961},
        {16000, 180, 18, 14401}, {32000, 15, 1, 21601},  {32000, 90, 5, 25921},
        {32000, 150, 8, 27001},  {32000, 180, 9, 28801}, {10000, 15, 3, 7201},
        {10000, 30, 5, 8641},    {10000, 180, 30, 8641},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cycleEntry(table, c.capacity, c.days), (CycleEntry{c.interval, c.count}))
            << c.capacity << "/" << c.days;
    }
    // Three columns of eight day entries each, and the cases above draw on three capacities.
    EXPECT_EQ(table.size(), 3);
    for (const auto& column : table) EXPECT_EQ(column.size(), 8);
    // Capacities the table does not list get the shortest whole-minute interval that fits.
    EXPECT_EQ(cycleEntry(table, 8000, 30), (CycleEntry{6, 7201}));
    EXPECT_EQ(cycleEntry(table, 100000, 30), (CycleEntry{1, 43201}));
    // 180 days on 100000 records: 2 minutes would need 129601 records, so 3 minutes gives 259200 /
    // 3 + 1 = 86401.
    EXPECT_EQ(cycleEntry(table, 100000, 180), (CycleEntry{3, 86401}));
    // Seven days is not a listed entry even for a listed capacity. It takes the computed rule:
    // 10080 / 1 + 1 = 10081.
    EXPECT_EQ(cycleEntry(table, 32000, 7), (CycleEntry{1, 10081}));
    // Capacity 0 yields an empty result, which converts to false.
    EXPECT_FALSE(cycleEntry(table, 0, 30));  // no usable capacity
}

TEST(UsbConfigRulesText, NumberReadingAndNumberCheck) {
    // floatValue reads the leading decimal number after any blanks: '1.2.3' gives 1.2 and '  7abc'
    // gives 7.
    EXPECT_FLOAT_EQ(floatValue("-1.5"), -1.5f);
    EXPECT_FLOAT_EQ(floatValue("1.2.3"), 1.2f);
    EXPECT_FLOAT_EQ(floatValue("  7abc"), 7.0f);
    EXPECT_FLOAT_EQ(floatValue(""), 0.0f);
    // Non-finite, overflowing and hexadecimal inputs all read as 0, as does empty text.
    EXPECT_FLOAT_EQ(floatValue("nan"), 0.0f);
    EXPECT_FLOAT_EQ(floatValue("inf"), 0.0f);
    EXPECT_FLOAT_EQ(floatValue("1e999"), 0.0f);
    EXPECT_FLOAT_EQ(floatValue("0x10"), 0.0f);

    // checkIsNum tests characters, not number syntax. '1.2.3' and '--' pass, while a leading
    // blank, a plus sign, a comma, a degree sign or a full-width digit fails.
    for (const char* ok : {"-1.5", "1.2.3", "--", "30"}) EXPECT_TRUE(checkIsNum(ok)) << ok;
    for (const char* bad : {"", " 1", "+1", "1,5", "30°", "１"})
        EXPECT_FALSE(checkIsNum(bad)) << bad;

    // 90061 s = 86400 + 3600 + 60 + 1.
    EXPECT_EQ(formatTime(90061), "1D 1H 1M 1S");
    UsbConfigForm f;
    f.IntervalM = 1;
    // The span counts the gaps between records: 15999 minutes = 11 days (15840 min) + 159 min = 2
    // h 39 min.
    EXPECT_EQ(recordTimeText(f, 16000), "11D 2H 39M 0S");
    f.IntervalM = 0;
    f.IntervalH = 23;
    // 100000 records at 23 h: beyond 32 bits of seconds.
    EXPECT_EQ(recordTimeText(f, 100000), formatTime(int64_t(99999) * 23 * 3600));
}

// Loads into a form that already holds values, to show which fields the load overwrites and which
// it leaves alone.
TEST(UsbConfigRulesLoad, SplitsDurationsAndKeepsWhatTheConfigurationLacks) {
    // Pins the computer's zone so the converted start time is predictable.
    ScopedLocalZone local("UTC");
    DeviceConfig c;
    c.Interval = 90;
    // 5459 s splits into 1 h 30 min. The 59 leftover seconds do not appear in DelayH or DelayM.
    c.StartDelay = 5400 + 59;
    c.TimeZone = 21;
    c.TimeZoneMin = 30;
    c.TravelNum = "T1";
    c.CalibrationTemp = 0.5f;
    c.StopMode = 3;
    UsbConfigForm f;
    f.TripDesc = "kept";
    f.CSV = true;
    f.StopBySoft = true;
    loadConfig(c, logger(), makeCapaticyDict(), f, utc(8));
    // 90 s becomes 0 h 1 min 30 s.
    EXPECT_EQ(std::tie(f.IntervalH, f.IntervalM, f.IntervalS), std::tuple(0, 1, 30));
    EXPECT_EQ(std::tie(f.DelayH, f.DelayM), std::tuple(1, 30));
    EXPECT_EQ(std::tie(f.TimeZone, f.TimeZoneMin), std::tuple(21, 30));
    EXPECT_EQ(f.TripNo, "T1");
    EXPECT_EQ(f.TripDesc, "kept");  // absent text leaves the field
    EXPECT_EQ(f.CalibrationTemp, "0.5");
    // An unset humidity calibration loads as the text 0.
    EXPECT_EQ(f.CalibrationHumi, "0");
    // StopMode 3 has bit 0 set, which loads as stop by button.
    EXPECT_TRUE(f.StopByButton);
    EXPECT_TRUE(f.StopBySoft);  // bit 1 is not loaded
    EXPECT_TRUE(f.CSV);
    EXPECT_EQ(f.StartTime, utc(8));  // not a timed start: the current time

    // A timed start is shown as the moment it stands for: 20:00 in the logger's UTC-03:30 is
    // 23:30 on this computer (in UTC).
    c.StartMode = 2;
    c.StartTime = utc(20);
    loadConfig(c, logger(), makeCapaticyDict(), f, utc(8));
    EXPECT_EQ(f.StartTime, utc(23, 30));
}

// With record-cycle chosen, the interval comes from the cycle rule for the logger's capacity, not
// from the loaded 600 s.
TEST(UsbConfigRulesLoad, RecordCycleChoiceReplacesTheLoadedInterval) {
    DeviceConfig c;
    c.Interval = 600;
    UsbConfigForm f;
    f.recordCycle = true;
    f.LogCycleDay = 60;
    loadConfig(c, logger(32000), makeCapaticyDict(), f, utc(8));
    // 32000 records over 60 days: the table entry is 3 minutes.
    EXPECT_EQ(std::tie(f.IntervalH, f.IntervalM, f.IntervalS), std::tuple(0, 3, 0));
    loadConfig(c, logger(100000), makeCapaticyDict(), f, utc(8));
    // 100000 records over 60 days: 1 minute needs 86401 records, which fit, so 1 minute.
    EXPECT_EQ(std::tie(f.IntervalH, f.IntervalM, f.IntervalS), std::tuple(0, 1, 0));
}

// With no protocol version set, a limit of 300 or -300 counts as off, for high and low,
// temperature and humidity alike.
TEST(UsbConfigRulesLoad, AlarmRowsAreOnUnlessTheirLimitIsTheOffLimit) {
    DeviceConfig c;
    c.TempAlarmType = 2;
    c.TempAlarmHigh1 = 300.5f;  // truncated to 300: off
    c.TempAlarmLow1 = -300;
    c.TempAlarmHigh2 = 300;
    c.TempAlarmHigh3 = 300;
    c.TempAlarmLow2 = 300;
    c.HumiAlarmHigh = 80;
    // 3750 s is 1 h 2 min 30 s.
    c.HumiAlarmHighDelay = 3600 + 120 + 30;
    c.HHType = 1;
    c.HumiAlarmLow = 300;
    UsbConfigForm f;
    loadConfig(c, logger(), makeCapaticyDict(), f, utc(8));
    EXPECT_TRUE(f.AlarmMuli);
    for (R r : {R::H1, R::H2, R::H3, R::L1, R::L2, R::HL}) EXPECT_FALSE(f.row(r).on);
    // The row fields are on, type, value text, hours, minutes and seconds. HHType 1 loads as the
    // type and the delay is split as above.
    EXPECT_EQ(f.row(R::HH), (UsbAlarmRowValues{true, 1, "80", 1, 2, 30}));

    // Protocol 2: 400 is the off limit, so 300 is a real limit. An absent limit reads 0: on.
    c.protolVer = 2;
    c.TempAlarmHigh1.reset();
    c.TempAlarmLow1 = 300;
    c.TempAlarmHigh2 = 400;
    c.TempAlarmHigh3 = 400;
    c.TempAlarmLow2 = -400;
    c.HumiAlarmLow = 400;
    loadConfig(c, logger(), makeCapaticyDict(), f, utc(8));
    EXPECT_EQ(f.row(R::H1), (UsbAlarmRowValues{true, 0, "0", 0, 0, 0}));
    EXPECT_EQ(f.row(R::L1).value, "300");
    EXPECT_FALSE(f.row(R::H2).on);
}

// A password enabled in the configuration but empty loads as no password, clearing the form's
// earlier text.
TEST(UsbConfigRulesLoad, PasswordProbeAndExtendedFields) {
    DeviceConfig c;
    c.isPasswordEnable = 1;
    c.Password = "";
    UsbConfigForm f;
    f.SetPassword = true;
    f.password = "old";
    loadConfig(c, logger(), makeCapaticyDict(), f, utc(8));
    EXPECT_FALSE(f.SetPassword);
    EXPECT_EQ(f.password, "");
    c.Password = "123456";
    loadConfig(c, logger(), makeCapaticyDict(), f, utc(8));
    EXPECT_TRUE(f.SetPassword);
    EXPECT_EQ(f.password, "123456");

    // The logger's own probe type wins unless isProbeTypeSet is true. Then the configuration's
    // TProbeType is loaded.
    c.TProbeType = 3;
    UsbConfigLogger fixedProbe = logger();
    fixedProbe.probeType = 2;
    loadConfig(c, fixedProbe, makeCapaticyDict(), f, utc(8));
    EXPECT_EQ(f.ProbeType, 2);
    fixedProbe.isProbeTypeSet = true;
    loadConfig(c, fixedProbe, makeCapaticyDict(), f, utc(8));
    EXPECT_EQ(f.ProbeType, 3);

    // Without the extended mode, recordName stays empty.
    EXPECT_EQ(f.recordName, "");
    // Only with this mode value does the load copy the record name, capacity and key tone. The
    // current record point stays empty.
    c.mode = 0xD008;
    c.deviceName = "Cold room";
    c.Capaticy = 100000;
    c.KeyTone = 1;
    loadConfig(c, fixedProbe, makeCapaticyDict(), f, utc(8));
    EXPECT_EQ(f.recordName, "Cold room");
    EXPECT_EQ(f.recordCapacity, "100000");
    EXPECT_EQ(f.currentRecordPoint, "");
    EXPECT_EQ(f.keyPromptTone, 1);
}

// Drives the per-row edit handler: turning H1 on pairs L1 on, and turning HL on pairs HH on.
TEST(UsbConfigRulesEdit, AlarmRowsPairChainAndClear) {
    UsbConfigForm f;
    f.AlarmMuli = true;
    f.row(R::H1).on = true;
    setAlarmOn(f, R::H1);
    EXPECT_TRUE(f.row(R::L1).on);  // checking H1 checks L1
    EXPECT_TRUE(alarmCheckEnabled(f, R::H2, true));
    f.row(R::H2) = {true, 1, "40", 1, 0, 0};
    f.row(R::H3) = {true, 0, "50", 0, 0, 0};
    f.row(R::L2) = {true, 0, "-5", 0, 0, 0};
    f.row(R::HL).on = true;
    setAlarmOn(f, R::HL);
    EXPECT_TRUE(f.row(R::HH).on);

    // Turning L1 off resets every temperature row to default values, not only their on flags. The
    // humidity rows are left alone.
    f.row(R::L1).on = false;
    setAlarmOn(f, R::L1);
    for (R r : {R::H1, R::L1, R::H2, R::L2, R::H3}) EXPECT_EQ(f.row(r), UsbAlarmRowValues{});
    EXPECT_TRUE(f.row(R::HH).on);
    // With the temperature rows reset, H2 can no longer be checked. HH stays checkable only while
    // the last argument is true.
    EXPECT_FALSE(alarmCheckEnabled(f, R::H2, true));
    EXPECT_TRUE(alarmCheckEnabled(f, R::HH, true));
    EXPECT_FALSE(alarmCheckEnabled(f, R::HH, false));

    // The no-alarm choice resets all rows and disables even H1.
    f.AlarmMuli = false;
    setAlarm(f);
    for (const auto& row : f.alarms) EXPECT_EQ(row, UsbAlarmRowValues{});
    EXPECT_FALSE(alarmCheckEnabled(f, R::H1, true));
}

namespace {

// The no-alarm or multiple-alarm choice made as the screen makes it.
void chooseAlarm(UsbConfigForm& f, bool multiple, RowMemory& memory) {
    // The form before the change goes to keepRowValues along with the form after setAlarm, and
    // memory carries across calls. The next test relies on this to give the reset rows back.
    UsbConfigForm before = f;
    f.AlarmMuli = multiple;
    setAlarm(f);
    keepRowValues(before, f, memory);
}

}  // namespace

// Switching to no-alarm and back must restore every row, delays and types included, and the
// restored form must still pass every check.
TEST(UsbConfigRulesEdit, MultipleAlarmsAfterNoAlarmGiveBackTheRows) {
    UsbConfigForm f = validForm();
    f.row(R::H2) = {true, 1, "40", 1, 20, 30};
    f.row(R::HH) = {true, 0, "80", 0, 5, 0};
    f.row(R::HL) = {true, 0, "20", 0, 0, 10};
    const UsbConfigForm loaded = f;
    RowMemory memory;
    chooseAlarm(f, false, memory);
    for (const auto& row : f.alarms) EXPECT_EQ(row, UsbAlarmRowValues{});
    chooseAlarm(f, true, memory);
    EXPECT_EQ(f.alarms, loaded.alarms);
    EXPECT_EQ(checkConfig(f, logger(), utc(8)), std::nullopt);

    // Rows the user switched off before the no-alarm choice stay off.
    f.row(R::H2).on = false;
    // The handler runs after the toggle, so H2's off state is in the form before the no-alarm
    // choice is remembered.
    setAlarmOn(f, R::H2);
    const UsbConfigForm withoutH2 = f;
    chooseAlarm(f, false, memory);
    chooseAlarm(f, true, memory);
    EXPECT_EQ(f.alarms, withoutH2.alarms);
}

// Encodes over a configuration that already holds values, showing both the conversions and which
// fields the encode leaves as they were.
TEST(UsbConfigRulesEncode, FormValuesBecomeConfigurationFields) {
    UsbConfigForm f = validForm();
    f.IntervalH = 1;
    f.IntervalM = 30;
    f.IntervalS = 50;
    f.DelayH = 2;
    f.DelayM = 5;
    f.StopBySoft = true;
    f.password = "abc";  // written even with the box off
    f.TripNo = "N1";
    f.showTime = 0;
    f.ProbeType = 4;
    f.row(R::H1) = {true, 1, "30.5", 0, 1, 10};
    DeviceConfig c;
    c.Serial = "S-1";
    c.DeviceStatus = 4;
    c.Capaticy = 5;
    genConfig(f, logger(32000), makeCapaticyDict(), c, utc(8), 0);
    // 1 h 30 min 50 s = 3600 + 1800 + 50 = 5450 s. The delay 2 h 5 min = 7200 + 300 = 7500 s.
    EXPECT_EQ(c.Interval, 5450);
    EXPECT_EQ(c.StartDelay, 7500);
    // Only stop-by-soft is set, giving stop mode 2 (bit 1).
    EXPECT_EQ(c.StopMode, 2);
    EXPECT_EQ(c.Password, "abc");
    EXPECT_EQ(c.isPasswordEnable, 0);
    EXPECT_EQ(c.TravelNum, "N1");
    EXPECT_EQ(c.TravelDesc, "");
    EXPECT_EQ(c.TimeShow, 0);  // "do not show" is a code of its own
    EXPECT_EQ(c.TProbeType, 4);
    EXPECT_EQ(c.HProbeType, 4);
    // The logger's 32000 replaces the configuration's capacity of 5, while Serial and DeviceStatus
    // pass through unchanged.
    EXPECT_EQ(c.Capaticy, 32000);
    EXPECT_EQ(c.Serial, "S-1");
    EXPECT_EQ(c.DeviceStatus, 4);
    // No record name is written outside the extended mode.
    EXPECT_FALSE(c.deviceName);

    // Only H1 and L1 on: the others hold the logger's off values, delays and types 0.
    EXPECT_EQ(c.TempAlarmType, 2);
    EXPECT_EQ(c.HumiAlarmType, 1);
    EXPECT_FLOAT_EQ(*c.TempAlarmHigh1, 30.5f);
    // H1's delay of 0 h 1 min 10 s encodes as 70 s, and its type 1 as TH1Type.
    EXPECT_EQ(c.TempAlarmHighDelay1, 70);
    EXPECT_EQ(c.TH1Type, 1);
    EXPECT_FLOAT_EQ(*c.TempAlarmLow1, 20.0f);
    for (auto field : {&DeviceConfig::TempAlarmHigh2, &DeviceConfig::TempAlarmHigh3,
                       &DeviceConfig::HumiAlarmHigh})
        EXPECT_FLOAT_EQ(*(c.*field), 300.0f);
    for (auto field : {&DeviceConfig::TempAlarmLow2, &DeviceConfig::HumiAlarmLow})
        EXPECT_FLOAT_EQ(*(c.*field), -300.0f);
    EXPECT_EQ(c.HumiAlarmHighDelay, 0);
    EXPECT_EQ(c.HHType, 0);

    // No-alarm choice: everything at the configuration's own off limit (protocol 3: 400).
    f.AlarmMuli = false;
    // The off limit follows the configuration's protocol. At version 3 high and low limits alike
    // are written as +400.
    c.protolVer = 3;
    genConfig(f, logger(32000), makeCapaticyDict(), c, utc(8), 0);
    EXPECT_EQ(c.TempAlarmType, 0);
    EXPECT_EQ(c.HumiAlarmType, 0);
    for (auto field :
         {&DeviceConfig::TempAlarmHigh1, &DeviceConfig::TempAlarmHigh2,
          &DeviceConfig::TempAlarmHigh3, &DeviceConfig::TempAlarmLow1, &DeviceConfig::TempAlarmLow2,
          &DeviceConfig::HumiAlarmHigh, &DeviceConfig::HumiAlarmLow})
        EXPECT_FLOAT_EQ(*(c.*field), 400.0f);
    // Delays and types of the reset rows are written as 0.
    EXPECT_EQ(c.TempAlarmHighDelay1, 0);
    EXPECT_EQ(c.TH1Type, 0);
}

TEST(UsbConfigRulesEncode, ClockIsWrittenInTheChosenZone) {
    // The computer's clock is shifted by its offset at `now`; the start, a moment, is written as
    // its wall clock in the chosen zone (here, on a computer in UTC, that moment plus the zone).
    ScopedLocalZone local("UTC");
    struct Case {
        // shift = the chosen zone's offset minus the computer's offset. For UTC+08:30 from
        // UTC+01:00: 30600 - 3600 = 27000.
        int zone, minutes, localOffset, shift;
    };
    const Case cases[] = {
        {8, 30, 3600, 27000},  // UTC+08:30 seen from UTC+01:00
        {21, 30, 0, -12600},   // titled UTC -03:00, with 30 minutes: UTC-03:30
        {13, 0, -3600, -36000},
        {0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        UsbConfigForm f = validForm();
        f.TimeZone = k.zone;
        f.TimeZoneMin = k.minutes;
        f.StartTime = utc(12);
        DeviceConfig c;
        genConfig(f, logger(), makeCapaticyDict(), c, utc(8), k.localOffset);
        EXPECT_EQ(c.deviceTime, utc(8).addSecs(k.shift)) << k.zone;
        // The start moves by the zone offset alone, shift + localOffset. In the first case, 12:00
        // UTC is written as 20:30.
        EXPECT_EQ(c.StartTime, utc(12).addSecs(k.shift + k.localOffset)) << k.zone;
    }
}

namespace {

// The seven date bytes the codec writes for a stored date, weekday left out.
std::array<int, 6> dateBytes(const std::optional<QDateTime>& stored) {
    // Zeroed bytes stand for an absent date, so two absent dates compare equal.
    uint8_t b[7] = {};
    if (stored) DateHelper::toBytes(*stored, b);
    return {b[0], b[1], b[3], b[4], b[5], b[6]};
}

}  // namespace

// The start-time picker shows a scheduled start in the computer's own zone, and the unchanged
// form writes the logger's start back to the byte: on computers on both sides of UTC, with
// half and three-quarter hours, for loggers on both sides, in every start mode.
TEST(UsbConfigRulesEncode, AStartRoundTripsThroughThePickerInEveryZone) {
    // Zone codes with their offsets in seconds. The minutes take the hour's sign: code 23 with 45
    // minutes is -(3600 + 2700) = -6300.
    const struct {
        int code, minutes, offset;
    } loggerZones[] = {{0, 0, 0},       {8, 30, 30600},   {5, 45, 20700},
                       {13, 0, -39600}, {21, 30, -12600}, {23, 45, -6300}};
    // The logger's wall clock: a summer day in the north.
    const QDate day(2027, 7, 14);
    const QTime wall(6, 20, 40);
    for (const char* computer : {"UTC", "Asia/Kolkata", "Asia/Kathmandu", "America/St_Johns",
                                 "Pacific/Chatham", "Europe/Berlin"}) {
        ScopedLocalZone local(computer);
        // The current time is in January, so northern summer-time zones are on winter offsets
        // while the start falls in July.
        const QDateTime now(QDate(2027, 1, 10), QTime(9, 0), QTimeZone::utc());
        for (const auto& z : loggerZones) {
            for (int mode : {0, 1, 2}) {
                // Bytes are year - 2000, month, a placeholder 1 in the weekday slot, day, hour,
                // minute and second.
                uint8_t bytes[7] = {
                    uint8_t(day.year() - 2000), uint8_t(day.month()), 1,
                    uint8_t(day.day()),         uint8_t(wall.hour()), uint8_t(wall.minute()),
                    uint8_t(wall.second())};
                DeviceConfig c;
                c.StartMode = mode;
                c.TimeZone = z.code;
                c.TimeZoneMin = z.minutes;
                c.StartTime = DateHelper::initWithBytes(bytes);
                const std::string what = std::string(computer) + ", zone " +
                                         std::to_string(z.code) + ", mode " + std::to_string(mode);
                UsbConfigForm f;
                loadConfig(c, logger(), makeCapaticyDict(), f, now);
                // The logger's wall clock minus its zone offset is the moment it stands for. In
                // zone 8/30, 06:20:40 is 21:50:40 UTC the day before.
                const QDateTime moment = QDateTime(day, wall, QTimeZone::utc()).addSecs(-z.offset);
                // Only a timed start (mode 2) loads the stored start. The other modes load the
                // current time.
                EXPECT_EQ(f.StartTime, mode == 2 ? moment : now) << what;
                if (mode == 2) {
                    // The picker's local wall clock must match the moment in the computer's named
                    // zone, with that zone's July offset.
                    EXPECT_EQ(f.StartTime.toLocalTime().time(),
                              moment.toTimeZone(QTimeZone(QByteArray(computer))).time())
                        << what;
                }
                DeviceConfig out = c;
                // The same form passed twice stands for a form left unchanged, so the start bytes
                // must come back exactly.
                genConfigKeeping(f, f, logger(), makeCapaticyDict(), out, now,
                                 now.toLocalTime().offsetFromUtc());
                EXPECT_EQ(dateBytes(out.StartTime), dateBytes(c.StartTime)) << what;
                // What the encoding alone writes for a scheduled start is the same wall clock.
                if (mode == 2) {
                    DeviceConfig plain = c;
                    genConfig(f, logger(), makeCapaticyDict(), plain, now,
                              now.toLocalTime().offsetFromUtc());
                    EXPECT_EQ(dateBytes(plain.StartTime), dateBytes(c.StartTime)) << what;
                }
            }
        }
    }
}

// A start in summer chosen on a computer whose zone keeps summer time, while it is winter: the
// logger gets the wall clock of that summer moment, not one shifted by today's offset.
TEST(UsbConfigRulesEncode, AStartInAnotherSeasonIsWrittenByThatSeasonsOffset) {
    ScopedLocalZone local("Europe/Berlin");
    const QDateTime winterNow(QDate(2027, 1, 10), QTime(9, 0), QTimeZone::utc());
    UsbConfigForm f = validForm();
    f.StartMode = 2;
    f.TimeZone = 8;  // UTC+08:00
    // 12:00 Berlin summer time (UTC+2) is 10:00 UTC, 18:00 in UTC+8.
    f.StartTime =
        QDateTime(QDate(2027, 7, 1), QTime(12, 0), QTimeZone(QByteArray("Europe/Berlin")));
    DeviceConfig c;
    // winterNow's local offset is +1 h, yet the July start must be converted with the summer
    // offset of +2 h.
    genConfig(f, logger(), makeCapaticyDict(), c, winterNow,
              winterNow.toLocalTime().offsetFromUtc());
    EXPECT_EQ(dateBytes(c.StartTime), (std::array<int, 6>{27, 7, 1, 18, 0, 0}));
    UsbConfigForm back;
    loadConfig(c, logger(), makeCapaticyDict(), back, winterNow);
    // QDateTime equality compares moments, so the reloaded start equals the Berlin-zoned original.
    EXPECT_EQ(back.StartTime, f.StartTime);
}

TEST(UsbConfigRulesEncode, CapacityProbeAndExtendedModel) {
    UsbConfigForm f = validForm();
    f.recordCycle = true;
    f.LogCycleDay = 90;
    DeviceConfig c;
    genConfig(f, logger(32000), makeCapaticyDict(), c, utc(8), 0);
    // 90 days on 32000 records: the table gives 5 minutes, and 129600 / 5 + 1 = 25921.
    EXPECT_EQ(c.Capaticy, 25921);
    genConfig(f, logger(100000), makeCapaticyDict(), c, utc(8), 0);
    EXPECT_EQ(c.Capaticy, 64801);  // 2-minute interval

    f.ProbeType = 5;
    UsbConfigLogger nerin = logger();
    // A Nerin-8+ with a customised product name is still a Nerin-8+.
    Nerin8 customised;
    auto custom = std::make_shared<DeviceConfig>();
    custom->deviceProperties = 2;
    custom->customizedProductModel = QStringLiteral("Custom Nerin-8+ X");
    customised.setConfig(custom);
    const UsbConfigLogger customisedLogger = UsbConfigLogger::from(customised);
    ASSERT_EQ(customisedLogger.deviceName, "Custom Nerin-8+ X");
    // Nerin-41, Nerin-8+ and a customised Nerin-8+ each write 0 as the humidity probe type, while
    // the temperature probe takes the form's 5.
    for (const UsbConfigLogger& fixed :
         {withRules(nerin, "Nerin-41"), withRules(nerin, "Nerin-8+"), customisedLogger}) {
        genConfig(f, fixed, makeCapaticyDict(), c, utc(8), 0);
        EXPECT_EQ(c.HProbeType, 0) << fixed.deviceName.toStdString();
        EXPECT_EQ(c.TProbeType, 5) << fixed.deviceName.toStdString();
    }
    nerin = withRules(nerin, "Nerin-41U");
    // Nerin-41U is not handled like Nerin-41 here: the humidity probe gets 5 too.
    genConfig(f, nerin, makeCapaticyDict(), c, utc(8), 0);
    EXPECT_EQ(c.HProbeType, 5);

    // With the extended mode on the configuration, the record name and the display, tone and
    // interval settings are written. Nerin-41 then writes 5 as the humidity probe type.
    c.mode = 0xD008;
    f.recordName = "Room 4";
    f.backLightTime = 2;
    f.keyPromptTone = 1;
    f.voiceAlarm = 3;
    f.voiceAlarmTimeInterval = 4;
    f.overrunInterval = 5;
    nerin = withRules(nerin, "Nerin-41");
    genConfig(f, nerin, makeCapaticyDict(), c, utc(8), 0);
    EXPECT_EQ(c.deviceName, "Room 4");
    EXPECT_EQ(std::tuple(*c.backLightTimeShow, *c.KeyTone, *c.Alarmtone, *c.WarningInterval,
                         *c.IntervalShortened),
              std::tuple(2, 1, 3, 4, 5));
    EXPECT_EQ(c.HProbeType, 5);
}

// Loading a configuration and encoding the form again gives back what was loaded.
TEST(UsbConfigRulesEncode, LoadThenEncodeRoundTrips) {
    DeviceConfig c;
    c.protolVer = 3;
    // 3720 s = 1 h 2 min and 7800 s = 2 h 10 min, with no leftover seconds, so both encode back
    // exactly.
    c.Interval = 3725 - 5;
    c.StartDelay = 7200 + 600;
    c.StartMode = 2;
    c.StartTime = utc(10);
    c.TempUnits = 1;
    c.TimeZone = 0;
    c.PDFLanguage = 2;
    c.MultiBoot = 1;
    c.TimeShow = 3;
    c.isPasswordEnable = 1;
    c.Password = "654321";
    c.StopMode = 1;
    c.TravelNum = "7";
    c.TravelDesc = "vaccines";
    c.CalibrationTemp = -1.5f;
    c.TempAlarmType = 2;
    c.TempAlarmHigh1 = 8;
    c.TempAlarmLow1 = 2;
    c.TempAlarmHigh2 = 400;
    c.TempAlarmHigh3 = 400;
    c.TempAlarmLow2 = 400;
    c.HumiAlarmHigh = 70;
    c.HumiAlarmLow = 30;
    c.HumiAlarmLowDelay = 600;
    UsbConfigForm f;
    loadConfig(c, logger(), makeCapaticyDict(), f, utc(8));
    DeviceConfig out;
    out.protolVer = 3;
    UsbConfigLogger l = logger();
    // The logger's off limits are set to ±400 to match protocol 3, so rows loaded as off are
    // written at +400 high and -400 low.
    l.alarmNoMax = 400;
    l.alarmNoMin = -400;
    genConfig(f, l, makeCapaticyDict(), out, utc(8), 0);
    EXPECT_EQ(out.Interval, c.Interval);
    EXPECT_EQ(out.StartDelay, c.StartDelay);
    EXPECT_EQ(out.StartTime, c.StartTime);
    EXPECT_EQ(out.TempUnits, 1);
    EXPECT_EQ(out.PDFLanguage, 2);
    EXPECT_EQ(out.TimeShow, 3);
    EXPECT_EQ(out.Password, "654321");
    EXPECT_EQ(out.isPasswordEnable, 1);
    EXPECT_EQ(out.StopMode, 1);
    EXPECT_EQ(out.TravelDesc, "vaccines");
    EXPECT_EQ(out.CalibrationTemp, -1.5f);
    EXPECT_EQ(out.TempAlarmHigh1, 8.0f);
    EXPECT_EQ(out.TempAlarmLow1, 2.0f);
    EXPECT_EQ(out.TempAlarmHigh2, 400.0f);
    // TempAlarmLow2 was loaded as off from +400 and comes back as the logger's low off limit,
    // -400.
    EXPECT_EQ(out.TempAlarmLow2, -400.0f);
    EXPECT_EQ(out.HumiAlarmLow, 30.0f);
    EXPECT_EQ(out.HumiAlarmLowDelay, 600);
}

// Each case changes a valid form and expects the first failing check's message, or none. The order
// of the checks decides which message wins when several would fail.
TEST(UsbConfigRulesCheck, FirstFailingCheckGivesItsMessage) {
    struct Case {
        const char* what;
        std::function<void(UsbConfigForm&)> change;
        const char* message;  // nullptr: passes
    };
    // Turns a row on with the given value text, keeping the valid form's delay and type.
    const auto row = [](UsbConfigForm& f, R r, const char* value) {
        f.row(r).on = true;
        f.row(r).value = value;
    };
    // Limits shown by the cases: calibration ±5 °C, ±10 °F and ±20 % humidity; a trip number of at
    // most 7 characters and a description of at most 99; the default logger range -45 to 95 °C. A
    // description over length fails on length before its forbidden piece. Within one field,
    // forbidden pieces such as a double em dash are reported before the ASCII rule.
    const Case cases[] = {
        {"valid", [](UsbConfigForm&) {}, nullptr},
        {"C calibration 5", [](UsbConfigForm& f) { f.CalibrationTemp = "5"; }, nullptr},
        {"C calibration 5.1", [](UsbConfigForm& f) { f.CalibrationTemp = "5.1"; },
         "温度校正不能超出-5℃~5℃"},
        {"F calibration -10",
         [](UsbConfigForm& f) {
             f.TempUnit = 1;
             f.CalibrationTemp = "-10";
             f.row(R::H1).value = "86";
             f.row(R::L1).value = "50";
         },
         nullptr},
        {"F calibration -10.5",
         [](UsbConfigForm& f) {
             f.TempUnit = 1;
             f.CalibrationTemp = "-10.5";
         },
         "温度校正不能超出-10℉~10℉"},
        {"humidity calibration", [](UsbConfigForm& f) { f.CalibrationHumi = "-20.5"; },
         "湿度校正不能超出-20%~20%"},
        {"empty humidity calibration", [](UsbConfigForm& f) { f.CalibrationHumi = ""; },
         "湿度校准必须是数字"},
        {"temperature calibration abc", [](UsbConfigForm& f) { f.CalibrationTemp = "abc"; },
         "温度校准必须是数字"},
        {"password 5",
         [](UsbConfigForm& f) {
             // Six characters are required while the password box is on, so five fails.
             f.SetPassword = true;
             f.password = "12345";
         },
         "请输入6位密码"},
        {"password 6 printable ASCII, blank and tilde included",
         [](UsbConfigForm& f) {
             f.SetPassword = true;
             // The accepted range includes the blank and the tilde.
             f.password = "~ab c!";
         },
         nullptr},
        // Texts the logger cannot keep (it stores printable ASCII only and reads anything else
        // back empty) are refused with the field's name, before any other field's check.
        {"password with Chinese characters",
         [](UsbConfigForm& f) {
             f.SetPassword = true;
             f.password = "密码1234";
         },
         "密码只能输入英文字母、数字、空格和半角符号"},
        {"password with an accented letter",
         [](UsbConfigForm& f) {
             f.SetPassword = true;
             // é lies outside ASCII, so even a Latin letter is refused.
             f.password = "caf\u00e9!!";
         },
         "密码只能输入英文字母、数字、空格和半角符号"},
        {"trip number with Chinese characters", [](UsbConfigForm& f) { f.TripNo = "运输1"; },
         "行程编码只能输入英文字母、数字、空格和半角符号"},
        {"trip number with a tab", [](UsbConfigForm& f) { f.TripNo = "A\tB"; },
         "行程编码只能输入英文字母、数字、空格和半角符号"},
        {"description with Chinese characters",
         [](UsbConfigForm& f) { f.TripDesc = "冷链运输ABC"; },
         "行程描述只能输入英文字母、数字、空格和半角符号"},
        {"description with a line break", [](UsbConfigForm& f) { f.TripDesc = "line\nbreak"; },
         "行程描述只能输入英文字母、数字、空格和半角符号"},
        {"password box off", [](UsbConfigForm& f) { f.password = "1234567"; }, nullptr},
        {"trip number 7", [](UsbConfigForm& f) { f.TripNo = "1234567"; }, nullptr},
        {"trip number 8", [](UsbConfigForm& f) { f.TripNo = "12345678"; }, "行程编码长度不能大于7"},
        {"description 99", [](UsbConfigForm& f) { f.TripDesc = QString(99, 'a'); }, nullptr},
        {"description 100 with a bad piece",
         [](UsbConfigForm& f) { f.TripDesc = QString(99, 'a') + "#"; }, "行程描述长度不能大于99"},
        {"two em dashes", [](UsbConfigForm& f) { f.TripDesc = "a——b"; },
         "行程描述不能输入非法字符"},
        {"one em dash: not a forbidden piece, but not ASCII either",
         [](UsbConfigForm& f) { f.TripDesc = "a—b"; },
         "行程描述只能输入英文字母、数字、空格和半角符号"},
        {"full-width parenthesis", [](UsbConfigForm& f) { f.TripDesc = "a（b"; },
         "行程描述不能输入非法字符"},
        {"euro", [](UsbConfigForm& f) { f.TripDesc = "5€"; }, "行程描述不能输入非法字符"},
        {"no row on",
         [](UsbConfigForm& f) {
             // Under the multiple-alarm choice at least one row must be on.
             f.row(R::H1).on = false;
             f.row(R::L1).on = false;
         },
         "请选择报警温度湿度"},
        {"no-alarm choice skips the rows",
         [](UsbConfigForm& f) {
             // Under the no-alarm choice the rows are not checked at all.
             f.AlarmMuli = false;
             f.row(R::H1).on = false;
             f.row(R::L1).on = false;
         },
         nullptr},
        {"H1 not a number", [=](UsbConfigForm& f) { row(f, R::H1, "3O"); },
         "请设置温度高于1报警值"},
        {"H1 too high", [=](UsbConfigForm& f) { row(f, R::H1, "95.5"); },
         "温度高于1报警值范围必须在-45.0℃~95.0℃之间"},
        {"L1 empty", [=](UsbConfigForm& f) { row(f, R::L1, ""); }, "请设置温度低于1报警值"},
        {"H1 below L1", [=](UsbConfigForm& f) { row(f, R::H1, "10"); },
         "温度高于1报警值不能小于温度低于1报警值"},
        {"gap 0.5",
         [=](UsbConfigForm& f) {
             // High 1 and low 1 must be at least 1 degree apart. 30 and 29.5 are only 0.5 apart.
             row(f, R::H1, "30");
             row(f, R::L1, "29.5");
         },
         "报警间隔要大于等于1度"},
        {"gap 1",
         [=](UsbConfigForm& f) {
             row(f, R::H1, "30");
             row(f, R::L1, "29");
         },
         nullptr},
        {"1.2.3 reads as 1.2", [=](UsbConfigForm& f) { row(f, R::L1, "1.2.3"); }, nullptr},
        {"H2 equal H1", [=](UsbConfigForm& f) { row(f, R::H2, "30"); }, "报警间隔要大于等于1度"},
        {"H2 below H1", [=](UsbConfigForm& f) { row(f, R::H2, "29"); },
         "温度高于2报警值不能小于温度高于1报警值"},
        {"H2 one above", [=](UsbConfigForm& f) { row(f, R::H2, "31"); }, nullptr},
        {"H2 out of range", [=](UsbConfigForm& f) { row(f, R::H2, "96"); },
         "温度高于2报警值范围必须在-45.0℃~95.0℃之间"},
        {"L2 above L1", [=](UsbConfigForm& f) { row(f, R::L2, "21"); },
         "温度低于2报警值不能大于温度低于1报警值"},
        {"L2 out of range", [=](UsbConfigForm& f) { row(f, R::L2, "-46"); },
         "温度低于2报警值范围必须在-45.0℃~95.0℃之间"},
        {"H3 below H2",
         [=](UsbConfigForm& f) {
             // H3 below H2 fails on order: 35 against 40.
             row(f, R::H2, "40");
             row(f, R::H3, "35");
         },
         "温度高于3报警值不能小于温度高于2报警值"},
        {"HH above 100", [=](UsbConfigForm& f) { row(f, R::HH, "100.5"); },
         "湿度高于1报警值范围必须在0%~100%之间"},
        {"HL not a number", [=](UsbConfigForm& f) { row(f, R::HL, "x"); }, "请设置湿度低于1报警值"},
        {"HH below HL",
         [=](UsbConfigForm& f) {
             // For humidity, HH below HL fails but equal values pass, as the 1-degree gap applies
             // only to temperature rows.
             row(f, R::HH, "40");
             row(f, R::HL, "40.5");
         },
         "湿度高于1报警值不能小于湿度低于1报警值"},
        {"HH equal HL: no gap rule",
         [=](UsbConfigForm& f) {
             row(f, R::HH, "40");
             row(f, R::HL, "40");
         },
         nullptr},
        {"timed start 60 s ahead",
         [](UsbConfigForm& f) {
             f.StartMode = 2;
             // The timed start must be at least 60 s after now (08:00). 08:01 passes, and 59.9 s
             // ahead fails.
             f.StartTime = utc(8, 1);
         },
         nullptr},
        {"timed start 59.9 s ahead",
         [](UsbConfigForm& f) {
             f.StartMode = 2;
             f.StartTime = utc(8, 0, 59).addMSecs(900);
         },
         "启动时间必须晚于当前时间一分钟"},
        {"interval 10 s",
         [](UsbConfigForm& f) {
             f.IntervalM = 0;
             // Hours, minutes and seconds are summed, and only a total of 0 fails.
             f.IntervalS = 10;
         },
         nullptr},
        {"interval 0", [](UsbConfigForm& f) { f.IntervalM = 0; }, "记录间隔不能为0"},
        {"delay 24 h", [](UsbConfigForm& f) { f.row(R::L1).hours = 24; }, nullptr},
        {"delay 24 h 10 s",
         [](UsbConfigForm& f) {
             // The alarm delay limit is 24 h inclusive: 86400 s passes and 86410 s fails.
             f.row(R::L1).hours = 24;
             f.row(R::L1).seconds = 10;
         },
         "报警延迟不能超过24小时"},
        {"delay of a row that is off", [](UsbConfigForm& f) { f.row(R::HH).hours = 25; }, nullptr},
    };
    // Each case starts from a fresh valid form, so cases do not affect one another.
    for (const Case& c : cases) {
        UsbConfigForm f = validForm();
        c.change(f);
        // For H2 against H1, 29 fails the order check and 30 fails the 1-degree gap, so order is
        // checked before the gap.
        const auto message = checkConfig(f, logger(), utc(8));
        if (c.message) {
            EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.what;
        } else {
            EXPECT_EQ(message, std::nullopt) << c.what;
        }
    }
}

// The Fahrenheit range comes from the logger's Celsius limits: 85 °C = 185 °F and -40 °C = -40 °F,
// both ends inclusive.
TEST(UsbConfigRulesCheck, FahrenheitRangeUsesTheModelsLimits) {
    UsbConfigLogger l = logger();
    l.tempMax = 85;
    l.tempMin = -40;
    UsbConfigForm f = validForm();
    f.TempUnit = 1;
    f.row(R::H1).value = "185";
    f.row(R::L1).value = "-40";
    EXPECT_EQ(checkConfig(f, l, utc(8)), std::nullopt);
    f.row(R::H1).value = "185.1";
    EXPECT_EQ(checkConfig(f, l, utc(8)), QString("温度高于1报警值范围必须在-40.0℉~185.0℉之间"));
}

TEST(UsbConfigRulesLoggers, GaugeSaveRuleAndModelAnswers) {
    using C = BatteryGauge::Colour;
    // batteryGauge maps a level code to a colour and a fill fraction. Codes 2 and 7 leave the
    // colour as it is.
    EXPECT_EQ(batteryGauge(0), (BatteryGauge{C::Purple, 1.0}));
    EXPECT_EQ(batteryGauge(2), (BatteryGauge{C::Unchanged, 0.0}));
    EXPECT_EQ(batteryGauge(3), (BatteryGauge{C::Green, 0.5}));
    EXPECT_EQ(batteryGauge(7), (BatteryGauge{C::Unchanged, 1.0}));

    Nerin41U disposable;
    const UsbConfigLogger l = UsbConfigLogger::from(disposable);
    EXPECT_EQ(l.deviceName, "Nerin-41U");
    EXPECT_TRUE(l.isDisposable);
    DeviceConfig c;
    // A single-use logger can be saved at status 6 but not at 7.
    c.DeviceStatus = 6;
    EXPECT_TRUE(saveAllowed(l, c));
    c.DeviceStatus = 7;
    EXPECT_FALSE(saveAllowed(l, c));
    KIV_6Y kiv;
    UsbConfigLogger refusing = UsbConfigLogger::from(kiv);
    EXPECT_TRUE(saveAllowed(refusing, c));  // not single-use
    // A logger that refuses configuration is refused even at status 0.
    refusing.isAllowSetCofnig = false;
    c.DeviceStatus = 0;
    EXPECT_FALSE(saveAllowed(refusing, c));
}

// Every record cycle the screen offers can be saved on every USB model: the cycle's interval is
// never 0 (the 8,000- and 100,000-record models have no published table column), the checks
// pass, and the capacity written is a count the logger's memory holds.
TEST(UsbConfigRulesCycle, EveryOfferedCycleIsSavableOnEveryModel) {
    // Class names are built through the archive registry, so each name must be registered and
    // produce a Device.
    static const char* const kModels[] = {
        "Davon6Device", "Nerin94Device", "Nerin8",    "Nerin84",    "HalVin97",  "HalVin97Q",
        "Nerin44",      "Nerin88",       "Nerin46",   "Nerin45",    "QOR84",     "QOR84Q",
        "HalVinZV8",    "DavOn6Z",       "DavOn6Ble", "Nerin41",    "Nerin41U",  "WExa47",
        "WExa47Q",      "Wexa47X",       "Wexa47XQ",  "Wexa477",    "Wexa477Q",  "Wexa477X",
        "Wexa477XQ",    "DavOn_3",       "Wexa477XK", "WExaD477",   "WExaD477Q", "WExaD477X",
        "WExaD477XQ",   "Wexa477XJ",     "KIV_6Y",    "Wexa477Mjx", "DavOn3Wvx", "DavON6VQ",
        "DavON6VX",     "DavOn6Wvx",     "DavON6V",   "DavON6VQX",  "DavON6OVX", "DavOn6Mjx",
        "Nerin84Q",     "DavON4",        "DavON4VQ",  "DavON4D",    "TinyUSB",   "Nerin_2V"};
    const CapacityTable table = makeCapaticyDict();
    QSet<int> capacities;
    for (const char* className : kModels) {
        const auto device = std::dynamic_pointer_cast<Device>(
            ArchiveClassRegistry::sharedInstance().make(QString::fromLatin1(className)));
        ASSERT_TRUE(device) << className;
        const UsbConfigLogger model = UsbConfigLogger::from(*device);
        // Capacities are collected so the end can confirm that the 8000- and 100000-record models
        // were among those run.
        capacities.insert(model.deviceCapaticy);
        for (const DictEntry& cycle : logCycleDayOptions()) {
            SCOPED_TRACE(std::string(className) + " " + std::to_string(cycle.value) + " days");
            UsbConfigForm f = validForm();
            f.recordCycle = true;
            f.LogCycleDay = cycle.value;
            // Fills the interval fields from the table entry, or the computed rule, for this
            // capacity and cycle.
            selectInterval(f, table, model.deviceCapaticy);
            EXPECT_GT(intervalSeconds(f.IntervalH, f.IntervalM, f.IntervalS), 0);
            EXPECT_EQ(checkConfig(f, model, utc(8)), std::nullopt);
            DeviceConfig c;
            genConfig(f, model, table, c, utc(8), 0);
            ASSERT_TRUE(c.Capaticy);
            // The written count must fit the logger's memory. Below, count - 1 intervals must span
            // the cycle to within one interval.
            EXPECT_LE(*c.Capaticy, model.deviceCapaticy);
            // The records fill the whole cycle at the chosen interval.
            EXPECT_GE(int64_t(*c.Capaticy - 1) * *c.Interval,
                      int64_t(cycle.value) * 86400 - *c.Interval);
        }
    }
    EXPECT_TRUE(capacities.contains(8000));
    EXPECT_TRUE(capacities.contains(100000));
}
