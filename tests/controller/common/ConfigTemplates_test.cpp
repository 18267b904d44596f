// Fitting a template to the logger it is loaded for: what the logger cannot take stays the
// logger's own and is named; the codes both kinds of logger share are translated.
#include "controller/common/ConfigTemplates.h"

#include <gtest/gtest.h>

#include "devices/DeviceConfig.h"

namespace {

DeviceConfig usbLogger() {
    DeviceConfig c;
    c.TempUnits = 0;
    c.AllowPause = 0;
    c.StartDelay = 1800;
    c.HumiAlarmHigh = 300;
    c.HumiAlarmLow = 300;
    c.HumiAlarmHighDelay = 0;
    c.HHType = 0;
    c.CalibrationHumi = 0;
    c.TempAlarmHigh1 = 8;
    return c;
}

}  // namespace

TEST(ConfigTemplates, AHumidityTemplateOnATemperatureOnlyLoggerKeepsTheLoggersHumidity) {
    const DeviceConfig logger = usbLogger();
    DeviceConfig t = logger;
    t.HumiAlarmHigh = 80;
    t.HumiAlarmLow = 20;
    t.HumiAlarmHighDelay = 600;
    t.TempAlarmHigh1 = 12;
    const QStringList left = ConfigTemplates::fitToLogger(t, logger, true, false, false);
    EXPECT_EQ(left, (QStringList{"HumiAlarmHigh", "HumiAlarmLow", "HumiAlarmHighDelay"}));
    EXPECT_EQ(t.HumiAlarmHigh, 300.0f);
    EXPECT_EQ(t.HumiAlarmHighDelay, 0);
    EXPECT_EQ(t.TempAlarmHigh1, 12.0f);  // what the logger has is taken

    // The same template on a humidity logger is taken whole.
    DeviceConfig whole = logger;
    whole.HumiAlarmHigh = 80;
    EXPECT_TRUE(ConfigTemplates::fitToLogger(whole, logger, true, true, false).isEmpty());
    EXPECT_EQ(whole.HumiAlarmHigh, 80.0f);
}

TEST(ConfigTemplates, ASerialTemplateOnAUsbLoggerTranslatesSharedCodesAndLeavesTheRest) {
    const DeviceConfig logger = usbLogger();
    DeviceConfig t;  // what the serial screen exports
    t.TempUnits = 0x13;
    t.AllowPause = 0x31;
    t.StartDelay = 0x21;  // a serial code, not seconds
    t.StorageMode = 0x31;
    t.station = 3;
    t.TempAlarmType = 1;
    t.TempAlarmHigh1 = 46.4f;
    const QStringList left = ConfigTemplates::fitToLogger(t, logger, true, true, false);
    EXPECT_EQ(left, (QStringList{"StartDelay", "StorageMode", "station"}));
    EXPECT_EQ(t.TempUnits, 1);
    EXPECT_EQ(t.AllowPause, 0);
    EXPECT_EQ(t.StartDelay, 1800);
    EXPECT_FALSE(t.station);
    EXPECT_EQ(t.TempAlarmType, 2);
    EXPECT_EQ(t.TempAlarmHigh1, 46.4f);
}

TEST(ConfigTemplates, AUsbTemplateOnASerialLoggerTranslatesTheUnit) {
    DeviceConfig logger;
    logger.TempUnits = 0x31;
    logger.StartDelay = 0x10;
    DeviceConfig t = usbLogger();
    t.TempUnits = 1;
    const QStringList left = ConfigTemplates::fitToLogger(t, logger, false, true, false);
    EXPECT_EQ(t.TempUnits, 0x13);
    EXPECT_EQ(t.AllowPause, 0x31);
    EXPECT_EQ(t.StartDelay, 0x10);
    EXPECT_TRUE(left.contains("StartDelay"));
}
