// A template sets a setting only where the logger it came from has it and the logger it is
// loaded for offers it; everything else stays the logger's own, and what was left out is named.
// Every value travels with what gives it its meaning: its kind of logger (recorded, never guessed
// from a value), its unit, its channel.
#include "controller/common/templates/TemplateSettings.h"

#include <gtest/gtest.h>

#include "base/StringHelper.h"
#include "devices/DeviceConfig.h"

namespace {

using Kind = ConfigurationScreen::Kind;
using TemplateSettings::Origin;
using TemplateSettings::Target;

QSet<QString> allOf(Kind kind) {
    const QStringList keys = TemplateSettings::keys(kind);
    return QSet<QString>(keys.begin(), keys.end());
}

QSet<QString> without(QSet<QString> set, const QStringList& keys) {
    for (const QString& k : keys) set.remove(k);
    return set;
}

Target target(Kind kind, QSet<QString> offered, QList<int> sensorTypes = {19, 21, 49}) {
    return Target{kind, std::move(offered), std::move(sensorTypes)};
}

Target everything(Kind kind) {
    return target(kind, allOf(kind));
}

const Origin kUsbOrigin{Kind::Usb, QStringLiteral("Wexa477Q"), true};
const Origin kSerialOrigin{Kind::Com, QStringLiteral("Nerin-2QY"), true};
const Origin kTwoProbeOrigin{Kind::Com, QStringLiteral("Nerin-34"), true};

QStringList refusedKeys(const TemplateSettings::Fit& fit) {
    QStringList out;
    for (const auto& [key, reason] : fit.refused) out << key;
    return out;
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
    c.AllowPause = 1;
    c.StartMode = 1;
    c.StartDelay = 600;
    c.StartTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
    c.TimeZone = 8;
    c.TimeZoneMin = 0;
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
    t.KeyTone = 0x13;
    t.Alarmtone = 0x13;
    t.StorageMode = 0x31;
    t.TempAlarmHigh1 = 46.4f;
    t.TempAlarmLow1 = 35.6f;
    t.HumiAlarmHigh = 70;
    t.HumiAlarmLow = 30;
    t.CalibrationTemp = 1.8f;
    t.CalibrationHumi = -2;
    t.sensorType = 19;
    return t;
}

// A serial logger in Celsius measuring humidity.
DeviceConfig serialLogger() {
    DeviceConfig c;
    c.TempUnits = 0x31;
    c.Interval = 300;
    c.TravelDesc = QStringLiteral("logger");
    c.AllowPause = 0x13;
    c.StartDelay = 0x10;
    c.KeyTone = 0x31;
    c.Alarmtone = 0x31;
    c.WarningInterval = 2;
    c.StorageMode = 0x13;
    c.IntervalShortened = 0x13;
    c.TimeShow = 1;
    c.TempAlarmHigh1 = 30;
    c.TempAlarmLow1 = 5;
    c.HumiAlarmHigh = 85;
    c.HumiAlarmLow = 15;
    c.CalibrationTemp = 0.3f;
    c.CalibrationHumi = 4;
    c.sensorType = 19;
    return c;
}

// A serial template as the exports before kind and model were recorded wrote it (every field
// the serial screen encodes, fillers included), from a Nerin-2: no humidity, no additional
// settings, no sensor type, so those fields hold whatever their disabled controls held.
DeviceConfig oldSerialTemplate() {
    DeviceConfig t;
    t.TempAlarmType = 0;
    t.HumiAlarmType = 0;
    t.TempAlarmHigh3 = 300;
    t.TempAlarmHigh2 = 300;
    t.TempAlarmLow2 = 300;
    t.TempAlarmHigh1 = 25;
    t.TempAlarmLow1 = 3;
    t.HumiAlarmHigh = 0;
    t.HumiAlarmLow = 0;
    for (auto f : {&DeviceConfig::TempAlarmHighDelay3, &DeviceConfig::TempAlarmHighDelay2,
                   &DeviceConfig::TempAlarmHighDelay1, &DeviceConfig::TempAlarmLowDelay1,
                   &DeviceConfig::TempAlarmLowDelay2, &DeviceConfig::HumiAlarmHighDelay,
                   &DeviceConfig::HumiAlarmLowDelay, &DeviceConfig::TH3Type, &DeviceConfig::TH2Type,
                   &DeviceConfig::TH1Type, &DeviceConfig::TL1Type, &DeviceConfig::TL2Type,
                   &DeviceConfig::HHType, &DeviceConfig::HLType})
        t.*f = 0;
    t.Interval = 900;
    t.CalibrationTemp = -0.5f;
    t.CalibrationHumi = 0;
    t.station = 3;
    t.AllowPause = 0x31;
    t.StartDelay = 0x11;
    t.KeyTone = 0x13;
    t.Alarmtone = 0x13;
    t.TempUnits = 0x31;
    t.StorageMode = 0;
    t.IntervalShortened = 0;
    t.TimeShow = 0;
    t.WarningInterval = 0;
    t.TravelDesc = QStringLiteral("old");
    t.sensorType = 0;
    return t;
}

// A USB template as the exports before kind and model were recorded wrote it: the logger's whole
// configuration, from a model without password protection (its fields then read "off, no
// password") and with the pause option every USB screen keeps disabled.
DeviceConfig oldUsbTemplate() {
    DeviceConfig t = usbLogger();
    t.Serial = QStringLiteral("A1234567");
    t.DeviceStatus = 1;
    t.isPasswordEnable = 0;
    t.Password = QString();
    t.AllowPause = 0;
    t.LedFlashing = 0;
    t.TimeShow = 0;
    t.TProbeType = 0;
    t.HProbeType = 0;
    t.MultiBoot = 0;
    t.LoopWhenFull = 0;
    t.TemporaryPDF = 1;
    t.PDFLanguage = 0;
    t.Interval = 300;
    t.TravelDesc = QStringLiteral("old usb");
    t.TravelNum = QStringLiteral("T-9");
    return t;
}

}  // namespace

TEST(TemplateSettings, ASettingTheLoggerDoesNotOfferStaysTheLoggersAndIsNamed) {
    DeviceConfig t = usbLogger();
    t.LedFlashing = 0;
    t.Interval = 60;
    DeviceConfig logger = usbLogger();
    const auto fit = TemplateSettings::fit(
        t, kUsbOrigin, logger, target(Kind::Usb, without(allOf(Kind::Usb), {"LedFlashing"})));
    EXPECT_EQ(logger.LedFlashing, 1);
    EXPECT_EQ(logger.Interval, 60);
    EXPECT_EQ(fit.leftOut, QStringList{"LedFlashing"});
    EXPECT_TRUE(fit.applied.contains("Interval"));
    EXPECT_FALSE(fit.oldTemplate);
}

TEST(TemplateSettings, ASettingTheTemplateDoesNotHoldStaysTheLoggersAndIsNamed) {
    // A template of a model without password protection carries none (the export leaves it out).
    DeviceConfig t = usbLogger();
    TemplateSettings::keepOffered(t, Kind::Usb, without(allOf(Kind::Usb), {"Password"}));
    EXPECT_FALSE(t.isPasswordEnable);
    EXPECT_FALSE(t.Password);
    DeviceConfig logger = usbLogger();
    logger.Password = QStringLiteral("654321");
    const auto fit = TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Usb));
    EXPECT_EQ(logger.isPasswordEnable, 1);
    EXPECT_EQ(logger.Password, QStringLiteral("654321"));
    EXPECT_TRUE(fit.notInTemplate.contains("Password"));
    EXPECT_FALSE(fit.applied.contains("Password"));
}

TEST(TemplateSettings, ModeDelayTimeAndZoneOfAStartTravelTogetherOrNotAtAll) {
    DeviceConfig t = usbLogger();
    t.StartMode = 2;
    t.StartDelay = 0;
    t.StartTime = QDateTime(QDate(2027, 5, 6), QTime(7, 8, 9));
    t.TimeZone = 20;  // UTC-4
    t.TimeZoneMin = 30;
    DeviceConfig logger = usbLogger();
    TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Usb));
    EXPECT_EQ(logger.StartMode, 2);
    EXPECT_EQ(logger.StartDelay, 0);
    // The time is a wall clock of the zone that comes with it: both are taken, so the moment
    // it stands for is the template's.
    EXPECT_EQ(logger.StartTime, t.StartTime);
    EXPECT_EQ(logger.TimeZone, 20);
    EXPECT_EQ(logger.TimeZoneMin, 30);

    // Without a timed start the start time is no setting: the logger's stays.
    t.StartMode = 1;
    t.StartDelay = 1800;
    logger = usbLogger();
    TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Usb));
    EXPECT_EQ(logger.StartMode, 1);
    EXPECT_EQ(logger.StartDelay, 1800);
    EXPECT_EQ(logger.StartTime, usbLogger().StartTime);
    EXPECT_EQ(logger.TimeZone, 20);

    // A hand-edited file with a timed start but no start time (or no zone) sets none of it.
    for (const auto& damage : std::vector<std::function<void(DeviceConfig&)>>{
             [](DeviceConfig& c) { c.StartTime.reset(); },
             [](DeviceConfig& c) { c.TimeZone.reset(); }}) {
        DeviceConfig broken = t;
        broken.StartMode = 2;
        damage(broken);
        logger = usbLogger();
        const auto fit = TemplateSettings::fit(broken, kUsbOrigin, logger, everything(Kind::Usb));
        EXPECT_EQ(logger.StartMode, 1);
        EXPECT_EQ(logger.StartDelay, 600);
        EXPECT_EQ(logger.TimeZone, 8);
        EXPECT_EQ(logger.StartTime, usbLogger().StartTime);
        EXPECT_TRUE(fit.notInTemplate.contains("Start"));
    }
}

TEST(TemplateSettings, TheStopButtonIsTheOnlyStopBitATemplateSets) {
    DeviceConfig t = usbLogger();
    t.StopMode = 0b001;
    DeviceConfig logger = usbLogger();
    TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Usb));
    EXPECT_EQ(logger.StopMode, 0b111);
}

TEST(TemplateSettings, AnAlarmRowOffStaysOffOnALoggerOfAnotherOffLimit) {
    DeviceConfig t = usbLogger();
    t.protolVer = 0;  // off at 300
    t.TempAlarmHigh3 = 300;
    t.TempAlarmHigh1 = 12.5f;
    DeviceConfig logger = usbLogger();  // off at 400
    TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Usb));
    EXPECT_EQ(logger.TempAlarmHigh3, 400.0f);
    EXPECT_EQ(logger.TempAlarmHigh1, 12.5f);

    // A number beyond the off limit is no "off": it reaches the screen's checks as it is.
    t.TempAlarmHigh1 = 9999;
    logger = usbLogger();
    TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Usb));
    EXPECT_EQ(logger.TempAlarmHigh1, 9999.0f);
}

TEST(TemplateSettings, ASerialTemplateOnAUsbLoggerTakesOnlyWhatMeansTheSameOnBoth) {
    DeviceConfig t = serialTemplate();
    DeviceConfig logger = usbLogger();
    const auto fit = TemplateSettings::fit(t, kSerialOrigin, logger, everything(Kind::Usb));
    EXPECT_EQ(logger.Interval, 120);
    EXPECT_EQ(logger.TravelDesc, QStringLiteral("template"));
    // The logger stays in Celsius; the calibration, an offset in the template's unit, is
    // converted into it.
    EXPECT_EQ(logger.TempUnits, 0);
    EXPECT_FLOAT_EQ(*logger.CalibrationTemp, 1.0f);
    EXPECT_EQ(logger.CalibrationHumi, -2.0f);
    // Limits, delays, codes of the other kind: the logger's own, each named once.
    EXPECT_EQ(logger.TempAlarmHigh1, 8.0f);
    EXPECT_EQ(logger.StartDelay, 600);
    EXPECT_EQ(logger.AllowPause, 1);
    EXPECT_EQ(logger.StopMode, 0b110);
    for (const char* key : {"TempUnits", "TempHigh", "TempLow", "HumiHigh", "HumiLow",
                            "StopByButton", "StartDelay", "StorageMode", "KeyTone", "Alarmtone"})
        EXPECT_EQ(fit.leftOut.count(key), 1) << key;
    // A USB screen shows no sensor type: it does not speak of one.
    EXPECT_FALSE(fit.leftOut.contains("SensorType"));
    EXPECT_FALSE(fit.notInTemplate.contains("SensorType"));
}

TEST(TemplateSettings, AUnitThatIsTheLoggersAlreadyIsNoLoss) {
    DeviceConfig t = serialTemplate();
    t.TempUnits = 0x31;
    DeviceConfig logger = usbLogger();
    const auto fit = TemplateSettings::fit(t, kSerialOrigin, logger, everything(Kind::Usb));
    EXPECT_FALSE(fit.leftOut.contains("TempUnits"));
    EXPECT_EQ(logger.TempUnits, 0);
}

TEST(TemplateSettings, TheKindOfATemplateIsWhatItRecordsElseWhatItsKeysShow) {
    // Recorded: even a unit code of neither kind does not make a serial template a USB one.
    DeviceConfig t = serialTemplate();
    t.TempUnits = 0;
    TemplateSettings::recordOrigin(t, Kind::Com, QStringLiteral("Nerin-2QY"));
    auto o = TemplateSettings::origin(t);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->kind, Kind::Com);
    EXPECT_TRUE(o->recorded);
    EXPECT_EQ(o->model, QStringLiteral("Nerin-2QY"));

    struct Case {
        const char* name;
        DeviceConfig config;
        std::optional<Kind> kind;
    };
    DeviceConfig serialOtherUnit = serialTemplate();
    serialOtherUnit.TempUnits = 0;
    DeviceConfig usbOddUnit = usbLogger();
    usbOddUnit.TempUnits = 0x13;
    DeviceConfig bogusMark = serialTemplate();
    bogusMark.templateKind = QStringLiteral("thermometer");
    DeviceConfig onlyShared;
    onlyShared.Interval = 60;
    onlyShared.TravelDesc = QStringLiteral("x");
    const Case cases[] = {
        {"old serial", oldSerialTemplate(), Kind::Com},
        {"serial, unit neither code", serialOtherUnit, Kind::Com},
        {"old usb", oldUsbTemplate(), Kind::Usb},
        {"usb, unit a serial code", usbOddUnit, Kind::Usb},
        {"unknown mark", bogusMark, Kind::Com},
        {"keys of neither kind", onlyShared, std::nullopt},
    };
    for (const Case& c : cases) {
        o = TemplateSettings::origin(c.config);
        EXPECT_EQ(o.has_value(), c.kind.has_value()) << c.name;
        if (o && c.kind) {
            EXPECT_EQ(o->kind, *c.kind) << c.name;
            EXPECT_FALSE(o->recorded) << c.name;
        }
    }
}

TEST(TemplateSettings, ATemplateOfAnUnknownUnitSetsNoTemperature) {
    // A serial logger showing "Other (0x00)" exported this.
    DeviceConfig t = serialTemplate();
    t.TempUnits = 0;

    DeviceConfig usb = usbLogger();
    auto fit = TemplateSettings::fit(t, kSerialOrigin, usb, everything(Kind::Usb));
    EXPECT_EQ(usb.CalibrationTemp, 0.5f);
    EXPECT_EQ(usb.TempAlarmHigh1, 8.0f);
    EXPECT_EQ(usb.HumiAlarmHigh, 80.0f);
    EXPECT_EQ(usb.StartDelay, 600);
    EXPECT_EQ(usb.Interval, 120);
    EXPECT_EQ(refusedKeys(fit), QStringList{"CalibrationTemp"});
    for (const char* key : {"TempHigh", "StartDelay", "KeyTone", "StopByButton"})
        EXPECT_TRUE(fit.leftOut.contains(key)) << key;

    DeviceConfig com = serialLogger();
    fit = TemplateSettings::fit(t, kSerialOrigin, com, everything(Kind::Com));
    EXPECT_EQ(com.TempUnits, 0x31);
    EXPECT_EQ(com.TempAlarmHigh1, 30.0f);
    EXPECT_EQ(com.TempAlarmLow1, 5.0f);
    EXPECT_EQ(com.CalibrationTemp, 0.3f);
    EXPECT_EQ(refusedKeys(fit),
              (QStringList{"TempUnits", "CalibrationTemp", "TempHigh", "TempLow"}));
    // What has no unit is taken, and said to be.
    EXPECT_EQ(com.StartDelay, 0x21);
    EXPECT_EQ(com.KeyTone, 0x13);
    EXPECT_TRUE(fit.applied.contains("StartDelay"));
    const QString text = TemplateSettings::describe(fit, Kind::Com);
    EXPECT_TRUE(text.contains(QStringLiteral("上限(温度)"))) << text.toStdString();
}

TEST(TemplateSettings, ATemperatureFollowsTheUnitTheLoggerEndsUpWith) {
    // The template switches the logger to Fahrenheit but holds no limits or calibration (a
    // hand-edited file): the logger's own stay what they mean, converted. Off rows stay off.
    DeviceConfig t = usbLogger();
    t.TempUnits = 1;
    t.TempAlarmType.reset();
    t.CalibrationTemp.reset();
    DeviceConfig logger = usbLogger();
    logger.TempAlarmHigh1 = 10;
    logger.CalibrationTemp = 1;
    auto fit = TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Usb));
    EXPECT_EQ(logger.TempUnits, 1);
    EXPECT_FLOAT_EQ(*logger.TempAlarmHigh1, 50.0f);
    EXPECT_FLOAT_EQ(*logger.TempAlarmLow1, 35.6f);
    EXPECT_EQ(logger.TempAlarmHigh2, 400.0f);
    EXPECT_FLOAT_EQ(*logger.CalibrationTemp, 1.8f);
    EXPECT_TRUE(fit.notInTemplate.contains("TempAlarms"));

    // A serial calibration crossing into a USB logger of the other unit.
    DeviceConfig s = serialTemplate();
    s.TempUnits = 0x31;
    s.CalibrationTemp = -1;
    logger = usbLogger();
    logger.TempUnits = 1;
    TemplateSettings::fit(s, kSerialOrigin, logger, everything(Kind::Usb));
    EXPECT_FLOAT_EQ(*logger.CalibrationTemp, -1.8f);
}

TEST(TemplateSettings, ARefusedTemperatureKeepsTheUnitAndEveryTemperatureTheLoggers) {
    // The screen refused one limit of a Fahrenheit template: nothing of the group is taken, so
    // no number is left in a unit it was not meant in.
    DeviceConfig t = usbLogger();
    t.TempUnits = 1;
    t.TempAlarmHigh1 = 50;
    t.CalibrationTemp = 1.8f;
    DeviceConfig logger = usbLogger();
    const QMap<QString, QString> refused{{"TempAlarms", QStringLiteral("温度报警: 9999")}};
    const auto fit = TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Usb), refused);
    EXPECT_EQ(logger.TempUnits, 0);
    EXPECT_EQ(logger.TempAlarmHigh1, 8.0f);
    EXPECT_EQ(logger.CalibrationTemp, 0.5f);
    EXPECT_EQ(refusedKeys(fit), (QStringList{"TempUnits", "CalibrationTemp", "TempAlarms"}));
    EXPECT_TRUE(fit.applied.contains("Interval"));
    const QString text = TemplateSettings::describe(fit, Kind::Usb);
    EXPECT_TRUE(text.contains(QStringLiteral("温度报警: 9999"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("温度单位"))) << text.toStdString();
}

TEST(TemplateSettings, TheSecondChannelMeansWhatTheSensorTypeTheLoggerEndsUpWithSays) {
    // A Nerin-34 set to internal + external temperature: its "humidity" fields are probe 2.
    DeviceConfig twoProbes = serialTemplate();
    twoProbes.TempUnits = 0x31;
    twoProbes.sensorType = 21;
    twoProbes.HumiAlarmHigh = 40;
    twoProbes.HumiAlarmLow = -10;
    twoProbes.CalibrationHumi = 0.5f;
    const QSet<QString> withRow = allOf(Kind::Com);
    const QSet<QString> noRow = without(withRow, {"SensorType"});
    // A model that shows no sensor type (KIV-6, QOR-34), one that shows it (Nerin-34), and one
    // whose list lacks the template's type.
    struct Case {
        const char* name;
        Target target;
        int sensorAfter;
        bool channelTaken;
    };
    const Case cases[] = {
        {"KIV-6", target(Kind::Com, noRow, {19, 49}), 19, false},
        {"QOR-34", target(Kind::Com, noRow, {19, 21, 49}), 19, false},
        {"Nerin-34", target(Kind::Com, withRow, {19, 21, 49}), 21, true},
    };
    for (const Case& c : cases) {
        DeviceConfig logger = serialLogger();
        const auto fit = TemplateSettings::fit(twoProbes, kTwoProbeOrigin, logger, c.target);
        EXPECT_EQ(logger.sensorType, c.sensorAfter) << c.name;
        EXPECT_EQ(logger.HumiAlarmHigh, c.channelTaken ? 40.0f : 85.0f) << c.name;
        EXPECT_EQ(logger.HumiAlarmLow, c.channelTaken ? -10.0f : 15.0f) << c.name;
        EXPECT_EQ(logger.CalibrationHumi, c.channelTaken ? 0.5f : 4.0f) << c.name;
        EXPECT_EQ(fit.leftOut.contains("HumiHigh"), !c.channelTaken) << c.name;
        // Named only where the screen shows a sensor type at all.
        const bool named = fit.leftOut.contains("SensorType") ||
                           fit.notInTemplate.contains("SensorType") ||
                           fit.applied.contains("SensorType");
        EXPECT_EQ(named, c.target.offered.contains("SensorType")) << c.name;
        if (!c.target.offered.contains("SensorType")) {
            const QString text = TemplateSettings::describe(fit, Kind::Com);
            EXPECT_FALSE(text.contains(QStringLiteral("传感器类型"))) << c.name;
        }
    }

    // A type the model does not list is refused; the channel then means what the logger's own
    // type says.
    DeviceConfig wide = twoProbes;
    wide.sensorType = 23;
    DeviceConfig logger = serialLogger();
    auto fit = TemplateSettings::fit(wide, kTwoProbeOrigin, logger,
                                     target(Kind::Com, withRow, {19, 21, 49}));
    EXPECT_EQ(logger.sensorType, 19);
    EXPECT_EQ(logger.HumiAlarmHigh, 85.0f);
    EXPECT_EQ(refusedKeys(fit), QStringList{"SensorType"});

    // A template of a model that shows no sensor type carries its type only as what its channel
    // measures: it sets no type, and its probe-2 values go where the logger's channel is probe 2.
    const Origin qor{Kind::Com, QStringLiteral("QOR-34"), true};
    logger = serialLogger();
    logger.sensorType = 21;
    fit = TemplateSettings::fit(twoProbes, qor, logger, target(Kind::Com, withRow));
    EXPECT_EQ(logger.sensorType, 21);
    EXPECT_TRUE(fit.notInTemplate.contains("SensorType"));
    EXPECT_EQ(logger.HumiAlarmHigh, 40.0f);
    logger = serialLogger();
    TemplateSettings::fit(twoProbes, qor, logger, target(Kind::Com, withRow));
    EXPECT_EQ(logger.sensorType, 19);
    EXPECT_EQ(logger.HumiAlarmHigh, 85.0f);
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

    // The sensor type stays beside the second channel it gives a meaning to, offered or not.
    DeviceConfig hidden = serialTemplate();
    hidden.sensorType = 21;
    TemplateSettings::keepOffered(hidden, Kind::Com, without(allOf(Kind::Com), {"SensorType"}));
    EXPECT_EQ(hidden.sensorType, 21);
}

TEST(TemplateSettings, TheAlarmIntervalOfASerialLoggerGoesOnlyWithAnAlarmTone) {
    DeviceConfig t = serialTemplate();
    t.WarningInterval = 5;
    t.IntervalShortened = 0x31;
    struct Case {
        int tone;
        int interval;
        bool alarmIntervalTaken;
        bool shorteningTaken;
    };
    for (const Case c :
         {Case{0x13, 120, true, true}, Case{0x31, 120, false, true}, Case{0x13, 30, true, false}}) {
        t.Alarmtone = c.tone;
        t.Interval = c.interval;
        DeviceConfig logger = serialLogger();
        const auto fit = TemplateSettings::fit(t, kSerialOrigin, logger, everything(Kind::Com));
        EXPECT_EQ(logger.WarningInterval, c.alarmIntervalTaken ? 5 : 2) << c.tone;
        EXPECT_EQ(fit.applied.contains("WarningInterval"), c.alarmIntervalTaken) << c.tone;
        EXPECT_EQ(fit.leftOut.contains("WarningInterval"), !c.alarmIntervalTaken) << c.tone;
        EXPECT_EQ(logger.IntervalShortened, c.shorteningTaken ? 0x31 : 0x13) << c.interval;
        EXPECT_EQ(fit.applied.contains("IntervalShortened"), c.shorteningTaken) << c.interval;
    }
}

TEST(TemplateSettings, AnOldSerialTemplateSetsOnlyWhatEveryModelHasAndSaysSo) {
    const DeviceConfig t = oldSerialTemplate();
    const auto o = TemplateSettings::origin(t);
    ASSERT_TRUE(o);
    DeviceConfig logger = serialLogger();  // a logger with humidity and additional settings
    const auto fit = TemplateSettings::fit(t, *o, logger, everything(Kind::Com));
    EXPECT_TRUE(fit.oldTemplate);
    // The fillers of a model without them are no settings.
    EXPECT_EQ(logger.HumiAlarmHigh, 85.0f);
    EXPECT_EQ(logger.HumiAlarmLow, 15.0f);
    EXPECT_EQ(logger.CalibrationHumi, 4.0f);
    EXPECT_EQ(logger.sensorType, 19);
    EXPECT_EQ(logger.StorageMode, 0x13);
    EXPECT_EQ(logger.IntervalShortened, 0x13);
    EXPECT_EQ(logger.TimeShow, 1);
    EXPECT_EQ(logger.WarningInterval, 2);
    EXPECT_FALSE(logger.station);
    // What every serial model has is taken.
    EXPECT_EQ(logger.Interval, 900);
    EXPECT_EQ(logger.TravelDesc, QStringLiteral("old"));
    EXPECT_EQ(logger.AllowPause, 0x31);
    EXPECT_EQ(logger.StartDelay, 0x11);
    EXPECT_EQ(logger.TempAlarmHigh1, 25.0f);
    EXPECT_EQ(logger.CalibrationTemp, -0.5f);
    EXPECT_EQ(logger.Alarmtone, 0x13);
    for (const char* key : {"HumiHigh", "HumiLow", "CalibrationHumi", "StorageMode",
                            "IntervalShortened", "TimeShow", "WarningInterval"})
        EXPECT_TRUE(fit.notFromOld.contains(key)) << key;
    EXPECT_TRUE(fit.notFromOld.contains("SensorType"));
    const QString text = TemplateSettings::describe(fit, Kind::Com);
    EXPECT_TRUE(text.contains(QStringLiteral("这是旧版本程序保存的模板"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("存储方式"))) << text.toStdString();
}

TEST(TemplateSettings, AnOldUsbTemplateClearsNoPasswordAndSaysSo) {
    const DeviceConfig t = oldUsbTemplate();
    const auto o = TemplateSettings::origin(t);
    ASSERT_TRUE(o);
    DeviceConfig logger = usbLogger();
    const auto fit = TemplateSettings::fit(t, *o, logger, everything(Kind::Usb));
    EXPECT_TRUE(fit.oldTemplate);
    EXPECT_EQ(logger.isPasswordEnable, 1);
    EXPECT_EQ(logger.Password, QStringLiteral("123456"));
    EXPECT_EQ(logger.AllowPause, 1);
    EXPECT_EQ(logger.LedFlashing, 1);
    EXPECT_EQ(logger.Interval, 300);
    EXPECT_EQ(logger.TravelNum, QStringLiteral("T-9"));
    for (const char* key : {"Password", "AllowPause", "LedFlashing", "ProbeType", "MultiBoot"})
        EXPECT_TRUE(fit.notFromOld.contains(key)) << key;
    EXPECT_TRUE(TemplateSettings::describe(fit, Kind::Usb).contains(QStringLiteral("设置密码")));
}

TEST(TemplateSettings, TheMessageNamesEachSettingOnceInTheScreensWords) {
    // A USB template into a serial logger: its stop button and its pause option are two
    // settings, and the stop button one name.
    DeviceConfig t = oldUsbTemplate();
    DeviceConfig logger = serialLogger();
    auto fit = TemplateSettings::fit(t, kUsbOrigin, logger, everything(Kind::Com));
    QString text = TemplateSettings::describe(fit, Kind::Com);
    EXPECT_EQ(text.count(QStringLiteral("按键停止")), 1) << text.toStdString();

    TemplateSettings::Fit made;
    made.leftOut = {"LedFlashing", "HumiHigh"};
    made.notInTemplate = {"Password"};
    text = TemplateSettings::describe(made, Kind::Usb);
    EXPECT_TRUE(text.contains(QStringLiteral("LED闪烁"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("上限(湿度)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("设置密码"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("旧版本"))) << text.toStdString();
    EXPECT_TRUE(TemplateSettings::describe({}, Kind::Usb).isEmpty());
}
