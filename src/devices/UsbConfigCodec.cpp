#include "devices/UsbConfigCodec.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>

#include "base/DateHelper.h"
#include "base/NumberHelper.h"
#include "base/StringHelper.h"
#include "devices/ConfigText.h"

namespace {

using C = DeviceConfig;
using IntField = std::optional<int> DeviceConfig::*;
using RealField = std::optional<float> DeviceConfig::*;

// Offsets into the block (big-endian fields).
constexpr std::size_t kMode = 0x00;
constexpr std::size_t kSerial = 0x02;
constexpr std::size_t kTravelNum = 0x10;
constexpr std::size_t kPDFLanguage = 0x1d;
constexpr std::size_t kPropertiesByte = 0x1e;
constexpr std::size_t kFirmwareVer = 0x1f;
constexpr std::size_t kStartStopByte = 0x20;
constexpr std::size_t kOptionsByte = 0x21;
constexpr std::size_t kZoneTypeByte = 0x22;
constexpr std::size_t kBackLightByte = 0x23;
constexpr std::size_t kTimeZoneByte = 0x24;
constexpr std::size_t kStatusByte = 0x25;
constexpr std::size_t kDisplayByte = 0x26;
constexpr std::size_t kPowerByte = 0x27;
constexpr std::size_t kConfigureTime = 0x28;  // read as ConfigureTime, written from deviceTime
constexpr std::size_t kTimeZoneMin = 0x2f;
constexpr std::size_t kStartTime = 0x30;
constexpr std::size_t kStartDelay = 0x40;
constexpr std::size_t kCapaticy = 0x42;
constexpr std::size_t kActualNumber = 0x46;
constexpr std::size_t kNumberAfterStop = 0x4a;      // normal: the count; KIV_6Y: low half read
constexpr std::size_t kNumberAfterStopHigh = 0x5a;  // KIV_6Y: high half read
constexpr std::size_t kInterval = 0x4c;
constexpr std::size_t kCalibrationTemp = 0x4e;
constexpr std::size_t kCalibrationHumi = 0x5e;
constexpr std::size_t kHumiAlarmHigh = 0x70;
constexpr std::size_t kHumiAlarmLow = 0x72;
constexpr std::size_t kIntervalShortened = 0x74;
constexpr std::size_t kKeyTone = 0x75;
constexpr std::size_t kLedFlashing = 0x76;
constexpr std::size_t kHumiAlarmHighDelay = 0x78;
constexpr std::size_t kHumiAlarmLowDelay = 0x7a;
constexpr std::size_t kAlarmtone = 0x7c;
constexpr std::size_t kWarningInterval = 0x7d;
constexpr std::size_t kPassword = 0x80;
constexpr std::size_t kDeviceTime = 0x88;
constexpr std::size_t kProtocolByte = 0x95;
constexpr std::size_t kTravelDesc = 0x98;
constexpr std::size_t kConfigureCode = 0xfd;
constexpr std::size_t kCustomizedProductModel = 0x121;
constexpr std::size_t kDeviceName = 0x132;
constexpr std::size_t kTempSetPoints = 0x15c;
constexpr std::size_t kHumiSetPoints = 0x17c;
constexpr std::size_t kSetPointStride = 5;

constexpr int kSerialLen = 13;
constexpr int kTravelNumLen = 13;
constexpr int kPasswordLen = 6;
constexpr int kTravelDescLen = 101;
constexpr int kConfigureCodeLen = 12;
constexpr int kCustomizedProductModelLen = 11;
constexpr int kDeviceNameLen = 35;

// The temperature limits and their delays, each with its offset.
struct LimitSlot {
    std::size_t offset;
    RealField field;
};
constexpr std::array<LimitSlot, 5> kTempLimits = {{
    {0x50, &C::TempAlarmHigh3},
    {0x52, &C::TempAlarmHigh2},
    {0x54, &C::TempAlarmHigh1},
    {0x56, &C::TempAlarmLow1},
    {0x58, &C::TempAlarmLow2},
}};
struct DelaySlot {
    std::size_t offset;
    IntField field;
};
constexpr std::array<DelaySlot, 5> kTempDelays = {{
    {0x60, &C::TempAlarmHighDelay3},
    {0x62, &C::TempAlarmHighDelay2},
    {0x64, &C::TempAlarmHighDelay1},
    {0x66, &C::TempAlarmLowDelay1},
    {0x68, &C::TempAlarmLowDelay2},
}};

// One bit field of a byte: `count` bits from `start`.
struct BitSlot {
    std::size_t offset;
    int start;
    int count;
    IntField field;
};
// Bit fields both layouts read and write alike.
constexpr std::array<BitSlot, 18> kSharedBits = {{
    {kPropertiesByte, 7, 1, &C::LoopWhenFull},
    {kStartStopByte, 0, 3, &C::StartMode},
    {kStartStopByte, 3, 3, &C::StopMode},
    {kStartStopByte, 6, 1, &C::MultiBoot},
    {kStartStopByte, 7, 1, &C::AllowPause},
    {kOptionsByte, 0, 1, &C::isPasswordEnable},
    {kOptionsByte, 2, 1, &C::HProbeType},
    {kOptionsByte, 3, 1, &C::TempUnits},
    {kOptionsByte, 4, 2, &C::TempAlarmType},
    {kOptionsByte, 6, 2, &C::HumiAlarmType},
    {kZoneTypeByte, 0, 1, &C::TH3Type},
    {kZoneTypeByte, 1, 1, &C::TH2Type},
    {kZoneTypeByte, 2, 1, &C::TH1Type},
    {kZoneTypeByte, 3, 1, &C::TL1Type},
    {kZoneTypeByte, 4, 1, &C::TL2Type},
    {kTimeZoneByte, 0, 5, &C::TimeZone},
    {kDisplayByte, 3, 1, &C::TemporaryPDF},
    {kDisplayByte, 4, 4, &C::TimeShow},
}};

constexpr std::array<IntField, 6> kTempSet = {&C::tempset1, &C::tempset2, &C::tempset3,
                                              &C::tempset4, &C::tempset5, &C::tempset6};
constexpr std::array<RealField, 6> kTempValue = {&C::tempvalue1, &C::tempvalue2, &C::tempvalue3,
                                                 &C::tempvalue4, &C::tempvalue5, &C::tempvalue6};
constexpr std::array<IntField, 6> kTempDelay = {&C::tempdelay1, &C::tempdelay2, &C::tempdelay3,
                                                &C::tempdelay4, &C::tempdelay5, &C::tempdelay6};
constexpr std::array<IntField, 6> kHumSet = {&C::humset1, &C::humset2, &C::humset3,
                                             &C::humset4, &C::humset5, &C::humset6};
constexpr std::array<RealField, 6> kHumValue = {&C::humvalue1, &C::humvalue2, &C::humvalue3,
                                                &C::humvalue4, &C::humvalue5, &C::humvalue6};
constexpr std::array<IntField, 6> kHumDelay = {&C::humdelay1, &C::humdelay2, &C::humdelay3,
                                               &C::humdelay4, &C::humdelay5, &C::humdelay6};

// ---- reading -----------------------------------------------------------------------------

int readU16(const uint8_t* b) {
    return (int(b[0]) << 8) | int(b[1]);
}
int readBits(uint8_t byte, int start, int count) {
    return (byte >> start) & ((1 << count) - 1);
}
float readSignMagnitude(const uint8_t* b) {
    return NumberHelper::fromTwoByteOfFloat(b, true);
}
float readTwosComplement(const uint8_t* b) {
    return NumberHelper::fromTwoByteOfFloat(b, false);
}
// Unsigned count of 10-second units, as seconds.
int readTenSecondsUnsigned(const uint8_t* b) {
    return readU16(b) * 10;
}
// Signed count of 10-second units, as seconds.
int readTenSecondsSigned(const uint8_t* b) {
    return NumberHelper::fromTwoByteOfInt(b, 10.0f);
}
QString readText(const uint8_t* b, int len) {
    return ConfigText::decode(b, len);
}

// A limit at or beyond +/-L means "switched off" and is stored as +L.
float applyOffRule(float value, int offLimit) {
    const auto limit = static_cast<float>(offLimit);
    return (value >= limit || value <= -limit) ? limit : value;
}

// Fields both layouts read alike.
void decodeShared(DeviceConfig& c, const uint8_t* b, bool hasHumi) {
    const int offLimit = UsbConfigCodec::alarmOffLimit(c.protolVer);

    c.Serial = readText(b + kSerial, kSerialLen);
    c.TravelNum = readText(b + kTravelNum, kTravelNumLen);
    c.PDFLanguage = int(b[kPDFLanguage]);
    // Major in the high nibble, tenths in the low one (0x13 is 1.3). Dividing the whole number
    // of tenths keeps the result the float nearest to the decimal version.
    const int fw = b[kFirmwareVer];
    c.FirmwareVer = static_cast<float>((fw >> 4) * 10 + (fw & 0x0F)) / 10.0f;

    for (const BitSlot& slot : kSharedBits) {
        c.*slot.field = readBits(b[slot.offset], slot.start, slot.count);
    }
    // Read by both layouts, written by the normal one only (KIV_6Y writes `sensor` there).
    c.TProbeType = readBits(b[kOptionsByte], 1, 1);
    c.TL3Type = readBits(b[kZoneTypeByte], 5, 1);
    c.DeviceStatus = readBits(b[kStatusByte], 0, 5);
    // The CSV option shares bit 4 of the status byte; read so that a write puts back what the
    // logger holds unless the user changes it.
    c.isCSVEnable = readBits(b[kStatusByte], 4, 1);
    c.StopModeActual = readBits(b[kDisplayByte], 0, 3);
    c.Power = readBits(b[kPowerByte], 0, 4);

    c.ConfigureTime = DateHelper::initWithBytes(b + kConfigureTime);
    c.TimeZoneMin = int(b[kTimeZoneMin]);
    c.StartTime = DateHelper::initWithBytes(b + kStartTime);
    c.StartDelay = readTenSecondsUnsigned(b + kStartDelay);
    c.Capaticy = NumberHelper::byteWithInt(b + kCapaticy);
    c.actualNumber = NumberHelper::byteWithInt(b + kActualNumber);
    c.Interval = readTenSecondsUnsigned(b + kInterval);
    c.CalibrationTemp = readSignMagnitude(b + kCalibrationTemp);
    c.CalibrationHumi = readSignMagnitude(b + kCalibrationHumi);

    for (const LimitSlot& slot : kTempLimits) {
        c.*slot.field = applyOffRule(readSignMagnitude(b + slot.offset), offLimit);
    }
    for (const DelaySlot& slot : kTempDelays) {
        c.*slot.field = readTenSecondsSigned(b + slot.offset);
    }

    if (hasHumi) {
        // Humidity limits are read in two's complement (they are written in sign and
        // magnitude; an off lower limit, -L, then reads as a large negative and is off again).
        c.HumiAlarmHigh = applyOffRule(readTwosComplement(b + kHumiAlarmHigh), offLimit);
        c.HumiAlarmLow = applyOffRule(readTwosComplement(b + kHumiAlarmLow), offLimit);
        c.HumiAlarmHighDelay = readTenSecondsSigned(b + kHumiAlarmHighDelay);
        c.HumiAlarmLowDelay = readTenSecondsSigned(b + kHumiAlarmLowDelay);
        c.HHType = readBits(b[kZoneTypeByte], 6, 1);
        c.HLType = readBits(b[kZoneTypeByte], 7, 1);
    } else {
        c.HumiAlarmHigh = static_cast<float>(offLimit);
        c.HumiAlarmLow = static_cast<float>(offLimit);
        c.HumiAlarmHighDelay = 0;
        c.HumiAlarmLowDelay = 0;
        c.HHType = 0;
        c.HLType = 0;
    }

    c.Password = readText(b + kPassword, kPasswordLen);
    c.deviceTime = DateHelper::initWithBytes(b + kDeviceTime);
    c.TravelDesc = readText(b + kTravelDesc, kTravelDescLen);
}

// ---- writing -----------------------------------------------------------------------------

// An absent number encodes as 0.
template <class T>
double numberOf(const std::optional<T>& value) {
    return value ? static_cast<double>(*value) : 0.0;
}
int intOf(const std::optional<int>& value) {
    return value.value_or(0);
}

void writeByte(uint8_t* b, const std::optional<int>& value) {
    *b = static_cast<uint8_t>(static_cast<uint32_t>(intOf(value)) & 0xFFu);
}
void writeU16(uint8_t* b, const std::optional<int>& value) {
    NumberHelper::intToTwoByte(numberOf(value), b, 1.0f);
}
void writeTenSeconds(uint8_t* b, const std::optional<int>& seconds) {
    NumberHelper::intToTwoByte(numberOf(seconds), b, 0.1f);
}
void writeSignMagnitude(uint8_t* b, const std::optional<float>& value) {
    NumberHelper::floatToTwoByte(numberOf(value), b, 10.0f, true);
}
void writeBits(uint8_t* byte, int start, int count, const std::optional<int>& value) {
    const int v = intOf(value);
    switch (count) {
        case 1:
            NumberHelper::intToOneBit(v, byte, start);
            break;
        case 2:
            NumberHelper::intToTwoBit(v, byte, start);
            break;
        case 3:
            NumberHelper::intToThreeBit(v, byte, start);
            break;
        case 4:
            NumberHelper::intToFourBit(v, byte, start);
            break;
        default:
            NumberHelper::intToFiveBit(v, byte, start);
            break;
    }
}
// The field cleared to zero, then the text's UTF-8 bytes, cut to the field's width at a whole
// character. An absent text clears the field.
void writeText(uint8_t* b, int len, const std::optional<QString>& text) {
    const QByteArray bytes = ConfigText::encode(text, nullptr, len);
    std::memcpy(b, bytes.constData(), std::size_t(len));
}
// An absent (or invalid) date leaves the caller's bytes in place.
void writeDate(uint8_t* b, const std::optional<QDateTime>& date) {
    if (date && date->isValid()) DateHelper::toBytes(*date, b);
}

// An off lower limit goes out as -L: the record is changed to -L and keeps it.
void markOffLowerLimit(std::optional<float>& limit, int offLimit) {
    if (NumberHelper::intValue(numberOf(limit)) == offLimit) {
        limit = static_cast<float>(-offLimit);
    }
}

// What the block holds before the encoding, decoded with the layout of `c`: a field whose value
// in `c` equals its value here is not written, so every value nobody changed goes back exactly
// as the logger sent it (texts in any encoding, limits beyond the off limit, the humidity bytes
// of a logger that does not measure humidity).
DeviceConfig decodeBase(std::span<const uint8_t> block, const DeviceConfig& c, bool hasHumi) {
    std::vector<uint8_t> full(UsbConfigCodec::kBlockSize, 0);
    std::copy(block.begin(),
              block.begin() + std::ptrdiff_t(std::min(block.size(), UsbConfigCodec::kBlockSize)),
              full.begin());
    DeviceConfig base;
    base.protolVer = UsbConfigCodec::protocolVersionFor(full[kProtocolByte], c.protolVer);
    if (intOf(c.mode) == UsbConfigCodec::kKIV6YMode) {
        UsbConfigCodec::kIV6YUSBWithBuf(base, full, hasHumi);
    } else {
        UsbConfigCodec::normalUSBWithBuf(base, full, hasHumi);
    }
    return base;
}

template <class T>
bool changed(const DeviceConfig& c, const DeviceConfig& base, std::optional<T> DeviceConfig::*f) {
    return c.*f != base.*f;
}

// Fields both layouts write alike, each only when it differs from `base`.
void encodeShared(DeviceConfig& c, const DeviceConfig& base, uint8_t* b) {
    const int offLimit = UsbConfigCodec::alarmOffLimit(c.protolVer);
    for (RealField low : {&C::TempAlarmLow1, &C::TempAlarmLow2, &C::HumiAlarmLow}) {
        if (changed(c, base, low)) markOffLowerLimit(c.*low, offLimit);
    }
    const auto put = [&](auto field, auto&& write) {
        if (changed(c, base, field)) write(c.*field);
    };

    // The model code goes back unchanged, so the block keeps the layout it was read with.
    put(&C::mode, [&](const auto& v) { writeU16(b + kMode, v); });
    put(&C::Serial, [&](const auto& v) { writeText(b + kSerial, kSerialLen, v); });
    put(&C::TravelNum, [&](const auto& v) { writeText(b + kTravelNum, kTravelNumLen, v); });
    if (c.clearedTexts.contains(QLatin1String("TravelNum")))
        writeText(b + kTravelNum, kTravelNumLen, QString());
    put(&C::PDFLanguage, [&](const auto& v) { writeByte(b + kPDFLanguage, v); });

    for (const BitSlot& slot : kSharedBits) {
        put(slot.field,
            [&](const auto& v) { writeBits(b + slot.offset, slot.start, slot.count, v); });
    }
    put(&C::HHType, [&](const auto& v) { writeBits(b + kZoneTypeByte, 6, 1, v); });
    put(&C::HLType, [&](const auto& v) { writeBits(b + kZoneTypeByte, 7, 1, v); });
    put(&C::isCSVEnable, [&](const auto& v) { writeBits(b + kStatusByte, 4, 1, v); });

    // The configuration time the logger keeps is the moment of this write: always written.
    writeDate(b + kConfigureTime, c.deviceTime);
    put(&C::TimeZoneMin, [&](const auto& v) { writeByte(b + kTimeZoneMin, v); });
    put(&C::StartTime, [&](const auto& v) { writeDate(b + kStartTime, v); });
    put(&C::StartDelay, [&](const auto& v) { writeTenSeconds(b + kStartDelay, v); });
    put(&C::Capaticy,
        [&](const auto& v) { NumberHelper::intToFourByte(numberOf(v), b + kCapaticy, 1.0f); });
    put(&C::Interval, [&](const auto& v) { writeTenSeconds(b + kInterval, v); });
    put(&C::CalibrationTemp, [&](const auto& v) { writeSignMagnitude(b + kCalibrationTemp, v); });
    put(&C::CalibrationHumi, [&](const auto& v) { writeSignMagnitude(b + kCalibrationHumi, v); });

    for (const LimitSlot& slot : kTempLimits) {
        put(slot.field, [&](const auto& v) { writeSignMagnitude(b + slot.offset, v); });
    }
    for (const DelaySlot& slot : kTempDelays) {
        put(slot.field, [&](const auto& v) { writeTenSeconds(b + slot.offset, v); });
    }
    // Humidity limits go out in sign and magnitude.
    put(&C::HumiAlarmHigh, [&](const auto& v) { writeSignMagnitude(b + kHumiAlarmHigh, v); });
    put(&C::HumiAlarmLow, [&](const auto& v) { writeSignMagnitude(b + kHumiAlarmLow, v); });
    put(&C::HumiAlarmHighDelay,
        [&](const auto& v) { writeTenSeconds(b + kHumiAlarmHighDelay, v); });
    put(&C::HumiAlarmLowDelay, [&](const auto& v) { writeTenSeconds(b + kHumiAlarmLowDelay, v); });

    // Cleared first like every text field: a shorter new password must not keep the tail of
    // whatever the block held there.
    put(&C::Password, [&](const auto& v) { writeText(b + kPassword, kPasswordLen, v); });
    put(&C::TravelDesc, [&](const auto& v) { writeText(b + kTravelDesc, kTravelDescLen, v); });
    if (c.clearedTexts.contains(QLatin1String("TravelDesc")))
        writeText(b + kTravelDesc, kTravelDescLen, QString());
}

}  // namespace

uint64_t UsbConfigCodec::protocolVersionFor(uint8_t protocolByte, uint64_t current) {
    if (protocolByte <= 0x23) return 0;
    if (protocolByte <= 0x34) return 2;
    if (protocolByte <= 0x44) return 3;
    return current;
}

int UsbConfigCodec::alarmOffLimit(uint64_t protolVer) {
    return (protolVer >= 1 && protolVer <= 3) ? 400 : 300;
}

std::shared_ptr<DeviceConfig> UsbConfigCodec::initWithBuf(std::span<const uint8_t> block,
                                                          bool hasHumi) {
    if (block.size() < kBlockSize) return nullptr;
    auto config = std::make_shared<DeviceConfig>();
    fromBuf(*config, block, hasHumi);
    return config;
}

bool UsbConfigCodec::fromBuf(DeviceConfig& config, std::span<const uint8_t> block, bool hasHumi) {
    if (block.size() < kBlockSize) return false;
    const uint8_t* b = block.data();
    const uint8_t protocolByte = b[kProtocolByte];
    config.protolVerNum = int(protocolByte);
    config.protolVer = protocolVersionFor(protocolByte, config.protolVer);
    config.mode = readU16(b + kMode);
    config.readBlock.assign(block.begin(), block.begin() + std::ptrdiff_t(kBlockSize));
    if (*config.mode == kKIV6YMode) return kIV6YUSBWithBuf(config, block, hasHumi);
    return normalUSBWithBuf(config, block, hasHumi);
}

bool UsbConfigCodec::normalUSBWithBuf(DeviceConfig& c, std::span<const uint8_t> block,
                                      bool hasHumi) {
    if (block.size() < kBlockSize) return false;
    const uint8_t* b = block.data();
    c.mode = readU16(b + kMode);
    decodeShared(c, b, hasHumi);

    c.deviceProperties = readBits(b[kPropertiesByte], 0, 5);
    c.numberAfterStop = NumberHelper::fromTwoByteOfInt(b + kNumberAfterStop, 1.0f);
    c.LedFlashing = int(b[kLedFlashing]);
    c.ConfigureCode = readText(b + kConfigureCode, kConfigureCodeLen);
    c.customizedProductModel = readText(b + kCustomizedProductModel, kCustomizedProductModelLen);

    for (std::size_t k = 0; k < kTempSet.size(); ++k) {
        const uint8_t* slot = b + kTempSetPoints + kSetPointStride * k;
        c.*kTempSet[k] = int(slot[0]);
        c.*kTempValue[k] = readSignMagnitude(slot + 1);
        c.*kTempDelay[k] = readTenSecondsSigned(slot + 3);
    }
    if (hasHumi) {
        for (std::size_t k = 0; k < kHumSet.size(); ++k) {
            const uint8_t* slot = b + kHumiSetPoints + kSetPointStride * k;
            c.*kHumSet[k] = int(slot[0]);
            c.*kHumValue[k] = readTwosComplement(slot + 1);
            c.*kHumDelay[k] = readTenSecondsSigned(slot + 3);
        }
    }

    // Without a start mode there is no start delay on this layout.
    if (c.StartMode.value_or(0) == 0) c.StartDelay.reset();
    return true;
}

bool UsbConfigCodec::kIV6YUSBWithBuf(DeviceConfig& c, std::span<const uint8_t> block,
                                     bool hasHumi) {
    if (block.size() < kBlockSize) return false;
    const uint8_t* b = block.data();
    c.mode = readU16(b + kMode);
    decodeShared(c, b, hasHumi);

    c.deviceProperties = readBits(b[kPropertiesByte], 0, 1);
    // The probe bit is both the sensor this layout writes back and the probe type shown.
    c.sensor = readBits(b[kOptionsByte], 1, 1);
    c.backLightTimeShow = readBits(b[kBackLightByte], 4, 4);
    // A 32-bit count: high half at 0x5a, low half at 0x4a.
    c.numberAfterStop =
        NumberHelper::ToIntWithlowBuf(b + kNumberAfterStop, b + kNumberAfterStopHigh);
    c.IntervalShortened = int(b[kIntervalShortened]);
    c.KeyTone = int(b[kKeyTone]);
    c.Alarmtone = int(b[kAlarmtone]);
    c.WarningInterval = int(b[kWarningInterval]);
    c.deviceName = readText(b + kDeviceName, kDeviceNameLen);
    return true;
}

bool UsbConfigCodec::toBuf(DeviceConfig& config, std::span<uint8_t> block, bool hasHumi) {
    if (block.size() < kWriteSize) return false;
    if (intOf(config.mode) == kKIV6YMode) return kiv6YUSBTobuf(config, block, hasHumi);
    return normalUSBTobuf(config, block, hasHumi);
}

bool UsbConfigCodec::normalUSBTobuf(DeviceConfig& c, std::span<uint8_t> block, bool hasHumi) {
    if (block.size() < kWriteSize) return false;
    const DeviceConfig base = decodeBase(block, c, hasHumi);
    uint8_t* b = block.data();
    encodeShared(c, base, b);
    if (changed(c, base, &C::TProbeType)) writeBits(b + kOptionsByte, 1, 1, c.TProbeType);
    // The after-stop count is the logger's own; it goes back as it was read.
    if (changed(c, base, &C::numberAfterStop))
        NumberHelper::intToTwoByte(numberOf(c.numberAfterStop), b + kNumberAfterStop, 1.0f);
    if (changed(c, base, &C::LedFlashing)) writeByte(b + kLedFlashing, c.LedFlashing);
    if (changed(c, base, &C::ConfigureCode))
        writeText(b + kConfigureCode, kConfigureCodeLen, c.ConfigureCode);
    if (changed(c, base, &C::customizedProductModel))
        writeText(b + kCustomizedProductModel, kCustomizedProductModelLen,
                  c.customizedProductModel);
    return true;
}

bool UsbConfigCodec::kiv6YUSBTobuf(DeviceConfig& c, std::span<uint8_t> block, bool hasHumi) {
    if (block.size() < kWriteSize) return false;
    const DeviceConfig base = decodeBase(block, c, hasHumi);
    uint8_t* b = block.data();
    encodeShared(c, base, b);
    // All four bits the backlight code is read from.
    if (changed(c, base, &C::backLightTimeShow))
        writeBits(b + kBackLightByte, 4, 4, c.backLightTimeShow);
    if (changed(c, base, &C::actualNumber))
        NumberHelper::intToFourByte(numberOf(c.actualNumber), b + kActualNumber, 1.0f);
    // The 32-bit count goes where it is read from: low half at 0x4a, high half at 0x5a.
    if (changed(c, base, &C::numberAfterStop)) {
        const auto count =
            static_cast<uint32_t>(NumberHelper::intValue(numberOf(c.numberAfterStop)));
        b[kNumberAfterStop] = uint8_t(count >> 8);
        b[kNumberAfterStop + 1] = uint8_t(count);
        b[kNumberAfterStopHigh] = uint8_t(count >> 24);
        b[kNumberAfterStopHigh + 1] = uint8_t(count >> 16);
    }
    if (changed(c, base, &C::IntervalShortened))
        writeByte(b + kIntervalShortened, c.IntervalShortened);
    if (changed(c, base, &C::KeyTone)) writeByte(b + kKeyTone, c.KeyTone);
    if (changed(c, base, &C::Alarmtone)) writeByte(b + kAlarmtone, c.Alarmtone);
    if (changed(c, base, &C::WarningInterval)) writeByte(b + kWarningInterval, c.WarningInterval);
    // One probe bit, read into both TProbeType (what the screen edits) and sensor: a changed
    // probe type is written, else a changed sensor, else the bit stays.
    if (changed(c, base, &C::TProbeType)) {
        writeBits(b + kOptionsByte, 1, 1, c.TProbeType);
    } else if (changed(c, base, &C::sensor)) {
        writeBits(b + kOptionsByte, 1, 1, c.sensor);
    }
    return true;
}

QStringList UsbConfigCodec::unreadableTexts(const DeviceConfig& config) {
    QStringList names;
    if (config.readBlock.size() < kBlockSize) return names;
    const uint8_t* b = config.readBlock.data();
    if (ConfigText::isUnreadable(b + kTravelNum, kTravelNumLen))
        names << QStringLiteral("TravelNum");
    if (ConfigText::isUnreadable(b + kTravelDesc, kTravelDescLen))
        names << QStringLiteral("TravelDesc");
    if (ConfigText::isUnreadable(b + kPassword, kPasswordLen)) names << QStringLiteral("Password");
    return names;
}

QStringList UsbConfigCodec::differingSettings(std::span<const uint8_t> written,
                                              std::span<const uint8_t> readBack, bool hasHumi) {
    std::vector<uint8_t> sent(kBlockSize, 0);
    std::copy(written.begin(),
              written.begin() + std::ptrdiff_t(std::min(written.size(), kBlockSize)), sent.begin());
    // What the write did not cover (beyond the written bytes) is taken from the read-back.
    if (written.size() < kBlockSize && readBack.size() >= kBlockSize)
        std::copy(readBack.begin() + std::ptrdiff_t(written.size()),
                  readBack.begin() + std::ptrdiff_t(kBlockSize),
                  sent.begin() + std::ptrdiff_t(written.size()));
    const auto a = initWithBuf(sent, hasHumi);
    const auto b = initWithBuf(readBack, hasHumi);
    if (!a || !b) return {QStringLiteral("mode")};

    QStringList names;
    const auto compare = [&](const char* name, auto field) {
        if ((*a).*field != (*b).*field) names << QString::fromLatin1(name);
    };
#define QM_COMPARE(f) compare(#f, &C::f)
    QM_COMPARE(mode);
    QM_COMPARE(PDFLanguage);
    QM_COMPARE(LoopWhenFull);
    QM_COMPARE(StartMode);
    QM_COMPARE(StopMode);
    QM_COMPARE(MultiBoot);
    QM_COMPARE(AllowPause);
    QM_COMPARE(isPasswordEnable);
    QM_COMPARE(TProbeType);
    QM_COMPARE(HProbeType);
    QM_COMPARE(TempUnits);
    QM_COMPARE(TempAlarmType);
    QM_COMPARE(HumiAlarmType);
    QM_COMPARE(TH3Type);
    QM_COMPARE(TH2Type);
    QM_COMPARE(TH1Type);
    QM_COMPARE(TL1Type);
    QM_COMPARE(TL2Type);
    QM_COMPARE(HHType);
    QM_COMPARE(HLType);
    QM_COMPARE(TimeZone);
    QM_COMPARE(isCSVEnable);
    QM_COMPARE(TemporaryPDF);
    QM_COMPARE(TimeShow);
    QM_COMPARE(TimeZoneMin);
    QM_COMPARE(StartTime);
    QM_COMPARE(StartDelay);
    QM_COMPARE(Capaticy);
    QM_COMPARE(Interval);
    QM_COMPARE(CalibrationTemp);
    QM_COMPARE(CalibrationHumi);
    QM_COMPARE(TempAlarmHigh3);
    QM_COMPARE(TempAlarmHigh2);
    QM_COMPARE(TempAlarmHigh1);
    QM_COMPARE(TempAlarmLow1);
    QM_COMPARE(TempAlarmLow2);
    QM_COMPARE(TempAlarmHighDelay3);
    QM_COMPARE(TempAlarmHighDelay2);
    QM_COMPARE(TempAlarmHighDelay1);
    QM_COMPARE(TempAlarmLowDelay1);
    QM_COMPARE(TempAlarmLowDelay2);
    QM_COMPARE(HumiAlarmHigh);
    QM_COMPARE(HumiAlarmLow);
    QM_COMPARE(HumiAlarmHighDelay);
    QM_COMPARE(HumiAlarmLowDelay);
    QM_COMPARE(LedFlashing);
    QM_COMPARE(ConfigureCode);
    QM_COMPARE(customizedProductModel);
    QM_COMPARE(backLightTimeShow);
    QM_COMPARE(IntervalShortened);
    QM_COMPARE(KeyTone);
    QM_COMPARE(Alarmtone);
    QM_COMPARE(WarningInterval);
#undef QM_COMPARE
    // Texts byte for byte: two texts another tool wrote can decode alike and still differ.
    struct Span {
        const char* name;
        std::size_t offset;
        int length;
    };
    for (const Span& t :
         {Span{"Serial", kSerial, kSerialLen}, Span{"TravelNum", kTravelNum, kTravelNumLen},
          Span{"Password", kPassword, kPasswordLen},
          Span{"TravelDesc", kTravelDesc, kTravelDescLen}}) {
        if (!std::equal(sent.begin() + std::ptrdiff_t(t.offset),
                        sent.begin() + std::ptrdiff_t(t.offset) + t.length,
                        readBack.begin() + std::ptrdiff_t(t.offset)))
            names << QString::fromLatin1(t.name);
    }
    return names;
}
