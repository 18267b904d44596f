#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <span>

class DeviceConfig;

// The configuration of a serial logger on the wire: the setting block (reply to the setting
// query 0x06), the additional block (reply to the additional query 0x0C, models with additional
// settings only) and the body of the setting packet (write command 0x05).
//
// Temperatures travel as int16 tenths of a degree Celsius, big-endian, two's complement. When the
// logger is set to Fahrenheit (TempUnits 0x13) the first upper and lower temperature limits are
// converted on the way in and out, so the record holds them in the logger's unit; no other field
// is converted. Two-way options use the codes 0x13 (on, Fahrenheit) and 0x31.
//
// Decoding never reads a byte that was not received: a block shorter than the fields it carries,
// or one that is not a data reply (first byte 0x55), is refused and leaves the record untouched.
class ComConfigCodec {
  public:
    // Reply marker of a data reply.
    static constexpr uint8_t kDataReply = 0x55;
    // The two values of every two-way serial option; kOn is also Fahrenheit for TempUnits.
    static constexpr int kOn = 0x13;
    static constexpr int kOff = 0x31;
    // The limit of an alarm row a serial logger does not use (its configuration never carries
    // a protocol generation, so it is always this): both the logger object and the settings
    // screen switch the rows they do not offer off with it.
    static constexpr float kUnusedAlarmRow = 300.0f;

    // Smallest setting block holding every field decoded (CalibrationHumi ends at 0x9e).
    static constexpr std::size_t kSettingBlockSize = 0x9f;
    // Smallest additional block holding every field decoded (dailyExtremum at 0x1e).
    static constexpr std::size_t kAdditionalBlockSize = 0x1f;
    // Size of the buffer toComBuf needs: the longest body (30 bytes). The transport appends the
    // checksum at the returned length, so its buffer needs one byte more.
    static constexpr std::size_t kSettingPacketBodyMax = 30;

    // Fills `config` from a setting block, offsets counted from the 0x55 marker. `hasHumi` is the
    // model's hasHumidity: without humidity both humidity limits become the alarm-off limit.
    // Fields the block does not carry keep their values. Answers false, changing nothing, when
    // the block is shorter than kSettingBlockSize or is not a data reply.
    static bool fromComBuf(DeviceConfig& config, std::span<const uint8_t> settingBlock,
                           bool hasHumi);

    // Fills StorageMode, sensorType, IntervalShortened, TimeShow, WarningInterval and (only when
    // the byte is 0x13 or 0x31) dailyExtremum from an additional block. Answers false, changing
    // nothing, when the block is shorter than kAdditionalBlockSize or is not a data reply.
    static bool fromComAdditionalBuf(DeviceConfig& config, std::span<const uint8_t> block);

    // Writes the setting packet body into buf30 (at least kSettingPacketBodyMax bytes) and
    // answers its length n: 24 without the addition; with it 30 when comProtolVer is 1, else 29.
    // Bytes 24-28 are written only with the addition; byte 29 (dailyExtremum) whenever
    // comProtolVer is 1, though it is sent only with the addition. No checksum is written: the
    // transport sums bytes 0..n-1 into byte n and sends n + 1 bytes. Absent fields count as 0.
    // Values equal to what the record's readBlock decodes to go out as the bytes read (see the
    // definition); an absent dailyExtremum as the byte of readAdditionalBlock. The record is not
    // changed.
    static int toComBuf(const DeviceConfig& config, uint8_t* buf30, bool isSupportAddition);

    // The 100 bytes of the description frame for config's TravelDesc: the bytes the logger sent
    // when the text is what they decode to (a description in another encoding goes back as it
    // was), else the text's UTF-8 bytes cut at a whole character, then zeros.
    static QByteArray travelDescBytes(const DeviceConfig& config);
    // YES when the description the logger sent cannot be shown (see ConfigText).
    static bool isTravelDescUnreadable(const DeviceConfig& config);

    // The body length toComBuf answers for this record, without writing anything.
    static int settingPacketLength(const DeviceConfig& config, bool isSupportAddition);

    // Celsius tenths (the wire value) -> the logger's unit, as the decoder stores a temperature
    // limit: value / 10, and for Fahrenheit x 1.8 + 32 in double precision, kept in single.
    static float limitFromWire(int16_t tenthsCelsius, bool fahrenheit);
    // The inverse, as the encoder writes a temperature limit. Celsius values are scaled by 10 in
    // single precision and truncated toward zero (as every other tenths field). Fahrenheit values
    // are converted and rounded to the nearest tenth, so a limit read and written back unchanged
    // stays the same limit. Out-of-range values keep the low 16 bits of the saturated integer.
    static int16_t limitToWire(float value, bool fahrenheit);
};
