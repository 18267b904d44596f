/*
 * Tests for UsbConfigCodec, which turns a logger's configuration block into a DeviceConfig record
 * and writes a record back into a block. Blocks come from the buildUsbConfigBlock fixture or are
 * patched with putU16, putText and putRawDate; decode and encode wrap the codec's entry points and
 * flag failures. Decoding applies a protocol generation with its alarm-off limit L, the normal or
 * KIV_6Y layout, sign conventions, 10-second units, text and date rules. Encoding must write only
 * its own bits and may change off lower limits in the record itself. Round trips check decode,
 * encode and decode again.
 */
#include "devices/UsbConfigCodec.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <array>
#include <vector>

#include "devices/usb/UsbBlockBuilder.h"
#include "support/ScopedLocalZone.h"

namespace {

using namespace usbfixture;
using Block = std::vector<uint8_t>;

// Decodes a whole block into a fresh record through initWithBuf and records a test failure when
// the codec refuses the block; the null pointer is still returned, so a caller that dereferences
// it stops the test at that point.
std::shared_ptr<DeviceConfig> decode(const Block& block, bool hasHumi) {
    auto config = UsbConfigCodec::initWithBuf(block, hasHumi);
    EXPECT_NE(config, nullptr);
    return config;
}

// Builds the block from fixture fields first, so a test can change one field of the default block
// and decode it in one call.
std::shared_ptr<DeviceConfig> decode(const UsbConfigFields& fields, bool hasHumi) {
    return decode(buildUsbConfigBlock(fields), hasHumi);
}

// Encodes into a buffer of exactly kWriteSize bytes prefilled with fill; a fill of 0xFF shows
// which bytes toBuf leaves alone, while the default of 0 shows what it writes. toBuf takes the
// record by non-const reference because it can rewrite off lower limits.
Block encode(DeviceConfig& config, uint8_t fill = 0) {
    Block out(UsbConfigCodec::kWriteSize, fill);
    EXPECT_TRUE(UsbConfigCodec::toBuf(config, out));
    return out;
}

// Returns the two bytes at offset in buffer order; the expected values below put the high byte
// first, e.g. 3000 (300.0) as {0x0B, 0xB8}.
std::array<uint8_t, 2> bytesAt(const Block& b, std::size_t offset) {
    return {b[offset], b[offset + 1]};
}

using IntField = std::optional<int> DeviceConfig::*;
using RealField = std::optional<float> DeviceConfig::*;
using TextField = std::optional<QString> DeviceConfig::*;

// The five temperature limits, high 3 down to low 2, so a test can check the off rule on each of
// them in one loop through the IntField, RealField and TextField member-pointer aliases declared
// above.
const std::array<RealField, 5> kTempLimits = {
    &DeviceConfig::TempAlarmHigh3, &DeviceConfig::TempAlarmHigh2, &DeviceConfig::TempAlarmHigh1,
    &DeviceConfig::TempAlarmLow1, &DeviceConfig::TempAlarmLow2};

// ---- protocol version and the alarm-off limit ---------------------------------------------

TEST(UsbConfigCodec, ProtocolByteSelectsGenerationAndOffLimit) {
    // One protocol byte per case with the generation and off limit it must give: bytes 0x24 to
    // 0x34 give generation 2, 0x35 to 0x44 give generation 3, both with L = 400, and the bytes
    // around those ranges give generation 0 with L = 300.
    struct Case {
        uint8_t protocolByte;
        uint64_t protolVer;
        int offLimit;
    };
    const Case cases[] = {
        {0x00, 0, 300}, {0x23, 0, 300}, {0x24, 2, 400}, {0x34, 2, 400},
        {0x35, 3, 400}, {0x44, 3, 400}, {0x45, 0, 300}, {0xFF, 0, 300},
    };
    // SCOPED_TRACE names the failing protocol byte, since every case runs the same checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocolByte);
        UsbConfigFields f;
        f.protocolByte = c.protocolByte;
        f.tempAlarmHigh1 = 350.0;  // off only when L is 300
        const auto config = decode(f, false);
        // protolVerNum keeps the raw byte even when it maps to generation 0, so the byte stays
        // visible after decoding.
        EXPECT_EQ(config->protolVerNum, c.protocolByte);
        EXPECT_EQ(config->protolVer, c.protolVer);
        EXPECT_EQ(UsbConfigCodec::alarmOffLimit(config->protolVer), c.offLimit);
        // Without humidity both humidity limits are the off limit.
        EXPECT_EQ(config->HumiAlarmHigh, float(c.offLimit));
        EXPECT_EQ(config->HumiAlarmLow, float(c.offLimit));
        // 350.0 is at or beyond L only for L = 300, where it reads as +300; with L = 400 the same
        // wire value is a real limit and reads as 350.
        EXPECT_EQ(config->TempAlarmHigh1, c.offLimit == 300 ? 300.0f : 350.0f);
    }
}

// 0x50 lies outside the known ranges: fromBuf then leaves protolVer as the record had it (3 here)
// and still stores the raw byte, so the off limit of generation 3, 400, is used for the humidity
// limits.
TEST(UsbConfigCodec, UnknownProtocolByteKeepsTheGenerationOfTheRecord) {
    UsbConfigFields f;
    f.protocolByte = 0x50;
    const Block block = buildUsbConfigBlock(f);

    DeviceConfig config;
    config.protolVer = 3;
    ASSERT_TRUE(UsbConfigCodec::fromBuf(config, block, false));
    EXPECT_EQ(config.protolVer, 3u);
    EXPECT_EQ(config.protolVerNum, 0x50);
    EXPECT_EQ(config.HumiAlarmHigh, 400.0f);

    // A fresh record starts at generation 0.
    EXPECT_EQ(decode(block, false)->protolVer, 0u);
}

// ---- off rule, both directions ------------------------------------------------------------

TEST(UsbConfigCodec, LimitsAtOrBeyondTheOffLimitReadAsPlusL) {
    // On reading, any limit whose magnitude is at or beyond L becomes +L whatever its sign: with L
    // = 300, -350.0 reads as 300.0 while -299.9 stays, and with L = 400, 300.0 and -300.0 are real
    // limits.
    struct Case {
        uint8_t protocolByte;
        double wire;
        float expected;
    };
    const Case cases[] = {
        {0x23, 300.0, 300.0f},  {0x23, 350.0, 300.0f},  {0x23, -300.0, 300.0f},
        {0x23, -350.0, 300.0f}, {0x23, 299.9, 299.9f},  {0x23, -299.9, -299.9f},
        {0x23, 0.0, 0.0f},      {0x30, 300.0, 300.0f},  {0x30, -300.0, -300.0f},
        {0x30, 399.9, 399.9f},  {0x30, -400.0, 400.0f}, {0x40, 2000.0, 400.0f},
    };
    for (const Case& c : cases) {
        // The protocol byte is printed in hex so it can be matched against the ranges above.
        SCOPED_TRACE(testing::Message() << std::hex << int(c.protocolByte) << " " << c.wire);
        UsbConfigFields f;
        f.protocolByte = c.protocolByte;
        f.tempAlarmHigh3 = f.tempAlarmHigh2 = f.tempAlarmHigh1 = c.wire;
        f.tempAlarmLow1 = f.tempAlarmLow2 = c.wire;
        // The humidity limits share the temperature limits' wire value and must follow the same
        // off rule, which hasHumi true lets them reach.
        f.humiAlarmHigh = f.humiAlarmLow = c.wire;
        const auto config = decode(f, true);
        // Member pointers let one loop check all five temperature limits against the same expected
        // value.
        for (RealField limit : kTempLimits) EXPECT_FLOAT_EQ(*(config.get()->*limit), c.expected);
        EXPECT_FLOAT_EQ(*config->HumiAlarmHigh, c.expected);
        EXPECT_FLOAT_EQ(*config->HumiAlarmLow, c.expected);
    }
}

TEST(UsbConfigCodec, OffLowerLimitsGoOutAsMinusLAndStaySoInTheRecord) {
    // Each case gives the record's generation, the value a lower limit holds, the two bytes it
    // must go out as and the value the record must hold afterwards.
    struct Case {
        uint64_t protolVer;
        float value;
        std::array<uint8_t, 2> wire;
        float after;
    };
    // Wire values are sign and magnitude in tenths: 300.0 is 3000 = 0x0BB8, and an off lower limit
    // gains the sign bit, 0x8BB8 = -300.0. 300.7 counts as off because only its integer part, 300,
    // is compared with L. -12.5 is 125 = 0x7D with the sign bit, 0x807D.
    const Case cases[] = {
        {0, 300.0f, {0x8B, 0xB8}, -300.0f},   // off: sent as -300.0
        {0, 300.7f, {0x8B, 0xB8}, -300.0f},   // the integer part decides
        {0, -300.0f, {0x8B, 0xB8}, -300.0f},  // already -L
        {0, 299.9f, {0x0B, 0xB7}, 299.9f},   {0, -12.5f, {0x80, 0x7D}, -12.5f},
        {2, 300.0f, {0x0B, 0xB8}, 300.0f},  // L is 400 here: 300 is a real limit
        {3, 400.0f, {0x8F, 0xA0}, -400.0f},
    };
    // The three lower limits with their byte offsets; each case runs over all three so every one
    // of them follows the rule.
    const std::pair<RealField, std::size_t> lowers[] = {{&DeviceConfig::TempAlarmLow1, 0x56},
                                                        {&DeviceConfig::TempAlarmLow2, 0x58},
                                                        {&DeviceConfig::HumiAlarmLow, 0x72}};
    for (const Case& c : cases) {
        for (const auto& [field, offset] : lowers) {
            SCOPED_TRACE(testing::Message() << c.protolVer << " " << c.value << " @" << offset);
            DeviceConfig config;
            config.protolVer = c.protolVer;
            // Only this field is set, so the other limits stay absent and cannot affect the bytes
            // checked at offset.
            config.*field = c.value;
            const Block out = encode(config);
            EXPECT_EQ(bytesAt(out, offset), c.wire);
            // The encoder also rewrites the record's own field to -L, so a later encode or
            // comparison sees the negative value.
            EXPECT_FLOAT_EQ(*(config.*field), c.after);
        }
    }
}

// Upper limits at L go out as +L (0x0BB8 for 300.0) and, unlike lower limits, the record keeps its
// value unchanged.
TEST(UsbConfigCodec, OffUpperLimitsGoOutAsPlusL) {
    DeviceConfig config;
    config.TempAlarmHigh1 = 300.0f;
    config.TempAlarmHigh3 = 300.0f;
    config.HumiAlarmHigh = 300.0f;
    const Block out = encode(config);
    EXPECT_EQ(bytesAt(out, 0x54), (std::array<uint8_t, 2>{0x0B, 0xB8}));
    EXPECT_EQ(bytesAt(out, 0x50), (std::array<uint8_t, 2>{0x0B, 0xB8}));
    EXPECT_EQ(bytesAt(out, 0x70), (std::array<uint8_t, 2>{0x0B, 0xB8}));
    EXPECT_EQ(config.TempAlarmHigh1, 300.0f);
}

// 0x10 is below 0x24, so it gives generation 0 and L = 300; the humidity values in the block are
// set only to show that they are dropped.
TEST(UsbConfigCodec, LoggerWithoutHumidityEncodesHumidityLimitsAsOff) {
    UsbConfigFields f;
    f.protocolByte = 0x10;  // L = 300
    f.humiAlarmHigh = 70.0;
    f.humiAlarmLow = 30.0;
    f.humiAlarmHighDelay = 600;
    f.hhType = f.hlType = 1;
    f.humiSetPoints[0] = SetPoint{1, 55.0, 60};
    auto config = decode(f, false);
    // The block's humidity values are ignored for a logger that does not measure humidity.
    EXPECT_EQ(config->HumiAlarmHigh, 300.0f);
    EXPECT_EQ(config->HumiAlarmLow, 300.0f);
    EXPECT_EQ(config->HumiAlarmHighDelay, 0);
    EXPECT_EQ(config->HumiAlarmLowDelay, 0);
    EXPECT_EQ(config->HHType, 0);
    EXPECT_EQ(config->HLType, 0);
    EXPECT_FALSE(config->humset1.has_value());
    EXPECT_FALSE(config->humvalue1.has_value());

    // Written back over the block it was read from, the logger keeps its humidity bytes: the
    // record holds no value of its own for them.
    const Block read = buildUsbConfigBlock(f);
    // The write buffer is the first kWriteSize bytes of the block that was read, so untouched
    // bytes keep the logger's own values.
    Block back(read.begin(), read.begin() + UsbConfigCodec::kWriteSize);
    // With false as the third argument, toBuf leaves the humidity limits, the humidity delays and
    // the two top bits of byte 0x22 as the block held them.
    ASSERT_TRUE(UsbConfigCodec::toBuf(*config, back, false));
    for (std::size_t at : {0x70u, 0x72u, 0x78u, 0x7au})
        EXPECT_EQ(bytesAt(back, at), bytesAt(read, at));
    // The mask 0xC0 keeps only the humidity zone-type bits of byte 0x22.
    EXPECT_EQ(back[0x22] & 0xC0, read[0x22] & 0xC0);

    // Over a block that holds other humidity values they go out as off.
    const Block out = encode(*config);
    EXPECT_EQ(bytesAt(out, 0x70), (std::array<uint8_t, 2>{0x0B, 0xB8}));
    EXPECT_EQ(bytesAt(out, 0x72), (std::array<uint8_t, 2>{0x8B, 0xB8}));
    // As with the temperature lower limits, writing the off humidity low limit turns the record's
    // value to -300.
    EXPECT_EQ(config->HumiAlarmLow, -300.0f);
}

// ---- sign conventions ---------------------------------------------------------------------

TEST(UsbConfigCodec, HumidityLimitsAreReadInTwosComplementAndWrittenInSignAndMagnitude) {
    // Humidity limits are read as two's complement but written as sign and magnitude, so a value
    // read from a block does not go back as the same bytes.
    Block block = buildUsbConfigBlock(UsbConfigFields{});
    // -5.0 is -50 tenths, which in 16-bit two's complement is 0xFFCE.
    putU16(block, 0x70, 0xFFCE);  // -5.0 in two's complement (in sign and magnitude: -3275.0)
    // Read as two's complement, 0x8BB8 is 35768 - 65536 = -29768 tenths, -2976.8, beyond -L, so it
    // reads as the off value +L; the fixture's default protocol byte gives L = 400 here.
    putU16(block, 0x72, 0x8BB8);  // -300.0 in sign and magnitude: -2976.8 read, so off
    auto config = decode(block, true);
    EXPECT_FLOAT_EQ(*config->HumiAlarmHigh, -5.0f);
    EXPECT_FLOAT_EQ(*config->HumiAlarmLow, 400.0f);

    config->HumiAlarmHigh = -5.0f;
    config->HumiAlarmLow = 20.5f;
    const Block out = encode(*config);
    // -5.0 goes out as magnitude 50 = 0x32 with the sign bit, 0x8032; 20.5 goes out as 205 =
    // 0x00CD.
    EXPECT_EQ(bytesAt(out, 0x70), (std::array<uint8_t, 2>{0x80, 0x32}));
    EXPECT_EQ(bytesAt(out, 0x72), (std::array<uint8_t, 2>{0x00, 0xCD}));
}

// Calibrations and temperature limits are sign and magnitude both ways: the top bit is the sign
// and the low 15 bits are tenths, so 0x80FA is -25.0.
TEST(UsbConfigCodec, TemperaturesAndCalibrationsAreSignAndMagnitude) {
    Block block = buildUsbConfigBlock(UsbConfigFields{});
    putU16(block, 0x4e, 0x8005);  // -0.5
    putU16(block, 0x5e, 0x800F);  // -1.5
    putU16(block, 0x54, 0x80FA);  // -25.0
    putU16(block, 0x56, 0x00FA);  // 25.0
    auto config = decode(block, true);
    EXPECT_FLOAT_EQ(*config->CalibrationTemp, -0.5f);
    EXPECT_FLOAT_EQ(*config->CalibrationHumi, -1.5f);
    EXPECT_FLOAT_EQ(*config->TempAlarmHigh1, -25.0f);
    EXPECT_FLOAT_EQ(*config->TempAlarmLow1, 25.0f);

    // -0.05 is 0.5 tenths, which truncates to 0, but the sign bit still comes from the negative
    // value, giving 0x8000.
    config->CalibrationTemp = -0.05f;  // sign from the value, magnitude truncated: "-0"
    const Block out = encode(*config);
    EXPECT_EQ(bytesAt(out, 0x4e), (std::array<uint8_t, 2>{0x80, 0x00}));
    // The humidity calibration and the high limit were not changed after decoding and go out as
    // the bytes they were read from.
    EXPECT_EQ(bytesAt(out, 0x5e), (std::array<uint8_t, 2>{0x80, 0x0F}));
    EXPECT_EQ(bytesAt(out, 0x54), (std::array<uint8_t, 2>{0x80, 0xFA}));
}

// ---- durations in 10-second units ---------------------------------------------------------

TEST(UsbConfigCodec, DurationsAreTenSecondUnits) {
    // Durations are stored as counts of 10 seconds: 0x0006 is 60 s and 0x0168 = 360 is 3600 s.
    Block block = buildUsbConfigBlock(UsbConfigFields{});
    putU16(block, 0x4c, 0x0006);  // Interval 60 s
    // StartDelay is unsigned, so 0xFFFF is 65535 units, 655350 s, not -10 s.
    putU16(block, 0x40, 0xFFFF);  // StartDelay: unsigned, 655350 s
    // The alarm delays are signed: 0xFFFA is -6 units, -60 s.
    putU16(block, 0x64, 0xFFFA);  // TempAlarmHighDelay1: signed, -60 s
    putU16(block, 0x78, 0x0168);  // HumiAlarmHighDelay 3600 s
    auto config = decode(block, true);
    EXPECT_EQ(config->Interval, 60);
    EXPECT_EQ(config->StartDelay, 655350);
    EXPECT_EQ(config->TempAlarmHighDelay1, -60);
    EXPECT_EQ(config->HumiAlarmHighDelay, 3600);

    // 65 s is 6.5 units and is truncated to 6; 1799 s truncates to 179 = 0xB3 and 9 s to 0.
    config->Interval = 65;  // truncated to 6 units
    config->StartDelay = 1799;
    config->TempAlarmLowDelay2 = 9;
    const Block out = encode(*config);
    EXPECT_EQ(bytesAt(out, 0x4c), (std::array<uint8_t, 2>{0x00, 0x06}));
    EXPECT_EQ(bytesAt(out, 0x40), (std::array<uint8_t, 2>{0x00, 0xB3}));
    EXPECT_EQ(bytesAt(out, 0x68), (std::array<uint8_t, 2>{0x00, 0x00}));
    // TempAlarmHighDelay1 was left as decoded, so -60 s goes back as -6 units, 0xFFFA.
    EXPECT_EQ(bytesAt(out, 0x64), (std::array<uint8_t, 2>{0xFF, 0xFA}));
}

// In the normal layout a start mode of 0 means the start delay is not read at all, and an absent
// delay is written as 0 even over a 0xFF fill.
TEST(UsbConfigCodec, NormalLayoutWithoutStartModeHasNoStartDelay) {
    UsbConfigFields f;
    f.startMode = 0;
    f.startDelaySeconds = 1800;
    auto normal = decode(f, true);
    EXPECT_FALSE(normal->StartDelay.has_value());
    const Block out = encode(*normal, 0xFF);
    EXPECT_EQ(bytesAt(out, 0x40), (std::array<uint8_t, 2>{0x00, 0x00}));

    // The KIV_6Y layout reads the start delay whatever the start mode is.
    UsbConfigFields k = kiv6yConfigFields();
    k.startMode = 0;
    k.startDelaySeconds = 1800;
    EXPECT_EQ(decode(k, true)->StartDelay, 1800);
}

// ---- the after-stop count -----------------------------------------------------------------

TEST(UsbConfigCodec, Kiv6yAfterStopCountGoesBackWhereItIsRead) {
    // In the KIV_6Y layout the after-stop count is 32 bits split over two words: 0x4a holds bits
    // 15-0 and 0x5a bits 31-16, so 0x0001 and 0x0005 give 0x00010005 = 65541.
    Block block = buildUsbConfigBlock(kiv6yConfigFields());
    putU16(block, 0x4a, 0x0005);
    putU16(block, 0x5a, 0x0001);
    auto config = decode(block, true);
    EXPECT_EQ(config->numberAfterStop, 65541);

    // A 0xEE fill shows which bytes the KIV_6Y encoder writes.
    Block out(UsbConfigCodec::kWriteSize, 0xEE);
    ASSERT_TRUE(UsbConfigCodec::toBuf(*config, out));
    EXPECT_EQ(bytesAt(out, 0x4a), (std::array<uint8_t, 2>{0x00, 0x05}));  // bits 15-0
    EXPECT_EQ(bytesAt(out, 0x5a), (std::array<uint8_t, 2>{0x00, 0x01}));  // bits 31-16
    EXPECT_EQ(bytesAt(out, 0x5c), (std::array<uint8_t, 2>{0xEE, 0xEE}));  // not a count
    // The rewritten prefix is copied over a full block so that decode sees a buffer of full
    // length.
    Block reread = block;
    std::copy(out.begin(), out.end(), reread.begin());
    EXPECT_EQ(decode(reread, true)->numberAfterStop, 65541);

    // 0xFFFFFFFE is a signed 32-bit count, so it reads as -2.
    putU16(block, 0x5a, 0xFFFF);
    putU16(block, 0x4a, 0xFFFE);
    EXPECT_EQ(decode(block, true)->numberAfterStop, -2);
}

// In the normal layout the after-stop count is a single signed 16-bit word at 0x4a, and 0x5c is
// not part of it.
TEST(UsbConfigCodec, NormalAfterStopCountIsSignedAndKept) {
    UsbConfigFields f;
    f.numberAfterStop = -3;
    auto config = decode(f, true);
    EXPECT_EQ(config->numberAfterStop, -3);
    const Block read = buildUsbConfigBlock(f);
    Block back(read.begin(), read.begin() + UsbConfigCodec::kWriteSize);
    ASSERT_TRUE(UsbConfigCodec::toBuf(*config, back));
    // -3 goes back as the 16-bit two's complement 0xFFFD.
    EXPECT_EQ(bytesAt(back, 0x4a), (std::array<uint8_t, 2>{0xFF, 0xFD}));
    config->numberAfterStop = 1234;
    const Block out = encode(*config, 0xEE);
    // 1234 = 0x04D2, written into the same word.
    EXPECT_EQ(bytesAt(out, 0x4a), (std::array<uint8_t, 2>{0x04, 0xD2}));
    EXPECT_EQ(bytesAt(out, 0x5c), (std::array<uint8_t, 2>{0xEE, 0xEE}));
}

// ---- layout-specific fields ---------------------------------------------------------------

TEST(UsbConfigCodec, EachLayoutReadsItsOwnFields) {
    // The same fixture fields are decoded under both layouts so that each read can be told apart:
    // deviceProperties 0x1F, probe bit 1, backlight 0xA and a device name that the normal layout
    // must ignore.
    UsbConfigFields f;
    f.deviceProperties = 0x1F;
    f.probeBit = 1;
    f.backLightTimeShow = 0xA;
    f.intervalShortened = 4;
    f.ledFlashing = 2;
    f.deviceName = "Not read here";
    f.tempSetPoints[5] = SetPoint{3, -12.3, 120};
    f.humiSetPoints[2] = SetPoint{2, -4.5, -30};
    const auto normal = decode(f, true);
    // 0x0A21 is the mode from the fixture's default block, which is not kKIV6YMode, so the normal
    // layout is used.
    EXPECT_EQ(normal->mode, 0x0A21);
    EXPECT_EQ(normal->deviceProperties, 0x1F);
    EXPECT_EQ(normal->TProbeType, 1);
    EXPECT_FALSE(normal->sensor.has_value());
    EXPECT_FALSE(normal->backLightTimeShow.has_value());
    EXPECT_FALSE(normal->IntervalShortened.has_value());
    EXPECT_FALSE(normal->KeyTone.has_value());
    EXPECT_FALSE(normal->deviceName.has_value());
    EXPECT_EQ(normal->LedFlashing, 2);
    EXPECT_EQ(normal->ConfigureCode, "CFG-0007");
    EXPECT_EQ(normal->customizedProductModel, "CX-200");
    EXPECT_EQ(normal->tempset6, 3);
    EXPECT_FLOAT_EQ(*normal->tempvalue6, -12.3f);
    EXPECT_EQ(normal->tempdelay6, 120);
    EXPECT_EQ(normal->humset3, 2);
    // Set point values follow the humidity sign rule, two's complement, while the temperature set
    // point -12.3 is read as its stored sign.
    EXPECT_FLOAT_EQ(*normal->humvalue3, -4.5f);  // two's complement
    EXPECT_EQ(normal->humdelay3, -30);

    // Only mode and the device name change, so any difference in what is read comes from the
    // layout choice.
    UsbConfigFields k = f;
    k.mode = kKIV6YMode;
    k.deviceName = "KIV-6.";
    const auto kiv = decode(k, true);
    EXPECT_EQ(kiv->mode, 0xD008);
    // The KIV_6Y layout keeps only bit 0 of deviceProperties, so 0x1F reads as 1.
    EXPECT_EQ(kiv->deviceProperties, 1);  // bit 0 alone
    // In the KIV_6Y layout the probe bit is read into both sensor and TProbeType.
    EXPECT_EQ(kiv->sensor, 1);
    EXPECT_EQ(kiv->TProbeType, 1);
    EXPECT_EQ(kiv->backLightTimeShow, 0xA);
    EXPECT_EQ(kiv->IntervalShortened, 4);
    EXPECT_EQ(kiv->KeyTone, 1);
    // KeyTone, Alarmtone and WarningInterval come from the default bytes of the fixture block, as
    // these fields were not set above.
    EXPECT_EQ(kiv->Alarmtone, 2);
    EXPECT_EQ(kiv->WarningInterval, 3);
    EXPECT_EQ(kiv->deviceName, "KIV-6.");
    // Fields of the normal layout, including the set points, stay absent under KIV_6Y.
    EXPECT_FALSE(kiv->LedFlashing.has_value());
    EXPECT_FALSE(kiv->ConfigureCode.has_value());
    EXPECT_FALSE(kiv->customizedProductModel.has_value());
    EXPECT_FALSE(kiv->tempset1.has_value());
}

// The layout decoders overwrite only their own fields in an existing record: the normal decode
// sets LedFlashing to the block's 1 and leaves KeyTone at 7, and the KIV_6Y decode then sets
// KeyTone and leaves LedFlashing as it was.
TEST(UsbConfigCodec, LayoutDecodersLeaveFieldsOfTheOtherLayoutAlone) {
    DeviceConfig config;
    config.KeyTone = 7;
    config.LedFlashing = 9;
    ASSERT_TRUE(UsbConfigCodec::fromBuf(config, buildUsbConfigBlock(UsbConfigFields{}), true));
    EXPECT_EQ(config.KeyTone, 7);
    EXPECT_EQ(config.LedFlashing, 1);
    ASSERT_TRUE(UsbConfigCodec::fromBuf(config, buildUsbConfigBlock(kiv6yConfigFields()), true));
    EXPECT_EQ(config.KeyTone, 1);
    EXPECT_EQ(config.LedFlashing, 1);
}

// The high nibble is the major number and the low nibble is added as tenths, so 0x2A is 2 + 10/10
// = 3.0 and 0xF9 is 15.9.
TEST(UsbConfigCodec, FirmwareVersionIsMajorNibblePlusTenthsNibble) {
    const std::pair<uint8_t, float> cases[] = {
        {0x13, 1.3f}, {0x2A, 3.0f}, {0x00, 0.0f}, {0x21, 2.1f}, {0xF9, 15.9f}};
    for (const auto& [byte, version] : cases) {
        UsbConfigFields f;
        f.firmwareByte = byte;
        // Exact float equality is intended here, since each expected value is written as the same
        // float literal the sum is compared with.
        EXPECT_EQ(decode(f, true)->FirmwareVer, version) << int(byte);
    }
}

// ---- bit fields ---------------------------------------------------------------------------

// The bits each layout writes in the first 300 bytes (0xFF: the whole byte), dates included.
std::array<uint8_t, 300> writtenBits(bool kiv) {
    // Builds a bit mask per byte of what toBuf may write, used to check that all other bits stay
    // untouched and that absent fields are written as zero.
    std::array<uint8_t, 300> m{};
    const auto whole = [&m](std::size_t from, std::size_t count) {
        for (std::size_t i = from; i < from + count; ++i) m[i] = 0xFF;
    };
    whole(0x00, 2);    // mode
    whole(0x02, 13);   // Serial
    whole(0x10, 13);   // TravelNum
    whole(0x1d, 1);    // PDFLanguage
    m[0x1e] = 0x80;    // LoopWhenFull
    m[0x20] = 0xFF;    // start/stop, multi boot, pause
    m[0x21] = 0xFF;    // options (bit 1: TProbeType or sensor)
    // 0xDF leaves out bit 5 of byte 0x22, so that bit is never written.
    m[0x22] = 0xDF;    // zone types but TL3
    m[0x24] = 0x1F;    // TimeZone
    m[0x25] = 0x10;    // isCSVEnable
    m[0x26] = 0xF8;    // TemporaryPDF, TimeShow
    whole(0x28, 7);    // deviceTime
    whole(0x2f, 1);    // TimeZoneMin
    whole(0x30, 7);    // StartTime
    whole(0x40, 6);    // StartDelay, Capaticy
    // Both layouts write this word, with a different meaning in each.
    whole(0x4a, 2);    // after-stop count (normal: the count; KIV_6Y: low half)
    whole(0x4c, 14);   // Interval, calibration, five limits
    whole(0x5e, 12);   // humidity calibration, five delays
    whole(0x70, 4);    // humidity limits
    whole(0x78, 4);    // humidity delays
    whole(0x80, 6);    // Password
    whole(0x98, 101);  // TravelDesc
    // Fields written only by one layout are added last, so the two masks differ just by them.
    if (kiv) {
        m[0x23] = 0xF0;  // backLightTimeShow
        whole(0x46, 4);  // actualNumber
        whole(0x5a, 2);  // after-stop count, high half
        whole(0x74, 2);  // IntervalShortened, KeyTone
        whole(0x7c, 2);  // Alarmtone, WarningInterval
    } else {
        whole(0x76, 1);    // LedFlashing
        whole(0xfd, 12);   // ConfigureCode
        whole(0x121, 11);  // customizedProductModel
    }
    return m;
}

// Each layout encodes a decoded record over a buffer of distinct bytes, and every bit outside
// writtenBits must come out unchanged; the buffer never has a field's true value by chance.
TEST(UsbConfigCodec, EncodersTouchOnlyTheirFieldsAndBits) {
    for (bool kiv : {false, true}) {
        SCOPED_TRACE(kiv ? "KIV_6Y" : "normal");
        auto config = decode(kiv ? kiv6yConfigFields() : UsbConfigFields{}, true);
        // isCSVEnable is given a value before encoding, so its bit at 0x25 is written.
        config->isCSVEnable = 1;
        Block before(UsbConfigCodec::kWriteSize);
        // 0xA5 ^ (i * 7) varies from byte to byte, so a shifted or misplaced write changes a
        // checked bit.
        for (std::size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(0xA5 ^ (i * 7));
        Block out = before;
        ASSERT_TRUE(UsbConfigCodec::toBuf(*config, out));
        const auto mask = writtenBits(kiv);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The & 0xFF keeps the comparison on 8 bits after ~mask[i] promotes to int.
            EXPECT_EQ(out[i] & ~mask[i] & 0xFF, before[i] & ~mask[i] & 0xFF) << "byte " << i;
        }
    }
}

// An empty record written over 0xFF must clear every bit it owns, except the two 7-byte dates,
// which stay 0xFF when absent.
TEST(UsbConfigCodec, AbsentFieldsEncodeAsZeroAndAbsentDatesLeaveTheirBytes) {
    for (bool kiv : {false, true}) {
        SCOPED_TRACE(kiv ? "KIV_6Y" : "normal");
        DeviceConfig empty;
        // kKIV6YMode is set so the KIV_6Y encoder is chosen; for that reason the two mode bytes
        // are not checked.
        if (kiv) empty.mode = UsbConfigCodec::kKIV6YMode;
        const Block out = encode(empty, 0xFF);
        const auto mask = writtenBits(kiv);
        for (std::size_t i = 2; i < out.size(); ++i) {
            // 0x28 to 0x2e and 0x30 to 0x36 are the configuration time and the start time.
            const bool date = (i >= 0x28 && i < 0x2f) || (i >= 0x30 && i < 0x37);
            EXPECT_EQ(out[i] & mask[i], date ? mask[i] : 0) << "byte " << i;
        }
    }
}

// Bit fields are merged into their byte: TimeShow 5 and TemporaryPDF 1 give 0x58, and the low
// three bits, which toBuf does not write, keep what the byte held.
TEST(UsbConfigCodec, BitFieldsAreWrittenIntoTheBitsAroundThem) {
    DeviceConfig config;
    config.TimeShow = 5;
    config.TemporaryPDF = 1;
    Block out(UsbConfigCodec::kWriteSize, 0);
    ASSERT_TRUE(UsbConfigCodec::toBuf(config, out));
    EXPECT_EQ(out[0x26], 0x58);
    out[0x26] = 0x07;  // StopModeActual bits are the logger's
    // Over 0x07 the same record gives 0x58 | 0x07 = 0x5F.
    ASSERT_TRUE(UsbConfigCodec::toBuf(config, out));
    EXPECT_EQ(out[0x26], 0x5F);

    // A value wider than its field does not spill into its neighbours.
    DeviceConfig wide;
    // 0xF is masked to the 3 bits of StartMode, giving 0x07, and StopMode 0 adds nothing.
    wide.StartMode = 0xF;  // 3 bits
    wide.StopMode = 0;
    // 0x3F is masked to the 5 bits of TimeZone, giving 0x1F, so bits 5-7 of byte 0x24 stay 0.
    wide.TimeZone = 0x3F;  // 5 bits
    Block w(UsbConfigCodec::kWriteSize, 0);
    ASSERT_TRUE(UsbConfigCodec::toBuf(wide, w));
    EXPECT_EQ(w[0x20], 0x07);
    EXPECT_EQ(w[0x24], 0x1F);
}

TEST(UsbConfigCodec, ProbeBitComesFromTProbeTypeOrSensorByLayout) {
    // In the normal layout bit 1 of byte 0x21 comes from TProbeType; sensor is 0 here and is
    // ignored.
    DeviceConfig normal;
    normal.TProbeType = 1;
    normal.sensor = 0;
    EXPECT_EQ(encode(normal)[0x21] & 0x02, 0x02);

    // KIV_6Y: one bit read into both; the probe type a screen changed is written.
    Block block = buildUsbConfigBlock(kiv6yConfigFields());
    // The probe bit is cleared in the block so that any 1 seen after encoding comes from the
    // record.
    block[0x21] &= ~0x02;
    auto kiv = decode(block, true);
    ASSERT_EQ(kiv->TProbeType, 0);
    ASSERT_EQ(kiv->sensor, 0);
    // out starts from the block that was read, so only the probe bit is expected to change.
    Block out(block.begin(), block.begin() + UsbConfigCodec::kWriteSize);
    kiv->TProbeType = 1;
    ASSERT_TRUE(UsbConfigCodec::toBuf(*kiv, out));
    EXPECT_EQ(out[0x21] & 0x02, 0x02);
    // Unchanged, the bit follows `sensor` when that changed, and otherwise stays.
    DeviceConfig bare;
    // This record was not decoded, so TProbeType 0 is left as it is and the bit follows sensor 1.
    bare.mode = UsbConfigCodec::kKIV6YMode;
    bare.sensor = 1;
    bare.TProbeType = 0;
    EXPECT_EQ(encode(bare)[0x21] & 0x02, 0x02);

    // Backlight: read from and written to the high nibble.
    bare.backLightTimeShow = 3;
    Block light(UsbConfigCodec::kWriteSize, 0);
    // 0xE5 has high nibble E and low nibble 5; backlight 3 replaces only the high nibble, giving
    // 0x35.
    light[0x23] = 0xE5;
    ASSERT_TRUE(UsbConfigCodec::toBuf(bare, light));
    EXPECT_EQ(light[0x23], 0x35);
}

// ---- texts --------------------------------------------------------------------------------

TEST(UsbConfigCodec, TextsReadAsUtf8OrElseAsLeadingPrintableAscii) {
    // Texts are read as UTF-8 up to the first NUL or the field's end; bytes that are not valid
    // UTF-8 leave only the printable ASCII before them, and that field is reported by
    // unreadableTexts.
    Block block = buildUsbConfigBlock(UsbConfigFields{});
    // The NUL at index 4 ends the serial, so "CD" after it is not read.
    const uint8_t serial[] = {'A', 'B', '1', '2', 0x00, 'C', 'D'};
    for (std::size_t i = 0; i < sizeof serial; ++i) block[0x02 + i] = serial[i];
    putText(block, 0x10, 13, "\xE6\x97\x85");          // UTF-8 written by another tool
    // 101 bytes fill the description field, so it is read to the end of the field with no
    // terminator.
    putText(block, 0x98, 101, std::string(101, 'x'));  // full width, no terminator
    putText(block, 0x80, 6, "ab\xC0\xE4");             // not UTF-8: the ASCII before it
    const auto config = decode(block, true);
    EXPECT_EQ(config->Serial, "AB12");
    EXPECT_EQ(config->TravelNum, QString::fromUtf8("旅"));
    EXPECT_EQ(config->TravelDesc, QString(101, 'x'));
    EXPECT_EQ(config->Password, "ab");
    // Only Password lost bytes on reading, so it is the only field named.
    EXPECT_EQ(UsbConfigCodec::unreadableTexts(*config), QStringList{"Password"});
}

// Texts that have not changed since decoding go back with their original bytes, even ones that do
// not read as valid UTF-8.
TEST(UsbConfigCodec, UnchangedTextsGoBackByteForByte) {
    Block block = buildUsbConfigBlock(UsbConfigFields{});
    putText(block, 0x10, 13, "\xB1\xE0\xBA\xC5 7");  // GBK: reads as ""
    putText(block, 0x98, 101, "desc\x01\xFF");
    putText(block, 0x80, 6, "\xA3\xB1\xA3\xB2\xA3\xB3");
    auto config = decode(block, true);
    // With deviceTime absent the configuration time bytes at 0x28 are left too, so the whole
    // written prefix must equal the block.
    config->deviceTime.reset();  // no clock: the configuration time stays too
    Block out(block.begin(), block.begin() + UsbConfigCodec::kWriteSize);
    ASSERT_TRUE(UsbConfigCodec::toBuf(*config, out));
    // std::equal over the kWriteSize bytes of out compares them with the start of the longer
    // block.
    EXPECT_TRUE(std::equal(out.begin(), out.end(), block.begin()));
    // A changed text is written as UTF-8 and the rest of its 13-byte field is cleared.
    config->TravelNum = "T2";  // a changed one is replaced whole
    ASSERT_TRUE(UsbConfigCodec::toBuf(*config, out));
    EXPECT_EQ(std::string(out.begin() + 0x10, out.begin() + 0x13), std::string("T2\0", 3));
}

// A text is cut to its width in bytes and the rest of its field is zeroed: the 14-character serial
// keeps 13 bytes.
TEST(UsbConfigCodec, TextsAreClearedThenCutToTheirWidthInBytes) {
    DeviceConfig config;
    config.Serial = "ABCDEFGHIJKLMN";  // 14 characters
    config.TravelNum = "T1";
    config.TravelDesc = QString::fromUtf8("冷链运输");
    const Block out = encode(config, 0xFF);
    EXPECT_EQ(std::string(out.begin() + 0x02, out.begin() + 0x0F), "ABCDEFGHIJKLM");
    // 0x0F lies between the serial at 0x02-0x0E and TravelNum at 0x10, so it keeps the 0xFF fill.
    EXPECT_EQ(out[0x0F], 0xFF);  // the byte after the serial is not a field
    EXPECT_EQ(std::string(out.begin() + 0x10, out.begin() + 0x12), "T1");
    // TravelNum takes 2 bytes, and the other 11 bytes of its field are zeroed.
    for (std::size_t i = 0x12; i < 0x1d; ++i) EXPECT_EQ(out[i], 0) << i;
    const QByteArray utf8 = config.TravelDesc->toUtf8();
    // Each of the four characters takes 3 bytes in UTF-8, 12 bytes in all, within the 101-byte
    // description field.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out.data() + 0x98), utf8.size()), utf8);
    EXPECT_EQ(out[0x98 + utf8.size()], 0);

    // Chinese text goes out in UTF-8 and reads back as it was.
    Block block = buildUsbConfigBlock(UsbConfigFields{});
    std::copy(out.begin(), out.end(), block.begin());
    EXPECT_EQ(decode(block, true)->TravelDesc, config.TravelDesc);
}

// A shorter password zeroes the rest of its 6-byte field and leaves the bytes after it.
TEST(UsbConfigCodec, ShorterPasswordReplacesTheWholeOldOne) {
    Block out(UsbConfigCodec::kWriteSize, 0);
    putText(out, 0x80, 6, "123456");
    out[0x86] = 0x77;
    out[0x87] = 0x77;
    DeviceConfig config;
    config.Password = "abcd";
    ASSERT_TRUE(UsbConfigCodec::toBuf(config, out));
    EXPECT_EQ(std::string(out.begin() + 0x80, out.begin() + 0x84), "abcd");
    EXPECT_EQ(out[0x84], 0);
    EXPECT_EQ(out[0x85], 0);
    EXPECT_EQ(out[0x86], 0x77);  // beyond the 6-byte field
    EXPECT_EQ(out[0x87], 0x77);

    // The zeroed bytes after "abcd" end the text, so it reads back as just "abcd".
    Block block = buildUsbConfigBlock(UsbConfigFields{});
    std::copy(out.begin(), out.end(), block.begin());
    EXPECT_EQ(decode(block, true)->Password, "abcd");

    // Seven characters are cut to the 6-byte field, and 0x86 still keeps its old value.
    config.Password = "1234567";  // cut to 6
    ASSERT_TRUE(UsbConfigCodec::toBuf(config, out));
    EXPECT_EQ(std::string(out.begin() + 0x80, out.begin() + 0x86), "123456");
    EXPECT_EQ(out[0x86], 0x77);
}

// ---- dates --------------------------------------------------------------------------------

TEST(UsbConfigCodec, DatesAreLocalTimesAndImpossibleOnesAreAbsent) {
    // Dates are read and written as local times; ScopedLocalZone sets the local zone for this
    // test, here one whose offset is not a whole number of hours.
    ScopedLocalZone zone{"Asia/Kolkata"};
    UsbConfigFields f;
    Block block = buildUsbConfigBlock(f);
    // 30 February does not exist, so StartTime is absent rather than moved to another day.
    putRawDate(block, 0x30, {24, 2, 0, 30, 10, 0, 0});  // 30 February
    // An all-zero date at 0x88 makes deviceTime absent.
    putRawDate(block, 0x88, {0, 0, 0, 0, 0, 0, 0});
    const auto config = decode(block, true);
    // The configuration time is read from the block and compared with the fixture's value as a
    // local date and time.
    EXPECT_EQ(config->ConfigureTime, f.configureTime->toDateTime());
    EXPECT_FALSE(config->StartTime.has_value());
    EXPECT_FALSE(config->deviceTime.has_value());

    // The time of the write goes where the configuration time is read from.
    DeviceConfig out;
    // deviceTime is written into the configuration time bytes at 0x28, the place where
    // ConfigureTime is read from.
    out.deviceTime = QDateTime(QDate(2024, 3, 17), QTime(23, 59, 58), Qt::LocalTime);  // Sunday
    const Block bytes = encode(out);
    // Bytes are year within the century, month, a weekday byte (1 for this Sunday), day, hour,
    // minute and second.
    const std::array<uint8_t, 7> expected = {24, 3, 1, 17, 23, 59, 58};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + 0x28));
}

// ---- round trips --------------------------------------------------------------------------

TEST(UsbConfigCodec, DecodeEncodeDecodeKeepsEveryWrittenField) {
    // A zone with a half-hour offset makes any shift of the local times show up in the round trip.
    ScopedLocalZone zone{"America/St_Johns"};
    // Fields that both layouts read and write and that must come back unchanged.
    const std::vector<IntField> shared = {&DeviceConfig::mode,
                                          &DeviceConfig::Interval,
                                          &DeviceConfig::StartDelay,
                                          &DeviceConfig::StartMode,
                                          &DeviceConfig::StopMode,
                                          &DeviceConfig::MultiBoot,
                                          &DeviceConfig::AllowPause,
                                          &DeviceConfig::LoopWhenFull,
                                          &DeviceConfig::isPasswordEnable,
                                          &DeviceConfig::TProbeType,
                                          &DeviceConfig::HProbeType,
                                          &DeviceConfig::TempUnits,
                                          &DeviceConfig::TempAlarmType,
                                          &DeviceConfig::HumiAlarmType,
                                          &DeviceConfig::TH3Type,
                                          &DeviceConfig::TH2Type,
                                          &DeviceConfig::TH1Type,
                                          &DeviceConfig::TL1Type,
                                          &DeviceConfig::TL2Type,
                                          &DeviceConfig::HHType,
                                          &DeviceConfig::HLType,
                                          &DeviceConfig::TimeZone,
                                          &DeviceConfig::TimeZoneMin,
                                          &DeviceConfig::TemporaryPDF,
                                          &DeviceConfig::TimeShow,
                                          &DeviceConfig::PDFLanguage,
                                          &DeviceConfig::Capaticy,
                                          &DeviceConfig::TempAlarmHighDelay1,
                                          &DeviceConfig::TempAlarmHighDelay2,
                                          &DeviceConfig::TempAlarmHighDelay3,
                                          &DeviceConfig::TempAlarmLowDelay1,
                                          &DeviceConfig::TempAlarmLowDelay2,
                                          &DeviceConfig::HumiAlarmHighDelay,
                                          &DeviceConfig::HumiAlarmLowDelay};
    // Fields only the KIV_6Y layout reads; after a normal round trip they must be absent.
    const std::vector<IntField> kivOnly = {&DeviceConfig::sensor, &DeviceConfig::IntervalShortened,
                                           &DeviceConfig::KeyTone, &DeviceConfig::Alarmtone,
                                           &DeviceConfig::WarningInterval};
    const std::vector<RealField> reals = {
        &DeviceConfig::CalibrationTemp, &DeviceConfig::CalibrationHumi,
        &DeviceConfig::TempAlarmHigh1,  &DeviceConfig::TempAlarmHigh2,
        &DeviceConfig::TempAlarmHigh3,  &DeviceConfig::TempAlarmLow1,
        &DeviceConfig::TempAlarmLow2,   &DeviceConfig::HumiAlarmHigh,
        &DeviceConfig::HumiAlarmLow};
    const std::vector<TextField> texts = {&DeviceConfig::Serial, &DeviceConfig::TravelNum,
                                          &DeviceConfig::Password, &DeviceConfig::TravelDesc};
    // Texts only the normal layout reads; under KIV_6Y they must be absent.
    const std::vector<TextField> normalTexts = {&DeviceConfig::ConfigureCode,
                                                &DeviceConfig::customizedProductModel};

    for (bool kiv : {false, true}) {
        for (bool humi : {false, true}) {
            SCOPED_TRACE(testing::Message() << (kiv ? "KIV_6Y" : "normal") << " humidity " << humi);
            UsbConfigFields f = kiv ? kiv6yConfigFields() : UsbConfigFields{};
            // These values differ from the fixture defaults so that a field that is skipped or
            // moved cannot pass by chance.
            f.tempUnits = 1;
            f.tempAlarmLow1 = -12.5;
            f.tempAlarmType = 2;
            f.timeZone = 21;
            f.loopWhenFull = true;
            f.multiBoot = true;
            const Block original = buildUsbConfigBlock(f);
            const auto first = decode(original, humi);
            // The copy is taken before encoding, since toBuf rewrites off lower limits in first.
            const DeviceConfig before = *first;  // the encoder changes off lower limits

            // The block is longer than kWriteSize, and toBuf writes only its first kWriteSize
            // bytes, so the tail of the original stays as the logger would keep it.
            Block second = original;  // the logger keeps bytes 300-449
            std::fill(second.begin(), second.begin() + UsbConfigCodec::kWriteSize, 0);
            ASSERT_TRUE(UsbConfigCodec::toBuf(*first, second));
            // The protocol byte at 0x95 is not written by toBuf and was zeroed above, so it is put
            // back to get the same generation on the second read.
            second[0x95] = original[0x95];  // and reports its own protocol byte
            const auto again = decode(second, humi);

            for (IntField field : shared) EXPECT_EQ(again.get()->*field, before.*field);
            for (RealField field : reals) EXPECT_EQ(again.get()->*field, before.*field);
            for (TextField field : texts) EXPECT_EQ(again.get()->*field, before.*field);
            for (IntField field : kivOnly) {
                // Without KIV_6Y these fields are absent both before and after, so nullopt is
                // expected.
                EXPECT_EQ(again.get()->*field, kiv ? before.*field : std::nullopt);
            }
            for (TextField field : normalTexts) {
                EXPECT_EQ(again.get()->*field, kiv ? std::nullopt : before.*field);
            }
            EXPECT_EQ(again->StartTime, before.StartTime);
            // The second read finds deviceTime in the configuration time bytes, as toBuf wrote it
            // there.
            EXPECT_EQ(again->ConfigureTime, before.deviceTime);
            // TempAlarmLow2 goes out as -L and is read back as +L, so it equals the off limit of
            // the record's generation.
            EXPECT_EQ(again->TempAlarmLow2, UsbConfigCodec::alarmOffLimit(before.protolVer));
            if (!kiv) {
                EXPECT_EQ(again->LedFlashing, before.LedFlashing);
            }
            // Both layouts read the stored count; only KIV_6Y writes it back.
            EXPECT_EQ(again->actualNumber, kiv ? *before.actualNumber : 0);
            if (kiv) {
                EXPECT_EQ(again->deviceName, "KIV-6.");
            }

            // Encoding the same record again gives the same bytes.
            Block third(UsbConfigCodec::kWriteSize, 0);
            ASSERT_TRUE(UsbConfigCodec::toBuf(*first, third));
            third[0x95] = original[0x95];
            EXPECT_TRUE(std::equal(third.begin(), third.end(), second.begin()));
        }
    }
}

// ---- buffer sizes -------------------------------------------------------------------------

TEST(UsbConfigCodec, ShortBuffersAreRefusedWithoutTouchingAnything) {
    // A block one byte short and an empty block are refused, and every entry point returns false
    // without changing the record or the buffer.
    const Block full = buildUsbConfigBlock(UsbConfigFields{});
    const Block shortBlock(full.begin(), full.end() - 1);
    EXPECT_EQ(UsbConfigCodec::initWithBuf(shortBlock, true), nullptr);
    EXPECT_EQ(UsbConfigCodec::initWithBuf({}, true), nullptr);

    DeviceConfig config;
    config.Serial = "kept";
    EXPECT_FALSE(UsbConfigCodec::fromBuf(config, shortBlock, true));
    EXPECT_FALSE(UsbConfigCodec::normalUSBWithBuf(config, shortBlock, true));
    EXPECT_FALSE(UsbConfigCodec::kIV6YUSBWithBuf(config, shortBlock, true));
    EXPECT_EQ(config.Serial, "kept");
    // protolVerNum stays absent, which shows that the refused decode set nothing.
    EXPECT_FALSE(config.protolVerNum.has_value());

    Block out(UsbConfigCodec::kWriteSize - 1, 0xAB);
    // 300.0 is an off lower limit, so a write that went ahead would turn it into -300.0; it must
    // stay 300.0.
    config.TempAlarmLow1 = 300.0f;
    EXPECT_FALSE(UsbConfigCodec::toBuf(config, out));
    EXPECT_FALSE(UsbConfigCodec::normalUSBTobuf(config, out));
    EXPECT_FALSE(UsbConfigCodec::kiv6YUSBTobuf(config, out));
    // The buffer one byte short keeps its 0xAB fill, so nothing was written before the size check
    // failed.
    EXPECT_EQ(out, Block(UsbConfigCodec::kWriteSize - 1, 0xAB));
    EXPECT_EQ(config.TempAlarmLow1, 300.0f);

    // A longer buffer is fine: the layout is read from its start.
    Block longer = full;
    // Bytes past the layout are ignored: padding with 0xFF to 600 bytes still decodes the
    // fixture's serial.
    longer.resize(600, 0xFF);
    ASSERT_NE(UsbConfigCodec::initWithBuf(longer, true), nullptr);
    EXPECT_EQ(UsbConfigCodec::initWithBuf(longer, true)->Serial, "QM2403150017");
}

}  // namespace
