/*
 * Decodes a logger's recording summary into a DeviceStatistics record, using tables of member
 * pointers so that one loop fills the four fields of every alarm zone from its fixed-size zone
 * record. fromBuf first settles the record count, either from the config or, on models whose rules
 * say so, from the block. If the count is too low, setNoReadings runs and decoding stops there.
 * Otherwise decodeBody reads the times, tag readings and extremes, and decodeZones reads the seven
 * zones. The in-range times are then read from the block, or in the variant derived from the
 * recording span. fromComBuf reads only the signed-tenths summary of a serial block and touches
 * nothing else.
 */
#include "devices/UsbStatisticsCodec.h"

#include <array>

#include "base/DateHelper.h"
#include "base/NumberHelper.h"
#include "devices/DeviceConfig.h"

namespace {

using S = DeviceStatistics;
using IntField = std::optional<int> DeviceStatistics::*;
using DateField = std::optional<QDateTime> DeviceStatistics::*;
using RealField = std::optional<float> DeviceStatistics::*;

// Offsets into the statistics block (big-endian fields).
constexpr std::size_t kStartTime = 0x01;
constexpr std::size_t kStartRecordTime = 0x08;
constexpr std::size_t kStopRecordTime = 0x12;
constexpr std::size_t kTagRecords = 0x20;  // ten packed readings; the first is also Record1
constexpr std::size_t kTempAlarmRecord = 0x70;
constexpr std::size_t kHumiAlarmRecord = 0x78;
constexpr std::size_t kElapsedTime = 0x80;
constexpr std::size_t kRecordCount = 0x84;
constexpr std::size_t kMaxTemp = 0x90;
constexpr std::size_t kMinTemp = 0x98;
constexpr std::size_t kAvgTemp = 0xA0;
constexpr std::size_t kMeanKineticTemp = 0xA2;
constexpr std::size_t kMaxHumi = 0xB0;
constexpr std::size_t kMinHumi = 0xB8;
constexpr std::size_t kAvgHumi = 0xC0;
constexpr std::size_t kLastRecord = 0xC2;
constexpr std::size_t kTempNormalTime = 0x109;  // total time of the temperature in-range zone
constexpr std::size_t kHumiNormalTime = 0x159;  // total time of the humidity in-range zone

// Zone record: state, (unused), first time entered, total seconds, reading count, (unused).
constexpr std::size_t kZoneFirstTime = 2;
// These offsets count from the start of one zone record: the first time from byte 2, the total
// seconds from byte 9, and a big-endian 16-bit count at bytes 13-14.
constexpr std::size_t kZoneTotalTime = 9;
constexpr std::size_t kZoneCount = 13;
// When a zone's state byte has this value, its state, times and count read 0, and its first time
// keeps whatever it held.
constexpr uint8_t kZoneNotInUse = 0xFF;

// Holds member pointers to the four fields that one zone fills, so decodeZones writes any zone
// through s.*field without a branch per zone.
struct Zone {
    IntField state;
    DateField firstTime;
    IntField times;
    IntField count;
};
constexpr Zone kTH1 = {&S::TH1State, &S::TH1StartTime, &S::TH1Times, &S::TH1Count};
constexpr Zone kTH2 = {&S::TH2State, &S::TH2StartTime, &S::TH2Times, &S::TH2Count};
constexpr Zone kTH3 = {&S::TH3State, &S::TH3StartTime, &S::TH3Times, &S::TH3Count};
constexpr Zone kTL1 = {&S::TL1State, &S::TL1StartTime, &S::TL1Times, &S::TL1Count};
constexpr Zone kTL2 = {&S::TL2State, &S::TL2StartTime, &S::TL2Times, &S::TL2Count};
constexpr Zone kHH = {&S::HHState, &S::HHStartTime, &S::HHTimes, &S::HHCount};
constexpr Zone kHL = {&S::HLState, &S::HLStartTime, &S::HLTimes, &S::HLCount};

// Pairs a zone with the offset of its record in the block; the two tables below differ only in
// where HH and HL sit.
struct ZoneAt {
    const Zone* zone;
    std::size_t offset;
};
// Decoding order TH1, TH2, TH3, TL1, TL2, HH, HL; the variant has the humidity zones 0x10
// lower.
constexpr std::array<ZoneAt, 7> kZones = {{
    {&kTH1, 0xF0},
    {&kTH2, 0xE0},
    {&kTH3, 0xD0},
    {&kTL1, 0x110},
    {&kTL2, 0x120},
    {&kHH, 0x140},
    {&kHL, 0x160},
}};
// Used only when fromBuf is asked for is13 on a model with statisticsVariant13; the five
// temperature zones keep the usual offsets.
constexpr std::array<ZoneAt, 7> kVariantZones = {{
    {&kTH1, 0xF0},
    {&kTH2, 0xE0},
    {&kTH3, 0xD0},
    {&kTL1, 0x110},
    {&kTL2, 0x120},
    {&kHH, 0x130},
    {&kHL, 0x150},
}};

// Serial additional block: signed 16-bit tenths.
constexpr std::size_t kComMaxTemp = 0x0C;
constexpr std::size_t kComMinTemp = 0x0E;
constexpr std::size_t kComAvgTemp = 0x10;
constexpr std::size_t kComMeanKineticTemp = 0x12;
constexpr std::size_t kComMaxHumi = 0x14;
constexpr std::size_t kComMinHumi = 0x16;
constexpr std::size_t kComAvgHumi = 0x18;
constexpr std::size_t kComMeanKineticHumi = 0x1A;
// The raw value is compared before division by ten, and only for the mean kinetic temperature; the
// mean kinetic humidity is always set.
constexpr int16_t kComNotMeasured = 8888;

// Reads a big-endian unsigned value: bytes 0x01 0x2C give 300.
int readU16(const uint8_t* b) {
    return (int(b[0]) << 8) | int(b[1]);
}
// Reads the same two bytes as two's complement: 0xFF 0x9C gives -100, which is -10.0 once divided
// by ten.
int16_t readI16(const uint8_t* b) {
    return static_cast<int16_t>(static_cast<uint16_t>(readU16(b)));
}
// Used for the maximum, minimum, average and mean kinetic temperature of the USB block, decoded by
// NumberHelper with its flag set to true.
float readSignMagnitude(const uint8_t* b) {
    return NumberHelper::fromTwoByteOfFloat(b, true);
}
// Humidity here is never negative: 0x02 0x6C (620) gives 62.0.
float readUnsignedTenths(const uint8_t* b) {
    return static_cast<float>(readU16(b)) / 10.0f;
}

// The zero-reading record: the count and the seven zone counts are 0, the rest absent.
void setNoReadings(DeviceStatistics& s) {
    // Only the counts are set, and every other field keeps what it held. The zone count members
    // are the same in both tables, so kZones serves the variant as well.
    s.RecordCount = 0;
    for (const ZoneAt& z : kZones) s.*(z.zone->count) = 0;
}

// Each zone starts at b plus its offset. With kZones, TH1 at 0xF0 reads its state at 0xF0, its
// first time from 0xF2, its total seconds from 0xF9 and its count from 0xFD-0xFE.
void decodeZones(DeviceStatistics& s, const uint8_t* b, const std::array<ZoneAt, 7>& zones) {
    for (const ZoneAt& z : zones) {
        const uint8_t* zone = b + z.offset;
        const Zone& f = *z.zone;
        if (zone[0] == kZoneNotInUse) {
            s.*f.state = 0;
            s.*f.times = 0;
            s.*f.count = 0;
            continue;
        }
        // The state byte is stored unchanged as an int.
        s.*f.state = int(zone[0]);
        s.*f.firstTime = DateHelper::initWithBytes(zone + kZoneFirstTime);
        s.*f.times = NumberHelper::byteWithInt(zone + kZoneTotalTime);
        s.*f.count = readU16(zone + kZoneCount);
    }
}

// Everything but the record count, the zones and the in-range times.
void decodeBody(DeviceStatistics& s, const uint8_t* b) {
    // Tag reading n is 1-based and lies at kTagRecords plus (n-1) packed record sizes, so reading
    // 3 starts two packed records after 0x20.
    for (int n = 1; n <= DeviceStatistics::kTagRecordCount; ++n) {
        const uint8_t* record =
            b + kTagRecords + std::size_t(n - 1) * DeviceDataRecord::kPackedSize;
        s.setTagRecord(n, DeviceDataRecord::initWithByte(record));
    }
    s.StartTime = DateHelper::initWithBytes(b + kStartTime);
    s.StartRecordTime = DateHelper::initWithBytes(b + kStartRecordTime);
    // A logger that reports no start started with its first reading.
    if (!s.StartTime) s.StartTime = s.StartRecordTime;
    s.StopRecordTime = DateHelper::initWithBytes(b + kStopRecordTime);
    // Decodes the same bytes as tag reading 1, into a record of its own.
    s.Record1 = DeviceDataRecord::initWithByte(b + kTagRecords);
    s.MeanKineticTemp = readSignMagnitude(b + kMeanKineticTemp);
    s.ElapsedTime = NumberHelper::byteWithInt(b + kElapsedTime);
    s.MaxTemp = readSignMagnitude(b + kMaxTemp);
    s.MinTemp = readSignMagnitude(b + kMinTemp);
    s.AvgTemp = readSignMagnitude(b + kAvgTemp);
    s.MaxHumi = readUnsignedTenths(b + kMaxHumi);
    s.MinHumi = readUnsignedTenths(b + kMinHumi);
    s.AvgHumi = readUnsignedTenths(b + kAvgHumi);
    s.lastRecord = DeviceDataRecord::initWithByte(b + kLastRecord);
    s.tempAlarmRecord = DeviceDataRecord::initWithByte(b + kTempAlarmRecord);
    s.humiAlarmRecord = DeviceDataRecord::initWithByte(b + kHumiAlarmRecord);
}

}  // namespace

// initWithBuf and initWithBuf13 differ only in the is13 flag they pass to fromBuf.
std::shared_ptr<DeviceStatistics> UsbStatisticsCodec::initWithBuf(std::span<const uint8_t> block,
                                                                  const DeviceConfig* config,
                                                                  const ModelRules& rules) {
    auto statistics = std::make_shared<DeviceStatistics>();
    if (!fromBuf(*statistics, block, false, config, rules)) return nullptr;
    return statistics;
}

std::shared_ptr<DeviceStatistics> UsbStatisticsCodec::initWithBuf13(std::span<const uint8_t> block,
                                                                    const DeviceConfig* config,
                                                                    const ModelRules& rules) {
    auto statistics = std::make_shared<DeviceStatistics>();
    if (!fromBuf(*statistics, block, true, config, rules)) return nullptr;
    return statistics;
}

bool UsbStatisticsCodec::fromBuf(DeviceStatistics& s, std::span<const uint8_t> block, bool is13,
                                 const DeviceConfig* config, const ModelRules& rules) {
    // The size is checked before anything is written, so a short block leaves the record
    // untouched.
    if (block.size() < kBlockSize) return false;
    const uint8_t* b = block.data();
    // With a null config the count is absent, and the value_or(0) checks below treat it as 0.
    const std::optional<int> actualNumber = config ? config->actualNumber : std::nullopt;

    // The variant needs both the caller's flag and the model's rule; is13 on any other model falls
    // through to the usual layout.
    if (is13 && rules.statisticsVariant13) {
        s.RecordCount = actualNumber;
        // Only a negative count means no readings here. An absent or zero count still decodes the
        // whole variant block, whereas the usual layout needs at least 1.
        if (s.RecordCount.value_or(0) < 0) {
            setNoReadings(s);
            return true;
        }
        decodeBody(s, b);
        decodeZones(s, b, kVariantZones);
        // This firmware keeps no in-range times: they are the recording span less the time
        // beyond the first limits. Without both ends of the span they are unknown.
        if (s.StartRecordTime && s.StopRecordTime) {
            // The span is in seconds. Recording from 10:00:00 to 12:00:00 gives 7200, so with
            // TH1Times 600 and TL1Times 300 (absent counts as 0) TempNormal is 6300; only the
            // first limits are subtracted.
            const double span = double(s.StartRecordTime->msecsTo(*s.StopRecordTime)) / 1000.0;
            s.TempNormal = NumberHelper::intValue(span - double(s.TH1Times.value_or(0)) -
                                                  double(s.TL1Times.value_or(0)));
            s.HumiNormal = NumberHelper::intValue(span - double(s.HHTimes.value_or(0)) -
                                                  double(s.HLTimes.value_or(0)));
        }
        return true;
    }

    // readI16 makes a count with its top bit set negative, which takes the no-readings path just
    // below.
    s.RecordCount =
        rules.blockRecordCount ? std::optional<int>(readI16(b + kRecordCount)) : actualNumber;
    if (s.RecordCount.value_or(0) < 1) {
        setNoReadings(s);
        return true;
    }
    decodeBody(s, b);
    decodeZones(s, b, kZones);
    // Only the usual layout carries the in-range times in the block itself.
    s.TempNormal = NumberHelper::byteWithInt(b + kTempNormalTime);
    s.HumiNormal = NumberHelper::byteWithInt(b + kHumiNormalTime);
    return true;
}

bool UsbStatisticsCodec::fromComBuf(DeviceStatistics& s, std::span<const uint8_t> block) {
    // The size covers the block up to the last byte of the mean kinetic humidity at 0x1A-0x1B.
    if (block.size() < kComSummarySize) return false;
    const uint8_t* b = block.data();
    // Every summary value is signed tenths: 0xFF 0x38 (-200) gives -20.0.
    const auto tenths = [b](std::size_t offset) {
        return static_cast<float>(readI16(b + offset)) / 10.0f;
    };
    s.MaxTemp = tenths(kComMaxTemp);
    s.MinTemp = tenths(kComMinTemp);
    s.AvgTemp = tenths(kComAvgTemp);
    if (readI16(b + kComMeanKineticTemp) != kComNotMeasured) {
        s.MeanKineticTemp = tenths(kComMeanKineticTemp);
    }
    s.MaxHumi = tenths(kComMaxHumi);
    s.MinHumi = tenths(kComMinHumi);
    s.AvgHumi = tenths(kComAvgHumi);
    s.MeanKineticHumi = tenths(kComMeanKineticHumi);
    return true;
}
