// What a save through the serial configuration screen sends, without widgets: the logger's two
// replies are decoded, shown as form values, the user's edit applied, the save's encoding run, and
// the setting packet and the description frame compared with the bytes the logger sent.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "controller/com/ComConfigForm.h"
#include "controller/com/ComConfigRules.h"
#include "controller/common/configuration/ConfigEdits.h"
#include "devices/ComConfigCodec.h"
#include "devices/DeviceConfig.h"
#include "devices/com/ComModels.h"
#include "support/ComBlockBuilder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Edit = std::function<void(ComConfigForm&)>;

// A logger model together with the field values that the block builder encodes into its two
// replies; name only labels failure messages.
struct Family {
    const char* name;
    std::function<std::shared_ptr<Device>()> make;
    ComSettingFields setting;
    ComAdditionalFields additional;
};

// Each call of the returned factory makes a new device of Model, upcast to Device, so every read()
// gets its capabilities from a fresh object.
template <class Model>
std::function<std::shared_ptr<Device>()> model() {
    return [] { return std::shared_ptr<Device>(std::make_shared<Model>()); };
}

// Where each byte of the setting packet comes from in the logger's replies.
struct Source {
    int packet;  // offset in the packet body
    // Offset of the source byte inside the reply block that additional selects.
    std::size_t offset;
    // True when the byte comes from the additional reply, false for the setting reply.
    bool additional;
};
// Lists, in packet order, the bytes the test can trace back to a reply; bytes 0 to 3 of the body
// are never listed and so never compared. For example, setting(4, 0x05, 3) yields packet 4, 5 and
// 6 from reply offsets 0x05, 0x06 and 0x07.
std::vector<Source> sources(bool addition, bool daily) {
    std::vector<Source> out;
    // Appends length consecutive pairs that start at packet and offset.
    const auto setting = [&](int packet, std::size_t offset, int length) {
        for (int i = 0; i < length; ++i)
            out.push_back({packet + i, offset + std::size_t(i), false});
    };
    setting(4, 0x05, 3);   // interval
    setting(7, 0x08, 2);   // upper limit
    setting(9, 0x0a, 2);   // lower limit
    setting(11, 0x01, 1);  // station
    setting(12, 0x1b, 1);  // pause by key
    setting(13, 0x94, 5);  // start delay, key tone, alarm tone, unit, calibration
    setting(18, 0x99, 6);  // humidity limits and calibration
    // Bytes 24 to 28 exist only when the logger takes the additional block, and byte 29 only when
    // daily is also true; the caller passes protocol version 1 as daily.
    if (addition) {
        out.push_back({24, 0x05, true});
        out.push_back({25, 0x06, true});
        out.push_back({26, 0x07, true});
        out.push_back({27, 0x1c, true});
        out.push_back({28, 0x1d, true});
        if (daily) out.push_back({29, 0x1e, true});
    }
    return out;
}

// The form as the screen shows a loaded configuration (a disabled selector reads 0 here).
ComConfigForm formOf(const ComConfigLoad& l, const ComLoggerCapabilities& caps) {
    // The optional selectors collapse to 0 through value_or, so a setting the logger did not
    // report compares equal to a disabled selector.
    ComConfigForm f;
    f.stationNO = l.stationNO;
    f.travelDesc = l.travelDesc;
    f.intervalH = l.intervalH;
    f.intervalM = l.intervalM;
    f.intervalS = l.intervalS;
    f.keyStop = l.keyStop;
    f.startDelay = l.startDelay;
    f.tempUnit = l.tempUnit;
    f.alarm = l.alarm;
    f.keyTone = l.keyTone;
    f.alarmInterval = l.alarmInterval.value_or(0);
    f.showTime = l.showTime.value_or(0);
    f.IntervalShort = l.IntervalShort.value_or(0);
    f.storageMode = l.storageMode.value_or(0);
    f.DailyExtremum = l.DailyExtremum.value_or(0);
    f.sensorType = l.sensorType.value_or(0);
    f.tempUpLimit = l.tempUpLimit;
    f.tempLowLimit = l.tempLowLimit;
    f.tempCalibration = l.tempCalibration;
    // Without humidity the three humidity texts stay default, so the read-back comparison ignores
    // the humidity limits such a logger still holds.
    if (caps.hasHumidity) {
        f.humiUpLimit = l.humiUpLimit;
        f.humiLowLimit = l.humiLowLimit;
        f.humiCalibration = l.humiCalibration;
    }
    return f;
}

// Keeps the exact reply bytes next to their decoding, so changedBytes can compare the packet with
// what the logger sent rather than with a re-encoding.
struct Read {
    Bytes setting;
    Bytes additional;
    std::shared_ptr<DeviceConfig> config;
    ComLoggerCapabilities caps;
};

// The additional block is always built but decoded only when the model supports it, so other
// families load without those settings. A failed EXPECT is recorded, and the read still returns.
Read read(const Family& family) {
    Read r;
    r.setting = ComBlockBuilder::settingBlock(family.setting);
    r.additional = ComBlockBuilder::additionalBlock(family.additional);
    const auto device = family.make();
    r.caps = ComLoggerCapabilities::of(*device);
    r.config = std::make_shared<DeviceConfig>();
    EXPECT_TRUE(ComConfigCodec::fromComBuf(*r.config, r.setting, r.caps.hasHumidity));
    if (r.caps.isSupportAdditional) {
        EXPECT_TRUE(ComConfigCodec::fromComAdditionalBuf(*r.config, r.additional));
    }
    return r;
}

// When refusal is set, packet and description stay empty.
struct Sent {
    Bytes packet;
    QByteArray description;
    ComConfigForm edited;
    std::optional<ComConfigRules::Problem> refusal;
};

// Runs the screen's save path: load, show, edit, check, encode.
Sent save(const Read& r, const Edit& edit) {
    const ComConfigForm shown = formOf(loadComConfig(*r.config, r.caps), r.caps);
    Sent s;
    s.edited = shown;
    // An empty Edit leaves the shown form as it is, which is the unchanged save.
    if (edit) edit(s.edited);
    // The shown form is passed as the baseline, so values the logger sent but that break the rules
    // pass unless the user typed them, as the untouched-values test expects.
    s.refusal = ComConfigRules::checkConfig(s.edited, r.caps.hasHumidity, shown);
    if (s.refusal) return s;
    // Both forms are encoded onto copies of the read config. keepUnedited then sees the edited and
    // unedited results next to c, and c is what gets encoded, so an unchanged save can send the
    // logger's own bytes back.
    DeviceConfig c = *r.config;
    DeviceConfig edited = c;
    genComConfig(s.edited, edited);
    DeviceConfig unedited = c;
    genComConfig(shown, unedited);
    (void)ConfigEdits::keepUnedited(c, edited, unedited, ConfigurationScreen::Kind::Com);
    // Zero-filled to the largest body, then cut to the length toComBuf reports.
    s.packet.assign(ComConfigCodec::kSettingPacketBodyMax, 0);
    const int n = ComConfigCodec::toComBuf(c, s.packet.data(), r.caps.isSupportAdditional);
    s.packet.resize(std::size_t(n));
    // The description goes in its own frame, not in the setting packet.
    s.description = ComConfigCodec::travelDescBytes(c);
    return s;
}

// The packet bytes that differ from what the logger sent.
std::vector<int> changedBytes(const Read& r, const Sent& s) {
    // Packet offsets appear in source order, and -1 comes last, so expected lists are written in
    // ascending order.
    std::vector<int> at;
    for (const Source& src : sources(r.caps.isSupportAdditional, r.config->comProtolVer == 1)) {
        const Bytes& from = src.additional ? r.additional : r.setting;
        if (s.packet[std::size_t(src.packet)] != from[src.offset]) at.push_back(src.packet);
    }
    // The description frame is compared with the 100 bytes that start at offset 0x26 of the
    // setting reply.
    if (s.description != QByteArray(reinterpret_cast<const char*>(r.setting.data()) + 0x26, 100))
        at.push_back(-1);  // the description frame
    return at;
}

// Every family shares the default setting fields. The additional fields get values other than
// their defaults, so a save that sent defaults back would show as changed bytes.
std::vector<Family> families() {
    ComSettingFields plain;
    ComAdditionalFields added;
    added.sensorType = 19;
    added.timeShow = 2;
    added.warningInterval = 3;
    return {
        {"KIV-3 (additional settings, humidity)", model<KIV3>(), plain, added},
        {"Nerin-2 (no humidity)", model<Nerin2>(), plain, added},
        {"Nerin-8 (no humidity)", model<Nerin8Com>(), plain, added},
        {"Nerin-2QY (humidity, no additional settings)", model<Nerin2QY>(), plain, added},
    };
}

// Each variant mutates a copy of a family before it is read. The first adds nothing, and the
// others put hard values in the logger's replies.
std::vector<std::pair<const char*, std::function<void(Family&)>>> variants() {
    return {
        {"typical", [](Family&) {}},
        {"edges",
         [](Family& f) {
             f.setting.intervalMinutes = 0;
             f.setting.intervalSeconds = 7;  // no item of the seconds selector
             f.setting.tempUnits = 0x13;     // Fahrenheit: limits converted on the way
             f.setting.tempHighTenths = 333;
             f.setting.tempLowTenths = -187;
             f.setting.calibrationTempTenths = -15;
             f.setting.calibrationHumiTenths = 23;
             f.setting.humiHighTenths = 955;  // kept on loggers without humidity too
             f.setting.humiLowTenths = -50;
             f.setting.station = 200;
             f.setting.travelDesc = QByteArray(100, 'd');
             f.setting.startDelay = 0x61;     // a code no item shows
             f.additional.dailyExtremum = 0;  // not reported
         }},
        {"texts of another tool",
         [](Family& f) { f.setting.travelDesc = "\xC0\xE4\xC1\xB4 7\x01\xFF"; }},
        {"UTF-8 description", [](Family& f) { f.setting.travelDesc = "\xE5\x86\xB7\xE9\x93\xBE"; }},
    };
}

}  // namespace

// Sixteen cases: four families, each with four variants. Each case reads fresh replies, saves
// without an edit, and expects no refusal and no changed byte.
TEST(ComConfigSave, AnUnchangedSaveSendsBackWhatTheLoggerSent) {
    for (const Family& base : families()) {
        for (const auto& [variant, change] : variants()) {
            Family family = base;
            change(family);
            const Read r = read(family);
            const Sent s = save(r, {});
            // ASSERT ends the whole test at the first refusal and prints its text.
            ASSERT_FALSE(s.refusal)
                << base.name << ", " << variant << ": " << s.refusal->text().toStdString();
            EXPECT_EQ(changedBytes(r, s), std::vector<int>{}) << base.name << ", " << variant;
        }
    }
}

// Each edit is saved against the same read, and then the logger's replies are rebuilt from the
// packet to check the round trip.
TEST(ComConfigSave, EachControlChangesExactlyItsBytesAndReadsBackAsShown) {
    struct OneEdit {
        const char* control;
        Edit edit;
        std::vector<int> bytes;  // packet offsets that change; -1 the description frame
    };
    const std::vector<OneEdit> edits = {
        {"stationNO", [](ComConfigForm& f) { f.stationNO = "9"; }, {11}},
        {"travelDesc", [](ComConfigForm& f) { f.travelDesc = "Route 9"; }, {-1}},
        {"intervalM", [](ComConfigForm& f) { f.intervalM = 10; }, {5}},
        {"keyStop", [](ComConfigForm& f) { f.keyStop = 0x13; }, {12}},
        {"startDelay", [](ComConfigForm& f) { f.startDelay = 0x21; }, {13}},
        {"keyTone", [](ComConfigForm& f) { f.keyTone = 0x31; }, {14}},
        {"alarm", [](ComConfigForm& f) { f.alarm = 0x31; }, {15}},
        {"tempUnit, limits converted with it",
         [](ComConfigForm& f) {
             f.tempUnit = 0x13;
             // The form already holds the new code and changeTempUnit gets the previous one; 0x31
             // to 0x13 turns Celsius into Fahrenheit. Only byte 16 may change, so the converted
             // limits must encode back to the logger's bytes.
             ComConfigRules::changeTempUnit(f, 0x31);
         },
         {16}},
        {"tempUpLimit", [](ComConfigForm& f) { f.tempUpLimit = "25.5"; }, {7, 8}},
        {"tempLowLimit", [](ComConfigForm& f) { f.tempLowLimit = "-5.0"; }, {10}},
        {"tempCalibration", [](ComConfigForm& f) { f.tempCalibration = "1.5"; }, {17}},
        {"humiUpLimit", [](ComConfigForm& f) { f.humiUpLimit = "70"; }, {18, 19}},
        {"humiLowLimit", [](ComConfigForm& f) { f.humiLowLimit = "30"; }, {20, 21}},
        {"humiCalibration", [](ComConfigForm& f) { f.humiCalibration = "-1"; }, {22, 23}},
        {"storageMode", [](ComConfigForm& f) { f.storageMode = 0x13; }, {24}},
        {"IntervalShort", [](ComConfigForm& f) { f.IntervalShort = 0x13; }, {26}},
        {"showTime", [](ComConfigForm& f) { f.showTime = 4; }, {27}},
        {"alarmInterval", [](ComConfigForm& f) { f.alarmInterval = 1; }, {28}},
        {"DailyExtremum", [](ComConfigForm& f) { f.DailyExtremum = 0x13; }, {29}},
    };
    // The first family, KIV-3, has both humidity and the additional block, so every control in the
    // list exists on it.
    const Family family = families()[0];
    const Read r = read(family);
    for (const OneEdit& e : edits) {
        const Sent s = save(r, e.edit);
        ASSERT_FALSE(s.refusal) << e.control << ": " << s.refusal->text().toStdString();
        EXPECT_EQ(changedBytes(r, s), e.bytes) << e.control;

        // The logger takes the packet and the description: read back, it shows as edited.
        Family after = family;
        // Reverses the sources mapping: each packet byte goes back to its reply offset, and the
        // description goes back at 0x26. The replies then hold what the logger would report after
        // the save.
        Bytes setting = r.setting;
        Bytes additional = r.additional;
        for (const Source& src : sources(true, true)) {
            (src.additional ? additional : setting)[src.offset] = s.packet[std::size_t(src.packet)];
        }
        std::copy(s.description.begin(), s.description.end(), setting.begin() + 0x26);
        DeviceConfig back;
        ASSERT_TRUE(ComConfigCodec::fromComBuf(back, setting, r.caps.hasHumidity));
        ASSERT_TRUE(ComConfigCodec::fromComAdditionalBuf(back, additional));
        // Decoding the rebuilt replies must give exactly the edited form, so encoding and decoding
        // agree for every control.
        EXPECT_EQ(formOf(loadComConfig(back, r.caps), r.caps), s.edited) << e.control;
    }
}

// A read interval of 0 min 7 s would fail the rules if typed; read from the logger, it must not
// refuse the unchanged save.
TEST(ComConfigSave, UntouchedValuesNeverBlockASaveButTypedOnesAreChecked) {
    Family family = families()[0];
    family.setting.intervalMinutes = 0;
    family.setting.intervalSeconds = 7;
    const Read r = read(family);
    EXPECT_FALSE(save(r, {}).refusal);
    const std::pair<const char*, Edit> refused[] = {
        {"interval set to 0",
         [](ComConfigForm& f) {
             f.intervalS = 0;
             f.intervalM = 0;
             f.intervalH = 0;
         }},
        {"station 1.5", [](ComConfigForm& f) { f.stationNO = "1.5"; }},
        {"station 256", [](ComConfigForm& f) { f.stationNO = "256"; }},
        {"calibration abc", [](ComConfigForm& f) { f.tempCalibration = "abc"; }},
        {"calibration emptied", [](ComConfigForm& f) { f.tempCalibration.clear(); }},
        {"humidity calibration abc", [](ComConfigForm& f) { f.humiCalibration = "abc"; }},
    };
    // Each typed value is refused: a zero interval, a station that is not an integer or is above
    // 255, and a calibration that is not a number or is empty.
    for (const auto& [what, edit] : refused) EXPECT_TRUE(save(r, edit).refusal) << what;
}

// With the default additional block, the loaded value is 0x31. When the logger reports 0, or sends
// no additional block at all, the form gets no value and the screen offers no choice.
TEST(ComConfigSave, TheDailyExtremumIsOfferedOnlyWhereItCanBeSent) {
    Family withAddition = families()[0];
    EXPECT_EQ(loadComConfig(*read(withAddition).config, read(withAddition).caps).DailyExtremum,
              0x31);
    withAddition.additional.dailyExtremum = 0;  // not reported
    EXPECT_FALSE(loadComConfig(*read(withAddition).config, read(withAddition).caps).DailyExtremum);
    const Family plain = families()[3];  // protocol 1, but no additional block is sent
    EXPECT_FALSE(loadComConfig(*read(plain).config, read(plain).caps).DailyExtremum);
}

// The calibration is an offset in the logger's unit: it scales without the 32 degrees.
TEST(ComConfigSave, ChangingTheUnitConvertsTheLimitsAndCalibrationShown) {
    ComConfigForm form;
    form.tempUpLimit = "30.0";
    form.tempLowLimit = "-10.0";
    form.tempCalibration = "-1.5";
    form.tempUnit = 0x13;
    // Celsius to Fahrenheit: 30.0×1.8+32 = 86.0 and -10.0×1.8+32 = 14.0, but the calibration is
    // only scaled: -1.5×1.8 = -2.7. The reverse call restores all three texts exactly.
    ComConfigRules::changeTempUnit(form, 0x31);
    EXPECT_EQ(form.tempUpLimit, "86.0");
    EXPECT_EQ(form.tempLowLimit, "14.0");
    EXPECT_EQ(form.tempCalibration, "-2.7");
    form.tempUnit = 0x31;
    ComConfigRules::changeTempUnit(form, 0x13);
    EXPECT_EQ(form.tempUpLimit, "30.0");
    EXPECT_EQ(form.tempLowLimit, "-10.0");
    EXPECT_EQ(form.tempCalibration, "-1.5");
}

// Switched with an untouched calibration, the save writes the calibration converted, in the new
// unit, as the logger keeps it.
TEST(ComConfigSave, TheUnitSwitchWritesTheCalibrationInTheNewUnit) {
    // The logger holds Celsius with a calibration of 25 tenths (2.5). After the switch to
    // Fahrenheit, 2.5×1.8 = 4.5 shows, and byte 17 carries 45 tenths next to unit byte 0x13.
    Family family = families()[0];
    family.setting.tempUnits = 0x31;
    family.setting.calibrationTempTenths = 25;
    const Read r = read(family);
    const Sent s = save(r, [](ComConfigForm& f) {
        f.tempUnit = 0x13;
        ComConfigRules::changeTempUnit(f, 0x31);
    });
    ASSERT_FALSE(s.refusal) << s.refusal->text().toStdString();
    EXPECT_EQ(s.edited.tempCalibration, "4.5");
    EXPECT_EQ(s.packet[16], 0x13);
    EXPECT_EQ(int8_t(s.packet[17]), 45);  // tenths, in ℉
}
