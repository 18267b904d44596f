/*
 * Checks the serial protocol codec: the fixed queries and outgoing frames with their trailing
 * checksum, the length and checksum checks on replies, and how group records become dated
 * readings. The helpers build replies the way a logger sends them: a data marker, big-endian
 * 16-bit words and a sum byte. That lets each case feed exact or deliberately damaged bytes.
 * DeviceConfig fields reach decodeRecord, stepSeconds and decodeGroup only through
 * RecordRules::from, which fixes unit conversion, humidity and time stepping for a whole download.
 */
#include "devices/com/ComProtocol.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>
#include <vector>

#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "support/ComBlockBuilder.h"
#include "support/ScopedLocalZone.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the checksum of everything before it. The query cases below show it is the low 8 bits of
// the byte sum, for example 0xCC + 0x0A = 0xD6.
Bytes withChecksum(Bytes bytes) {
    bytes.push_back(ComProtocol::checksum(bytes));
    return bytes;
}

// A group reply: marker, the records (temperature, humidity words), checksum.
Bytes groupReply(const std::vector<std::pair<int16_t, int16_t>>& records, bool hasHumidity) {
    // Each word is sent high byte first, so 250 becomes 0x00 0xFA. Negative values go through
    // uint16_t so that the shift keeps their two's-complement bits.
    Bytes b{ComProtocol::kDataReply};
    for (const auto& [t, h] : records) {
        b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(t) >> 8));
        b.push_back(static_cast<uint8_t>(t & 0xFF));
        if (hasHumidity) {
            b.push_back(static_cast<uint8_t>(static_cast<uint16_t>(h) >> 8));
            b.push_back(static_cast<uint8_t>(h & 0xFF));
        }
    }
    return withChecksum(b);
}

// All test times fall on one fixed day. at(10, 0, 0) and a decoded date compare equal only if
// decoding builds a local-time QDateTime of the same instant.
QDateTime at(int h, int m, int s) {
    return QDateTime(QDate(2024, 3, 1), QTime(h, m, s));
}

}  // namespace

// A query is marker 0xCC, a zero byte, the command, a parameter byte and the sum. With no
// parameter, the sum is 0xCC plus the command.
TEST(ComProtocol, QueriesAndFramesCarryTheirChecksum) {
    // The fixed queries as the loggers know them.
    EXPECT_EQ(ComProtocol::query(ComProtocol::kHandshake),
              (std::array<uint8_t, 5>{0xCC, 0, 0x0A, 0, 0xD6}));
    EXPECT_EQ(ComProtocol::query(ComProtocol::kSetting),
              (std::array<uint8_t, 5>{0xCC, 0, 0x06, 0, 0xD2}));
    EXPECT_EQ(ComProtocol::query(ComProtocol::kAdditional),
              (std::array<uint8_t, 5>{0xCC, 0, 0x0C, 0, 0xD8}));
    EXPECT_EQ(ComProtocol::query(ComProtocol::kStatistics),
              (std::array<uint8_t, 5>{0xCC, 0, 0x01, 0, 0xCD}));
    // The group number and the checksum keep their low 8 bits.
    EXPECT_EQ(ComProtocol::groupQuery(3), (std::array<uint8_t, 5>{0xCC, 0, 0x02, 3, 0xD1}));
    // 0xCC + 0x02 + 0x31 = 0xFF exactly. One more, 0x32, gives 0x100, of which only 0x00 is kept.
    EXPECT_EQ(ComProtocol::groupQuery(0x31), (std::array<uint8_t, 5>{0xCC, 0, 0x02, 0x31, 0xFF}));
    EXPECT_EQ(ComProtocol::groupQuery(0x32), (std::array<uint8_t, 5>{0xCC, 0, 0x02, 0x32, 0x00}));
    // Groups beyond 255 wrap: 257 is sent as group 1.
    EXPECT_EQ(ComProtocol::groupQuery(257), ComProtocol::groupQuery(1));

    // Frames sent to a logger start with 0x33 and the station number. Here 0x33 + 7 + 0x08 = 0x42.
    EXPECT_EQ(ComProtocol::stopFrame(7), (Bytes{0x33, 7, 0x08, 0, 0x42}));

    // The year 2024 goes out big-endian as 0x07 0xE8, followed by month, day, hour, minute and
    // second, one byte each. With the header and checksum that makes 12 bytes.
    const Bytes clock = ComProtocol::clockFrame(2, at(13, 45, 59));
    EXPECT_EQ(clock, withChecksum({0x33, 2, 0x07, 0, 0x07, 0xE8, 3, 1, 13, 45, 59}));
    ASSERT_EQ(clock.size(), static_cast<std::size_t>(ComProtocol::kClockFrameSize));
}

TEST(ComProtocol, SettingFrameIsTheCodecBodyWithChecksum) {
    DeviceConfig config;
    config.oldStation = 4;
    config.station = 5;
    // 3723 s is an hour, two minutes and three seconds, so every time unit of the interval is
    // non-zero when the frame is compared byte for byte.
    config.Interval = 3723;
    config.comProtolVer = 1;
    for (const bool addition : {false, true}) {
        const Bytes frame = ComProtocol::settingFrame(config, addition);
        EXPECT_EQ(frame, ComBlockBuilder::settingPacket(config, addition)) << addition;
        EXPECT_EQ(frame.size(), addition ? 31u : 25u);
        // Byte 1 carries oldStation. Byte 11, checked next, carries the new station.
        EXPECT_EQ(frame[1], 4);  // addressed to the station the logger answers to now
        EXPECT_EQ(frame[11], 5);
    }
    config.comProtolVer = 0;
    // With comProtolVer 0, the additional part is one byte shorter: 30 bytes instead of 31.
    EXPECT_EQ(ComProtocol::settingFrame(config, true).size(), 30u);
}

TEST(ComProtocol, TravelDescriptionIsCutOnACharacterBoundary) {
    struct Case {
        QString text;
        int expectedBytes;
    };
    const QString han = QString::fromUtf8("温");                  // 3 bytes in UTF-8
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\xA1");  // 4 bytes
    // The limit is 100 bytes. 33 characters of 3 bytes use 99, and a 34th would reach 102, so it
    // is dropped. 97 ASCII bytes leave room for one 3-byte character (exactly 100) but not for the
    // 4-byte one (101).
    const Case cases[] = {
        {QString(100, QLatin1Char('a')), 100},
        {QString(101, QLatin1Char('a')), 100},
        {han.repeated(33), 99},
        {han.repeated(34), 99},  // 102 bytes: the 34th character would be split
        {QString(98, QLatin1Char('a')) + han, 98},
        {QString(97, QLatin1Char('a')) + han, 100},
        {QString(97, QLatin1Char('a')) + emoji, 97},
        {QString(), 0},
    };
    for (const Case& c : cases) {
        const QByteArray cut = ComProtocol::utf8Prefix(c.text, 100);
        EXPECT_EQ(cut.size(), c.expectedBytes) << c.text.toStdString();
        // startsWith on the decoded cut shows that no character was split, since a split one would
        // decode to a replacement character.
        EXPECT_TRUE(c.text.startsWith(QString::fromUtf8(cut)));  // a clean prefix, no U+FFFD
    }

    // The frame is 105 bytes: four header bytes, a 100-byte text field and the checksum. Forty
    // 3-byte characters are cut to 33, or 99 bytes.
    const Bytes frame = ComProtocol::userInfoFrame(9, han.repeated(40));
    ASSERT_EQ(frame.size(), 105u);
    EXPECT_EQ(frame[1], 9);
    EXPECT_EQ(frame[2], 0x09);
    // Building a QByteArray from a char pointer stops at the first zero byte. The comparison
    // therefore also relies on byte 103, the first byte after the 99 text bytes, being zero.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(frame.data() + 4)),
              han.repeated(33).toUtf8());
    EXPECT_EQ(frame[103], 0);  // zero-filled behind the cut
    EXPECT_EQ(frame[104], ComProtocol::checksum({frame.data(), 104}));
}

TEST(ComProtocol, RepliesAreLengthCheckedBeforeDecoding) {
    // Model code: byte 3 of a data reply.
    EXPECT_EQ(ComProtocol::modelCode(Bytes{0x55, 1, 0, 61}), 61);
    // Fewer than four bytes, a marker other than 0x55, and an empty reply all give -1 rather than
    // reading past the end.
    EXPECT_EQ(ComProtocol::modelCode(Bytes{0x55, 1, 0}), -1);
    EXPECT_EQ(ComProtocol::modelCode(Bytes{0x54, 1, 0, 61}), -1);
    EXPECT_EQ(ComProtocol::modelCode(Bytes{}), -1);

    // Acknowledgements need byte 1.
    EXPECT_TRUE(ComProtocol::isAck(Bytes{0x00, 0xA5}, 0xA5));
    // A single byte equal to the code is not an acknowledgement, because the code must sit at
    // index 1. In the next case, index 1 holds 0xA4.
    EXPECT_FALSE(ComProtocol::isAck(Bytes{0xA5}, 0xA5));
    EXPECT_FALSE(ComProtocol::isAck(Bytes{0x00, 0xA4, 0xA5}, 0xA5));

    // Statistics: count (signed) and first-record time; a short reply is refused whole.
    Bytes stats{0x55, 0xFF, 0xFE, 0x07, 0xE8, 3, 1, 10, 0, 0};
    auto decoded = ComProtocol::decodeStatistics(stats);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->RecordCount, -2);
    EXPECT_EQ(decoded->StartRecordTime, at(10, 0, 0));
    // Byte 5 is the month, and month 0 makes the date invalid. The statistics still decode, with
    // the start time left unset.
    stats[4] = 0;
    stats[5] = 0;  // no valid date
    ASSERT_TRUE(ComProtocol::decodeStatistics(stats));
    EXPECT_FALSE(ComProtocol::decodeStatistics(stats)->StartRecordTime);
    // Nine bytes are refused as a whole: no count is returned without the time.
    EXPECT_FALSE(ComProtocol::decodeStatistics(Bytes(stats.begin(), stats.end() - 1)));

    // Setting block: a reply cut short is refused and leaves the record as it was, even though a
    // cleared 512-byte buffer behind it would have "decoded".
    DeviceConfig config;
    config.Interval = 60;
    ComSettingFields fields;
    // The block is one byte short of kSettingBlockSize. Decoding fails before any field is
    // written, so Interval keeps 60 and Serial stays unset.
    fields.size = ComConfigCodec::kSettingBlockSize - 1;
    EXPECT_FALSE(ComProtocol::decodeSetting(config, ComBlockBuilder::settingBlock(fields), true));
    EXPECT_EQ(config.Interval, 60);
    EXPECT_FALSE(config.Serial);
    fields.size = ComConfigCodec::kSettingBlockSize;
    EXPECT_TRUE(ComProtocol::decodeSetting(config, ComBlockBuilder::settingBlock(fields), true));
    // 300 is the interval the builder's default setting block carries. Seeing it shows the
    // full-size block was actually decoded.
    EXPECT_EQ(config.Interval, 300);

    // Additional block: configuration and summary change together or not at all.
    DeviceStatistics statistics;
    ComAdditionalFields extra;
    extra.maxTempTenths = 312;
    extra.sensorType = 21;
    // A short additional block leaves both the configuration and the statistics untouched, so
    // sensorType and MaxTemp stay unset.
    extra.size = ComConfigCodec::kAdditionalBlockSize - 1;
    EXPECT_FALSE(
        ComProtocol::decodeAdditional(config, statistics, ComBlockBuilder::additionalBlock(extra)));
    EXPECT_FALSE(config.sensorType);
    EXPECT_FALSE(statistics.MaxTemp);
    extra.size = ComConfigCodec::kAdditionalBlockSize;
    EXPECT_TRUE(
        ComProtocol::decodeAdditional(config, statistics, ComBlockBuilder::additionalBlock(extra)));
    EXPECT_EQ(config.sensorType, 21);
    // maxTempTenths 312 is read in tenths of a degree, which gives 31.2.
    EXPECT_FLOAT_EQ(*statistics.MaxTemp, 31.2f);
}

TEST(ComProtocol, GroupRepliesAreCheckedBeforeTheirRecordsAreTaken) {
    using S = ComProtocol::GroupStatus;
    // Fourteen bytes: the marker, three 4-byte records and the checksum.
    const Bytes three = groupReply({{250, 500}, {251, 501}, {252, 502}}, true);
    Bytes corrupt = three;
    corrupt[3] ^= 0x01;
    Bytes noMarker = three;
    noMarker[0] = 0x56;
    // Both the marker and the checksum are raised by one, so the byte sum still matches. Only the
    // missing marker can make this reply fail.
    noMarker.back() = static_cast<uint8_t>(noMarker.back() + 1);
    struct Case {
        const char* name;
        Bytes reply;
        int recordSize;
        int needed;
        int perGroup;
        S status;
    };
    // Fields: reply, recordSize, needed, perGroup, then the expected status. A reply may hold more
    // than needed, up to a full group, but never more than perGroup records. The checksum is
    // tested before the shape, and a trailing partial record counts as Short when too few whole
    // records came, and as Misshapen otherwise.
    const Case cases[] = {
        {"whole", three, 4, 3, 3, S::Ok},
        {"last group filled up to a whole group", three, 4, 2, 3, S::Ok},
        {"more than the group holds", three, 4, 2, 2, S::Misshapen},
        // A humidity logger's 4-byte records are not taken for twice as many 2-byte ones.
        {"another layout", three, 2, 3, 3, S::Misshapen},
        {"short with a right checksum", three, 4, 4, 4, S::Short},
        {"2-byte records", groupReply({{1, 0}, {2, 0}}, false), 2, 2, 2, S::Ok},
        {"nothing", {}, 4, 1, 1, S::Empty},
        {"lone zero byte sums to itself", {0x00}, 4, 1, 1, S::BadChecksum},
        {"marker and checksum only", withChecksum({0x55}), 4, 1, 1, S::Short},
        {"corrupted", corrupt, 4, 3, 3, S::BadChecksum},
        {"no data marker", noMarker, 4, 3, 3, S::Misshapen},
        {"partial record does not count", withChecksum({0x55, 0, 1, 0, 2, 0, 3}), 4, 2, 2,
         S::Short},
        {"a record and a part", withChecksum({0x55, 0, 1, 0, 2, 0, 3}), 4, 1, 1, S::Misshapen},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComProtocol::checkGroup(c.reply, c.recordSize, c.needed, c.perGroup), c.status)
            << c.name;
    }
    // isGroupComplete accepts only a reply that checkGroup would pass. Dropping the last byte or
    // flipping one bit is enough to refuse it.
    EXPECT_TRUE(ComProtocol::isGroupComplete(three, 4, 3));
    EXPECT_FALSE(ComProtocol::isGroupComplete(Bytes(three.begin(), three.end() - 1), 4, 3));
    EXPECT_FALSE(ComProtocol::isGroupComplete(corrupt, 4, 3));
}

TEST(ComProtocol, RecordsAreConvertedToTheConfiguredUnit) {
    DeviceConfig config;
    // With TempUnits 0x13, temperatures come out converted: 250 on the wire (25.0) becomes 77.0.
    // With 0x31, further down, the wire value is kept.
    config.TempUnits = 0x13;
    const auto plain = ComProtocol::RecordRules::from(config, true, false);
    const auto twoProbes = ComProtocol::RecordRules::from(config, true, true);
    struct Case {
        Bytes wire;
        bool doubleTemp;
        std::optional<float> temperature, humidity;
    };
    // Humidity 500 stays 50.0. With two probes, the second word is a temperature and is converted
    // too: 100 becomes 50.0. The word 0x22B8 (8888) decodes to no value in either position.
    const Case cases[] = {
        {{0x00, 0xFA, 0x01, 0xF4}, false, 77.0f, 50.0f},  // humidity is not a temperature
        {{0x00, 0xFA, 0x00, 0x64}, true, 77.0f, 50.0f},   // second probe 10.0 C -> 50.0 F
        {{0x22, 0xB8, 0x00, 0x64}, true, std::nullopt, 50.0f},
        {{0xFF, 0x38, 0x22, 0xB8}, true, -4.0f, std::nullopt},  // -20.0 C
    };
    for (const Case& c : cases) {
        const auto record =
            ComProtocol::decodeRecord(c.wire.data(), at(0, 0, 0), c.doubleTemp ? twoProbes : plain);
        EXPECT_EQ(record->Temperature, c.temperature);
        EXPECT_EQ(record->Humidity, c.humidity);
    }
    // Celsius loggers keep the wire value; a 2-byte record has no humidity.
    config.TempUnits = 0x31;
    const auto celsius = ComProtocol::RecordRules::from(config, false, false);
    const Bytes wire{0x00, 0xFA, 0x01, 0xF4};
    // Without a start time the record has no date. With a 2-byte layout, no humidity is read even
    // though the buffer holds a second word.
    const auto record = ComProtocol::decodeRecord(wire.data(), std::nullopt, celsius);
    EXPECT_EQ(record->Temperature, 25.0f);
    EXPECT_FALSE(record->Humidity);
    EXPECT_FALSE(record->date);
}

TEST(ComProtocol, TimeSteppingShortensOnlyForReadingsBeyondALimit) {
    DeviceConfig config;
    config.Interval = 300;
    config.IntervalShortened = 0x13;
    config.TempAlarmHigh1 = 30.0f;
    config.TempAlarmLow1 = -10.0f;
    config.HumiAlarmHigh = 80.0f;
    config.HumiAlarmLow = 20.0f;
    auto reading = [](std::optional<float> t, std::optional<float> h) {
        DeviceDataRecord r;
        r.Temperature = t;
        r.Humidity = h;
        return r;
    };
    struct Case {
        const char* name;
        int interval;
        int shortened;
        bool hasHumidity;
        DeviceDataRecord r;
        int step;
    };
    // Readings strictly beyond a limit shorten the step to the smaller of the interval and 60 s,
    // so 61 gives 60 and 30 stays 30. A reading equal to a limit, a missing temperature,
    // shortening switched off (0x31), or humidity on a logger without humidity all keep the full
    // interval.
    const Case cases[] = {
        {"above the upper limit", 300, 0x13, true, reading(30.1f, 50.0f), 60},
        {"equal to the upper limit", 300, 0x13, true, reading(30.0f, 50.0f), 300},
        {"below the lower limit", 300, 0x13, true, reading(-10.1f, 50.0f), 60},
        {"humidity beyond", 300, 0x13, true, reading(20.0f, 80.1f), 60},
        {"humidity ignored without humidity", 300, 0x13, false, reading(20.0f, 80.1f), 300},
        {"no temperature", 300, 0x13, true, reading(std::nullopt, 50.0f), 300},
        {"shortening off", 300, 0x31, true, reading(40.0f, 50.0f), 300},
        {"interval of 60 s", 60, 0x13, true, reading(40.0f, 50.0f), 60},
        {"interval of 61 s", 61, 0x13, true, reading(40.0f, 50.0f), 60},
        {"interval of 30 s", 30, 0x13, true, reading(40.0f, 50.0f), 30},
    };
    for (const Case& c : cases) {
        config.Interval = c.interval;
        config.IntervalShortened = c.shortened;
        const auto rules = ComProtocol::RecordRules::from(config, c.hasHumidity, false);
        EXPECT_EQ(ComProtocol::stepSeconds(c.r, rules), c.step) << c.name;
    }
}

TEST(ComProtocol, DecodeGroupDatesEachRecordAndMovesTheClockOn) {
    DeviceConfig config;
    config.Interval = 300;
    config.IntervalShortened = 0x13;
    config.TempAlarmHigh1 = 30.0f;
    config.TempAlarmLow1 = 0.0f;
    config.HumiAlarmHigh = 100.0f;
    config.HumiAlarmLow = 0.0f;
    const auto rules = ComProtocol::RecordRules::from(config, true, false);
    // The fourth record, 8888, lies behind the three requested and must not be taken.
    const Bytes reply = groupReply({{250, 500}, {310, 500}, {250, 500}, {8888, 8888}}, true);

    std::optional<QDateTime> time = at(10, 0, 0);
    // Record 0 is dated 10:00 and steps 300 s. Record 1 reads 31.0, above the 30.0 limit, so it is
    // dated 10:05 and steps 60 s. Record 2 is dated 10:06 and steps 300 s. The time passed in is
    // left at 10:11, where the next group continues.
    const auto records = ComProtocol::decodeGroup(reply, 3, time, rules);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->date, at(10, 0, 0));
    EXPECT_EQ(records[1]->date, at(10, 5, 0));
    EXPECT_EQ(records[2]->date, at(10, 6, 0));  // 31.0 was beyond the limit: 60 s
    EXPECT_EQ(time, at(10, 11, 0));

    // Asking for more records than the reply holds yields only those it holds.
    std::optional<QDateTime> none;
    // With no start time, all four records the reply holds are returned undated, and the time
    // stays unset.
    EXPECT_EQ(ComProtocol::decodeGroup(reply, 9, none, rules).size(), 4u);
    EXPECT_FALSE(none);
}

TEST(ComProtocol, DatesFollowTheLocalCalendar) {
    // Readings are stored as instants; stepping over a daylight-saving change adds real seconds.
    ScopedLocalZone zone("Europe/Berlin");
    DeviceConfig config;
    config.Interval = 1800;
    const auto rules = ComProtocol::RecordRules::from(config, false, false);
    const Bytes reply = groupReply({{1, 0}, {2, 0}, {3, 0}}, false);
    // Each step is 1800 s. 01:30 plus 30 minutes reaches the changeover, which is shown as 03:00,
    // and the next step gives 03:30. That is 3600 real seconds from the first record.
    std::optional<QDateTime> time = QDateTime(QDate(2024, 3, 31), QTime(1, 30, 0));
    const auto records = ComProtocol::decodeGroup(reply, 3, time, rules);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2]->date->toLocalTime().time(), QTime(3, 30, 0));  // 02:xx does not exist
    EXPECT_EQ(records[0]->date->secsTo(*records[2]->date), 3600);
}
