/*
 * Turns a serial logger's setting and additional reply blocks into a DeviceConfig, and that record
 * back into the body of a setting packet and a description frame. The decoders keep the raw blocks
 * in the record as readBlock and readAdditionalBlock. The encoders compare each value against
 * those blocks and send unchanged values back as the original bytes, so a read-then-write round
 * trip does not shift tenths or unknown codes. The firmware byte decides comProtolVer, and
 * comProtolVer decides whether the body carries byte 29. fromComAdditionalBuf must run after
 * fromComBuf, because fromComBuf resets the fields that only the additional block carries.
 */
#include "devices/ComConfigCodec.h"

#include <QString>
#include <cmath>
#include <optional>

#include "base/DateHelper.h"
#include "base/NumberHelper.h"
#include "base/StringHelper.h"
#include "devices/ConfigText.h"
#include "devices/DeviceConfig.h"

namespace {

// Setting block offsets, counted from the 0x55 marker.
constexpr std::size_t kStation = 0x01;
constexpr std::size_t kFirmware = 0x04;
constexpr std::size_t kInterval = 0x05;  // hours, minutes, seconds
constexpr std::size_t kTempHigh = 0x08;
constexpr std::size_t kTempLow = 0x0a;
constexpr std::size_t kDeviceStatus = 0x13;
constexpr std::size_t kStopMode = 0x1b;  // also AllowPause
constexpr std::size_t kPower = 0x1c;
constexpr std::size_t kDeviceTime = 0x1f;
constexpr std::size_t kTravelDesc = 0x26;
constexpr int kTravelDescLength = 100;
constexpr std::size_t kSerial = 0x8a;
constexpr int kSerialLength = 10;
constexpr std::size_t kStartDelay = 0x94;
constexpr std::size_t kKeyTone = 0x95;
constexpr std::size_t kAlarmtone = 0x96;
constexpr std::size_t kTempUnits = 0x97;
constexpr std::size_t kCalibrationTemp = 0x98;
constexpr std::size_t kHumiHigh = 0x99;
constexpr std::size_t kHumiLow = 0x9b;
constexpr std::size_t kCalibrationHumi = 0x9d;

// Additional block offsets.
constexpr std::size_t kStorageMode = 0x05;
constexpr std::size_t kSensorType = 0x06;
constexpr std::size_t kIntervalShortened = 0x07;
constexpr std::size_t kTimeShow = 0x1c;
constexpr std::size_t kWarningInterval = 0x1d;
constexpr std::size_t kDailyExtremum = 0x1e;

// Setting packet.
constexpr uint8_t kFrameStart = 0x33;
constexpr uint8_t kWriteSettingCommand = 0x05;
constexpr int kBodyPlain = 24;
constexpr int kBodyWithAddition = 29;
constexpr int kBodyWithDailyExtremum = 30;

// Serial numbers whose first character is one of these are shown with the maker's prefix.
constexpr const char* kPrefixedSerialStarts = "56789ABCDEFG";
constexpr const char* kSerialPrefix = "QZ";

// Reads the byte as signed, so 0xFF gives -1; every single-byte field is decoded into -128..127.
int int8At(std::span<const uint8_t> b, std::size_t offset) {
    return static_cast<int8_t>(b[offset]);
}

// Big-endian two's complement: bytes 0xFF 0x9C give 0xFF9C, which is -100.
int16_t int16At(std::span<const uint8_t> b, std::size_t offset) {
    return static_cast<int16_t>(static_cast<uint16_t>((b[offset] << 8) | b[offset + 1]));
}

// For example, -100 gives -10.0f.
float tenthsAt(std::span<const uint8_t> b, std::size_t offset) {
    return static_cast<float>(int16At(b, offset)) / 10.0f;
}

// The limit that means "alarm off" for a record of this protocol generation.
int alarmOffLimit(const DeviceConfig& config) {
    // Only protolVer 1 through 3 gives 400; any other value gives 300.
    return (config.protolVer >= 1 && config.protolVer <= 3) ? 400 : 300;
}

int orZero(const std::optional<int>& v) {
    return v.value_or(0);
}

float orZero(const std::optional<float>& v) {
    return v.value_or(0.0f);
}

// Keeps the low 8 bits: 300 becomes 44, and -1 becomes 255.
uint8_t lowByte(int v) {
    return static_cast<uint8_t>(static_cast<unsigned>(v) & 0xFFu);
}

// Big-endian: -100 is written as 0xFF 0x9C.
void putInt16(uint8_t* out, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    out[0] = static_cast<uint8_t>(u >> 8);
    out[1] = static_cast<uint8_t>(u & 0xFFu);
}

// A tenths field that is not a converted temperature: value x 10 in single precision, truncated.
void putTenths(uint8_t* out, float value) {
    NumberHelper::floatToTwoByte(value, out, 10.0f, false);
}

// The length is checked before block[0] is read, so an empty block is refused without any access.
bool isDataReply(std::span<const uint8_t> block, std::size_t minimumSize) {
    return block.size() >= minimumSize && block[0] == ComConfigCodec::kDataReply;
}

}  // namespace

// For example, 300 tenths gives 30.0 C, which is 86.0 F.
float ComConfigCodec::limitFromWire(int16_t tenthsCelsius, bool fahrenheit) {
    const float celsius = static_cast<float>(tenthsCelsius) / 10.0f;
    if (!fahrenheit) return celsius;
    return static_cast<float>(static_cast<double>(celsius) * 1.8 + 32.0);
}

int16_t ComConfigCodec::limitToWire(float value, bool fahrenheit) {
    if (!fahrenheit) {
        uint8_t bytes[2];
        // This goes through putTenths so a Celsius limit is truncated exactly like every other
        // tenths field.
        putTenths(bytes, value);
        return static_cast<int16_t>(static_cast<uint16_t>((bytes[0] << 8) | bytes[1]));
    }
    // Converting back through single precision and truncating would move some limits a tenth
    // toward zero on every rewrite (86.0 F is 29.999... C); the nearest tenth is the limit the
    // user meant, and reproduces the stored tenths exactly for every value the decoder made.
    const double tenths = std::round((static_cast<double>(value) - 32.0) / 1.8 * 10.0);
    // For example, 86.0 F gives (86 - 32) / 1.8 * 10 = 300. A saturated 40000 keeps 0x9C40 and is
    // read as -25536.
    const int32_t saturated = NumberHelper::intValue(tenths);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(saturated) & 0xFFFFu));
}

bool ComConfigCodec::fromComBuf(DeviceConfig& config, std::span<const uint8_t> b, bool hasHumi) {
    // The check runs before any assignment, so a refused block leaves config untouched.
    if (!isDataReply(b, kSettingBlockSize)) return false;
    // toComBuf and the travel-description functions compare against these raw bytes.
    config.readBlock.assign(b.begin(), b.end());

    const float firmware = static_cast<float>(int8At(b, kFirmware)) / 10.0f;
    config.FirmwareVer = firmware;
    // Firmware 2.7 and later speak the protocol that carries dailyExtremum.
    config.comProtolVer = static_cast<double>(firmware) >= 2.7 ? 1 : 0;

    // For example, the bytes 1, 30, 0 give 5400 seconds.
    config.Interval =
        int8At(b, kInterval) * 3600 + int8At(b, kInterval + 1) * 60 + int8At(b, kInterval + 2);
    config.StopMode = int8At(b, kStopMode);
    config.DeviceStatus = int8At(b, kDeviceStatus);
    // A serial logger has no trip number.
    config.TravelNum = QString();
    config.TravelDesc = ConfigText::decode(b.data() + kTravelDesc, kTravelDescLength);
    config.AllowPause = int8At(b, kStopMode);
    config.Power = int8At(b, kPower);

    // A serial beginning with one of the listed characters, such as "5A...", becomes "QZ5A...". An
    // empty serial is left as it is. toComBuf never writes the serial.
    QString serial = StringHelper::initWithBytes(b.data() + kSerial, kSerialLength);
    if (!serial.isEmpty() && QString::fromLatin1(kPrefixedSerialStarts).contains(serial.at(0))) {
        serial = QString::fromLatin1(kSerialPrefix) + serial;
    }
    config.Serial = serial;

    config.StartDelay = int8At(b, kStartDelay);
    config.KeyTone = int8At(b, kKeyTone);
    config.Alarmtone = int8At(b, kAlarmtone);
    const int units = int8At(b, kTempUnits);
    config.TempUnits = units;
    config.CalibrationTemp = static_cast<float>(int8At(b, kCalibrationTemp)) / 10.0f;

    // Without humidity, both limits become the alarm-off value. sentAsRead treats that value as
    // unchanged and sends back the bytes that were read.
    if (hasHumi) {
        config.HumiAlarmHigh = tenthsAt(b, kHumiHigh);
        config.HumiAlarmLow = tenthsAt(b, kHumiLow);
    } else {
        const auto off = static_cast<float>(alarmOffLimit(config));
        config.HumiAlarmHigh = off;
        config.HumiAlarmLow = off;
    }
    config.CalibrationHumi = tenthsAt(b, kCalibrationHumi);

    config.deviceTime = DateHelper::initWithComBytes(b.data() + kDeviceTime);
    // toComBuf addresses the packet to oldStation in byte 1 and carries station in byte 11. A
    // changed station is therefore sent to the logger's current address.
    config.station = b[kStation];
    config.oldStation = b[kStation];

    // Defaults of the fields only the additional block carries.
    config.TempAlarmType = 1;
    config.IntervalShortened = kOff;
    config.StorageMode = kOff;

    const bool fahrenheit = units == kOn;
    config.TempAlarmHigh1 = limitFromWire(int16At(b, kTempHigh), fahrenheit);
    config.TempAlarmLow1 = limitFromWire(int16At(b, kTempLow), fahrenheit);
    return true;
}

bool ComConfigCodec::fromComAdditionalBuf(DeviceConfig& config, std::span<const uint8_t> b) {
    if (!isDataReply(b, kAdditionalBlockSize)) return false;
    config.readAdditionalBlock.assign(b.begin(), b.end());
    config.WarningInterval = int8At(b, kWarningInterval);
    config.TimeShow = int8At(b, kTimeShow);
    config.IntervalShortened = int8At(b, kIntervalShortened);
    config.StorageMode = int8At(b, kStorageMode);
    config.sensorType = int8At(b, kSensorType);
    // Older firmware leaves this byte undefined; only the two option codes mean anything.
    const int daily = int8At(b, kDailyExtremum);
    // Any other byte leaves dailyExtremum as it was. When it stays absent, toComBuf resends the
    // raw byte.
    if (daily == kOn || daily == kOff) config.dailyExtremum = daily;
    return true;
}

int ComConfigCodec::settingPacketLength(const DeviceConfig& config, bool isSupportAddition) {
    if (!isSupportAddition) return kBodyPlain;
    return config.comProtolVer == 1 ? kBodyWithDailyExtremum : kBodyWithAddition;
}

int ComConfigCodec::toComBuf(const DeviceConfig& config, uint8_t* buf, bool isSupportAddition) {
    // An absent Interval encodes as 0. For example, 5400 splits into 1 hour, 30 minutes and 0
    // seconds.
    const int interval = orZero(config.Interval);
    buf[0] = kFrameStart;
    // The packet goes to the station the logger was read at.
    buf[1] = lowByte(orZero(config.oldStation));
    buf[2] = kWriteSettingCommand;
    buf[3] = 0x00;
    buf[4] = lowByte(interval / 3600);
    buf[5] = lowByte((interval % 3600) / 60);
    buf[6] = lowByte(interval % 60);

    // Only the code 0x13 selects Fahrenheit. An absent unit counts as 0 and encodes in Celsius.
    const bool fahrenheit = orZero(config.TempUnits) == kOn;
    putInt16(buf + 7, limitToWire(orZero(config.TempAlarmHigh1), fahrenheit));
    putInt16(buf + 9, limitToWire(orZero(config.TempAlarmLow1), fahrenheit));

    buf[11] = lowByte(orZero(config.station));
    buf[12] = lowByte(orZero(config.AllowPause));
    buf[13] = lowByte(orZero(config.StartDelay));
    buf[14] = lowByte(orZero(config.KeyTone));
    buf[15] = lowByte(orZero(config.Alarmtone));
    buf[16] = lowByte(orZero(config.TempUnits));
    // A value equal to what the logger sent goes back as the bytes it sent: the humidity limits
    // of a logger without humidity (read as the alarm-off limit) and every tenths value, whose
    // conversion to a float and back could otherwise move it.
    const std::vector<uint8_t>& read = config.readBlock;
    // A partial readBlock is ignored entirely, and every value is then encoded fresh.
    const bool haveRead = read.size() >= kSettingBlockSize;
    // A value counts as unchanged when it equals the decoded tenths. For the humidity limits it
    // also counts when it equals the alarm-off limit, even if the stored bytes differ.
    const auto sentAsRead = [&](const std::optional<float>& value, std::size_t offset, bool off) {
        if (!haveRead || !value) return false;
        if (*value == tenthsAt(read, offset)) return true;
        return off && *value == static_cast<float>(alarmOffLimit(config));
    };
    // The temperature calibration is a single signed byte of tenths, unlike the other tenths
    // fields. For example, -1.5 becomes -15, which is 0xF1.
    if (haveRead && config.CalibrationTemp &&
        *config.CalibrationTemp == static_cast<float>(int8At(read, kCalibrationTemp)) / 10.0f) {
        buf[17] = read[kCalibrationTemp];
    } else {
        const float calibration = orZero(config.CalibrationTemp) * 10.0f;
        buf[17] = lowByte(NumberHelper::intValue(static_cast<double>(calibration)));
    }
    const auto putTenthsOrRead = [&](uint8_t* out, const std::optional<float>& value,
                                     std::size_t offset, bool off) {
        if (sentAsRead(value, offset, off)) {
            out[0] = read[offset];
            out[1] = read[offset + 1];
        } else {
            putTenths(out, orZero(value));
        }
    };
    // Only the humidity limits accept the alarm-off value as unchanged; the humidity calibration
    // does not.
    putTenthsOrRead(buf + 18, config.HumiAlarmHigh, kHumiHigh, true);
    putTenthsOrRead(buf + 20, config.HumiAlarmLow, kHumiLow, true);
    putTenthsOrRead(buf + 22, config.CalibrationHumi, kCalibrationHumi, false);

    // Without the addition, bytes 24-28 of the buffer are not touched.
    if (isSupportAddition) {
        buf[24] = lowByte(orZero(config.StorageMode));
        buf[25] = lowByte(orZero(config.sensorType));
        buf[26] = lowByte(orZero(config.IntervalShortened));
        buf[27] = lowByte(orZero(config.TimeShow));
        buf[28] = lowByte(orZero(config.WarningInterval));
    }
    // Byte 29 is written for protocol 1 even without the addition. Only the returned length
    // decides whether it is sent.
    if (config.comProtolVer == 1) {
        // A logger that reported no daily-extremum code gets back the byte it sent.
        const std::vector<uint8_t>& added = config.readAdditionalBlock;
        // This applies only when readAdditionalBlock is a full block; otherwise an absent value
        // encodes as 0.
        if (!config.dailyExtremum && added.size() >= kAdditionalBlockSize) {
            buf[29] = added[kDailyExtremum];
        } else {
            buf[29] = lowByte(orZero(config.dailyExtremum));
        }
    }
    return settingPacketLength(config, isSupportAddition);
}

QByteArray ComConfigCodec::travelDescBytes(const DeviceConfig& config) {
    // A cleared description is encoded from an empty text with no read bytes, so the stored bytes
    // are not reused.
    if (config.clearedTexts.contains(QLatin1String("TravelDesc")))
        return ConfigText::encode(QString(), nullptr, kTravelDescLength);
    // Without a full readBlock, null is passed and the text is always encoded fresh.
    const bool haveRead = config.readBlock.size() >= kSettingBlockSize;
    return ConfigText::encode(config.TravelDesc,
                              haveRead ? config.readBlock.data() + kTravelDesc : nullptr,
                              kTravelDescLength);
}

bool ComConfigCodec::isTravelDescUnreadable(const DeviceConfig& config) {
    // This is false whenever no full setting block has been read.
    return config.readBlock.size() >= kSettingBlockSize &&
           ConfigText::isUnreadable(config.readBlock.data() + kTravelDesc, kTravelDescLength);
}
