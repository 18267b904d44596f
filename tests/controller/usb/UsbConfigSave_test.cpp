// What a save through the USB configuration screen writes, without widgets: the logger's block
// is decoded, shown as form values the way the screen sets them up, the user's edit applied, the
// save's encoding run against the block as read, and the written 300 bytes compared with it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <vector>

#include "controller/common/configuration/StartSchedule.h"
#include "controller/usb/UsbConfigRules.h"
#include "devices/UsbConfigCodec.h"
#include "devices/usb/Nerin8.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbModels.h"
#include "support/ScopedLocalZone.h"

namespace {

using namespace usbfixture;
using Block = std::vector<uint8_t>;
using R = UsbAlarmRow;
using Edit = std::function<void(UsbConfigForm&, const UsbConfigLogger&)>;

constexpr std::size_t kClock = 0x28;  // the configuration time, set by every write
constexpr std::size_t kClockEnd = 0x2f;

const QDateTime& now() {
    static const QDateTime t(QDate(2024, 3, 20), QTime(14, 0, 0), QTimeZone::utc());
    return t;
}

// One model of a family, as the screen asks it, for the configuration `config` it holds.
using LoggerFactory = std::function<std::shared_ptr<Device>()>;
template <class Model>
LoggerFactory model() {
    return [] { return std::shared_ptr<Device>(std::make_shared<Model>()); };
}

struct Family {
    const char* name;
    LoggerFactory make;
    UsbConfigFields fields;
};

UsbConfigLogger loggerFor(const Family& family, const std::shared_ptr<DeviceConfig>& config) {
    const auto device = family.make();
    device->setConfig(config);
    return UsbConfigLogger::from(*device);
}

// The form as the screen shows a freshly read logger: loading, then its set-up steps.
UsbConfigForm shownForm(const DeviceConfig& c, const UsbConfigLogger& l,
                        const UsbConfigRules::CapacityTable& table, UsbConfigForm form = {}) {
    UsbConfigRules::loadConfig(c, l, table, form, now());
    if (!l.isSupportPassowrd) {
        form.SetPassword = false;
        UsbConfigRules::setPassowrdEnabled(form);
    }
    form.AlarmMuli = c.TempAlarmType.value_or(0) > 0;
    UsbConfigRules::setAlarm(form);
    if (!l.hasHumidity) form.CalibrationHumi.clear();
    return form;
}

struct Saved {
    Block written;                   // the 300 bytes sent
    UsbConfigForm edited;            // what the user saw when saving
    std::optional<QString> refusal;  // the check's message, when the save was refused
};

Saved save(const Family& family, const Block& read, const Edit& edit) {
    const auto table = UsbConfigRules::makeCapaticyDict();
    auto config = UsbConfigCodec::initWithBuf(read, true);
    const UsbConfigLogger probe = loggerFor(family, config);
    config = UsbConfigCodec::initWithBuf(read, probe.hasHumidity);
    const UsbConfigLogger l = loggerFor(family, config);

    Saved out;
    const UsbConfigForm shown = shownForm(*config, l, table);
    out.edited = shown;
    if (edit) edit(out.edited, l);
    out.refusal = UsbConfigRules::checkConfig(out.edited, l, now(), shown);
    if (out.refusal) return out;
    UsbConfigRules::genConfigKeeping(out.edited, shown, l, table, *config, now(), 0);
    out.written.assign(read.begin(), read.begin() + UsbConfigCodec::kWriteSize);
    EXPECT_TRUE(UsbConfigCodec::toBuf(*config, out.written, l.hasHumidity));
    return out;
}

// The whole block a logger that took the written bytes reports.
Block readBack(const Block& read, const Saved& saved) {
    Block back = read;
    std::copy(saved.written.begin(), saved.written.end(), back.begin());
    return back;
}

// The bytes that differ between the block read and the block written, the clock aside.
std::vector<std::size_t> changedBytes(const Block& read, const Block& written) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (i >= kClock && i < kClockEnd) continue;
        if (read[i] != written[i]) at.push_back(i);
    }
    return at;
}

std::vector<Family> families() {
    UsbConfigFields humid;  // a humidity logger of protocol generation 2 (off limit 400)
    UsbConfigFields tempOnly;
    tempOnly.protocolByte = 0x13;  // generation 0: off limit 300
    tempOnly.tempAlarmHigh3 = 300;
    tempOnly.tempAlarmLow2 = -300;
    UsbConfigFields kiv = kiv6yConfigFields();
    UsbConfigFields recordMode = humid;
    recordMode.loopWhenFull = true;
    return {
        {"Wexa477Q (humidity)", model<Wexa477Q>(), humid},
        {"Nerin-8+ (probe choice, no humidity)", model<Nerin8>(), tempOnly},
        {"DavOn 6R (no humidity, no display time)", model<Davon6Device>(), tempOnly},
        {"DavOn 3WVX (off values 400)", model<DavOn3Wvx>(), tempOnly},
        {"KIV-6.", model<KIV_6Y>(), kiv},
        {"Nerin-2V (recording mode)", model<Nerin_2V>(), recordMode},
    };
}

// Variants of what a logger may hold: what the screen itself would write, values at the edges
// of what the controls can show, and texts another tool wrote.
std::vector<std::pair<const char*, std::function<void(UsbConfigFields&)>>> variants() {
    return {
        {"typical", [](UsbConfigFields&) {}},
        {"edges",
         [](UsbConfigFields& f) {
             f.travelNum = "ABCDEFGHIJKLM";  // 13 characters, more than the screen takes
             f.travelDesc = std::string(101, 'x');
             f.tempAlarmHighDelay1 = 25 * 3600;  // beyond a day
             f.tempAlarmLowDelay1 = 24 * 3600 + 1800;
             f.intervalSeconds = 7 * 3600 + 10;
             f.tempAlarmHigh2 = 350;  // beyond the off limit: off, in a code of its own
             f.tempAlarmLow1 = -29.9;
             f.startMode = 2;  // a timed start that lies in the past
             f.timeShow = 0;
             f.timeZone = 31;  // a code no item shows
             f.pdfLanguage = 7;
             f.stopMode = 7;
             f.capacity = 25921;  // a record cycle chosen earlier
             f.calibrationTemp = 9.9;
         }},
        {"texts of another tool",
         [](UsbConfigFields& f) {
             f.travelNum = "\xE8\xBF\x90\xE8\xBE\x93-7";       // UTF-8
             f.travelDesc = "\xC0\xE4\xC1\xB4 lot 7\x01\xFF";  // GBK and control bytes
             f.password = "\xA3\xB1\xA3\xB2\xA3\xB3";          // six bytes no text decodes
             f.passwordEnabled = true;
             f.serial = "SN\xFE\xFF";
         }},
    };
}

}  // namespace

TEST(UsbConfigSave, AnUnchangedSaveWritesBackEveryByteButTheClock) {
    ScopedLocalZone zone("UTC");
    for (const Family& family : families()) {
        for (const auto& [variant, change] : variants()) {
            UsbConfigFields fields = family.fields;
            change(fields);
            const Block read = buildUsbConfigBlock(fields);
            const Saved saved = save(family, read, {});
            ASSERT_FALSE(saved.refusal)
                << family.name << ", " << variant << ": " << saved.refusal->toStdString();
            EXPECT_EQ(changedBytes(read, saved.written), std::vector<std::size_t>{})
                << family.name << ", " << variant;
        }
    }
}

namespace {

struct OneEdit {
    const char* control;
    Edit edit;
    QStringList fields;  // the DeviceConfig fields that change, as the read-back names them
};

std::vector<OneEdit> normalEdits() {
    const auto row = [](R r, auto change) {
        return [r, change](UsbConfigForm& f, const UsbConfigLogger&) {
            change(f.row(r));
            UsbConfigRules::setAlarmOn(f, r);
        };
    };
    return {
        {"TripNo", [](UsbConfigForm& f, auto&) { f.TripNo = "T-77"; }, {"TravelNum"}},
        {"TripDesc", [](UsbConfigForm& f, auto&) { f.TripDesc = "Vaccines"; }, {"TravelDesc"}},
        {"IntervalM", [](UsbConfigForm& f, auto&) { f.IntervalM = 10; }, {"Interval"}},
        {"record cycle",
         [](UsbConfigForm& f, const UsbConfigLogger& l) {
             f.recordCycle = true;
             f.LogCycleDay = 30;
             UsbConfigRules::selectInterval(f, UsbConfigRules::makeCapaticyDict(),
                                            l.deviceCapaticy);
         },
         {"Capaticy", "Interval"}},
        {"CalibrationTemp",
         [](UsbConfigForm& f, auto&) { f.CalibrationTemp = "1.5"; },
         {"CalibrationTemp"}},
        {"CalibrationHumi",
         [](UsbConfigForm& f, auto&) { f.CalibrationHumi = "-2"; },
         {"CalibrationHumi"}},
        {"LoopWhenFull",
         [](UsbConfigForm& f, const UsbConfigLogger& l) {
             f.LoopWhenFull = 1;
             UsbConfigRules::followRecordMode(f, l, false);
         },
         {"LoopWhenFull"}},
        {"MultiBoot", [](UsbConfigForm& f, auto&) { f.MultiBoot = 1; }, {"MultiBoot"}},
        {"TemporaryPDF", [](UsbConfigForm& f, auto&) { f.TemporaryPDF = 1; }, {"TemporaryPDF"}},
        {"PDFLanguage", [](UsbConfigForm& f, auto&) { f.PDFLanguage = 0; }, {"PDFLanguage"}},
        {"LedFlashing", [](UsbConfigForm& f, auto&) { f.LedFlashing = 0; }, {"LedFlashing"}},
        {"showTime: do not show", [](UsbConfigForm& f, auto&) { f.showTime = 0; }, {"TimeShow"}},
        {"showTime: always", [](UsbConfigForm& f, auto&) { f.showTime = 5; }, {"TimeShow"}},
        {"CSV", [](UsbConfigForm& f, auto&) { f.CSV = true; }, {"isCSVEnable"}},
        {"StartMode: timed",
         [](UsbConfigForm& f, auto&) {
             f.StartMode = 2;
             f.StartTime = now().addSecs(3600);
         },
         {"StartMode", "StartTime"}},
        {"DelayM", [](UsbConfigForm& f, auto&) { f.DelayM = 45; }, {"StartDelay"}},
        {"StopByButton",
         [](UsbConfigForm& f, auto&) { f.StopByButton = !f.StopByButton; },
         {"StopMode"}},
        {"H1 value", row(R::H1, [](auto& r) { r.value = "9.5"; }), {"TempAlarmHigh1"}},
        {"H1 type", row(R::H1, [](auto& r) { r.type = 1 - r.type; }), {"TH1Type"}},
        {"H1 delay", row(R::H1, [](auto& r) { r.minutes = 20; }), {"TempAlarmHighDelay1"}},
        {"L1 value", row(R::L1, [](auto& r) { r.value = "1"; }), {"TempAlarmLow1"}},
        {"H2 off",
         [](UsbConfigForm& f, auto&) {
             f.row(R::H2).on = false;
             UsbConfigRules::setAlarmOn(f, R::H2);
         },
         {"TH2Type", "TempAlarmHigh2", "TempAlarmHighDelay2"}},
        {"SetPassword off",
         [](UsbConfigForm& f, auto&) {
             f.SetPassword = false;
             UsbConfigRules::setPassowrdEnabled(f);
         },
         {"isPasswordEnable", "Password"}},
        {"password", [](UsbConfigForm& f, auto&) { f.password = "246810"; }, {"Password"}},
        // The logger starts by button: its start time means nothing and stays as it is.
        {"TimeZone", [](UsbConfigForm& f, auto&) { f.TimeZone = 9; }, {"TimeZone"}},
        {"TimeZoneMin", [](UsbConfigForm& f, auto&) { f.TimeZoneMin = 0; }, {"TimeZoneMin"}},
    };
}

std::vector<OneEdit> humidityEdits() {
    return {
        {"HH value", [](UsbConfigForm& f, auto&) { f.row(R::HH).value = "75"; }, {"HumiAlarmHigh"}},
        {"HL delay",
         [](UsbConfigForm& f, auto&) { f.row(R::HL).hours = 2; },
         {"HumiAlarmLowDelay"}},
    };
}

std::vector<OneEdit> extendedEdits() {
    return {
        {"backLightTime",
         [](UsbConfigForm& f, auto&) { f.backLightTime = 5; },
         {"backLightTimeShow"}},
        {"keyPromptTone", [](UsbConfigForm& f, auto&) { f.keyPromptTone = 0; }, {"KeyTone"}},
        {"voiceAlarm",
         [](UsbConfigForm& f, auto&) { f.voiceAlarm = f.voiceAlarm == 1 ? 2 : 1; },
         {"Alarmtone"}},
        {"voiceAlarmTimeInterval",
         [](UsbConfigForm& f, auto&) { f.voiceAlarmTimeInterval = 1; },
         {"WarningInterval"}},
        {"overrunInterval",
         [](UsbConfigForm& f, auto&) { f.overrunInterval = 1; },
         {"IntervalShortened"}},
        {"ProbeType",  // the logger holds the external sensor (1)
         [](UsbConfigForm& f, auto&) { f.ProbeType = 0; },
         {"TProbeType"}},
    };
}

// The form the screen shows after the logger was read again, taking over what a load does not
// set (the record-interval / record-cycle choice and the start time picker).
UsbConfigForm reread(const Family& family, const Block& written, const UsbConfigForm& edited) {
    Block block = buildUsbConfigBlock(family.fields);
    std::copy(written.begin(), written.end(), block.begin());
    auto config = UsbConfigCodec::initWithBuf(block, true);
    config = UsbConfigCodec::initWithBuf(block, loggerFor(family, config).hasHumidity);
    const UsbConfigLogger l = loggerFor(family, config);
    const auto table = UsbConfigRules::makeCapaticyDict();
    // Kept by the screen across loads: the interval choice (which the load then applies) and
    // the CSV box, which no load sets.
    UsbConfigForm start;
    start.recordCycle = edited.recordCycle;
    start.LogCycleDay = edited.LogCycleDay;
    start.CSV = edited.CSV;
    UsbConfigForm form = shownForm(*config, l, table, start);
    // Information fields that show the logger's counts, not settings.
    form.recordCapacity = edited.recordCapacity;
    form.currentRecordPoint = edited.currentRecordPoint;
    form.stopRecordPoint = edited.stopRecordPoint;
    // The picker is read in the computer's zone and written in the logger's.
    form.StartTime = edited.StartTime;
    return form;
}

void checkEdits(const Family& family, const std::vector<OneEdit>& edits) {
    ScopedLocalZone zone("UTC");
    const Block read = buildUsbConfigBlock(family.fields);
    for (const OneEdit& e : edits) {
        const Saved saved = save(family, read, e.edit);
        ASSERT_FALSE(saved.refusal)
            << family.name << ", " << e.control << ": " << saved.refusal->toStdString();
        const auto back = loggerFor(family, UsbConfigCodec::initWithBuf(read, true)).hasHumidity;
        QStringList changed = UsbConfigCodec::differingSettings(read, readBack(read, saved), back);
        changed.sort();
        QStringList expected = e.fields;
        expected.sort();
        EXPECT_EQ(changed, expected) << family.name << ", " << e.control;
        // What was written reads back as the screen showed it.
        EXPECT_EQ(reread(family, saved.written, saved.edited), saved.edited)
            << family.name << ", " << e.control;
    }
}

}  // namespace

TEST(UsbConfigSave, EachControlChangesExactlyItsFieldAndReadsBackAsShown) {
    const std::vector<Family> all = families();
    std::vector<OneEdit> humid = normalEdits();
    for (const OneEdit& e : humidityEdits()) humid.push_back(e);
    checkEdits(all[0], humid);

    std::vector<OneEdit> kiv = normalEdits();
    for (const OneEdit& e : extendedEdits()) kiv.push_back(e);
    // The KIV layout has no LED option, and the model no logger password.
    std::erase_if(kiv, [](const OneEdit& e) {
        const QByteArray control(e.control);
        return control == "LedFlashing" || control == "SetPassword off" || control == "password";
    });
    checkEdits(all[4], kiv);
}

TEST(UsbConfigSave, RecordingModeIsWhatTheLoggerDoesWhenFull) {
    ScopedLocalZone zone("UTC");
    const Family family = families()[5];
    const Block read = buildUsbConfigBlock(family.fields);
    const Saved saved = save(family, read, [](UsbConfigForm& f, const UsbConfigLogger& l) {
        ASSERT_EQ(f.RecordMode, 1);  // shown as the logger holds it: loop recording
        f.RecordMode = 0;
        UsbConfigRules::followRecordMode(f, l, true);
    });
    ASSERT_FALSE(saved.refusal);
    EXPECT_EQ(UsbConfigCodec::differingSettings(read, readBack(read, saved), true),
              QStringList{"LoopWhenFull"});
    EXPECT_EQ(reread(family, saved.written, saved.edited).RecordMode, 0);
}

TEST(UsbConfigSave, NoAlarmSwitchesEveryRowOffOnTemperatureOnlyModelsToo) {
    ScopedLocalZone zone("UTC");
    for (const Family& family : {families()[0], families()[1]}) {
        const Block read = buildUsbConfigBlock(family.fields);
        const Saved saved = save(family, read, [](UsbConfigForm& f, const UsbConfigLogger&) {
            f.AlarmMuli = false;
            UsbConfigRules::setAlarm(f);
        });
        ASSERT_FALSE(saved.refusal) << family.name;
        Block back = read;
        std::copy(saved.written.begin(), saved.written.end(), back.begin());
        const auto after = UsbConfigCodec::initWithBuf(back, true);
        EXPECT_EQ(after->TempAlarmType, 0) << family.name;
        const float off = float(UsbConfigCodec::alarmOffLimit(after->protolVer));
        for (auto limit : {&DeviceConfig::TempAlarmHigh1, &DeviceConfig::TempAlarmHigh2,
                           &DeviceConfig::TempAlarmLow1}) {
            EXPECT_EQ((*after).*limit, off) << family.name;
        }
    }
}

// Going from the no-alarm choice back to multiple alarms before saving gives back the rows the
// logger holds: the save is not refused for want of a row, and writes what the logger had.
TEST(UsbConfigSave, NoAlarmThenMultipleAlarmsAgainWritesTheRowsAsTheyWere) {
    ScopedLocalZone zone("UTC");
    for (const Family& family : families()) {
        const Block read = buildUsbConfigBlock(family.fields);
        const Saved saved = save(family, read, [](UsbConfigForm& f, const UsbConfigLogger&) {
            UsbConfigRules::RowMemory memory;
            for (bool multiple : {false, true}) {
                const UsbConfigForm before = f;
                f.AlarmMuli = multiple;
                UsbConfigRules::setAlarm(f);
                UsbConfigRules::keepRowValues(before, f, memory);
            }
        });
        ASSERT_FALSE(saved.refusal) << family.name << ": " << saved.refusal->toStdString();
        EXPECT_EQ(changedBytes(read, saved.written), std::vector<std::size_t>{}) << family.name;
    }
}

namespace {

struct ZoneCode {
    int code, minutes;
};

}  // namespace

// A start is kept to the second by a save on computers on both sides of UTC (with half and
// three-quarter hours) for loggers on both sides, in every start mode; changing only the zone
// of a scheduled start keeps the moment it stands for.
TEST(UsbConfigSave, AStartKeepsItsMomentInEveryZone) {
    const ZoneCode loggerZones[] = {{0, 0}, {8, 30}, {5, 45}, {13, 0}, {21, 30}, {23, 45}};
    const Family family = families()[0];
    for (const char* computer :
         {"UTC", "Asia/Kolkata", "Asia/Kathmandu", "America/St_Johns", "Pacific/Chatham"}) {
        ScopedLocalZone local(computer);
        for (const ZoneCode& z : loggerZones) {
            for (uint8_t mode : {0, 1, 2}) {
                UsbConfigFields fields = family.fields;
                fields.startMode = mode;
                fields.timeZone = uint8_t(z.code);
                fields.timeZoneMin = uint8_t(z.minutes);
                fields.startTime = LoggerDate{2024, 6, 15, 23, 10, 20};
                const Block read = buildUsbConfigBlock(fields);
                const std::string what = std::string(computer) + ", zone " +
                                         std::to_string(z.code) + ", mode " + std::to_string(mode);
                Saved saved = save(family, read, {});
                ASSERT_FALSE(saved.refusal) << what;
                EXPECT_EQ(changedBytes(read, saved.written), std::vector<std::size_t>{}) << what;

                // The zone moved to the other side of UTC, nothing else.
                const int other = z.code <= 12 ? 20 : 3;
                saved =
                    save(family, read, [other](UsbConfigForm& f, auto&) { f.TimeZone = other; });
                ASSERT_FALSE(saved.refusal) << what;
                QStringList changed =
                    UsbConfigCodec::differingSettings(read, readBack(read, saved), true);
                changed.sort();
                EXPECT_EQ(changed, mode == 2 ? QStringList({"StartTime", "TimeZone"})
                                             : QStringList({"TimeZone"}))
                    << what;
                const auto before = UsbConfigCodec::initWithBuf(read, true);
                const auto after = UsbConfigCodec::initWithBuf(readBack(read, saved), true);
                if (mode == 2) {
                    EXPECT_EQ(StartSchedule::instant(*after), StartSchedule::instant(*before))
                        << what;
                }
            }
        }
    }
}

TEST(UsbConfigSave, UntouchedValuesNeverBlockASaveButTypedOnesAreChecked) {
    ScopedLocalZone zone("UTC");
    const Family family = families()[0];
    UsbConfigFields fields = family.fields;
    fields.travelNum = "ABCDEFGHIJ";  // 10 characters: more than the screen lets a user type
    const Block read = buildUsbConfigBlock(fields);
    Family f = family;
    f.fields = fields;
    EXPECT_FALSE(save(f, read, {}).refusal);
    struct Case {
        const char* what;
        Edit edit;
    };
    const Case refused[] = {
        {"long trip number typed", [](UsbConfigForm& x, auto&) { x.TripNo = "ABCDEFGH"; }},
        {"calibration not a number", [](UsbConfigForm& x, auto&) { x.CalibrationTemp = "abc"; }},
        {"calibration emptied", [](UsbConfigForm& x, auto&) { x.CalibrationTemp.clear(); }},
        {"delay beyond a day typed",
         [](UsbConfigForm& x, auto&) {
             x.row(R::H1).hours = 24;
             x.row(R::H1).minutes = 1;
         }},
    };
    for (const Case& c : refused) EXPECT_TRUE(save(f, read, c.edit).refusal) << c.what;
}

TEST(UsbConfigSave, ChangingTheUnitKeepsTheTemperaturesTheLimitsMean) {
    UsbConfigForm form;
    form.TempUnit = 0;
    form.AlarmMuli = true;
    form.row(R::H1) = {true, 0, "30", 0, 0, 0};
    form.row(R::L1) = {true, 0, "-10", 0, 0, 0};
    form.CalibrationTemp = "1";
    form.TempUnit = 1;
    UsbConfigRules::changeTempUnit(form, 0);
    EXPECT_EQ(form.row(R::H1).value, "86");
    EXPECT_EQ(form.row(R::L1).value, "14");
    EXPECT_EQ(form.CalibrationTemp, "1.8");
    form.TempUnit = 0;
    UsbConfigRules::changeTempUnit(form, 1);
    EXPECT_EQ(form.row(R::H1).value, "30");
    EXPECT_EQ(form.row(R::L1).value, "-10");
    EXPECT_EQ(form.CalibrationTemp, "1");
}

// Every limit and calibration a logger can hold, in either unit: switched away and back with the
// loaded form as origin, the text is the loaded one again, and a value the user typed meanwhile is
// converted from what was typed.
TEST(UsbConfigSave, AUnitRoundTripGivesBackEveryLoadedValue) {
    for (const int held : {0, 1}) {
        for (int tenths = -1210; tenths <= 3020; ++tenths) {
            UsbConfigForm loaded;
            loaded.TempUnit = held;
            loaded.AlarmMuli = true;
            loaded.row(R::H1) = {true, 0, UsbConfigRules::numberText(tenths / 10.0), 0, 0, 0};
            loaded.CalibrationTemp = UsbConfigRules::numberText((tenths % 100) / 10.0);
            UsbConfigForm form = loaded;
            form.TempUnit = 1 - held;
            UsbConfigRules::changeTempUnit(form, held, &loaded);
            form.TempUnit = held;
            UsbConfigRules::changeTempUnit(form, 1 - held, &loaded);
            ASSERT_EQ(form, loaded) << "unit " << held << ", " << tenths << " tenths";
        }
    }
    UsbConfigForm loaded;
    loaded.TempUnit = 0;
    loaded.AlarmMuli = true;
    loaded.row(R::H1) = {true, 0, "30", 0, 0, 0};
    UsbConfigForm form = loaded;
    form.TempUnit = 1;
    UsbConfigRules::changeTempUnit(form, 0, &loaded);
    form.row(R::H1).value = "95";  // typed in Fahrenheit
    form.TempUnit = 0;
    UsbConfigRules::changeTempUnit(form, 1, &loaded);
    EXPECT_EQ(form.row(R::H1).value, "35");
}
