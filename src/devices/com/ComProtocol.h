#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "devices/ReadingRow.h"

class DeviceConfig;
class DeviceDataRecord;
class DeviceStatistics;

// The byte level of the serial logger protocol, as pure functions over bytes: the requests the
// program sends, the checks every reply must pass before anything in it is believed, the
// decoding of the replies, and the per-record rules of the download (unit conversion and the
// dating of each reading). ComDevice does the I/O around them.
//
// Framing (numbers big-endian):
//  - query, 5 bytes: 0xCC 0x00 command n checksum;
//  - station frame: 0x33 station command 0x00 payload checksum;
//  - data reply: byte 0 is 0x55, the fields follow;
//  - acknowledgement reply: byte 1 holds the code that confirms the command.
// A checksum is the low 8 bits of the plain sum of the bytes before it.
//
// Every decoder checks the length of the reply first: it never reads a byte that was not
// received, and a reply too short for its fields is a failed exchange, not a reply read as 0.
class ComProtocol {
  public:
    static constexpr uint8_t kQueryHead = 0xCC;
    static constexpr uint8_t kFrameHead = 0x33;
    static constexpr uint8_t kDataReply = 0x55;

    // Commands.
    static constexpr uint8_t kStatistics = 0x01;
    static constexpr uint8_t kRecordGroup = 0x02;
    static constexpr uint8_t kWriteSetting = 0x05;
    static constexpr uint8_t kSetting = 0x06;
    static constexpr uint8_t kClock = 0x07;
    static constexpr uint8_t kStop = 0x08;
    static constexpr uint8_t kUserInfo = 0x09;
    static constexpr uint8_t kHandshake = 0x0A;
    static constexpr uint8_t kAdditional = 0x0C;

    // Acknowledgement codes (byte 1 of the reply).
    static constexpr uint8_t kHandshakeAck = 0xA5;
    static constexpr uint8_t kWriteSettingAck = 0xA0;
    static constexpr uint8_t kClockAck = 0xA3;
    static constexpr uint8_t kStopAck = 0xAA;
    static constexpr uint8_t kUserInfoAck = 0xAB;

    // Request sizes.
    static constexpr int kQuerySize = 5;
    static constexpr int kStopFrameSize = 5;
    static constexpr int kClockFrameSize = 12;
    static constexpr int kUserInfoFrameSize = 105;
    static constexpr int kTravelDescBytes = 100;

    // The most bytes read for each reply.
    static constexpr int kHandshakeReplyMax = 10;
    static constexpr int kBlockReplyMax = 512;  // setting and additional blocks
    static constexpr int kStatisticsReplyMax = 20;
    static constexpr int kGroupReplyMax = 10000;
    static constexpr int kAckReplyMax = 10;       // stop and clock
    static constexpr int kWriteAckReplyMax = 50;  // user information and setting packet

    // Fields of the replies.
    static constexpr int kModelCodeOffset = 3;
    static constexpr int kStatisticsReplySize = 10;  // marker, count (2), first record time (7)
    static constexpr int kGroupHeaderSize = 1;       // records start at byte 1

    // ---- requests ----
    static uint8_t checksum(std::span<const uint8_t> bytes);
    // Writes the checksum of buffer[0..len) at buffer[len].
    static void checkSum(uint8_t* buffer, int len);

    static std::array<uint8_t, kQuerySize> query(uint8_t command, uint8_t n = 0);
    // The query for record group g; g travels as its low 8 bits.
    static std::array<uint8_t, kQuerySize> groupQuery(int group);
    // 0x33 station command 0x00 payload checksum.
    static std::vector<uint8_t> stationFrame(int station, uint8_t command,
                                             std::span<const uint8_t> payload = {});
    static std::vector<uint8_t> stopFrame(int station);
    // The clock frame carrying `time` as the computer's local civil time.
    static std::vector<uint8_t> clockFrame(int station, const QDateTime& time);
    // The user-information frame: the travel description in UTF-8, cut to 100 bytes on a
    // character boundary, zero-filled.
    static std::vector<uint8_t> userInfoFrame(int station, const QString& travelDesc);
    // The same frame with the description's bytes as they are (at most 100 are sent).
    static std::vector<uint8_t> userInfoFrameWithBytes(int station, const QByteArray& travelDesc);
    // The setting packet (body of ComConfigCodec::toComBuf and its checksum), as sent.
    static std::vector<uint8_t> settingFrame(const DeviceConfig& config, bool isSupportAddition);

    // The UTF-8 bytes of `text`, cut to at most `maxBytes` without splitting a character.
    static QByteArray utf8Prefix(const QString& text, int maxBytes);

    // ---- replies ----
    static bool isDataReply(std::span<const uint8_t> reply);
    static bool isAck(std::span<const uint8_t> reply, uint8_t code);
    // The model code of a setting reply (byte 3), or -1 when the reply is no data reply or too
    // short to hold it.
    static int modelCode(std::span<const uint8_t> reply);

    struct StatisticsReply {
        int RecordCount = 0;                       // signed 16-bit at bytes 1-2
        std::optional<QDateTime> StartRecordTime;  // serial date at bytes 3-9; none when invalid
    };
    // None when the reply is no data reply or shorter than kStatisticsReplySize.
    static std::optional<StatisticsReply> decodeStatistics(std::span<const uint8_t> reply);

    // Decodes a setting reply into `config` (ComConfigCodec::fromComBuf); false, changing
    // nothing, when it is no data reply or too short for the block.
    static bool decodeSetting(DeviceConfig& config, std::span<const uint8_t> reply, bool hasHumi);
    // Decodes an additional reply into `config` and the logger's own summary values into
    // `statistics`; false, changing neither, when it is no data reply or too short.
    static bool decodeAdditional(DeviceConfig& config, DeviceStatistics& statistics,
                                 std::span<const uint8_t> reply);

    // ---- record groups ----
    // Bytes per record: 4 (temperature, humidity) with humidity, 2 (temperature) without.
    static int recordSize(bool hasHumidity) { return hasHumidity ? 4 : 2; }
    // The last byte is the checksum of all bytes before it; a reply needs a marker byte and the
    // checksum at least.
    static bool groupChecksumOk(std::span<const uint8_t> reply);
    // Whole records between byte 0 and the checksum.
    static int groupRecordCount(std::span<const uint8_t> reply, int recordSize);

    enum class GroupStatus {
        Ok,           // checksum right, data marker, and exactly the records of the group
        Empty,        // nothing arrived
        BadChecksum,  // the last byte is not the sum of the others
        Short,        // checksum right, but fewer records than the group must hold
        // Checksum right, but not the reply to this group: no data marker, a part of a record,
        // or more records than the group holds (a reply of another layout or of another request).
        Misshapen,
    };
    // Checks a reply to a group query that must bring `needed` records. A logger may fill the
    // last group of a recording up to `perGroup` records, so a whole group is accepted as well;
    // anything longer is refused. A perGroup of 0 or less means `needed`.
    static GroupStatus checkGroup(std::span<const uint8_t> reply, int recordSize, int needed,
                                  int perGroup = 0);
    // A reply that checkGroup accepts: nothing more is to come.
    static bool isGroupComplete(std::span<const uint8_t> reply, int recordSize, int needed,
                                int perGroup = 0);

    // What the download needs to know to turn a wire record into a reading and to date the next
    // one, taken once from the configuration and the model.
    struct RecordRules {
        int recordSize = 4;
        bool hasHumidity = true;
        bool fahrenheit = false;         // TempUnits 0x13: the wire's Celsius becomes Fahrenheit
        bool doubleTemp = false;         // the humidity word is a second temperature
        int interval = 0;                // seconds between readings
        bool intervalShortened = false;  // out-of-range readings are 60 s apart
        // First limits in the readings' unit (a second probe's converted with its readings).
        float tempHigh = 0, tempLow = 0, humiHigh = 0, humiLow = 0;

        static RecordRules from(const DeviceConfig& config, bool hasHumidity, bool isDoubleTemp);
    };

    // x 1.8 + 32 in double precision, kept in single precision.
    static float toFahrenheit(float celsius);
    // One reading from one wire record (recordSize bytes), dated `date` (none: no date),
    // converted to the configured unit.
    static ReadingRow decodeReading(const uint8_t* bytes, std::optional<int64_t> utcMsecs,
                                    const RecordRules& rules);
    static std::shared_ptr<DeviceDataRecord> decodeRecord(const uint8_t* bytes,
                                                          const std::optional<QDateTime>& date,
                                                          const RecordRules& rules);
    // Strictly beyond a first limit, after the unit conversion.
    static bool isOutOfRange(const ReadingRow& reading, const RecordRules& rules);
    static bool isOutOfRange(const DeviceDataRecord& reading, const RecordRules& rules);
    // Seconds from this reading to the next: 60 when the interval is above 60 s, the shortened
    // interval is on and the reading is out of range; the interval otherwise.
    static int stepSeconds(const ReadingRow& reading, const RecordRules& rules);
    static int stepSeconds(const DeviceDataRecord& reading, const RecordRules& rules);
    // The first `count` records of a checked group reply, dated from `time` on; `time` moves on
    // past the last of them. `count` must not exceed groupRecordCount.
    static std::vector<ReadingRow> decodeReadings(std::span<const uint8_t> reply, int count,
                                                  std::optional<QDateTime>& time,
                                                  const RecordRules& rules);
    // The same as record objects.
    static std::vector<std::shared_ptr<DeviceDataRecord>> decodeGroup(
        std::span<const uint8_t> reply, int count, std::optional<QDateTime>& time,
        const RecordRules& rules);
};
