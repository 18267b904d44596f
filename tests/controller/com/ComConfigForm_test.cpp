// Loading a serial configuration into the screen's values and encoding the values back.
#include "controller/com/ComConfigForm.h"

#include <gtest/gtest.h>

#include "devices/DeviceConfig.h"

namespace {

// The capabilities of a model that has the additional block, a second probe, humidity and room for
// 16000 readings.
ComLoggerCapabilities kiv3() {
    ComLoggerCapabilities caps;
    caps.deviceName = "KIV-3";
    caps.isSupportAdditional = true;
    caps.isSuportDoubleTemp = true;
    caps.hasHumidity = true;
    caps.deviceCapaticy = 16000;
    return caps;
}

// A model with none of the optional capabilities, so the screen must disable the controls that
// need them.
ComLoggerCapabilities nerin2() {
    ComLoggerCapabilities caps;
    caps.deviceName = "Nerin-2";
    caps.deviceCapaticy = 16000;
    return caps;
}

// A full configuration as a logger would report it. comProtolVer 1 is what lets dailyExtremum
// load, as the case that sets it to 0 shows.
DeviceConfig serialConfig() {
    DeviceConfig c;
    c.Serial = "S-100";
    c.deviceTime = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    c.station = 7;
    c.oldStation = 7;
    c.TravelDesc = "Cold room 3";
    c.Interval = 3725;  // 1 h 2 min 5 s
    c.AllowPause = 0x13;
    c.StartDelay = 0x21;
    c.TempUnits = 0x31;
    c.Alarmtone = 2;
    c.WarningInterval = 5;
    c.TimeShow = 3;
    c.IntervalShortened = 0x13;
    c.StorageMode = 0x31;
    c.KeyTone = 0x31;
    c.dailyExtremum = 0x13;
    c.comProtolVer = 1;
    c.TempAlarmHigh1 = 8.0f;
    c.TempAlarmLow1 = 2.24f;
    c.HumiAlarmHigh = 75.5f;
    c.HumiAlarmLow = 30;
    c.CalibrationTemp = -0.5f;
    c.CalibrationHumi = 1.2f;
    c.sensorType = 21;
    return c;
}

}  // namespace

TEST(ComConfigForm, LoadShowsTheConfigurationAsControlValues) {
    // 3725 s splits as 3725 / 3600 = 1 h, then 125 / 60 = 2 min, leaving 5 s.
    const ComConfigLoad load = loadComConfig(serialConfig(), kiv3());
    EXPECT_EQ(load.serial, "S-100");
    EXPECT_TRUE(load.deviceTime.has_value());
    EXPECT_EQ(load.stationNO, "7");
    EXPECT_EQ(load.travelDesc, "Cold room 3");
    EXPECT_EQ(load.intervalH, 1);
    EXPECT_EQ(load.intervalM, 2);
    EXPECT_EQ(load.intervalS, 5);
    EXPECT_EQ(load.startDelay, 0x21);
    EXPECT_EQ(load.tempUnit, 0x31);
    EXPECT_EQ(load.alarmInterval, 5);
    EXPECT_EQ(load.showTime, 3);
    EXPECT_EQ(load.IntervalShort, 0x13);
    EXPECT_EQ(load.storageMode, 0x31);
    EXPECT_EQ(load.DailyExtremum, 0x13);
    EXPECT_EQ(load.sensorType, 21);
    // Temperatures always get one decimal, so 8 shows as 8.0. Humidity gets its shortest form, so
    // 30 shows as 30 and 75.5 as 75.5.
    EXPECT_EQ(load.tempUpLimit, "8.0");
    EXPECT_EQ(load.tempLowLimit, "2.2");  // one decimal
    EXPECT_EQ(load.humiUpLimit, "75.5");
    EXPECT_EQ(load.humiLowLimit, "30");
    EXPECT_EQ(load.tempCalibration, "-0.5");
    EXPECT_EQ(load.humiCalibration, "1.2");
}

TEST(ComConfigForm, SettingsTheLoggerDidNotReportAreNotShownAsCodes) {
    DeviceConfig reported = serialConfig();
    ComConfigLoad load = loadComConfig(reported, kiv3());
    // An Unread flag is set only when its optional field is empty, so the screen can mark a
    // missing value instead of showing a code.
    EXPECT_FALSE(load.alarmIntervalUnread || load.showTimeUnread);
    // A code of 0 is a value the logger reported.
    reported.WarningInterval = 0;
    reported.TimeShow = 0;
    load = loadComConfig(reported, kiv3());
    EXPECT_FALSE(load.alarmIntervalUnread || load.showTimeUnread);

    // Its additional block could not be read.
    DeviceConfig unread = serialConfig();
    // reset empties the optional fields, as happens when the logger's additional block could not
    // be read.
    unread.WarningInterval.reset();
    unread.TimeShow.reset();
    load = loadComConfig(unread, kiv3());
    EXPECT_TRUE(load.alarmIntervalUnread && load.showTimeUnread);
}

TEST(ComConfigForm, LoadDisablesWhatTheLoggerOrConfigurationLacks) {
    // A model without the additional block or a second probe, and a configuration (a template)
    // without protocol version, serial number, clock, station or limits.
    DeviceConfig bare;
    // Only the interval is set, so every optional field is empty.
    bare.Interval = 45;
    const ComConfigLoad load = loadComConfig(bare, nerin2());
    EXPECT_FALSE(load.serial.has_value());
    EXPECT_FALSE(load.deviceTime.has_value());
    // An absent station shows as 0. An absent temperature limit shows as 0.0, while for this model
    // without humidity the humidity limit shows as empty text.
    EXPECT_EQ(load.stationNO, "0");
    EXPECT_EQ(load.travelDesc, "");
    // The optional codes are empty, so each one converts to false inside the ||.
    EXPECT_FALSE(load.alarmInterval || load.showTime || load.IntervalShort || load.storageMode);
    EXPECT_FALSE(load.DailyExtremum.has_value());
    EXPECT_FALSE(load.sensorType.has_value());
    EXPECT_EQ(load.intervalS, 45);
    EXPECT_EQ(load.tempUpLimit, "0.0");
    EXPECT_EQ(load.humiUpLimit, "");

    // The capability answers come from the logger, the protocol version from the configuration.
    DeviceConfig oldFirmware = serialConfig();
    // Protocol version 0 drops the daily extremum, but showTime stays because it follows the
    // model's additional block, not the version.
    oldFirmware.comProtolVer = 0;
    const ComConfigLoad old = loadComConfig(oldFirmware, kiv3());
    EXPECT_FALSE(old.DailyExtremum.has_value());
    EXPECT_EQ(old.showTime, 3);
}

TEST(ComConfigForm, LoadOfAnIntervalBeyondTheSelectorsSplitsItPlainly) {
    DeviceConfig c;
    c.Interval = 90000;  // 25 h: no hour option; the screen reads that selector as 0
    const ComConfigLoad load = loadComConfig(c, nerin2());
    // 90000 / 3600 gives 25 h with nothing left over, so the hour value is not capped at the
    // selector's range.
    EXPECT_EQ(load.intervalH, 25);
    EXPECT_EQ(load.intervalM, 0);
    c.Interval = -5;  // a damaged template
    // A negative interval loads as 0 seconds.
    EXPECT_EQ(loadComConfig(c, nerin2()).intervalS, 0);
}

TEST(ComConfigForm, EncodingWritesTheControlsAndResetsTheRowsTheScreenHasNot) {
    DeviceConfig c = serialConfig();
    c.TempAlarmHigh3 = 55;
    c.TempAlarmHigh2 = 45;
    c.TempAlarmLow2 = -30;
    c.TempAlarmType = 3;
    c.TH1Type = 1;
    c.TempAlarmHighDelay1 = 600;
    c.HumiAlarmLowDelay = 60;

    // genComConfig writes the form into an existing configuration in place, so fields the form has
    // no control for keep or reset their values as checked below.
    ComConfigForm f;
    // The text 12.7 is written as station 12.
    f.stationNO = "12.7";
    f.travelDesc = "Truck 9";
    f.intervalH = 0;
    f.intervalM = 10;
    f.intervalS = 30;
    f.keyStop = 0x31;
    f.startDelay = 0x60;
    f.tempUnit = 0x13;
    f.alarm = 1;
    f.alarmInterval = 15;
    f.showTime = 5;
    f.DailyExtremum = 0x31;
    f.IntervalShort = 0x31;
    f.keyTone = 0x13;
    f.storageMode = 0x13;
    f.sensorType = 49;
    f.tempUpLimit = "46.4";
    f.tempLowLimit = "-4";
    // A text that is not a number is written as 0, and so is an empty humidity limit.
    f.tempCalibration = "abc";
    f.humiUpLimit = "";
    f.humiLowLimit = "10.5";
    f.humiCalibration = "-2.5";
    genComConfig(f, c);

    // Alarm types and the alarm rows that have no control on this screen are reset: upper levels 3
    // and 2 and lower level 2 become 300, and every delay and per-row type becomes 0.
    EXPECT_EQ(c.TempAlarmType, 0);
    EXPECT_EQ(c.HumiAlarmType, 0);
    EXPECT_EQ(c.TempAlarmHigh3, 300);
    EXPECT_EQ(c.TempAlarmHigh2, 300);
    EXPECT_EQ(c.TempAlarmLow2, 300);
    for (const auto* delay :
         {&c.TempAlarmHighDelay3, &c.TempAlarmHighDelay2, &c.TempAlarmHighDelay1,
          &c.TempAlarmLowDelay1, &c.TempAlarmLowDelay2, &c.HumiAlarmHighDelay, &c.HumiAlarmLowDelay,
          &c.TH3Type, &c.TH2Type, &c.TH1Type, &c.TL1Type, &c.TL2Type, &c.HHType, &c.HLType})
        EXPECT_EQ(*delay, 0);
    // 0 × 3600 + 10 × 60 + 30 = 630 s.
    EXPECT_EQ(c.Interval, 630);
    EXPECT_EQ(c.station, 12);
    EXPECT_FLOAT_EQ(*c.TempAlarmHigh1, 46.4f);
    EXPECT_FLOAT_EQ(*c.TempAlarmLow1, -4);
    EXPECT_FLOAT_EQ(*c.CalibrationTemp, 0);  // not a number
    EXPECT_FLOAT_EQ(*c.HumiAlarmHigh, 0);    // empty (a logger without humidity)
    EXPECT_FLOAT_EQ(*c.HumiAlarmLow, 10.5f);
    EXPECT_FLOAT_EQ(*c.CalibrationHumi, -2.5f);
    // The form and configuration names differ: keyStop goes to AllowPause, alarm to Alarmtone,
    // showTime to TimeShow, and alarmInterval to WarningInterval.
    EXPECT_EQ(c.AllowPause, 0x31);
    EXPECT_EQ(c.StartDelay, 0x60);
    EXPECT_EQ(c.KeyTone, 0x13);
    EXPECT_EQ(c.Alarmtone, 1);
    EXPECT_EQ(c.TempUnits, 0x13);
    EXPECT_EQ(c.StorageMode, 0x13);
    EXPECT_EQ(c.IntervalShortened, 0x31);
    EXPECT_EQ(c.TimeShow, 5);
    EXPECT_EQ(c.WarningInterval, 15);
    EXPECT_EQ(c.TravelDesc, "Truck 9");
    EXPECT_EQ(c.sensorType, 49);
    EXPECT_EQ(c.dailyExtremum, 0x31);
    // Identity, clock and the station the logger answers to stay.
    EXPECT_EQ(c.Serial, "S-100");
    EXPECT_EQ(c.oldStation, 7);
    EXPECT_EQ(c.deviceTime, serialConfig().deviceTime);
}

TEST(ComConfigForm, EncodingIntoANewRecordLeavesIdentityAndDailyExtremumAbsent) {
    // What a template holds: a new record has no protocol version, so no daily extremum.
    DeviceConfig fresh;
    ComConfigForm f;
    // DailyExtremum is set in the form but not written, because the new record has no protocol
    // version.
    f.DailyExtremum = 0x13;
    f.intervalM = 1;
    genComConfig(f, fresh);
    EXPECT_FALSE(fresh.dailyExtremum.has_value());
    EXPECT_FALSE(fresh.Serial.has_value());
    EXPECT_FALSE(fresh.TravelNum.has_value());
    EXPECT_FALSE(fresh.deviceTime.has_value());
    // intervalM of 1 alone gives 60 s, and an empty stationNO gives station 0.
    EXPECT_EQ(fresh.Interval, 60);
    EXPECT_EQ(fresh.station, 0);
}
