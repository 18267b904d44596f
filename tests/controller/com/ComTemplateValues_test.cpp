// A template's values reach the serial configuration screen only where its selectors list them
// and the save would take them had the user entered them; a refused value is named with its
// setting, the value and why. Loggers are read from their replies as the program reads them.
#include "controller/com/ComTemplateValues.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/ArchiveClassRegistry.h"
#include "base/StringHelper.h"
#include "controller/common/templates/TemplateSettings.h"
#include "devices/ComConfigCodec.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "devices/com/ComModels.h"
#include "support/ComBlockBuilder.h"
#include "support/ConfigScreenLoggers.h"

namespace {

using ComKind = ConfigurationScreen::Kind;

// Looks the model up by class name in the serial model table, comparing as Latin-1 text. When no
// row matches it records a non-fatal failure naming the class and returns the first row, so the
// caller still gets a usable model and the test goes on.
const ComModelTraits& comModel(const char* className) {
    for (const ComModelTraits& m : com_model_table::kRows) {
        if (QLatin1String(m.className) == QLatin1String(className)) return m;
    }
    ADD_FAILURE() << className;
    return com_model_table::kRows[0];
}

// A logger of the model holding `s`, its two replies decoded as the program decodes a read, with
// the sensor types its screen lists.
struct ComRead {
    std::shared_ptr<Device> device;
    std::shared_ptr<DeviceConfig> config;
    ComLoggerCapabilities caps;
    QList<int> sensorTypes;
};
// Builds the logger the way a read builds it. The registry makes a device of the model's class,
// the simulator settings are packed into the setting and additional blocks, and ComConfigCodec
// decodes those blocks into a fresh DeviceConfig. Whatever the decoder keeps or drops is therefore
// what the checks see.
ComRead readCom(const ComModelTraits& model, const ComLoggerSimulator::Settings& s) {
    ComRead r;
    r.device = std::dynamic_pointer_cast<Device>(
        ArchiveClassRegistry::sharedInstance().make(QString::fromLatin1(model.className)));
    // If the registry cannot make a Device of that class, r comes back with null device and
    // config; callers stop on ASSERT_TRUE(r.config).
    if (!r.device) {
        ADD_FAILURE() << model.className;
        return r;
    }
    ComSettingFields setting;
    setting.station = uint8_t(s.station);
    setting.firmwareTenths = int8_t(s.firmwareTenths);
    // The interval in seconds is split into hours, minutes and seconds; for example 3725 s gives 1
    // h, 2 min and 5 s, and 600 s gives 0 h, 10 min and 0 s.
    setting.intervalHours = int8_t(s.intervalSeconds / 3600);
    setting.intervalMinutes = int8_t(s.intervalSeconds % 3600 / 60);
    setting.intervalSeconds = int8_t(s.intervalSeconds % 60);
    setting.tempHighTenths = s.tempHighTenths;
    setting.tempLowTenths = s.tempLowTenths;
    setting.stopMode = int8_t(s.stopMode);
    setting.travelDesc = s.travelDesc;
    setting.startDelay = uint8_t(s.startDelay);
    setting.keyTone = uint8_t(s.keyTone);
    setting.alarmTone = uint8_t(s.alarmTone);
    setting.tempUnits = uint8_t(s.tempUnits);
    setting.calibrationTempTenths = int8_t(s.calibrationTempTenths);
    setting.humiHighTenths = s.humiHighTenths;
    setting.humiLowTenths = s.humiLowTenths;
    setting.calibrationHumiTenths = s.calibrationHumiTenths;
    ComAdditionalFields additional;
    additional.storageMode = int8_t(s.storageMode);
    additional.sensorType = int8_t(s.sensorType);
    additional.intervalShortened = int8_t(s.intervalShortened);
    additional.timeShow = int8_t(s.timeShow);
    additional.warningInterval = int8_t(s.warningInterval);
    additional.dailyExtremum = uint8_t(s.dailyExtremum);

    // The capabilities are taken before decoding because fromComBuf needs hasHumidity to read the
    // second channel.
    r.caps = ComLoggerCapabilities::of(*r.device);
    r.config = std::make_shared<DeviceConfig>();
    EXPECT_TRUE(ComConfigCodec::fromComBuf(*r.config, ComBlockBuilder::settingBlock(setting),
                                           r.caps.hasHumidity));
    // The additional block is decoded only on models whose capabilities include it, so other
    // models keep those fields unset.
    if (r.caps.isSupportAdditional) {
        EXPECT_TRUE(ComConfigCodec::fromComAdditionalBuf(
            *r.config, ComBlockBuilder::additionalBlock(additional)));
    }
    // From here on the device holds the decoded config, as it would after a real read.
    r.device->setConfig(r.config);
    // The whole "SensorType" dictionary is narrowed by the device's "sensor" filter, and only the
    // entry values are kept. These are the types the screen would list.
    const auto sensors = DeviceDict::sharedInstance().getDictArray(QStringLiteral("SensorType"));
    for (const DictEntry& e : r.device->filterDict(QStringLiteral("sensor"), sensors.value()))
        r.sensorTypes << e.value;
    return r;
}

// Checks every key of the serial screen's template settings against the config and returns a map
// from refused key to reason; an empty map means all are accepted. The optional held config is
// what the logger already holds, and the test near the end shows that it spares the logger's own
// refused value.
QMap<QString, QString> refusedAll(const ComRead& r, const DeviceConfig& c,
                                  const DeviceConfig* held = nullptr) {
    return ComTemplateValues::refused(c, TemplateSettings::keys(ComKind::Com), r.caps,
                                      r.sensorTypes, held);
}

// The localized label of a serial-screen setting, used to build the expected "<label>: <value> ("
// prefix of a reason.
QString comLabel(const QString& key) {
    return localizedString(TemplateSettings::label(key, ComKind::Com));
}

// The key the stop button travels under on the serial screen.
QString stopKey() {
    // Returns "StopByButton" if the serial key list has it and "AllowPause" otherwise, so the
    // stop-button case expects whichever key the list uses.
    const QStringList keys = TemplateSettings::keys(ComKind::Com);
    return keys.contains(QStringLiteral("StopByButton")) ? QStringLiteral("StopByButton")
                                                         : QStringLiteral("AllowPause");
}

// Every setting a user of any serial model sets, read from the logger, is one its screen takes.
TEST(ComTemplateValues, aLoggersOwnSettingsAreTakenOnEveryModel) {
    // A fixed seed of 51 makes the draws the same on every run.
    config_screen_fixture::Rng rng(51);
    for (const ComModelTraits& model : com_model_table::kRows) {
        int checked = 0;
        for (int i = 0; i < 6; ++i) {
            ComLoggerSimulator::Settings s = config_screen_fixture::comSettings(rng, model);
            // Display times and sensor types as the model's lists hold them.
            s.timeShow = config_screen_fixture::between(rng, 0, 5);
            const ComRead r = readCom(model, s);
            // On double-temperature models, a draw whose sensor type the screen does not list is
            // skipped, since the screen could not hold it. Other models are checked whatever their
            // sensor type.
            if (model.isSuportDoubleTemp.value_or(false) && !r.sensorTypes.contains(s.sensorType))
                continue;
            ASSERT_TRUE(r.config);
            EXPECT_EQ(refusedAll(r, *r.config), (QMap<QString, QString>{}))
                << model.className << " draw " << i;
            ++checked;
        }
        // At least one draw per model must survive the skip; otherwise the model would pass
        // without having been checked.
        EXPECT_GT(checked, 0) << model.className;
    }
}

// A Nerin-34 (humidity or a second probe, additional settings) in Celsius.
ComLoggerSimulator::Settings nerinSettings() {
    // The base every hand-edited case starts from. The limits are in tenths, so 250 and -50 are
    // 25.0 and -5.0 °C, and 25.0 is the value the "lower above upper" case expects in its reason.
    ComLoggerSimulator::Settings s;
    s.intervalSeconds = 600;
    s.tempHighTenths = 250;
    s.tempLowTenths = -50;
    s.startDelay = 0x21;
    s.sensorType = 49;
    s.timeShow = 2;
    s.warningInterval = 5;
    // 0x13 is 19 in decimal, which is the value named when the interval drops below a minute in
    // the "shortened interval" case.
    s.intervalShortened = 0x13;
    return s;
}

// One hand edit: the model it is read as, the change applied to a copy of the read config, and the
// refusal expected.
struct ComCase {
    const char* name;
    const char* className;
    std::function<void(DeviceConfig&)> edit;
    QStringList keys;  // the settings refused
    QString reason;    // the whole reason of the first, or empty: it starts "<label>: <value> ("
    // When reason is empty, the value as it should appear after "<label>: " in the first key's
    // reason.
    QString value;
};

// Hand-edited values, each refused under its own setting and no other.
TEST(ComTemplateValues, valuesTheScreenCannotHoldOrWouldRefuseNameTheirSetting) {
    using C = DeviceConfig;
    // The suffix of a refusal for a value that is not among a selector's options. It is built from
    // the localized text, so the expected reasons follow the test language.
    const QString offered = QStringLiteral(" (") + localizedString("不在可选范围内") + ")";
    // Turns the second channel into a temperature probe with sensor type 21, limits of 30 / -5 and
    // calibration 0. This is accepted on its own and is the base of the 95 °C case.
    const auto second = [](C& c) {  // a second temperature probe at 30 / -5 °C
        c.sensorType = 21;
        c.HumiAlarmHigh = 30;
        c.HumiAlarmLow = -5;
        c.CalibrationHumi = 0;
    };
    const std::vector<ComCase> cases = {
        {"interval of 10^9 s",
         "Nerin34",
         [](C& c) { c.Interval = 1000000000; },
         {"Interval"},
         QStringLiteral("记录间隔: 1000000000 s") + offered,
         {}},
        {"interval of 5 s", "Nerin34", [](C& c) { c.Interval = 5; }, {"Interval"}, {}, "5 s"},
        {"interval 0",
         "Nerin34",
         [](C& c) { c.Interval = 0; },
         {"Interval"},
         QStringLiteral("记录间隔: 0 s (记录间隔不能为0)"),
         {}},
        {"unit code 7",
         "Nerin34",
         [](C& c) { c.TempUnits = 7; },
         {"TempUnits"},
         QStringLiteral("温度单位: 7") + offered,
         {}},
        {"start delay 6.5 h",
         "Nerin34",
         [](C& c) { c.StartDelay = 0x61; },
         {"StartDelay"},
         {},
         "97"},
        {"upper limit 9999",
         "Nerin34",
         [](C& c) { c.TempAlarmHigh1 = 9999; },
         {"TempHigh"},
         QStringLiteral("上限(温度): 9999.0 ℃ (温度上限不能超出-40℃~90℃)"),
         {}},
        {"lower limit -50",
         "Nerin34",
         [](C& c) { c.TempAlarmLow1 = -50; },
         {"TempLow"},
         {},
         QStringLiteral("-50.0 ℃")},
        {"lower above upper",
         "Nerin34",
         [](C& c) { c.TempAlarmLow1 = 30; },
         {"TempHigh", "TempLow"},
         {},
         QStringLiteral("25.0 ℃")},
        {"calibration 6 °C",
         "Nerin34",
         [](C& c) { c.CalibrationTemp = 6; },
         {"CalibrationTemp"},
         QStringLiteral("校正(温度): 6 ℃ (温度校正不能超出-5℃~5℃)"),
         {}},
        {"calibration 6 °F",
         "Nerin34",
         [](C& c) {
             // The limits 77 / 23 are the base 25 / -5 °C in Fahrenheit (25 × 1.8 + 32 = 77 and -5
             // × 1.8 + 32 = 23), so only the calibration differs. A calibration of 6 is expected
             // to pass in this unit.
             c.TempUnits = 0x13;
             c.TempAlarmHigh1 = 77;
             c.TempAlarmLow1 = 23;
             c.CalibrationTemp = 6;
         },
         {},
         {},
         {}},
        {"humidity 101",
         "Nerin34",
         [](C& c) { c.HumiAlarmHigh = 101; },
         {"HumiHigh"},
         QStringLiteral("上限(湿度): 101 % (湿度报警上限不能超出0%~100%)"),
         {}},
        {"humidity calibration 21",
         "Nerin34",
         [](C& c) { c.CalibrationHumi = 21; },
         {"CalibrationHumi"},
         {},
         QStringLiteral("21 %")},
        {"second probe at 95 °C",
         "Nerin34",
         [&](C& c) {
             // Only the upper limit moves, to 95. Because the channel now reads temperature, the
             // value is named in ℃ rather than %.
             second(c);
             c.HumiAlarmHigh = 95;
         },
         {"HumiHigh"},
         {},
         QStringLiteral("95 ℃")},
        {"second probe in range", "Nerin34", second, {}, {}, {}},
        {"sensor type 23 without the newer protocol",
         "Nerin34",
         [](C& c) { c.sensorType = 23; },
         {"SensorType"},
         {},
         "23"},
        {"two probes on a KIV-6", "KIV6", [&](C& c) { second(c); }, {"SensorType"}, {}, "21"},
        {"alarm tone 0", "Nerin34", [](C& c) { c.Alarmtone = 0; }, {"Alarmtone"}, {}, "0"},
        {"key tone 2", "Nerin34", [](C& c) { c.KeyTone = 2; }, {"KeyTone"}, {}, "2"},
        {"stop button 1", "Nerin34", [](C& c) { c.AllowPause = 1; }, {stopKey()}, {}, "1"},
        {"display time 0x13", "Nerin34", [](C& c) { c.TimeShow = 0x13; }, {"TimeShow"}, {}, "19"},
        {"alarm interval 7",
         "Nerin34",
         [](C& c) { c.WarningInterval = 7; },
         {"WarningInterval"},
         {},
         "7"},
        {"storage mode 5", "Nerin34", [](C& c) { c.StorageMode = 5; }, {"StorageMode"}, {}, "5"},
        {"daily extremes 0",
         "Nerin34",
         [](C& c) { c.dailyExtremum = 0; },
         {"DailyExtremum"},
         {},
         "0"},
        {"shortened interval on below a minute",
         "Nerin34",
         [](C& c) { c.Interval = 30; },
         {"IntervalShortened"},
         {},
         "19"},
        {"description in Chinese",
         "Nerin34",
         [](C& c) { c.TravelDesc = QStringLiteral("冷链"); },
         {"TravelDesc"},
         {},
         QStringLiteral("冷链")},
    };
    for (const ComCase& t : cases) {
        SCOPED_TRACE(t.name);
        // Each case reads a fresh logger of its own model from the same base settings, including
        // the KIV6 case.
        const ComRead r = readCom(comModel(t.className), nerinSettings());
        ASSERT_TRUE(r.config);
        // This is a precondition: the unedited read is accepted whole, so any refusal after the
        // edit comes from the edit alone.
        ASSERT_EQ(refusedAll(r, *r.config), (QMap<QString, QString>{}));
        DeviceConfig c = *r.config;
        t.edit(c);
        const QMap<QString, QString> refused = refusedAll(r, c);
        QStringList expected = t.keys;
        // QMap keys come back sorted, so the expected list is sorted too, and the comparison does
        // not depend on the order a case lists its keys in. For example, "lower above upper" must
        // name both TempHigh and TempLow.
        expected.sort();
        EXPECT_EQ(refused.keys(), expected);
        if (t.keys.isEmpty()) continue;
        // Only the first listed key's reason is checked; for "lower above upper" that is TempHigh,
        // showing its own 25.0 ℃.
        const QString reason = refused.value(t.keys.first());
        if (!t.reason.isEmpty()) {
            EXPECT_EQ(reason, t.reason);
        } else {
            // Only the "<label>: <value> (" prefix is fixed, which leaves the wording of the
            // reason free. For example, the "start delay" case sets 0x61, which is named as 97.
            EXPECT_TRUE(reason.startsWith(comLabel(t.keys.first()) + ": " + t.value + " ("))
                << reason.toStdString();
        }
    }
}

// A logger without the additional block has none of its selectors: their values are not looked
// at, and neither are settings the template did not give.
TEST(ComTemplateValues, onlySettingsTakenAndSelectorsTheLoggerHas) {
    // TimeShow and StorageMode are set to 77, which the Nerin34 cases refuse for far less. Only
    // the interval of 5 s is named here.
    const ComRead r = readCom(comModel("Nerin2"), nerinSettings());
    DeviceConfig c = *r.config;
    c.TimeShow = 77;
    c.StorageMode = 77;
    c.Interval = 5;
    EXPECT_EQ(refusedAll(r, c).keys(), QStringList{QStringLiteral("Interval")});
    // With TravelDesc as the only key given, the refused interval is not looked at and nothing is
    // named.
    EXPECT_EQ(ComTemplateValues::refused(c, {QStringLiteral("TravelDesc")}, r.caps, r.sensorTypes),
              (QMap<QString, QString>{}));
}

// A value the logger already holds, refused for the same reason, is its own: nothing is named.
TEST(ComTemplateValues, theLoggersOwnOddValueIsNotNamed) {
    ComLoggerSimulator::Settings s = nerinSettings();
    s.timeShow = 0x13;
    const ComRead r = readCom(comModel("Nerin34"), s);
    // Without a held config, the display time the logger itself reported is refused.
    EXPECT_EQ(refusedAll(r, *r.config).keys(), QStringList{QStringLiteral("TimeShow")});
    // Passing the same config as held leaves that value unnamed.
    EXPECT_EQ(refusedAll(r, *r.config, r.config.get()), (QMap<QString, QString>{}));
    DeviceConfig c = *r.config;
    c.TimeShow = 0x31;
    // A display time that differs from the held one is named again, even though the held config is
    // passed.
    EXPECT_EQ(refusedAll(r, c, r.config.get()).keys(), QStringList{QStringLiteral("TimeShow")});
}

}  // namespace
