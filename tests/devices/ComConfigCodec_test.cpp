/*
 * Checks the COM configuration codec in both directions: ComBlockBuilder builds setting and
 * additional reply blocks from field structs, fromComBuf and fromComAdditionalBuf decode them into
 * a DeviceConfig, and toComBuf writes the setting packet body back. The decode and encode helpers
 * wrap the two directions, and encode fills its buffer with a marker first so any byte the codec
 * leaves alone can be seen. The tests fix how values are scaled (tenths, Fahrenheit limits, the
 * interval's three bytes) and what an impossible or unreadable value becomes. They also fix how
 * the body length follows the addition flag and the protocol, and that a short or foreign reply is
 * refused without changing the record.
 */
#include "devices/ComConfigCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "devices/DeviceConfig.h"
#include "support/ComBlockBuilder.h"
#include "support/DeviceConfigFixture.h"
#include "support/ScopedLocalZone.h"

namespace {

constexpr int kF = ComConfigCodec::kOn;   // Fahrenheit / on
constexpr int kC = ComConfigCodec::kOff;  // Celsius / off

// EXPECT rather than ASSERT records a failed decode but still returns the config; hasHumi defaults
// to a humidity logger.
DeviceConfig decode(const ComSettingFields& fields, bool hasHumi = true) {
    DeviceConfig config;
    EXPECT_TRUE(ComConfigCodec::fromComBuf(config, ComBlockBuilder::settingBlock(fields), hasHumi));
    return config;
}

// The body toComBuf writes, in a buffer pre-filled with a marker so untouched bytes show.
struct Encoded {
    // Room for the longest 30-byte body plus one byte that must stay untouched.
    std::array<uint8_t, 31> bytes;
    // The body length toComBuf returns.
    int length;
};
constexpr uint8_t kUntouched = 0xEE;

Encoded encode(const DeviceConfig& config, bool addition) {
    Encoded e{};
    e.bytes.fill(kUntouched);
    e.length = ComConfigCodec::toComBuf(config, e.bytes.data(), addition);
    return e;
}

// Reads a big-endian signed 16-bit word: high byte first, so 0xFF then 0x9C gives 0xFF9C, which is
// -100.
int16_t wordAt(const Encoded& e, int offset) {
    return static_cast<int16_t>(
        static_cast<uint16_t>((e.bytes[offset] << 8) | e.bytes[offset + 1]));
}

TEST(ComConfigCodecTest, DecodesEverySettingField) {
    // The block's clock is local time; a zone with a half-hour offset shows it is converted to UTC
    // through the local zone.
    ScopedLocalZone zone("Asia/Kolkata");
    ComSettingFields f;
    f.station = 7;
    // Firmware comes as tenths: 31 is version 3.1, which also sets protocol 1.
    f.firmwareTenths = 31;
    // 1 h 2 min 3 s gives an interval of 3600 + 120 + 3 = 3723 s.
    f.intervalHours = 1, f.intervalMinutes = 2, f.intervalSeconds = 3;
    f.tempHighTenths = 255, f.tempLowTenths = -155;
    // The stop-mode byte fills both StopMode and AllowPause.
    f.deviceStatus = 2, f.stopMode = 0x13, f.power = 3;
    f.clockYear = 2024, f.clockMonth = 2, f.clockDay = 29;
    f.clockHour = 23, f.clockMinute = 59, f.clockSecond = 58;
    // The description ends at the first control byte.
    f.travelDesc = QByteArray("Cold chain \x01 ignored after control byte");
    f.serial = "H1234567";
    f.startDelay = 0x11, f.keyTone = 0x13, f.alarmTone = 0x31;
    f.calibrationTempTenths = -15;
    f.humiHighTenths = 755, f.humiLowTenths = -25, f.calibrationHumiTenths = 12;

    DeviceConfig c;
    // The read replaces Serial and clears TravelNum to empty text.
    c.Serial = "stale";
    c.TravelNum = "stale";
    c.Capaticy = 16000;  // not carried by the block: must survive the read
    ASSERT_TRUE(ComConfigCodec::fromComBuf(c, ComBlockBuilder::settingBlock(f), true));

    EXPECT_EQ(c.station, 7);
    // oldStation keeps the number read, which toComBuf uses to address the frame.
    EXPECT_EQ(c.oldStation, 7);
    EXPECT_FLOAT_EQ(*c.FirmwareVer, 3.1f);
    EXPECT_EQ(c.comProtolVer, 1u);
    EXPECT_EQ(c.Interval, 3723);
    EXPECT_FLOAT_EQ(*c.TempAlarmHigh1, 25.5f);
    EXPECT_FLOAT_EQ(*c.TempAlarmLow1, -15.5f);
    EXPECT_EQ(c.DeviceStatus, 2);
    EXPECT_EQ(c.StopMode, 0x13);
    EXPECT_EQ(c.AllowPause, 0x13);
    EXPECT_EQ(c.Power, 3);
    ASSERT_TRUE(c.deviceTime);
    EXPECT_EQ(*c.deviceTime,
              QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::LocalTime).toUTC());
    EXPECT_EQ(c.TravelDesc, "Cold chain ");
    EXPECT_EQ(c.Serial, "H1234567");
    EXPECT_EQ(c.TravelNum, "");
    EXPECT_EQ(c.StartDelay, 0x11);
    EXPECT_EQ(c.KeyTone, 0x13);
    EXPECT_EQ(c.Alarmtone, 0x31);
    EXPECT_EQ(c.TempUnits, kC);
    EXPECT_FLOAT_EQ(*c.CalibrationTemp, -1.5f);
    EXPECT_FLOAT_EQ(*c.HumiAlarmHigh, 75.5f);
    EXPECT_FLOAT_EQ(*c.HumiAlarmLow, -2.5f);
    EXPECT_FLOAT_EQ(*c.CalibrationHumi, 1.2f);
    EXPECT_EQ(c.TempAlarmType, 1);
    EXPECT_EQ(c.IntervalShortened, kC);
    EXPECT_EQ(c.StorageMode, kC);
    EXPECT_EQ(c.Capaticy, 16000);
    EXPECT_FALSE(c.dailyExtremum);  // only the additional block carries it
}

TEST(ComConfigCodecTest, AnImpossibleClockReadsAsNoDate) {
    ComSettingFields f;
    f.clockMonth = 13;
    DeviceConfig c;
    // A time set before the read is cleared, not kept, when the block's clock is impossible.
    c.deviceTime = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(ComConfigCodec::fromComBuf(c, ComBlockBuilder::settingBlock(f), true));
    EXPECT_FALSE(c.deviceTime);
}

TEST(ComConfigCodecTest, FirmwareByteGivesVersionAndProtocol) {
    struct Case {
        int8_t byte;
        float version;
        uint64_t protocol;
    };
    // The byte is signed tenths of the version; 27 and 30 give protocol 1, while 26, 0 and -5 give
    // 0.
    for (const Case& k : {Case{27, 2.7f, 1}, Case{26, 2.6f, 0}, Case{30, 3.0f, 1}, Case{0, 0.0f, 0},
                          Case{-5, -0.5f, 0}}) {
        ComSettingFields f;
        f.firmwareTenths = k.byte;
        const DeviceConfig c = decode(f);
        EXPECT_FLOAT_EQ(*c.FirmwareVer, k.version) << int(k.byte);
        EXPECT_EQ(c.comProtolVer, k.protocol) << int(k.byte);
    }
}

TEST(ComConfigCodecTest, IntervalSplitsIntoHoursMinutesSecondsBothWays) {
    struct Case {
        int8_t h, m, s;
        int seconds;
    };
    // 24 hours gives 86400 s and goes back as 24 in the hours byte; encode puts hours, minutes and
    // seconds at body bytes 4, 5 and 6.
    for (const Case& k : {Case{1, 2, 3, 3723}, Case{0, 0, 1, 1}, Case{0, 59, 59, 3599},
                          Case{24, 0, 0, 86400}, Case{0, 0, 0, 0}}) {
        ComSettingFields f;
        f.intervalHours = k.h, f.intervalMinutes = k.m, f.intervalSeconds = k.s;
        const DeviceConfig c = decode(f);
        EXPECT_EQ(c.Interval, k.seconds);
        const Encoded e = encode(c, false);
        EXPECT_EQ(e.bytes[4], k.h) << k.seconds;
        EXPECT_EQ(e.bytes[5], k.m) << k.seconds;
        EXPECT_EQ(e.bytes[6], k.s) << k.seconds;
    }
}

TEST(ComConfigCodecTest, FahrenheitLimitsAreConvertedBothWays) {
    ComSettingFields f;
    f.tempUnits = kF;
    // Limits travel as tenths of a degree Celsius: 300 is 30.0 °C = 86.0 °F and -100 is -10.0 °C =
    // 14.0 °F.
    f.tempHighTenths = 300;
    f.tempLowTenths = -100;
    // Calibration is a difference and is kept as -1.5 without conversion.
    f.calibrationTempTenths = -15;
    f.humiHighTenths = 300;  // second probe of a two-probe logger: degrees, never converted
    f.calibrationHumiTenths = 20;
    DeviceConfig c = decode(f);
    EXPECT_FLOAT_EQ(*c.TempAlarmHigh1, 86.0f);
    EXPECT_FLOAT_EQ(*c.TempAlarmLow1, 14.0f);
    EXPECT_FLOAT_EQ(*c.CalibrationTemp, -1.5f);
    EXPECT_FLOAT_EQ(*c.HumiAlarmHigh, 30.0f);
    EXPECT_FLOAT_EQ(*c.CalibrationHumi, 2.0f);

    const Encoded e = encode(c, false);
    // Written back, 86.0 °F is 300 tenths again (0x01 0x2C), the low limit -100, and the
    // calibration -15 as the byte 0xF1.
    EXPECT_EQ(e.bytes[7], 0x01);
    EXPECT_EQ(e.bytes[8], 0x2C);
    EXPECT_EQ(wordAt(e, 9), -100);
    EXPECT_EQ(e.bytes[17], 0xF1);
    EXPECT_EQ(wordAt(e, 18), 300);
    EXPECT_EQ(wordAt(e, 22), 20);
    // The record keeps the logger's unit.
    EXPECT_FLOAT_EQ(*c.TempAlarmHigh1, 86.0f);
}

TEST(ComConfigCodecTest, FahrenheitLimitsTypedOnTheScreenGoOutAsTheNearestTenth) {
    struct Case {
        float fahrenheit;
        int16_t tenthsCelsius;
    };
    // (50.5 - 32) × 5 / 9 is 10.28 °C, which goes out as 103 tenths; -38.92 °F is -39.4 °C, sent
    // as -394.
    for (const Case& k : {Case{86.0f, 300}, Case{14.0f, -100}, Case{-40.0f, -400}, Case{32.0f, 0},
                          Case{50.5f, 103}, Case{-38.92f, -394}, Case{212.0f, 1000}}) {
        DeviceConfig c;
        c.TempUnits = kF;
        c.TempAlarmHigh1 = k.fahrenheit;
        c.TempAlarmLow1 = k.fahrenheit;
        const Encoded e = encode(c, false);
        EXPECT_EQ(wordAt(e, 7), k.tenthsCelsius) << k.fahrenheit;
        EXPECT_EQ(wordAt(e, 9), k.tenthsCelsius) << k.fahrenheit;
    }
}

// A limit read from the logger and written back unchanged must be the limit the logger had, in
// either unit, for every value a logger can hold. (Truncating the converted Fahrenheit value
// moved 162 of these a tenth on every write, -39.4 C among them.)
TEST(ComConfigCodecTest, EveryLimitReadAndWrittenBackIsTheSameLimit) {
    for (int units : {kC, kF}) {
        // Every limit from -40.0 to 100.0 °C in tenths, with the low limit at minus half the high,
        // the integer division rounding toward zero.
        for (int tenths = -400; tenths <= 1000; ++tenths) {
            ComSettingFields f;
            f.tempUnits = static_cast<uint8_t>(units);
            f.tempHighTenths = static_cast<int16_t>(tenths);
            f.tempLowTenths = static_cast<int16_t>(-tenths / 2);
            const std::vector<uint8_t> block = ComBlockBuilder::settingBlock(f);
            DeviceConfig c;
            ASSERT_TRUE(ComConfigCodec::fromComBuf(c, block, true));
            const Encoded e = encode(c, false);
            // Body bytes 7 to 10 carry the limit bytes found at 0x08 to 0x0b in the reply block.
            ASSERT_EQ(e.bytes[7], block[0x08]) << "units " << units << " tenths " << tenths;
            ASSERT_EQ(e.bytes[8], block[0x09]) << "units " << units << " tenths " << tenths;
            ASSERT_EQ(e.bytes[9], block[0x0a]) << "units " << units << " tenths " << -tenths / 2;
            ASSERT_EQ(e.bytes[10], block[0x0b]) << "units " << units << " tenths " << -tenths / 2;
        }
    }
}

TEST(ComConfigCodecTest, CalibrationIsASignedByteOfTenthsBothWays) {
    // Every byte from 0x00 to 0xFF decodes as signed tenths and is written back unchanged; 0xF1,
    // for one, is -15 tenths, or -1.5.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        ComSettingFields f;
        f.calibrationTempTenths = static_cast<int8_t>(byte);
        const DeviceConfig c = decode(f);
        EXPECT_FLOAT_EQ(*c.CalibrationTemp, static_cast<int8_t>(byte) / 10.0f);
        EXPECT_EQ(encode(c, false).bytes[17], byte);
    }
    DeviceConfig c;
    c.CalibrationTemp = -1.5f;
    EXPECT_EQ(encode(c, false).bytes[17], 0xF1);
    c.CalibrationTemp = 0.29f;  // truncated toward zero, not rounded
    EXPECT_EQ(encode(c, false).bytes[17], 2);
}

TEST(ComConfigCodecTest, SerialNumbersFromTheNewerRangeGetThePrefix) {
    struct Case {
        QByteArray wire;
        QString serial;
    };
    // In these cases serials starting A, G, 5 or 9 gain the "QZ" prefix, while those starting H,
    // 4, 0, a lowercase letter or an existing "QZ" do not.
    const QList<Case> cases = {
        {"A7031928", "QZA7031928"},
        {"5000000001", "QZ5000000001"},  // ten characters, all kept
        {"G1", "QZG1"},
        {"9", "QZ9"},
        {"H7031928", "H7031928"},
        {"4123", "4123"},
        {"0123", "0123"},
        {"a7031928", "a7031928"},
        {"QZA1", "QZA1"},
        {QByteArray("\x01"
                    "A703",
                    5),
         ""},  // not printable: empty, never just "QZ"
        {"", ""},
        {QByteArray("B12\xff"
                    "34",
                    6),
         "QZB12"},
    };
    // Each serial is cut at its first non-printable byte, so "B12" is all that takes the prefix,
    // and one that starts with such a byte stays empty.
    for (const Case& k : cases) {
        ComSettingFields f;
        f.serial = k.wire;
        EXPECT_EQ(decode(f).Serial, k.serial) << k.wire.toHex().constData();
    }
}

TEST(ComConfigCodecTest, OneByteCodesAreKeptAndWrittenAsTheyAre) {
    // Start-delay codes: high nibble whole hours, low nibble a half hour (0x11 = 1.5 h).
    for (uint8_t code : {0x00, 0x01, 0x11, 0x60, 0x61}) {
        ComSettingFields f;
        f.startDelay = code;
        f.keyTone = 0x31;
        f.alarmTone = 0x13;
        // Station 200 is the number read, which stays the frame's address after the screen changes
        // it.
        f.station = 200;
        f.stopMode = 0x13;
        DeviceConfig c = decode(f);
        EXPECT_EQ(c.StartDelay, code);
        c.station = 201;  // the screen sets the new number; the frame goes to the old one
        const Encoded e = encode(c, false);
        EXPECT_EQ(e.bytes[13], code);
        // Byte 1 addresses the logger by the number it had; byte 11 carries the new number.
        EXPECT_EQ(e.bytes[1], 200);
        EXPECT_EQ(e.bytes[11], 201);
        EXPECT_EQ(e.bytes[12], 0x13);  // AllowPause, from the stop-mode byte
        EXPECT_EQ(e.bytes[14], 0x31);
        EXPECT_EQ(e.bytes[15], 0x13);
        // Byte 16 is the temperature unit, Celsius here.
        EXPECT_EQ(e.bytes[16], kC);
    }
}

TEST(ComConfigCodecTest, WithoutHumidityBothHumidityLimitsAreSwitchedOff) {
    ComSettingFields f;
    f.humiHighTenths = 800;
    f.humiLowTenths = 200;
    f.calibrationHumiTenths = -7;
    DeviceConfig c;
    ASSERT_TRUE(ComConfigCodec::fromComBuf(c, ComBlockBuilder::settingBlock(f), false));
    // Without humidity both limits read as the off value 300.0 whatever the block holds, while the
    // humidity calibration is still decoded.
    EXPECT_FLOAT_EQ(*c.HumiAlarmHigh, 300.0f);
    EXPECT_FLOAT_EQ(*c.HumiAlarmLow, 300.0f);
    EXPECT_FLOAT_EQ(*c.CalibrationHumi, -0.7f);

    DeviceConfig restored;  // a record of a later protocol generation uses 400
    restored.protolVer = 2;
    ASSERT_TRUE(ComConfigCodec::fromComBuf(restored, ComBlockBuilder::settingBlock(f), false));
    EXPECT_FLOAT_EQ(*restored.HumiAlarmHigh, 400.0f);
    EXPECT_FLOAT_EQ(*restored.HumiAlarmLow, 400.0f);

    // Sent back, the logger keeps the humidity limits it holds: the record has none of its own.
    const Encoded e = encode(c, false);
    // The humidity words go out as the block held them: 800, 200 and -7 tenths.
    EXPECT_EQ(wordAt(e, 18), 800);
    EXPECT_EQ(wordAt(e, 20), 200);
    EXPECT_EQ(wordAt(e, 22), -7);

    // A record that was not read from the logger sends the off values.
    DeviceConfig fresh = c;
    // With readBlock cleared only the record's off value is left, sent as 300.0 × 10 = 3000
    // tenths.
    fresh.readBlock.clear();
    const Encoded f2 = encode(fresh, false);
    EXPECT_EQ(wordAt(f2, 18), 3000);
    EXPECT_EQ(wordAt(f2, 20), 3000);
}

TEST(ComConfigCodecTest, AnUnreportedDailyExtremumGoesBackAsTheByteRead) {
    DeviceConfig c = decode(ComSettingFields{});
    ComAdditionalFields a;
    // 0x07 is not a code the record takes, so dailyExtremum stays empty after the read.
    a.dailyExtremum = 0x07;
    ASSERT_TRUE(ComConfigCodec::fromComAdditionalBuf(c, ComBlockBuilder::additionalBlock(a)));
    ASSERT_EQ(c.comProtolVer, 1u);
    ASSERT_FALSE(c.dailyExtremum);
    uint8_t buf[ComConfigCodec::kSettingPacketBodyMax] = {};
    // With the addition under protocol 1 the body is 30 bytes, and its last byte carries back the
    // 0x07 that was read.
    ASSERT_EQ(ComConfigCodec::toComBuf(c, buf, true), 30);
    EXPECT_EQ(buf[29], 0x07);
}

TEST(ComConfigCodecTest, AnUnchangedDescriptionGoesBackByteForByte) {
    ComSettingFields f;
    f.travelDesc = "\xC0\xE4 lot\x01";
    DeviceConfig c = decode(f);
    // Bytes that do not decode as text leave TravelDesc empty and mark it unreadable.
    EXPECT_EQ(c.TravelDesc, QString());
    EXPECT_TRUE(ComConfigCodec::isTravelDescUnreadable(c));
    // travelDescBytes returns the bytes read, padded to 100.
    const QByteArray sent = ComConfigCodec::travelDescBytes(c);
    EXPECT_EQ(sent.left(f.travelDesc.size()), f.travelDesc);
    EXPECT_EQ(sent.size(), 100);
    c.TravelDesc = QString::fromUtf8("冷链");
    // Once the text is changed it goes out as UTF-8, here six bytes and a terminating zero.
    EXPECT_EQ(ComConfigCodec::travelDescBytes(c).left(7),
              QByteArray("\xE5\x86\xB7\xE9\x93\xBE\0", 7));
}

TEST(ComConfigCodecTest, AdditionalBlockReplacesTheDefaults) {
    DeviceConfig c = decode(ComSettingFields{});
    ComAdditionalFields a;
    a.storageMode = 0x13;
    a.sensorType = 21;
    a.intervalShortened = 0x13;
    a.timeShow = 3;
    a.warningInterval = 2;
    a.dailyExtremum = 0x13;
    // Each value of the additional block replaces what the setting block's decode left.
    ASSERT_TRUE(ComConfigCodec::fromComAdditionalBuf(c, ComBlockBuilder::additionalBlock(a)));
    EXPECT_EQ(c.StorageMode, 0x13);
    EXPECT_EQ(c.sensorType, 21);
    EXPECT_EQ(c.IntervalShortened, 0x13);
    EXPECT_EQ(c.TimeShow, 3);
    EXPECT_EQ(c.WarningInterval, 2);
    EXPECT_EQ(c.dailyExtremum, 0x13);
}

TEST(ComConfigCodecTest, DailyExtremumIsTakenOnlyAsATwoWayCode) {
    struct Case {
        std::optional<int> before;
        uint8_t byte;
        std::optional<int> after;
    };
    // Only 0x13 and 0x31 are taken; 0x00, 0xFF and 0x14 leave the previous value, or none.
    for (const Case& k : {Case{std::nullopt, 0x13, 0x13}, Case{0x13, 0x31, 0x31},
                          Case{std::nullopt, 0x00, std::nullopt}, Case{0x13, 0x00, 0x13},
                          Case{0x31, 0xFF, 0x31}, Case{0x31, 0x14, 0x31}}) {
        DeviceConfig c;
        c.dailyExtremum = k.before;
        ComAdditionalFields a;
        a.dailyExtremum = k.byte;
        ASSERT_TRUE(ComConfigCodec::fromComAdditionalBuf(c, ComBlockBuilder::additionalBlock(a)));
        EXPECT_EQ(c.dailyExtremum, k.after) << int(k.byte);
    }
}

TEST(ComConfigCodecTest, PacketLengthAndWrittenBytesFollowAdditionAndProtocol) {
    struct Case {
        bool addition;
        uint64_t protocol;
        int length;
        bool writesAddition;
        bool writesDailyExtremum;
    };
    // Without the addition the body is 24 bytes; with it 29, or 30 under protocol 1.
    for (const Case& k : {Case{false, 0, 24, false, false}, Case{false, 1, 24, false, true},
                          Case{true, 0, 29, true, false}, Case{true, 1, 30, true, true}}) {
        DeviceConfig c;
        c.comProtolVer = k.protocol;
        c.StorageMode = 0x13;
        c.sensorType = 23;
        c.IntervalShortened = 0x31;
        c.TimeShow = 4;
        c.WarningInterval = 1;
        c.dailyExtremum = 0x13;
        const Encoded e = encode(c, k.addition);
        SCOPED_TRACE(testing::Message() << "addition " << k.addition << " protocol " << k.protocol);
        EXPECT_EQ(e.length, k.length);
        // settingPacketLength has to agree with the length toComBuf returns.
        EXPECT_EQ(ComConfigCodec::settingPacketLength(c, k.addition), k.length);
        // The first 24 bytes are written in every case.
        for (int i = 0; i < 24; ++i) EXPECT_NE(e.bytes[i], kUntouched) << i;
        const std::array<uint8_t, 5> addition{0x13, 23, 0x31, 4, 1};
        for (int i = 0; i < 5; ++i) {
            // The five additional bytes are written only with the addition, in the order
            // StorageMode, sensorType, IntervalShortened, TimeShow, WarningInterval.
            EXPECT_EQ(e.bytes[24 + i], k.writesAddition ? addition[i] : kUntouched) << 24 + i;
        }
        EXPECT_EQ(e.bytes[29], k.writesDailyExtremum ? 0x13 : kUntouched);
        EXPECT_EQ(e.bytes[30], kUntouched);  // the checksum is the transport's
    }
}

TEST(ComConfigCodecTest, EncodesTheWholeBodyAndAbsentFieldsAsZero) {
    DeviceConfig c;
    c.oldStation = 1;
    c.station = 2;
    c.Interval = 90;
    c.TempUnits = kC;
    c.TempAlarmHigh1 = 8.0f;
    c.TempAlarmLow1 = -2.5f;
    c.AllowPause = 0x31;
    c.StartDelay = 0x21;
    c.KeyTone = 0x13;
    c.Alarmtone = 0x31;
    c.CalibrationTemp = 0.5f;
    c.HumiAlarmHigh = 70.0f;
    c.HumiAlarmLow = 30.0f;
    c.CalibrationHumi = -1.0f;
    const Encoded e = encode(c, false);
    const std::array<uint8_t, 24> expected{0x33, 0x01, 0x05, 0x00, 0x00, 0x01, 0x1E, 0x00,
                                           0x50, 0xFF, 0xE7, 0x02, 0x31, 0x21, 0x13, 0x31,
                                           0x31, 0x05, 0x02, 0xBC, 0x01, 0x2C, 0xFF, 0xF6};
    EXPECT_EQ(e.length, 24);
    // The 24-byte body for these values, compared one byte at a time.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(e.bytes[i], expected[i]) << i;

    // An empty record with the addition gives 29 bytes: the four leading bytes, then zero for
    // every absent field.
    const Encoded empty = encode(DeviceConfig{}, true);
    EXPECT_EQ(empty.length, 29);
    const std::array<uint8_t, 4> header{0x33, 0x00, 0x05, 0x00};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(empty.bytes[i], header[i]) << i;
    for (int i = 4; i < 29; ++i) EXPECT_EQ(empty.bytes[i], 0) << i;
}

TEST(ComConfigCodecTest, AConfigurationReadAndWrittenBackSaysWhatTheLoggerSaid) {
    ComSettingFields f;
    f.station = 3;
    f.intervalHours = 2, f.intervalMinutes = 30, f.intervalSeconds = 15;
    f.tempUnits = kF;
    f.tempHighTenths = 85;
    f.tempLowTenths = -394;
    f.stopMode = 0x13;
    f.startDelay = 0x31;
    f.calibrationTempTenths = -3;
    f.humiHighTenths = 655;
    f.humiLowTenths = 105;
    f.calibrationHumiTenths = -21;
    ComAdditionalFields a;
    a.storageMode = 0x13, a.sensorType = 2, a.intervalShortened = 0x13;
    a.timeShow = 1, a.warningInterval = 3, a.dailyExtremum = 0x31;
    const std::vector<uint8_t> setting = ComBlockBuilder::settingBlock(f);
    const std::vector<uint8_t> additional = ComBlockBuilder::additionalBlock(a);

    DeviceConfig c;
    // The setting reply first and then the additional reply, as a logger is read.
    ASSERT_TRUE(ComConfigCodec::fromComBuf(c, setting, true));
    ASSERT_TRUE(ComConfigCodec::fromComAdditionalBuf(c, additional));
    // settingPacket appends a checksum byte to the body toComBuf writes.
    const std::vector<uint8_t> packet = ComBlockBuilder::settingPacket(c, true);

    // Where the body copies reply bytes, it must match them exactly, so the Fahrenheit limits have
    // to come back as the same tenths.
    const std::vector<uint8_t> expected = {0x33,
                                           3,
                                           0x05,
                                           0x00,
                                           2,
                                           30,
                                           15,
                                           setting[0x08],
                                           setting[0x09],
                                           setting[0x0a],
                                           setting[0x0b],
                                           3,
                                           0x13,
                                           0x31,
                                           setting[0x95],
                                           setting[0x96],
                                           setting[0x97],
                                           setting[0x98],
                                           setting[0x99],
                                           setting[0x9a],
                                           setting[0x9b],
                                           setting[0x9c],
                                           setting[0x9d],
                                           setting[0x9e],
                                           0x13,
                                           2,
                                           0x13,
                                           1,
                                           3,
                                           0x31};
    ASSERT_EQ(packet.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(packet[i], expected[i]) << i;
    unsigned sum = 0;
    for (uint8_t b : expected) sum += b;
    // The checksum is the low byte of the sum of the body bytes.
    EXPECT_EQ(packet.back(), sum & 0xFF);
}

TEST(ComConfigCodecTest, ShortOrForeignRepliesAreRefusedAndChangeNothing) {
    const DeviceConfig original = config_fixture::fullyPopulatedConfig();
    const auto before = config_fixture::fieldTexts(original);

    std::vector<std::vector<uint8_t>> settingReplies;
    // Lengths from empty to one byte short of a full setting block.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{0x26},
                             ComConfigCodec::kSettingBlockSize - 1}) {
        ComSettingFields f;
        f.size = size;
        settingReplies.push_back(ComBlockBuilder::settingBlock(f));
    }
    ComSettingFields notData;
    // A full-size block whose marker is 0xA5 is refused too.
    notData.marker = 0xA5;
    settingReplies.push_back(ComBlockBuilder::settingBlock(notData));
    for (const auto& reply : settingReplies) {
        DeviceConfig c = original;
        // Both humidity flags refuse each reply, and the record's field texts stay as they were.
        EXPECT_FALSE(ComConfigCodec::fromComBuf(c, reply, true)) << reply.size();
        EXPECT_FALSE(ComConfigCodec::fromComBuf(c, reply, false)) << reply.size();
        EXPECT_EQ(config_fixture::fieldTexts(c), before) << reply.size();
    }

    std::vector<std::vector<uint8_t>> additionalReplies;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{8}, ComConfigCodec::kAdditionalBlockSize - 1}) {
        ComAdditionalFields a;
        a.size = size;
        additionalReplies.push_back(ComBlockBuilder::additionalBlock(a));
    }
    ComAdditionalFields notDataAdditional;
    // An additional block with marker 0x00 is refused.
    notDataAdditional.marker = 0x00;
    additionalReplies.push_back(ComBlockBuilder::additionalBlock(notDataAdditional));
    for (const auto& reply : additionalReplies) {
        DeviceConfig c = original;
        EXPECT_FALSE(ComConfigCodec::fromComAdditionalBuf(c, reply)) << reply.size();
        EXPECT_EQ(config_fixture::fieldTexts(c), before) << reply.size();
    }
}

TEST(ComConfigCodecTest, RepliesOfTheExactOrAGreaterLengthAreDecodedAlike) {
    ComSettingFields exact;
    ComSettingFields padded;
    // A 512-byte reply decodes to the same fields as one of the exact size.
    padded.size = 512;
    const auto a = config_fixture::fieldTexts(decode(exact));
    const auto b = config_fixture::fieldTexts(decode(padded));
    EXPECT_EQ(a, b);

    ComAdditionalFields longer;
    // A longer additional reply is read as well, its daily extremum included.
    longer.size = 512;
    longer.dailyExtremum = 0x13;
    DeviceConfig c;
    EXPECT_TRUE(ComConfigCodec::fromComAdditionalBuf(c, ComBlockBuilder::additionalBlock(longer)));
    EXPECT_EQ(c.dailyExtremum, 0x13);
}

}  // namespace
