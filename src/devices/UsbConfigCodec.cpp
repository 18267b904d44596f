#include "devices/UsbConfigCodec.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cstring>

#include "until/DateHelper.h"
#include "until/NumberHelper.h"
#include "until/StringHelper.h"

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
    return StringHelper::initWithBytes(b, len);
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
// The field cleared to zero, then the text's UTF-8 bytes, cut to the field's width. An absent
// text clears the field.
void writeText(uint8_t* b, int len, const std::optional<QString>& text) {
    std::memset(b, 0, std::size_t(len));
    if (!text) return;
    const QByteArray utf8 = text->toUtf8();
    std::memcpy(b, utf8.constData(), std::size_t(std::min<qsizetype>(utf8.size(), len)));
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

// Fields both layouts write alike.
void encodeShared(DeviceConfig& c, uint8_t* b) {
    const int offLimit = UsbConfigCodec::alarmOffLimit(c.protolVer);
    markOffLowerLimit(c.TempAlarmLow1, offLimit);
    markOffLowerLimit(c.TempAlarmLow2, offLimit);
    markOffLowerLimit(c.HumiAlarmLow, offLimit);

    // The model code goes back unchanged, so the block keeps the layout it was read with.
    writeU16(b + kMode, c.mode);
    writeText(b + kSerial, kSerialLen, c.Serial);
    writeText(b + kTravelNum, kTravelNumLen, c.TravelNum);
    writeByte(b + kPDFLanguage, c.PDFLanguage);

    for (const BitSlot& slot : kSharedBits) {
        writeBits(b + slot.offset, slot.start, slot.count, c.*slot.field);
    }
    writeBits(b + kZoneTypeByte, 6, 1, c.HHType);
    writeBits(b + kZoneTypeByte, 7, 1, c.HLType);
    writeBits(b + kStatusByte, 4, 1, c.isCSVEnable);

    // The configuration time the logger keeps is the moment of this write.
    writeDate(b + kConfigureTime, c.deviceTime);
    writeByte(b + kTimeZoneMin, c.TimeZoneMin);
    writeDate(b + kStartTime, c.StartTime);
    writeTenSeconds(b + kStartDelay, c.StartDelay);
    NumberHelper::intToFourByte(numberOf(c.Capaticy), b + kCapaticy, 1.0f);
    writeTenSeconds(b + kInterval, c.Interval);
    writeSignMagnitude(b + kCalibrationTemp, c.CalibrationTemp);
    writeSignMagnitude(b + kCalibrationHumi, c.CalibrationHumi);

    for (const LimitSlot& slot : kTempLimits) {
        writeSignMagnitude(b + slot.offset, c.*slot.field);
    }
    for (const DelaySlot& slot : kTempDelays) {
        writeTenSeconds(b + slot.offset, c.*slot.field);
    }
    // Humidity limits go out in sign and magnitude, whether or not the logger measures it.
    writeSignMagnitude(b + kHumiAlarmHigh, c.HumiAlarmHigh);
    writeSignMagnitude(b + kHumiAlarmLow, c.HumiAlarmLow);
    writeTenSeconds(b + kHumiAlarmHighDelay, c.HumiAlarmHighDelay);
    writeTenSeconds(b + kHumiAlarmLowDelay, c.HumiAlarmLowDelay);

    // Cleared first like every text field: a shorter new password must not keep the tail of
    // whatever the caller's block held there.
    writeText(b + kPassword, kPasswordLen, c.Password);
    writeText(b + kTravelDesc, kTravelDescLen, c.TravelDesc);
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

bool UsbConfigCodec::toBuf(DeviceConfig& config, std::span<uint8_t> block) {
    if (block.size() < kWriteSize) return false;
    if (intOf(config.mode) == kKIV6YMode) return kiv6YUSBTobuf(config, block);
    return normalUSBTobuf(config, block);
}

bool UsbConfigCodec::normalUSBTobuf(DeviceConfig& c, std::span<uint8_t> block) {
    if (block.size() < kWriteSize) return false;
    uint8_t* b = block.data();
    encodeShared(c, b);
    writeBits(b + kOptionsByte, 1, 1, c.TProbeType);
    // This layout sends no after-stop count.
    b[kNumberAfterStop] = 0;
    b[kNumberAfterStop + 1] = 0;
    writeByte(b + kLedFlashing, c.LedFlashing);
    writeText(b + kConfigureCode, kConfigureCodeLen, c.ConfigureCode);
    writeText(b + kCustomizedProductModel, kCustomizedProductModelLen, c.customizedProductModel);
    return true;
}

bool UsbConfigCodec::kiv6YUSBTobuf(DeviceConfig& c, std::span<uint8_t> block) {
    if (block.size() < kWriteSize) return false;
    uint8_t* b = block.data();
    encodeShared(c, b);
    writeBits(b + kBackLightByte, 4, 1, c.backLightTimeShow);
    NumberHelper::intToFourByte(numberOf(c.actualNumber), b + kActualNumber, 1.0f);
    // The logger takes the count back with its high half at 0x4a and its low half at 0x5c
    // (0x5a-0x5b are not written), which is not where it reports it.
    NumberHelper::intToFourLowByte(numberOf(c.numberAfterStop), b + kNumberAfterStop, 1.0f);
    NumberHelper::intToFourHighByte(numberOf(c.numberAfterStop), b + kNumberAfterStopHigh, 1.0f);
    writeByte(b + kIntervalShortened, c.IntervalShortened);
    writeByte(b + kKeyTone, c.KeyTone);
    writeByte(b + kAlarmtone, c.Alarmtone);
    writeByte(b + kWarningInterval, c.WarningInterval);
    // The probe bit goes back as last read from the logger; this layout writes no TProbeType.
    writeBits(b + kOptionsByte, 1, 1, c.sensor);
    return true;
}
