// A template sets a setting only where the logger it came from has it and the logger it is
// loaded for offers it; everything else stays the logger's own, and what was left out is named.
#include "controller/common/templates/TemplateSettings.h"

#include <gtest/gtest.h>

#include "devices/DeviceConfig.h"

namespace {

using Kind = ConfigurationScreen::Kind;

QSet<QString> allOf(Kind kind) {
    const QStringList keys = TemplateSettings::keys(kind);
    return QSet<QString>(keys.begin(), keys.end());
}

QSet<QString> without(QSet<QString> set, const QStringList& keys) {
    for (const QString& k : keys) set.remove(k);
    return set;
}

// A USB logger of protocol generation 3 (off limit 400), in Celsius.
DeviceConfig usbLogger() {
    DeviceConfig c;
    c.protolVer = 3;
    c.TempUnits = 0;
    c.Interval = 600;
    c.TravelDesc = QStringLiteral("logger");
    c.LedFlashing = 1;
    c.isPasswordEnable = 1;
    c.Password = QStringLiteral("123456");
    c.StartMode = 1;
    c.StartTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    c.StopMode = 0b110;
    c.TempAlarmType = 2;
    c.TempAlarmHigh1 = 8;
    c.TempAlarmLow1 = 2;
    c.TempAlarmHigh2 = 400;
    c.HumiAlarmHigh = 80;
    c.HumiAlarmLow = 20;
    c.CalibrationTemp = 0.5f;
    c.CalibrationHumi = 1;
    return c;
}

// What a serial screen of a temperature-and-humidity logger exports.
DeviceConfig serialTemplate() {
    DeviceConfig t;
    t.TempUnits = 0x13;  // Fahrenheit
    t.Interval = 120;
    t.TravelDesc = QStringLiteral("template");
    t.AllowPause = 0x31;
    t.StartDelay = 0x21;
    t.StorageMode = 0x31;
    t.TempAlarmHigh1 = 46.4f;
    t.TempAlarmLow1 = 35.6f;
    t.HumiAlarmHigh = 70;
    t.HumiAlarmLow = 30;
    t.CalibrationTemp = 1.8f;
    t.CalibrationHumi = -2;
    return t;
}

}  // namespace

TEST(TemplateSettings, ASettingTheLoggerDoesNotOfferStaysTheLoggersAndIsNamed) {
    DeviceConfig t = usbLogger();
    t.LedFlashing = 0;
    t.Interval = 60;
    DeviceConfig target = usbLogger();
    const auto fit =
        TemplateSettings::fit(t, target, Kind::Usb, without(allOf(Kind::Usb), {"LedFlashing"}));
    EXPECT_EQ(target.LedFlashing, 1);
    EXPECT_EQ(target.Interval, 60);
    EXPECT_EQ(fit.leftOut, QStringList{"LedFlashing"});
    EXPECT_TRUE(fit.applied.contains("Interval"));
}

TEST(TemplateSettings, ASettingTheTemplateDoesNotHoldStaysTheLoggersAndIsNamed) {
    // A template of a model without password protection carries none (the export leaves it out).
    DeviceConfig t = usbLogger();
    TemplateSettings::keepOffered(t, Kind::Usb, without(allOf(Kind::Usb), {"Password"}));
    EXPECT_FALSE(t.isPasswordEnable);
    EXPECT_FALSE(t.Password);
    DeviceConfig target = usbLogger();
    target.Password = QStringLiteral("654321");
    const auto fit = TemplateSettings::fit(t, target, Kind::Usb, allOf(Kind::Usb));
    EXPECT_EQ(target.isPasswordEnable, 1);
    EXPECT_EQ(target.Password, QStringLiteral("654321"));
    EXPECT_TRUE(fit.notInTemplate.contains("Password"));
    EXPECT_FALSE(fit.applied.contains("Password"));
}

TEST(TemplateSettings, AStartTimeTravelsOnlyWithATimedStart) {
    DeviceConfig t = usbLogger();
    t.StartTime = QDateTime(QDate(2027, 5, 6), QTime(7, 8, 9));
    DeviceConfig target = usbLogger();
    TemplateSettings::fit(t, target, Kind::Usb, allOf(Kind::Usb));
    EXPECT_EQ(target.StartTime, usbLogger().StartTime);
    t.StartMode = 2;
    TemplateSettings::fit(t, target, Kind::Usb, allOf(Kind::Usb));
    EXPECT_EQ(target.StartTime, t.StartTime);
    EXPECT_EQ(target.StartMode, 2);
}

TEST(TemplateSettings, TheStopButtonIsTheOnlyStopBitATemplateSets) {
    DeviceConfig t = usbLogger();
    t.StopMode = 0b001;
    DeviceConfig target = usbLogger();
    TemplateSettings::fit(t, target, Kind::Usb, allOf(Kind::Usb));
    EXPECT_EQ(target.StopMode, 0b111);
}

TEST(TemplateSettings, AnAlarmRowOffStaysOffOnALoggerOfAnotherOffLimit) {
    DeviceConfig t = usbLogger();
    t.protolVer = 0;  // off at 300
    t.TempAlarmHigh3 = 300;
    t.TempAlarmHigh1 = 12.5f;
    DeviceConfig target = usbLogger();  // off at 400
    TemplateSettings::fit(t, target, Kind::Usb, allOf(Kind::Usb));
    EXPECT_EQ(target.TempAlarmHigh3, 400.0f);
    EXPECT_EQ(target.TempAlarmHigh1, 12.5f);
}

TEST(TemplateSettings, ASerialTemplateOnAUsbLoggerTakesOnlyWhatMeansTheSameOnBoth) {
    DeviceConfig t = serialTemplate();
    DeviceConfig target = usbLogger();
    const auto fit = TemplateSettings::fit(t, target, Kind::Usb, allOf(Kind::Usb));
    EXPECT_EQ(target.Interval, 120);
    EXPECT_EQ(target.TravelDesc, QStringLiteral("template"));
    // The logger stays in Celsius, and the calibration is converted into it.
    EXPECT_EQ(target.TempUnits, 0);
    EXPECT_FLOAT_EQ(*target.CalibrationTemp, 1.0f);
    EXPECT_EQ(target.CalibrationHumi, -2.0f);
    // Limits, delays, codes of the other kind: the logger's own.
    EXPECT_EQ(target.TempAlarmHigh1, 8.0f);
    EXPECT_EQ(target.StartDelay, usbLogger().StartDelay);
    EXPECT_EQ(target.AllowPause, usbLogger().AllowPause);
    for (const char* key : {"TempUnits", "TempHigh", "TempLow", "HumiHigh", "HumiLow", "AllowPause",
                            "StartDelay", "StorageMode"})
        EXPECT_TRUE(fit.leftOut.contains(key)) << key;
}

TEST(TemplateSettings, AUnitThatIsTheLoggersAlreadyIsNoLoss) {
    DeviceConfig t = serialTemplate();
    t.TempUnits = 0x31;
    DeviceConfig target = usbLogger();
    const auto fit = TemplateSettings::fit(t, target, Kind::Usb, allOf(Kind::Usb));
    EXPECT_FALSE(fit.leftOut.contains("TempUnits"));
    EXPECT_EQ(target.TempUnits, 0);
}

TEST(TemplateSettings, TheSecondChannelTravelsOnlyWhereItMeansTheSame) {
    DeviceConfig twoProbes = serialTemplate();
    twoProbes.sensorType = 23;
    DeviceConfig humidity = serialTemplate();
    humidity.TempUnits = 0x31;
    humidity.sensorType = 19;
    humidity.HumiAlarmHigh = 90;
    const auto fit = TemplateSettings::fit(twoProbes, humidity, Kind::Com,
                                           without(allOf(Kind::Com), {"SensorType"}));
    EXPECT_EQ(humidity.HumiAlarmHigh, 90.0f);
    EXPECT_TRUE(fit.leftOut.contains("HumiHigh"));
    EXPECT_TRUE(fit.leftOut.contains("CalibrationHumi"));
}

TEST(TemplateSettings, ASerialTemplateKeepsOnlyTheSettingsItsScreenOffers) {
    DeviceConfig t = serialTemplate();
    t.station = 7;
    t.TempAlarmType = 0;
    t.TempAlarmHigh2 = 300;
    t.TempAlarmHighDelay1 = 0;
    t.HHType = 0;
    TemplateSettings::keepOffered(
        t, Kind::Com,
        without(allOf(Kind::Com), {"HumiHigh", "HumiLow", "CalibrationHumi", "StorageMode"}));
    EXPECT_FALSE(t.station);
    EXPECT_FALSE(t.TempAlarmType);
    EXPECT_FALSE(t.TempAlarmHigh2);
    EXPECT_FALSE(t.TempAlarmHighDelay1);
    EXPECT_FALSE(t.HHType);
    EXPECT_FALSE(t.HumiAlarmHigh);
    EXPECT_FALSE(t.CalibrationHumi);
    EXPECT_FALSE(t.StorageMode);
    EXPECT_EQ(t.TempAlarmHigh1, 46.4f);
    EXPECT_EQ(t.Interval, 120);
    EXPECT_EQ(TemplateSettings::sourceKind(t), Kind::Com);
}

TEST(TemplateSettings, TheMessageNamesSettingsInTheScreensWords) {
    TemplateSettings::Fit fit;
    fit.leftOut = {"LedFlashing", "HumiHigh"};
    fit.notInTemplate = {"Password"};
    const QString text = TemplateSettings::describe(fit, Kind::Usb);
    EXPECT_TRUE(text.contains(QStringLiteral("LED闪烁"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("上限(湿度)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("设置密码"))) << text.toStdString();
    EXPECT_TRUE(TemplateSettings::describe({}, Kind::Usb).isEmpty());
}
