/*
 * Builds and reads the frames of the serial logger protocol. Requests are either short queries
 * (head, zero, command, argument) or station frames (head, station, command, zero, payload); each
 * ends in an 8-bit sum of the bytes before it. Replies are recognised by their first byte.
 * Statistics, setting and additional blocks are size-checked and then handed to the codecs. Record
 * groups are validated by checkGroup, and decodeReadings turns each record into a reading while
 * advancing a running timestamp. RecordRules gathers from the configuration what decoding and that
 * time stepping need.
 */
#include "devices/com/ComProtocol.h"

#include <algorithm>
#include <numeric>

#include "base/DateHelper.h"
#include "devices/ComConfigCodec.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/LoggerUnit.h"
#include "devices/UsbStatisticsCodec.h"

// The sum is taken in unsigned and kept mod 256: {0x55, 0x01, 0xC0} sums to 0x116, giving 0x16.
uint8_t ComProtocol::checksum(std::span<const uint8_t> bytes) {
    const unsigned sum = std::accumulate(bytes.begin(), bytes.end(), 0u);
    return static_cast<uint8_t>(sum & 0xFFu);
}

// Writes the sum of the first len bytes into buffer[len], so the buffer must hold len + 1 bytes;
// len 0 writes 0.
void ComProtocol::checkSum(uint8_t* buffer, int len) {
    if (!buffer || len < 0) return;
    buffer[len] = checksum({buffer, static_cast<std::size_t>(len)});
}

// Layout: head, 0x00, command, n, then the checksum of those four bytes in the last slot.
std::array<uint8_t, ComProtocol::kQuerySize> ComProtocol::query(uint8_t command, uint8_t n) {
    std::array<uint8_t, kQuerySize> q{kQueryHead, 0x00, command, n, 0};
    checkSum(q.data(), kQuerySize - 1);
    return q;
}

std::array<uint8_t, ComProtocol::kQuerySize> ComProtocol::groupQuery(int group) {
    // Only the low byte of the group number is sent: group 300 goes out as 44.
    return query(kRecordGroup, static_cast<uint8_t>(group & 0xFF));
}

// Frame: head, station low byte, command, 0x00, payload, then the checksum of everything before
// it; an empty payload gives 5 bytes.
std::vector<uint8_t> ComProtocol::stationFrame(int station, uint8_t command,
                                               std::span<const uint8_t> payload) {
    std::vector<uint8_t> frame;
    frame.reserve(payload.size() + 5);
    frame.push_back(kFrameHead);
    frame.push_back(static_cast<uint8_t>(station & 0xFF));
    frame.push_back(command);
    frame.push_back(0x00);
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(checksum(frame));
    return frame;
}

std::vector<uint8_t> ComProtocol::stopFrame(int station) {
    return stationFrame(station, kStop);
}

// Payload in local time: year high byte, year low byte, month, day, hour, minute, second.
std::vector<uint8_t> ComProtocol::clockFrame(int station, const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const int year = local.date().year();
    const std::array<uint8_t, 7> payload{
        static_cast<uint8_t>((year >> 8) & 0xFF),    static_cast<uint8_t>(year & 0xFF),
        static_cast<uint8_t>(local.date().month()),  static_cast<uint8_t>(local.date().day()),
        static_cast<uint8_t>(local.time().hour()),   static_cast<uint8_t>(local.time().minute()),
        static_cast<uint8_t>(local.time().second()),
    };
    return stationFrame(station, kClock, payload);
}

// Cuts the UTF-8 text to at most maxBytes without splitting a character. For "aé" (61 C3 A9) with
// maxBytes 2, byte 2 is the continuation A9, so the cut steps back to 1 and the result is "a". A
// negative maxBytes counts as 0. bytes.at(cut) is in range because the text is longer than
// maxBytes.
QByteArray ComProtocol::utf8Prefix(const QString& text, int maxBytes) {
    QByteArray bytes = text.toUtf8();
    if (maxBytes < 0) maxBytes = 0;
    if (bytes.size() <= maxBytes) return bytes;
    // Step back over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
    qsizetype cut = maxBytes;
    while (cut > 0 && (static_cast<uint8_t>(bytes.at(cut)) & 0xC0) == 0x80) --cut;
    bytes.truncate(cut);
    return bytes;
}

// The payload always has kTravelDescBytes bytes; bytes after the text stay zero.
std::vector<uint8_t> ComProtocol::userInfoFrame(int station, const QString& travelDesc) {
    std::array<uint8_t, kTravelDescBytes> payload{};
    const QByteArray text = utf8Prefix(travelDesc, kTravelDescBytes);
    std::copy(text.begin(), text.end(), payload.begin());
    return stationFrame(station, kUserInfo, payload);
}

// Copies the raw bytes cut at the byte count, regardless of character boundaries; a shorter text
// is padded with zeros.
std::vector<uint8_t> ComProtocol::userInfoFrameWithBytes(int station,
                                                         const QByteArray& travelDesc) {
    std::array<uint8_t, kTravelDescBytes> payload{};
    std::copy(travelDesc.begin(),
              travelDesc.begin() + std::min<qsizetype>(travelDesc.size(), kTravelDescBytes),
              payload.begin());
    return stationFrame(station, kUserInfo, payload);
}

// The buffer holds the largest body plus a checksum. toComBuf returns the body length n, the
// checksum goes to frame[n], and the resize keeps n + 1 bytes; this relies on n staying within
// kSettingPacketBodyMax.
std::vector<uint8_t> ComProtocol::settingFrame(const DeviceConfig& config, bool isSupportAddition) {
    std::vector<uint8_t> frame(ComConfigCodec::kSettingPacketBodyMax + 1, 0);
    const int n = ComConfigCodec::toComBuf(config, frame.data(), isSupportAddition);
    checkSum(frame.data(), n);
    frame.resize(static_cast<std::size_t>(n) + 1);
    return frame;
}

bool ComProtocol::isDataReply(std::span<const uint8_t> reply) {
    return !reply.empty() && reply[0] == kDataReply;
}

// Only the second byte is compared; the first byte is not checked.
bool ComProtocol::isAck(std::span<const uint8_t> reply, uint8_t code) {
    return reply.size() >= 2 && reply[1] == code;
}

// -1 when the reply is not a data reply or is too short to reach the model code byte.
int ComProtocol::modelCode(std::span<const uint8_t> reply) {
    if (!isDataReply(reply) || reply.size() <= static_cast<std::size_t>(kModelCodeOffset)) {
        return -1;
    }
    return reply[kModelCodeOffset];
}

std::optional<ComProtocol::StatisticsReply> ComProtocol::decodeStatistics(
    std::span<const uint8_t> reply) {
    if (!isDataReply(reply) || reply.size() < static_cast<std::size_t>(kStatisticsReplySize)) {
        return std::nullopt;
    }
    StatisticsReply out;
    // Bytes 1 and 2 are a big-endian signed count: 0x01 0x2C gives 300. The start time is read
    // from byte 3 on.
    out.RecordCount = static_cast<int16_t>(static_cast<uint16_t>((reply[1] << 8) | reply[2]));
    out.StartRecordTime = DateHelper::initWithComBytes(reply.data() + 3);
    return out;
}

bool ComProtocol::decodeSetting(DeviceConfig& config, std::span<const uint8_t> reply,
                                bool hasHumi) {
    if (!isDataReply(reply) || reply.size() < ComConfigCodec::kSettingBlockSize) return false;
    return ComConfigCodec::fromComBuf(config, reply, hasHumi);
}

bool ComProtocol::decodeAdditional(DeviceConfig& config, DeviceStatistics& statistics,
                                   std::span<const uint8_t> reply) {
    // Both codecs read the same reply, so it must be long enough for the larger block. The
    // statistics are decoded only if the configuration decoded.
    const std::size_t needed =
        std::max(ComConfigCodec::kAdditionalBlockSize, UsbStatisticsCodec::kComSummarySize);
    if (!isDataReply(reply) || reply.size() < needed) return false;
    return ComConfigCodec::fromComAdditionalBuf(config, reply) &&
           UsbStatisticsCodec::fromComBuf(statistics, reply);
}

bool ComProtocol::groupChecksumOk(std::span<const uint8_t> reply) {
    // A lone byte would "sum" to 0 over nothing; a reply holds a marker and a checksum at least.
    if (reply.size() < 2) return false;
    return checksum(reply.first(reply.size() - 1)) == reply.back();
}

// Records = (size minus header minus checksum byte) / recordSize, with any remainder dropped: 13
// payload bytes at 4 bytes a record give 3.
int ComProtocol::groupRecordCount(std::span<const uint8_t> reply, int recordSize) {
    if (recordSize <= 0 || reply.size() < 2) return 0;
    const std::size_t payload = reply.size() - kGroupHeaderSize - 1;
    return static_cast<int>(payload / static_cast<std::size_t>(recordSize));
}

// Checks run in order: empty, checksum, record size, too few records, shape. Example with needed 5
// and perGroup 16: 5 or 16 records are Ok, 3 is Short, and 10 is Misshapen. A leftover partial
// record or a wrong first byte is also Misshapen.
ComProtocol::GroupStatus ComProtocol::checkGroup(std::span<const uint8_t> reply, int recordSize,
                                                 int needed, int perGroup) {
    if (reply.empty()) return GroupStatus::Empty;
    if (!groupChecksumOk(reply)) return GroupStatus::BadChecksum;
    if (recordSize <= 0) return GroupStatus::Misshapen;
    const int records = groupRecordCount(reply, recordSize);
    if (records < needed) return GroupStatus::Short;
    const std::size_t payload = reply.size() - kGroupHeaderSize - 1;
    if (!isDataReply(reply) || payload % static_cast<std::size_t>(recordSize) != 0) {
        return GroupStatus::Misshapen;
    }
    if (records != needed && records != std::max(perGroup, needed)) return GroupStatus::Misshapen;
    return GroupStatus::Ok;
}

bool ComProtocol::isGroupComplete(std::span<const uint8_t> reply, int recordSize, int needed,
                                  int perGroup) {
    return checkGroup(reply, recordSize, needed, perGroup) == GroupStatus::Ok;
}

// Missing configuration values count as 0; Fahrenheit applies only when TempUnits equals kOn.
ComProtocol::RecordRules ComProtocol::RecordRules::from(const DeviceConfig& config,
                                                        bool hasHumidity, bool isDoubleTemp) {
    RecordRules rules;
    rules.hasHumidity = hasHumidity;
    rules.recordSize = ComProtocol::recordSize(hasHumidity);
    rules.fahrenheit = config.TempUnits.value_or(0) == ComConfigCodec::kOn;
    rules.doubleTemp = isDoubleTemp;
    rules.interval = config.Interval.value_or(0);
    rules.intervalShortened = config.IntervalShortened.value_or(0) == ComConfigCodec::kOn;
    rules.tempHigh = config.TempAlarmHigh1.value_or(0.0f);
    rules.tempLow = config.TempAlarmLow1.value_or(0.0f);
    rules.humiHigh = config.HumiAlarmHigh.value_or(0.0f);
    rules.humiLow = config.HumiAlarmLow.value_or(0.0f);
    // A second probe's limits stay in Celsius in the configuration (as the logger and every
    // stored read have them) while its readings are converted: compare like with like.
    rules.humiHigh =
        *LoggerUnit::secondProbeLimit(std::optional<float>(rules.humiHigh), config, isDoubleTemp);
    rules.humiLow =
        *LoggerUnit::secondProbeLimit(std::optional<float>(rules.humiLow), config, isDoubleTemp);
    return rules;
}

float ComProtocol::toFahrenheit(float celsius) {
    return LoggerUnit::toFahrenheit(celsius);
}

// Each word is a big-endian signed value in tenths: 0x00 0xFB gives 25.1 and 0xFF 0x38 gives
// -20.0.
ReadingRow ComProtocol::decodeReading(const uint8_t* bytes, std::optional<int64_t> utcMsecs,
                                      const RecordRules& rules) {
    ReadingRow reading;
    if (utcMsecs) reading.setUtcMsecs(*utcMsecs);
    auto word = [bytes](int offset) {
        return static_cast<int16_t>(
            static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]));
    };
    // A word of 8888 means "not measured" and leaves its value absent.
    if (rules.recordSize >= 2) {
        const int16_t t = word(0);
        if (t != DeviceDataRecord::kComNotMeasured) {
            float value = static_cast<float>(t) / 10.0f;
            if (rules.fahrenheit) value = toFahrenheit(value);
            reading.setTemperature(value);
        }
    }
    // The second word is converted to Fahrenheit only for a double-temperature logger; otherwise
    // it stays a humidity value.
    if (rules.recordSize >= 4) {
        const int16_t h = word(2);
        if (h != DeviceDataRecord::kComNotMeasured) {
            float value = static_cast<float>(h) / 10.0f;
            if (rules.fahrenheit && rules.doubleTemp) value = toFahrenheit(value);
            reading.setHumidity(value);
        }
    }
    return reading;
}

std::shared_ptr<DeviceDataRecord> ComProtocol::decodeRecord(const uint8_t* bytes,
                                                            const std::optional<QDateTime>& date,
                                                            const RecordRules& rules) {
    // An absent or invalid date leaves the record without a time.
    std::optional<int64_t> msecs;
    if (date && date->isValid()) msecs = date->toMSecsSinceEpoch();
    return decodeReading(bytes, msecs, rules).toRecord();
}

// Limits are strict: a reading equal to a limit is in range. Humidity is checked only when the
// rules have humidity.
bool ComProtocol::isOutOfRange(const ReadingRow& reading, const RecordRules& rules) {
    if (reading.hasTemperature() &&
        (reading.temperatureValue > rules.tempHigh || reading.temperatureValue < rules.tempLow)) {
        return true;
    }
    return rules.hasHumidity && reading.hasHumidity() &&
           (reading.humidityValue > rules.humiHigh || reading.humidityValue < rules.humiLow);
}

bool ComProtocol::isOutOfRange(const DeviceDataRecord& reading, const RecordRules& rules) {
    return isOutOfRange(ReadingRow::fromRecord(reading), rules);
}

int ComProtocol::stepSeconds(const ReadingRow& reading, const RecordRules& rules) {
    // With a 300 s interval, shortening on, and a reading beyond its limits, the next record
    // follows after 60 s; intervals of 60 s or less are never shortened.
    if (rules.interval > 60 && rules.intervalShortened && isOutOfRange(reading, rules)) return 60;
    return rules.interval;
}

int ComProtocol::stepSeconds(const DeviceDataRecord& reading, const RecordRules& rules) {
    return stepSeconds(ReadingRow::fromRecord(reading), rules);
}

std::vector<ReadingRow> ComProtocol::decodeReadings(std::span<const uint8_t> reply, int count,
                                                    std::optional<QDateTime>& time,
                                                    const RecordRules& rules) {
    std::vector<ReadingRow> out;
    // The count is kept between 0 and the records actually in the reply.
    count = std::clamp(count, 0, groupRecordCount(reply, rules.recordSize));
    out.reserve(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        const uint8_t* at = reply.data() + kGroupHeaderSize + j * rules.recordSize;
        std::optional<int64_t> msecs;
        if (time && time->isValid()) msecs = time->toMSecsSinceEpoch();
        const ReadingRow reading = decodeReading(at, msecs, rules);
        // Each step is taken from the reading just decoded. On return, time holds the time of the
        // record after the last one, so a caller can carry it into the next group; an absent time
        // stays absent.
        if (time)
            time =
                DateHelper::dateByAdd(*time, stepSeconds(reading, rules), DateHelper::kUnitSecond);
        out.push_back(reading);
    }
    return out;
}

std::vector<std::shared_ptr<DeviceDataRecord>> ComProtocol::decodeGroup(
    std::span<const uint8_t> reply, int count, std::optional<QDateTime>& time,
    const RecordRules& rules) {
    // Decodes the same readings as decodeReadings, with the same effect on time, and converts each
    // to a record.
    std::vector<std::shared_ptr<DeviceDataRecord>> out;
    for (const ReadingRow& reading : decodeReadings(reply, count, time, rules))
        out.push_back(reading.toRecord());
    return out;
}
