// The save's merge of the user's edits over what the logger holds at the save: the unit travels
// with every temperature, so an edit made in one unit lands in the unit the logger holds now, a
// value the user did not touch is the logger's own, switched-off limits are no temperatures, and a
// conversion that leaves what may be typed refuses the save.
#include "controller/common/configuration/ConfigEdits.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "devices/ComConfigCodec.h"
#include "devices/DeviceConfig.h"

namespace {

using Kind = ConfigurationScreen::Kind;
using Change = std::function<void(DeviceConfig&)>;

// A USB logger in Celsius with the alarm-off limit at 400: two rows on, three off.
DeviceConfig usbLogger() {
    DeviceConfig c;
    c.protolVer = 3;
    c.TempUnits = 0;
    c.TempAlarmType = 2;
    c.TempAlarmHigh1 = 20;
    c.TempAlarmLow1 = 2;
    c.TempAlarmHigh2 = 400;
    c.TempAlarmHigh3 = 400;
    c.TempAlarmLow2 = -400;
    c.CalibrationTemp = 0.5f;
    c.Interval = 60;
    return c;
}

// A serial logger in Celsius measuring humidity.
DeviceConfig comLogger() {
    DeviceConfig c;
    c.TempUnits = 0x31;
    c.TempAlarmHigh1 = 25;
    c.TempAlarmLow1 = -10;
    c.CalibrationTemp = -1.5f;
    c.HumiAlarmHigh = 80;
    c.HumiAlarmLow = 20;
    c.sensorType = 19;
    c.StartDelay = 0;
    return c;
}

// The same logger in Fahrenheit, its temperatures converted (a unit switched elsewhere).
void usbInFahrenheit(DeviceConfig& c) {
    c.TempUnits = 1;
    c.TempAlarmHigh1 = 68;
    c.TempAlarmLow1 = 35.6f;
    c.CalibrationTemp = 0.9f;
}
void usbInCelsius(DeviceConfig& c) {
    const DeviceConfig celsius = usbLogger();
    c.TempUnits = celsius.TempUnits;
    c.TempAlarmHigh1 = celsius.TempAlarmHigh1;
    c.TempAlarmLow1 = celsius.TempAlarmLow1;
    c.CalibrationTemp = celsius.CalibrationTemp;
}
void comInFahrenheit(DeviceConfig& c) {
    c.TempUnits = 0x13;
    c.TempAlarmHigh1 = 77;
    c.TempAlarmLow1 = 14;
}

struct Case {
    const char* what;
    Kind kind;
    Change edit;       // what the user did on the screen (from what it showed)
    Change meanwhile;  // what another program changed on the logger since
    Change expected;   // from what the logger holds now
    std::vector<const char*> converted;
    const char* refusedSetting = nullptr;  // the setting a refusal names
    Change loaded = [](DeviceConfig&) {};  // the logger as the screen read it, from the default
};

std::vector<Case> cases() {
    return {
        {"USB: a limit typed in ℃ over a logger switched to ℉ meanwhile",
         Kind::Usb,
         [](DeviceConfig& c) { c.TempAlarmHigh1 = 9.5f; },
         usbInFahrenheit,
         [](DeviceConfig& c) { c.TempAlarmHigh1 = 49.1f; },
         {"高于1:(温度) 9.5℃→49.1℉"}},
        {"USB: a row switched off over a logger switched to ℉ stays off",
         Kind::Usb,
         [](DeviceConfig& c) { c.TempAlarmLow1 = -400; },
         usbInFahrenheit,
         [](DeviceConfig& c) { c.TempAlarmLow1 = -400; },
         {}},
        {"USB: a row switched on in ℃ over a logger switched to ℉",
         Kind::Usb,
         [](DeviceConfig& c) { c.TempAlarmHigh2 = 30; },
         usbInFahrenheit,
         [](DeviceConfig& c) { c.TempAlarmHigh2 = 86; },
         {"高于2:(温度) 30.0℃→86.0℉"}},
        {"USB: a calibration changed meanwhile and untouched is the logger's",
         Kind::Usb,
         [](DeviceConfig& c) { c.Interval = 120; },
         [](DeviceConfig& c) { c.CalibrationTemp = 1.5f; },
         [](DeviceConfig& c) { c.Interval = 120; },
         {}},
        {"USB: the user's unit switch over a calibration changed meanwhile",
         Kind::Usb,
         [](DeviceConfig& c) {
             c.TempUnits = 1;  // the screen converted what it showed
             c.TempAlarmHigh1 = 68;
             c.TempAlarmLow1 = 35.6f;
             c.CalibrationTemp = 0.9f;
         },
         [](DeviceConfig& c) { c.CalibrationTemp = 1.5f; },
         [](DeviceConfig& c) {
             c.TempUnits = 1;
             c.TempAlarmHigh1 = 68;
             c.TempAlarmLow1 = 35.6f;
             c.CalibrationTemp = 2.7f;
         },
         {"温度校准 1.5℃→2.7℉"}},
        {"USB: the user's unit switch over a limit changed meanwhile",
         Kind::Usb,
         [](DeviceConfig& c) {
             c.TempUnits = 1;
             c.TempAlarmHigh1 = 68;
             c.TempAlarmLow1 = 35.6f;
             c.CalibrationTemp = 0.9f;
         },
         [](DeviceConfig& c) { c.TempAlarmLow1 = 5; },
         [](DeviceConfig& c) {
             c.TempUnits = 1;
             c.TempAlarmHigh1 = 68;
             c.TempAlarmLow1 = 41;
             c.CalibrationTemp = 0.9f;
         },
         {"低于1:(温度) 5.0℃→41.0℉"}},
        {"USB: a calibration typed in ℉ is beyond ±5 ℃ once the logger is in ℃",
         Kind::Usb,
         [](DeviceConfig& c) { c.CalibrationTemp = 9.5f; },
         usbInCelsius,
         [](DeviceConfig& c) { c.CalibrationTemp = 5.3f; },
         {"温度校准 9.5℉→5.3℃"},
         "温度校准",
         usbInFahrenheit},
        {"USB: a limit the logger holds beyond the model's range is converted, not refused",
         Kind::Usb,
         [](DeviceConfig& c) {
             usbInFahrenheit(c);  // the user's switch, as the screen converted it
         },
         [](DeviceConfig& c) { c.TempAlarmHigh1 = 350; },  // below off (400): a limit
         [](DeviceConfig& c) {
             usbInFahrenheit(c);
             c.TempAlarmHigh1 = 662;
         },
         {"高于1:(温度) 350.0℃→662.0℉"}},
        {"serial: −15.0 ℃ typed over a logger switched to ℉ meanwhile",
         Kind::Com,
         [](DeviceConfig& c) { c.TempAlarmLow1 = -15; },
         comInFahrenheit,
         [](DeviceConfig& c) { c.TempAlarmLow1 = 5; },
         {"下限(温度) -15.0℃→5.0℉"}},
        {"serial: a calibration typed in ℃ over a logger switched to ℉",
         Kind::Com,
         [](DeviceConfig& c) { c.CalibrationTemp = 2; },
         comInFahrenheit,
         [](DeviceConfig& c) { c.CalibrationTemp = 3.6f; },
         {"温度校准 2.0℃→3.6℉"}},
        {"serial: the user's unit switch converts the logger's new calibration",
         Kind::Com,
         [](DeviceConfig& c) {
             c.TempUnits = 0x13;
             c.TempAlarmHigh1 = 77;
             c.TempAlarmLow1 = 14;
             c.CalibrationTemp = -2.7f;
         },
         [](DeviceConfig& c) { c.CalibrationTemp = 1; },
         [](DeviceConfig& c) {
             c.TempUnits = 0x13;
             c.TempAlarmHigh1 = 77;
             c.TempAlarmLow1 = 14;
             c.CalibrationTemp = 1.8f;
         },
         {"温度校准 1.0℃→1.8℉"}},
        {"serial: 89 ℃ typed is beyond 190 ℉ once the logger is in ℉",
         Kind::Com,
         [](DeviceConfig& c) { c.TempAlarmHigh1 = 89; },
         comInFahrenheit,
         [](DeviceConfig& c) { c.TempAlarmHigh1 = 192.2f; },
         {"上限(温度) 89.0℃→192.2℉"},
         "上限(温度)"},
        {"serial: the wide range of sensor type 23 takes it",
         Kind::Com,
         [](DeviceConfig& c) { c.TempAlarmHigh1 = 89; },
         [](DeviceConfig& c) {
             comInFahrenheit(c);
             c.sensorType = 23;
         },
         [](DeviceConfig& c) { c.TempAlarmHigh1 = 192.2f; },
         {"上限(温度) 89.0℃→192.2℉"}},
        {"serial: a second probe's limit stays in ℃ whatever the unit",
         Kind::Com,
         [](DeviceConfig& c) {
             c.sensorType = 21;
             c.HumiAlarmHigh = 35;
         },
         comInFahrenheit,
         [](DeviceConfig& c) {
             c.sensorType = 21;
             c.HumiAlarmHigh = 35;
         },
         {}},
        {"serial: a unit code that is no unit converts nothing",
         Kind::Com,
         [](DeviceConfig& c) { c.TempAlarmLow1 = -15; },
         [](DeviceConfig& c) {
             c.TempUnits = 0;
             c.TempAlarmHigh1 = 77;
         },
         [](DeviceConfig& c) { c.TempAlarmLow1 = -15; },
         {}},
        {"serial: the start delay is a setting of its own",
         Kind::Com,
         [](DeviceConfig& c) { c.StartDelay = 0x21; },
         comInFahrenheit,
         [](DeviceConfig& c) { c.StartDelay = 0x21; },
         {}},
    };
}

}  // namespace

TEST(ConfigEdits, TemperaturesAreMergedWithTheirUnit) {
    for (const Case& test : cases()) {
        SCOPED_TRACE(test.what);
        DeviceConfig shown = test.kind == Kind::Usb ? usbLogger() : comLogger();
        test.loaded(shown);
        DeviceConfig edited = shown;
        test.edit(edited);
        DeviceConfig now = shown;
        test.meanwhile(now);
        DeviceConfig expected = now;
        test.expected(expected);

        DeviceConfig target = now;
        const ConfigEdits::Outcome outcome =
            ConfigEdits::keepUnedited(target, edited, shown, test.kind, {-40, 85});
        EXPECT_EQ(target.TempUnits, expected.TempUnits);
        for (auto field : {&DeviceConfig::TempAlarmHigh1, &DeviceConfig::TempAlarmHigh2,
                           &DeviceConfig::TempAlarmHigh3, &DeviceConfig::TempAlarmLow1,
                           &DeviceConfig::TempAlarmLow2, &DeviceConfig::CalibrationTemp,
                           &DeviceConfig::HumiAlarmHigh, &DeviceConfig::HumiAlarmLow}) {
            ASSERT_EQ(bool(target.*field), bool(expected.*field));
            if (target.*field) {
                EXPECT_FLOAT_EQ(*(target.*field), *(expected.*field));
            }
        }
        EXPECT_EQ(target.Interval, expected.Interval);
        EXPECT_EQ(target.StartDelay, expected.StartDelay);
        EXPECT_EQ(target.sensorType, expected.sensorType);

        QStringList converted;
        for (const char* line : test.converted) converted << QString::fromUtf8(line);
        EXPECT_EQ(outcome.converted, converted);
        if (test.refusedSetting) {
            EXPECT_TRUE(outcome.refusal.startsWith(QString::fromUtf8(test.refusedSetting)))
                << outcome.refusal.toStdString();
        } else {
            EXPECT_EQ(outcome.refusal, QString());
        }
    }
}

// Without a conversion the values go back as they were sent, not rounded: an unchanged save and
// one over a logger whose unit the user did not change keep every byte.
TEST(ConfigEdits, ValuesNotConvertedKeepTheirExactValue) {
    for (const Kind kind : {Kind::Usb, Kind::Com}) {
        DeviceConfig shown = kind == Kind::Usb ? usbLogger() : comLogger();
        shown.TempAlarmHigh1 = 33.33f;
        shown.CalibrationTemp = 0.07f;
        DeviceConfig target = shown;
        target.TempUnits = kind == Kind::Usb ? 1 : 0x13;
        target.TempAlarmLow1 = 14.04f;
        DeviceConfig edited = shown;
        edited.Interval = 300;
        const ConfigEdits::Outcome outcome =
            ConfigEdits::keepUnedited(target, edited, shown, kind, {-40, 85});
        EXPECT_EQ(target.TempAlarmHigh1, 33.33f);
        EXPECT_EQ(target.TempAlarmLow1, 14.04f);
        EXPECT_EQ(target.CalibrationTemp, 0.07f);
        EXPECT_EQ(target.Interval, 300);
        EXPECT_TRUE(outcome.converted.isEmpty());
        EXPECT_TRUE(outcome.refusal.isEmpty());
    }
}

// The serial codec sends the first limits in Celsius: every limit the user may type in ℃ reaches
// a logger switched to ℉ meanwhile as the temperature typed, to the tenth.
TEST(ConfigEdits, ASerialLimitTypedInCelsiusReachesTheWireAsTyped) {
    const DeviceConfig shown = comLogger();
    for (int typed = -400; typed <= 900; ++typed) {
        DeviceConfig edited = shown;
        edited.TempAlarmLow1 = float(typed / 10.0);
        DeviceConfig target = shown;
        comInFahrenheit(target);
        const ConfigEdits::Outcome outcome =
            ConfigEdits::keepUnedited(target, edited, shown, Kind::Com);
        // Beyond 190 ℉ (87.8 ℃, 190.0 ℉ to the tenth) the serial screen takes no limit.
        if (typed > 878) {
            EXPECT_FALSE(outcome.refusal.isEmpty()) << typed;
            continue;
        }
        ASSERT_TRUE(outcome.refusal.isEmpty()) << typed;
        uint8_t packet[ComConfigCodec::kSettingPacketBodyMax] = {};
        ComConfigCodec::toComBuf(target, packet, false);
        ASSERT_EQ(int16_t(packet[9] << 8 | packet[10]), typed);  // tenths of a degree Celsius
        ASSERT_EQ(int16_t(packet[7] << 8 | packet[8]), 250);     // untouched: 77 ℉ as held
    }
}

// A row switched off encodes delay and zone type 0 whatever the logger keeps behind the off limit,
// so a row the user switches on with a delay or type of 0 must still take them, not the stale
// ones behind the logger's off row. A row the user did not touch keeps the logger's.
TEST(ConfigEdits, ARowSwitchedOnTakesItsDelayAndZoneTypeWhole) {
    DeviceConfig logger = usbLogger();
    logger.TH2Type = 1;  // behind the switched-off row H2, from another tool
    logger.TempAlarmHighDelay2 = 600;
    logger.TH1Type = 1;
    logger.TempAlarmHighDelay1 = 300;
    DeviceConfig shown = logger;
    shown.TH2Type = 0;  // what the screen encodes for an off row
    shown.TempAlarmHighDelay2 = 0;
    DeviceConfig edited = shown;
    edited.TempAlarmHigh2 = 30;  // switched on, single zone, no delay
    DeviceConfig target = logger;
    (void)ConfigEdits::keepUnedited(target, edited, shown, Kind::Usb, {-40, 85});
    EXPECT_EQ(target.TempAlarmHigh2, 30.0f);
    EXPECT_EQ(target.TH2Type, 0);
    EXPECT_EQ(target.TempAlarmHighDelay2, 0);
    EXPECT_EQ(target.TH1Type, 1);
    EXPECT_EQ(target.TempAlarmHighDelay1, 300);
}
