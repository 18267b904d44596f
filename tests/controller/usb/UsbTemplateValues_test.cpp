// A template's values reach the USB configuration screen only where its controls can hold them and
// the save would take them had the user entered them; a refused value is named with its setting,
// the value and why. Loggers are read from blocks as the program reads them.
#include "controller/usb/UsbTemplateValues.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <functional>
#include <limits>

#include "base/ArchiveClassRegistry.h"
#include "base/StringHelper.h"
#include "controller/common/templates/TemplateSettings.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/UsbConfigCodec.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbModels.h"
#include "support/ConfigScreenLoggers.h"

namespace {

using UsbKind = ConfigurationScreen::Kind;

const QDateTime& usbNow() {
    // A fixed UTC instant serves as the current time, so checks that depend on now, such as a
    // scheduled start already past, give the same answer on every run.
    static const QDateTime t(QDate(2026, 12, 16), QTime(9, 0), QTimeZone::utc());
    return t;
}

// Finds the model row by class name; a missing name is recorded as a test failure and row 0 is
// returned so the test can go on.
const UsbModelTraits& usbModel(const char* className) {
    for (const UsbModelTraits& m : usb_model_table::kRows) {
        if (QLatin1String(m.className) == QLatin1String(className)) return m;
    }
    ADD_FAILURE() << className;
    return usb_model_table::kRows[0];
}

// A logger of the model holding `fields`, its block decoded as the program decodes a read.
struct UsbRead {
    // The device made from the model's class name.
    std::shared_ptr<Device> device;
    // The decoded configuration, also set on the device.
    std::shared_ptr<DeviceConfig> config;
    UsbConfigLogger logger;
};
// When the class cannot be made as a Device it records a failure and returns with a null config,
// which callers check before use.
UsbRead readUsb(const UsbModelTraits& model, usbfixture::UsbConfigFields fields) {
    UsbRead r;
    r.device = std::dynamic_pointer_cast<Device>(
        ArchiveClassRegistry::sharedInstance().make(QString::fromLatin1(model.className)));
    if (!r.device) {
        ADD_FAILURE() << model.className;
        return r;
    }
    // Models with extended information carry their own device name in the block.
    if (model.rules.extendedInfo) fields.deviceName = model.deviceName;
    // The block is decoded with the device's humidity flag, as a read of that model would be.
    r.config = UsbConfigCodec::initWithBuf(usbfixture::buildUsbConfigBlock(fields),
                                           r.device->hasHumidity());
    r.device->setConfig(r.config);
    // Made after setConfig, from the device that already holds this configuration.
    r.logger = UsbConfigLogger::from(*r.device);
    return r;
}

// What a user of a Wexa477Q (humidity, password, 24-hour alarm delays, off limit 400) set.
usbfixture::UsbConfigFields wexaFields() {
    usbfixture::UsbConfigFields f;
    f.travelNum = "T-42";
    f.pdfLanguage = 0;
    f.startMode = 1;
    // 5400 s is one and a half hours; the case with 5430 s shows that added seconds are refused.
    f.startDelaySeconds = 5400;
    f.tempAlarmType = 2;
    f.tempAlarmHigh1 = 8.0;
    f.tempAlarmLow1 = 2.0;
    f.tempAlarmHigh2 = 12.0;
    // -400 and 400 leave these rows unused: the case that puts the first row at these values gets
    // the second row refused for lack of a first.
    f.tempAlarmLow2 = -400.0;
    f.tempAlarmHigh3 = 400.0;
    return f;
}

// Checks every USB template key against the fixed now; held, when given, is the configuration the
// logger already holds. The result maps each refused setting key to its reason and is empty when
// nothing is refused.
QMap<QString, QString> refusedAll(const DeviceConfig& c, const UsbConfigLogger& logger,
                                  const DeviceConfig* held = nullptr) {
    return UsbTemplateValues::refused(c, TemplateSettings::keys(UsbKind::Usb), logger, usbNow(),
                                      held);
}

// The key a setting travels under: the start's mode, delay and zone travel as one setting.
QString usbKey(const char* own) {
    const QString key = QString::fromLatin1(own);
    const QStringList keys = TemplateSettings::keys(UsbKind::Usb);
    // When the key is no template key of its own and "Start" is one, the key maps to "Start";
    // "StartDelay", for one, then becomes "Start".
    if (!keys.contains(key) && keys.contains(QStringLiteral("Start")))
        return QStringLiteral("Start");
    return key;
}

QString usbLabel(const char* key) {
    // The reason for a refused value begins with this label.
    return localizedString(TemplateSettings::label(usbKey(key), UsbKind::Usb));
}

// Every setting a user of any USB model sets, read from the logger, is one its screen takes.
TEST(UsbTemplateValues, aLoggersOwnSettingsAreTakenOnEveryModel) {
    // A fixed seed makes the random settings the same on every run; four draws per model.
    config_screen_fixture::Rng rng(51);
    for (const UsbModelTraits& model : usb_model_table::kRows) {
        for (int i = 0; i < 4; ++i) {
            usbfixture::UsbConfigFields fields = config_screen_fixture::usbFields(rng, model);
            // A model whose own report is Chinese only lists no other language.
            if (model.isSupportOnlyChinesepdf.value_or(false)) fields.pdfLanguage = 0;
            const UsbRead r = readUsb(model, fields);
            ASSERT_TRUE(r.config);
            // An empty map means the screen takes every value drawn.
            EXPECT_EQ(refusedAll(*r.config, r.logger), (QMap<QString, QString>{}))
                << model.className << " draw " << i;
        }
    }
}

struct UsbCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* name;
    const char* className;
    // Applied to a copy of the configuration read from the model.
    std::function<void(DeviceConfig&)> edit;
    const char* key;  // the setting refused, or null: none
    QString reason;   // the whole reason, or empty: only that it starts "<label>: <value>"
    QString value;    // the value as the reason quotes it
};

// Hand-edited values, each refused under its own setting and no other.
TEST(UsbTemplateValues, valuesTheScreenCannotHoldOrWouldRefuseNameTheirSetting) {
    using C = DeviceConfig;
    // The range suffix that several expected reasons end with.
    const QString offered = QStringLiteral(" (") + localizedString("不在可选范围内") + ")";
    const std::vector<UsbCase> cases = {
        {"interval of 10^9 s",
         "Wexa477Q",
         [](C& c) { c.Interval = 1000000000; },
         "Interval",
         QStringLiteral("记录间隔: 1000000000 s") + offered,
         {}},
        {"interval the seconds pop-up cannot make",
         "Wexa477Q",
         [](C& c) { c.Interval = 95; },
         "Interval",
         {},
         "95 s"},
        {"interval of a day",
         "Wexa477Q",
         [](C& c) { c.Interval = 86400; },
         "Interval",
         {},
         "86400 s"},
        {"interval 0",
         "Wexa477Q",
         [](C& c) { c.Interval = 0; },
         "Interval",
         QStringLiteral("记录间隔: 0 s (记录间隔不能为0)"),
         {}},
        {"start delay of 10^8 s",
         "Wexa477Q",
         [](C& c) { c.StartDelay = 100000000; },
         "StartDelay",
         {},
         "100000000 s"},
        {"start delay with seconds",
         "Wexa477Q",
         [](C& c) { c.StartDelay = 5430; },
         "StartDelay",
         {},
         "5430 s"},
        {"start delay of 12 h on a half-day keypad",
         "Nerin8",
         [](C& c) { c.StartDelay = 43200; },
         "StartDelay",
         {},
         "43200 s"},
        {"start delay of 23 h where the keypad has it",
         "Wexa477Q",
         [](C& c) { c.StartDelay = 23 * 3600; },
         nullptr,
         {},
         {}},
        {"time zone 99", "Wexa477Q", [](C& c) { c.TimeZone = 99; }, "TimeZone", {}, "99"},
        {"zone minutes 20", "Wexa477Q", [](C& c) { c.TimeZoneMin = 20; }, "TimeZone", {}, "20"},
        {"start mode 5", "Wexa477Q", [](C& c) { c.StartMode = 5; }, "StartMode", {}, "5"},
        {"scheduled start already past",
         "Wexa477Q",
         [](C& c) {
             // A scheduled start three days before usbNow() is not refused.
             c.StartMode = 2;
             c.StartTime = usbNow().addDays(-3);
         },
         nullptr,
         {},
         {}},
        {"unit code 7",
         "Wexa477Q",
         [](C& c) { c.TempUnits = 7; },
         "TempUnits",
         QStringLiteral("温度单位: 7") + offered,
         {}},
        {"PDF language 250",
         "Wexa477Q",
         [](C& c) { c.PDFLanguage = 250; },
         "PDFLanguage",
         QStringLiteral("PDF语言: 250") + offered,
         {}},
        {"English on a Chinese-only report",
         "Wexa477",
         [](C& c) { c.PDFLanguage = 1; },
         "PDFLanguage",
         {},
         "1"},
        {"display time 6", "Nerin94Device", [](C& c) { c.TimeShow = 6; }, "TimeShow", {}, "6"},
        {"switch code 2", "Wexa477Q", [](C& c) { c.TemporaryPDF = 2; }, "TemporaryPDF", {}, "2"},
        {"probe type 3", "Nerin8", [](C& c) { c.TProbeType = 3; }, "ProbeType", {}, "3"},
        {"limit 9999",
         "Wexa477Q",
         [](C& c) { c.TempAlarmHigh1 = 9999; },
         "TempAlarms",
         {},
         QStringLiteral("9999 ℃")},
        {"low limit -9999",
         "Wexa477Q",
         [](C& c) { c.TempAlarmLow1 = -9999; },
         "TempAlarms",
         {},
         QStringLiteral("-9999 ℃")},
        {"limit of no number",
         "Wexa477Q",
         [](C& c) { c.TempAlarmHigh1 = std::numeric_limits<float>::quiet_NaN(); },
         "TempAlarms",
         {},
         QStringLiteral("nan ℃")},
        {"limit beyond any integer",
         "Wexa477Q",
         [](C& c) { c.TempAlarmHigh1 = 1e30f; },
         "TempAlarms",
         {},
         QStringLiteral("1e+30 ℃")},
        {"limit above the model's range",
         "WExa47",
         [](C& c) { c.TempAlarmHigh1 = 75; },
         "TempAlarms",
         QStringLiteral("温度报警: 75 ℃ (温度高于1报警值范围必须在-30.0℃~70.0℃之间)"),
         {}},
        {"upper limit below the lower",
         "Wexa477Q",
         [](C& c) { c.TempAlarmHigh1 = 1; },
         "TempAlarms",
         {},
         QStringLiteral("1 ℃")},
        {"second limit without the first",
         "Wexa477Q",
         [](C& c) {
             // Putting the first row at the unused values leaves the second row's 12 as a limit
             // with no first, and the reason quotes that 12.
             c.TempAlarmHigh1 = 400;
             c.TempAlarmLow1 = -400;
         },
         "TempAlarms",
         {},
         QStringLiteral("12 ℃")},
        {"zone type 5", "Wexa477Q", [](C& c) { c.TH1Type = 5; }, "TempAlarms", {}, "5"},
        {"alarm delay beyond the hour pop-up",
         "Nerin94Device",
         [](C& c) {
             // Ten hours of alarm delay is refused on this model; the next case checks the 24-hour
             // bound of the Wexa477Q.
             c.TempAlarmType = 2;
             c.TempAlarmHigh1 = 8;
             c.TempAlarmLow1 = 2;
             c.TempAlarmHighDelay1 = 10 * 3600;
         },
         "TempAlarms",
         {},
         "36000 s"},
        {"alarm delay over a day",
         "Wexa477Q",
         [](C& c) { c.TempAlarmHighDelay1 = 24 * 3600 + 600; },
         "TempAlarms",
         QStringLiteral("温度报警: 87000 s (报警延迟不能超过24小时)"),
         {}},
        {"multiple alarms with every row off",
         "Nerin8",
         [](C& c) {
             // Type 2 with every row at 400 leaves multiple alarms with no row in use, and the
             // reason quotes the alarm type's own text.
             c.TempAlarmType = 2;
             for (auto f : {&C::TempAlarmHigh1, &C::TempAlarmHigh2, &C::TempAlarmHigh3,
                            &C::TempAlarmLow1, &C::TempAlarmLow2})
                 c.*f = 400;
         },
         "TempAlarms",
         {},
         localizedString("多重报警")},
        {"no alarm whatever the rows held",
         "Wexa477Q",
         [](C& c) {
             // With alarm type 0 the rows are not checked, so even 9999 passes.
             c.TempAlarmType = 0;
             c.TempAlarmHigh1 = 9999;
         },
         nullptr,
         {},
         {}},
        {"humidity limit 101",
         "Wexa477Q",
         [](C& c) { c.HumiAlarmHigh = 101; },
         "HumiAlarms",
         QStringLiteral("湿度报警: 101 % (湿度高于1报警值范围必须在0%~100%之间)"),
         {}},
        {"calibration 6 °C",
         "Wexa477Q",
         [](C& c) { c.CalibrationTemp = 6; },
         "CalibrationTemp",
         QStringLiteral("温度校准: 6 ℃ (温度校正不能超出-5℃~5℃)"),
         {}},
        {"calibration 6 °F",
         "Wexa477Q",
         [](C& c) {
             // The limits are set to be acceptable in Fahrenheit; 6 degrees of calibration is then
             // taken where 6 °C was refused above, while 10.5 °F is refused in the next case.
             c.TempUnits = 1;
             c.TempAlarmHigh1 = 46;
             c.TempAlarmLow1 = 35;
             c.TempAlarmHigh2 = 54;
             c.CalibrationTemp = 6;
         },
         nullptr,
         {},
         {}},
        {"calibration 10.5 °F",
         "Wexa477Q",
         [](C& c) {
             c.TempUnits = 1;
             c.TempAlarmHigh1 = 46;
             c.TempAlarmLow1 = 35;
             c.TempAlarmHigh2 = 54;
             c.CalibrationTemp = 10.5f;
         },
         "CalibrationTemp",
         {},
         QStringLiteral("10.5 ℉")},
        {"humidity calibration 21",
         "Wexa477Q",
         [](C& c) { c.CalibrationHumi = 21; },
         "CalibrationHumi",
         {},
         QStringLiteral("21 %")},
        {"trip number of 8",
         "Wexa477Q",
         [](C& c) { c.TravelNum = QStringLiteral("TRIP-008"); },
         "TravelNum",
         QStringLiteral("行程编码: TRIP-008 (行程编码长度不能大于7)"),
         {}},
        {"trip description with #",
         "Wexa477Q",
         [](C& c) { c.TravelDesc = QStringLiteral("pallet #7"); },
         "TravelDesc",
         {},
         QStringLiteral("pallet #7")},
        {"password of 5",
         "Wexa477Q",
         [](C& c) { c.Password = QStringLiteral("12345"); },
         "Password",
         QStringLiteral("设置密码: ***** (请输入6位密码)"),
         {}},
        {"protection without a password",
         "Wexa477Q",
         [](C& c) { c.Password = QString(); },
         "Password",
         {},
         "1"},
    };
    // Each case starts from a fresh read of wexaFields on its model, whose unedited values must
    // all be taken, so any refusal after the edit comes from the edit alone.
    for (const UsbCase& t : cases) {
        SCOPED_TRACE(t.name);
        const UsbRead r = readUsb(usbModel(t.className), wexaFields());
        ASSERT_TRUE(r.config);
        ASSERT_EQ(refusedAll(*r.config, r.logger), (QMap<QString, QString>{}));
        DeviceConfig c = *r.config;
        t.edit(c);
        const QMap<QString, QString> refused = refusedAll(c, r.logger);
        // A null key means the edited values must all be taken.
        if (!t.key) {
            EXPECT_EQ(refused, (QMap<QString, QString>{}));
            continue;
        }
        // Exactly one setting is refused, named under the key it travels with.
        EXPECT_EQ(refused.keys(), QStringList{usbKey(t.key)});
        const QString reason = refused.value(usbKey(t.key));
        // An expected reason is compared whole; otherwise only the prefix "label: value (" is
        // checked, which leaves the explanation free.
        if (!t.reason.isEmpty()) {
            EXPECT_EQ(reason, t.reason);
        } else {
            EXPECT_TRUE(reason.startsWith(usbLabel(t.key) + ": " + t.value + " ("))
                << reason.toStdString();
        }
    }
}

// Only the settings taken from the template are looked at: what the logger keeps is its own.
TEST(UsbTemplateValues, settingsNotTakenAreNotLookedAt) {
    const UsbRead r = readUsb(usbModel("Wexa477Q"), wexaFields());
    DeviceConfig c = *r.config;
    c.Interval = 1000000000;
    c.PDFLanguage = 250;
    c.TimeZone = 99;
    // Interval and TimeZone are out of range too, but only PDFLanguage and TravelDesc are taken
    // from the template here, so only PDFLanguage is named.
    const auto refused = UsbTemplateValues::refused(
        c, {QStringLiteral("PDFLanguage"), QStringLiteral("TravelDesc")}, r.logger, usbNow());
    EXPECT_EQ(refused.keys(), QStringList{QStringLiteral("PDFLanguage")});
}

// A value the logger already holds, refused for the same reason, is its own: the template
// changes nothing there, so nothing is named. A different value of the same setting still is.
TEST(UsbTemplateValues, theLoggersOwnOddValueIsNotNamed) {
    usbfixture::UsbConfigFields fields = wexaFields();
    fields.pdfLanguage = 1;  // English, which a Chinese-only report does not list
    const UsbRead r = readUsb(usbModel("Wexa477"), fields);
    // Without a held configuration, the logger's own English setting on a Chinese-only model is
    // refused.
    EXPECT_EQ(refusedAll(*r.config, r.logger).keys(), QStringList{QStringLiteral("PDFLanguage")});
    // With that same configuration held, the unchanged value is not named.
    EXPECT_EQ(refusedAll(*r.config, r.logger, r.config.get()), (QMap<QString, QString>{}));

    DeviceConfig c = *r.config;
    c.PDFLanguage = 250;
    // 250 differs from the held value, so it is named again.
    EXPECT_EQ(refusedAll(c, r.logger, r.config.get()).keys(),
              QStringList{QStringLiteral("PDFLanguage")});
}

// The extended model's own pop-ups hold only their lists' codes.
TEST(UsbTemplateValues, theExtendedModelsTonesAndBacklight) {
    const UsbModelTraits& model = usbModel("KIV_6Y");
    config_screen_fixture::Rng rng(5);
    // The random settings of this model must read back with no refusals before any control is
    // edited.
    const UsbRead r = readUsb(model, config_screen_fixture::usbFields(rng, model));
    ASSERT_EQ(refusedAll(*r.config, r.logger), (QMap<QString, QString>{}));
    for (const auto& [key, field] :
         {std::pair{"BackLight", &DeviceConfig::backLightTimeShow},
          std::pair{"KeyTone", &DeviceConfig::KeyTone},
          std::pair{"Alarmtone", &DeviceConfig::Alarmtone},
          std::pair{"WarningInterval", &DeviceConfig::WarningInterval},
          std::pair{"IntervalShortened", &DeviceConfig::IntervalShortened}}) {
        SCOPED_TRACE(key);
        DeviceConfig c = *r.config;
        // 77 is outside each pop-up's list, and the refusal is named under that control's own key.
        c.*field = 77;
        EXPECT_EQ(refusedAll(c, r.logger).keys(), QStringList{QString::fromLatin1(key)});
    }
}

}  // namespace
