/*
 * Tests how UsbStatisticsCodec turns a statistics block from buildUsbStatisticsBlock into a
 * DeviceStatistics. initWithBuf and initWithBuf13 build a new object from the block, a
 * DeviceConfig holding only actualNumber, and the rules of a model looked up by display name.
 * fromComBuf merges the serial summary values into an existing object, and fromBuf is checked only
 * for refusing short blocks. ZoneFields holds pointers to members, so one check loops over all
 * seven alarm zones instead of repeating per-zone assertions.
 */
#include "devices/UsbStatisticsCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "support/ScopedLocalZone.h"

namespace {

using namespace usbfixture;
using Block = std::vector<uint8_t>;
using S = DeviceStatistics;

// Only actualNumber is set; every other field keeps its default. Some models take the record count
// from here instead of from the block.
DeviceConfig configWithActualNumber(std::optional<int> actualNumber) {
    DeviceConfig config;
    config.actualNumber = actualNumber;
    return config;
}

// The rules of the model of that display name.
ModelRules model(const QString& name) {
    // The lookup is by exact name: the count cases below treat "wexa477" and "" differently from
    // "Wexa477".
    return LoggerModels::rulesForDisplayName(name);
}

// The default actualNumber of 999 is positive, so models that take their count from the
// configuration still decode in full. is13 selects the firmware 1.3 entry point.
std::shared_ptr<DeviceStatistics> decode(const Block& block, const QString& name,
                                         std::optional<int> actualNumber = 999, bool is13 = false) {
    const DeviceConfig config = configWithActualNumber(actualNumber);
    auto s = is13 ? UsbStatisticsCodec::initWithBuf13(block, &config, model(name))
                  : UsbStatisticsCodec::initWithBuf(block, &config, model(name));
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void. A null result is reported here and still returned to the caller.
    EXPECT_NE(s, nullptr);
    return s;
}

// Record values are optional floats, so the fixture's numbers are narrowed to float before
// comparing. Dates are compared through the fixture's own toDateTime().
void expectReading(const DeviceDataRecordPtr& record, const PackedReading& expected) {
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->date, expected.date.toDateTime());
    EXPECT_FLOAT_EQ(*record->Temperature, float(expected.temperature));
    EXPECT_FLOAT_EQ(*record->Humidity, float(expected.humidity));
}

// One zone's four DeviceStatistics members, reached through pointers to members. name labels
// failures through SCOPED_TRACE.
struct ZoneFields {
    const char* name;
    std::optional<int> S::*state;
    std::optional<QDateTime> S::*firstTime;
    std::optional<int> S::*times;
    std::optional<int> S::*count;
};
// The order TH1, TH2, TH3, TL1, TL2, HH, HL is relied on elsewhere: the expected arrays follow it,
// and kZones[0], [1], [5] and [6] are TH1, TH2, HH and HL.
const ZoneFields kZones[] = {
    {"TH1", &S::TH1State, &S::TH1StartTime, &S::TH1Times, &S::TH1Count},
    {"TH2", &S::TH2State, &S::TH2StartTime, &S::TH2Times, &S::TH2Count},
    {"TH3", &S::TH3State, &S::TH3StartTime, &S::TH3Times, &S::TH3Count},
    {"TL1", &S::TL1State, &S::TL1StartTime, &S::TL1Times, &S::TL1Count},
    {"TL2", &S::TL2State, &S::TL2StartTime, &S::TL2Times, &S::TL2Count},
    {"HH", &S::HHState, &S::HHStartTime, &S::HHTimes, &S::HHCount},
    {"HL", &S::HLState, &S::HLStartTime, &S::HLTimes, &S::HLCount},
};

void expectZone(const DeviceStatistics& s, const ZoneFields& z, const UsbZone& expected) {
    SCOPED_TRACE(z.name);
    // An expected state of 0xFF marks a zone not in use. The decoder then reports state, total
    // seconds and count as 0 and no first time, whatever the block held there.
    if (expected.state == 0xFF) {
        EXPECT_EQ(s.*z.state, 0);
        EXPECT_EQ(s.*z.times, 0);
        EXPECT_EQ(s.*z.count, 0);
        EXPECT_FALSE((s.*z.firstTime).has_value());
        return;
    }
    EXPECT_EQ(s.*z.state, expected.state);
    // A zone with no first time in the fixture must decode to an empty optional, not to some
    // default date.
    EXPECT_EQ(s.*z.firstTime,
              expected.firstTime ? std::optional(expected.firstTime->toDateTime()) : std::nullopt);
    EXPECT_EQ(s.*z.times, expected.totalSeconds);
    EXPECT_EQ(s.*z.count, expected.count);
}

// ---- the usual layout ---------------------------------------------------------------------

TEST(UsbStatisticsCodec, DecodesEveryFieldOfARecording) {
    // A fixed local zone is set for this scope, so decoded QDateTimes and the fixture's
    // toDateTime() agree on the same zone.
    ScopedLocalZone zone{"Asia/Kolkata"};
    const UsbStatisticsFields f;
    const auto s = decode(buildUsbStatisticsBlock(f), "Wexa477Q");

    EXPECT_EQ(s->RecordCount, 1440);
    EXPECT_EQ(s->StartTime, f.startTime->toDateTime());
    EXPECT_EQ(s->StartRecordTime, f.startRecordTime->toDateTime());
    EXPECT_EQ(s->StopRecordTime, f.stopRecordTime->toDateTime());
    // Elapsed seconds as stored. HumiNormal equals it below, while TempNormal is 3600 less.
    EXPECT_EQ(s->ElapsedTime, 431700);
    EXPECT_FLOAT_EQ(*s->MaxTemp, 9.4f);
    EXPECT_FLOAT_EQ(*s->MinTemp, 2.6f);
    EXPECT_FLOAT_EQ(*s->AvgTemp, 5.1f);
    EXPECT_FLOAT_EQ(*s->MeanKineticTemp, 5.3f);
    EXPECT_FLOAT_EQ(*s->MaxHumi, 71.2f);
    EXPECT_FLOAT_EQ(*s->MinHumi, 40.5f);
    EXPECT_FLOAT_EQ(*s->AvgHumi, 55.0f);
    // The USB block yields no kinetic humidity; only fromComBuf sets it.
    EXPECT_FALSE(s->MeanKineticHumi.has_value());

    expectReading(s->tagRecord1, *f.tagRecords[0]);
    expectReading(s->tagRecord2, *f.tagRecords[1]);
    EXPECT_EQ(s->tagRecord1->SignBit, 1);
    // Only the first two tag records exist, so tagRecord(3) through tagRecord(10) must all be
    // null.
    for (int n = 3; n <= 10; ++n) EXPECT_EQ(s->tagRecord(n), nullptr) << n;
    // Record1 mirrors the first tag record: both vanish together when its date is invalid.
    expectReading(s->Record1, *f.tagRecords[0]);
    expectReading(s->lastRecord, *f.lastRecord);
    EXPECT_EQ(s->lastRecord->StopBit, 1);
    expectReading(s->tempAlarmRecord, *f.tempAlarmRecord);
    EXPECT_EQ(s->humiAlarmRecord, nullptr);

    const UsbZone* expected[] = {&f.th1, &f.th2, &f.th3, &f.tl1, &f.tl2, &f.hh, &f.hl};
    for (std::size_t i = 0; i < std::size(kZones); ++i) expectZone(*s, kZones[i], *expected[i]);
    EXPECT_EQ(s->TempNormal, 428100);
    EXPECT_EQ(s->HumiNormal, 431700);
    // The codec leaves config null; attaching it is the transport's job.
    EXPECT_EQ(s->config, nullptr);  // the transport sets it
}

// The block holds 1440 and the configuration 777. Each name listed with 1440 reads the block's
// count; every other name, including a different case or an empty name, gets actualNumber.
TEST(UsbStatisticsCodec, RecordCountComesFromTheBlockOnlyForSomeModels) {
    UsbStatisticsFields f;
    f.recordCount = 1440;
    const Block block = buildUsbStatisticsBlock(f);
    const std::pair<const char*, int> cases[] = {
        {"Wexa477", 1440},   {"WExaD477X", 1440},  {"DavOn 6R", 1440}, {"DavON6", 1440},
        {"HalVin97Q", 1440}, {"HalVin ZV8", 1440}, {"Nerin-8+", 1440}, {"Nerin-84", 1440},
        {"Nerin-84Q", 1440}, {"Nerin-46", 1440},   {"Nerin-45", 1440}, {"QOR-84Q", 1440},
        {"TinyUSB", 1440},   {"Nerin-44", 777},    {"Nerin-41U", 777}, {"Nerin94", 777},
        {"Nerin-88", 777},   {"Nerin-2V", 777},    {"KIV-6.", 777},    {"wexa477", 777},
        {"", 777},
    };
    for (const auto& [name, count] : cases) {
        EXPECT_EQ(decode(block, name, 777)->RecordCount, count) << name;
    }
}

TEST(UsbStatisticsCodec, RecordingWithoutReadingsKeepsOnlyZeroCounts) {
    Block block = buildUsbStatisticsBlock(UsbStatisticsFields{});
    // Offset 0x84 holds the block's record count, here made negative, so models that trust the
    // block see no readings.
    putU16(block, 0x84, 0x8001);  // negative in the block
    struct Case {
        const char* name;
        std::optional<int> actualNumber;
        bool empty;
    };
    // Nerin-44 takes its count from actualNumber: 1440 or 1 decode fully despite the block's
    // negative count, while 0, a negative number or none give an empty result.
    const Case cases[] = {
        {"Wexa477", 1440, true},  // the block's count decides
        {"Nerin-44", 1440, false}, {"Nerin-44", 1, false},           {"Nerin-44", 0, true},
        {"Nerin-44", -5, true},    {"Nerin-44", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.actualNumber.value_or(-999));
        const auto s = decode(block, c.name, c.actualNumber);
        if (!c.empty) {
            EXPECT_EQ(s->RecordCount, c.actualNumber);
            EXPECT_TRUE(s->StartRecordTime.has_value());
            EXPECT_EQ(s->TH1Count, 12);
            continue;
        }
        // An empty result keeps zero counts but leaves states, totals, times, measured values and
        // records absent, not zero.
        EXPECT_EQ(s->RecordCount, 0);
        for (const ZoneFields& z : kZones) {
            EXPECT_EQ(s.get()->*z.count, 0) << z.name;
            EXPECT_FALSE((s.get()->*z.state).has_value()) << z.name;
            EXPECT_FALSE((s.get()->*z.times).has_value()) << z.name;
        }
        EXPECT_FALSE(s->StartTime.has_value());
        EXPECT_FALSE(s->StartRecordTime.has_value());
        EXPECT_FALSE(s->StopRecordTime.has_value());
        EXPECT_FALSE(s->MaxTemp.has_value());
        EXPECT_FALSE(s->ElapsedTime.has_value());
        EXPECT_FALSE(s->TempNormal.has_value());
        EXPECT_EQ(s->lastRecord, nullptr);
        EXPECT_TRUE(s->tagRecords().empty());
    }

    // Without a configuration the stored count is 0 as well.
    auto s = UsbStatisticsCodec::initWithBuf(block, nullptr, model("Nerin-44"));
    // With a null configuration there is no actualNumber, so the stored count is 0.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->RecordCount, 0);
}

TEST(UsbStatisticsCodec, MeasuredValuesUseTheirOwnEncodings) {
    struct Case {
        std::array<uint8_t, 2> bytes;
        float temperature;  // sign and magnitude
        float humidity;     // unsigned
    };
    // Temperatures are sign and magnitude: 0x80FA has the top bit set and magnitude 0x00FA = 250,
    // so -25.0; 0xFFFF gives -32767, so -3276.7; 0x8000 gives -0, so 0.0. Humidity is the whole
    // unsigned word: 0x80FA = 33018, so 3301.8.
    const Case cases[] = {
        {{0x80, 0xFA}, -25.0f, 3301.8f},   {{0x00, 0xFA}, 25.0f, 25.0f},
        {{0x03, 0xE8}, 100.0f, 100.0f},    {{0x80, 0x00}, 0.0f, 3276.8f},
        {{0xFF, 0xFF}, -3276.7f, 6553.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.bytes[0]) << " " << int(c.bytes[1]));
        Block block = buildUsbStatisticsBlock(UsbStatisticsFields{});
        // The same byte pair goes to all seven value offsets, so which offset feeds which field
        // does not matter here.
        for (std::size_t offset : {0x90, 0x98, 0xA0, 0xA2, 0xB0, 0xB8, 0xC0}) {
            block[offset] = c.bytes[0];
            block[offset + 1] = c.bytes[1];
        }
        const auto s = decode(block, "Wexa477");
        EXPECT_FLOAT_EQ(*s->MaxTemp, c.temperature);
        EXPECT_FLOAT_EQ(*s->MinTemp, c.temperature);
        EXPECT_FLOAT_EQ(*s->AvgTemp, c.temperature);
        EXPECT_FLOAT_EQ(*s->MeanKineticTemp, c.temperature);
        EXPECT_FLOAT_EQ(*s->MaxHumi, c.humidity);
        EXPECT_FLOAT_EQ(*s->MinHumi, c.humidity);
        EXPECT_FLOAT_EQ(*s->AvgHumi, c.humidity);
    }

    // Times are signed 32-bit, zone counts unsigned 16-bit.
    Block block = buildUsbStatisticsBlock(UsbStatisticsFields{});
    // These writes locate the fields: elapsed time at 0x80, TH1's total at the zone's offset +9
    // and its count at +13, and TempNormal at 0x109. The expectations below confirm each one.
    putI32(block, 0x80, -1);
    putI32(block, 0xF0 + 9, 0x7FFFFFFF);
    putU16(block, 0xF0 + 13, 0xFFFF);
    putI32(block, 0x109, -2);
    const auto s = decode(block, "Wexa477");
    EXPECT_EQ(s->ElapsedTime, -1);
    EXPECT_EQ(s->TH1Times, 0x7FFFFFFF);
    EXPECT_EQ(s->TH1Count, 65535);
    EXPECT_EQ(s->TempNormal, -2);
}

TEST(UsbStatisticsCodec, ZonesNotInUseAreZeroWhateverTheyHold) {
    UsbStatisticsFields f;
    // Every zone gets state 0xFF with real-looking contents, so the following checks prove the
    // state alone clears them.
    for (UsbZone* zone : {&f.th1, &f.th2, &f.th3, &f.tl1, &f.tl2, &f.hh, &f.hl}) {
        *zone = UsbZone{0xFF, LoggerDate{2024, 3, 16, 1, 2, 3}, 99, 5};
    }
    const auto s = decode(buildUsbStatisticsBlock(f), "Wexa477");
    for (const ZoneFields& z : kZones) expectZone(*s, z, UsbZone{});

    // State bytes other than 0xFF are kept as they are.
    f.th2 = UsbZone{0xFE, LoggerDate{2024, 3, 16, 1, 2, 3}, 99, 5};
    const auto kept = decode(buildUsbStatisticsBlock(f), "Wexa477");
    expectZone(*kept, kZones[1], f.th2);
}

TEST(UsbStatisticsCodec, MissingStartTimeIsTheFirstReadingTime) {
    ScopedLocalZone zone{"Europe/Berlin"};
    UsbStatisticsFields f;
    // With no start time, StartTime falls back to StartRecordTime.
    f.startTime.reset();  // seven zero bytes
    auto s = decode(buildUsbStatisticsBlock(f), "Wexa477");
    EXPECT_EQ(s->StartTime, f.startRecordTime->toDateTime());

    // With both dates gone there is nothing to fall back on, so both stay absent.
    f.startRecordTime.reset();
    s = decode(buildUsbStatisticsBlock(f), "Wexa477");
    EXPECT_FALSE(s->StartTime.has_value());
    EXPECT_FALSE(s->StartRecordTime.has_value());

    // An impossible date is no date.
    Block block = buildUsbStatisticsBlock(UsbStatisticsFields{});
    // Raw bytes at 0x12, the stop-time field, that form no valid date: the stop time is left
    // absent rather than adjusted.
    putRawDate(block, 0x12, {24, 2, 0, 30, 10, 0, 0});
    EXPECT_FALSE(decode(block, "Wexa477")->StopRecordTime.has_value());
}

TEST(UsbStatisticsCodec, ReadingsWithInvalidDatesAreAbsent) {
    UsbStatisticsFields f;
    // 30 February removes tag record 1 and Record1. The month-13 alarm record is removed as well,
    // and tagRecords() then counts only records 2 and 5.
    f.tagRecords[0] = PackedReading{{2024, 2, 30, 8, 0, 0}, 4.2, 50.1, 0};  // 30 February
    f.tagRecords[4] = PackedReading{{2024, 3, 19, 8, 0, 0}, -3.0, 44.0, 0};
    f.humiAlarmRecord = PackedReading{{2024, 13, 1, 8, 0, 0}, 1.0, 90.0, 0};
    const auto s = decode(buildUsbStatisticsBlock(f), "Wexa477");
    EXPECT_EQ(s->tagRecord1, nullptr);
    EXPECT_EQ(s->Record1, nullptr);
    expectReading(s->tagRecord2, *f.tagRecords[1]);
    expectReading(s->tagRecord5, *f.tagRecords[4]);
    EXPECT_EQ(s->humiAlarmRecord, nullptr);
    EXPECT_EQ(s->tagRecords().size(), 2u);
}

// ---- the "KIV-6." firmware 1.3 variant ----------------------------------------------------

UsbStatisticsFields variantFields() {
    // Fields that tell the two layouts apart. The 1.3 variant reads HH from slot130 and HL from
    // humiInRange, while the usual layout reads hh and hl, marked by totals 77777 and 88888.
    // tempInRange's total of 5 is what the usual layout reports as TempNormal.
    UsbStatisticsFields f;
    f.tl1 = UsbZone{1, LoggerDate{2024, 3, 16, 3, 0, 0}, 900, 3};
    f.slot130 = UsbZone{1, LoggerDate{2024, 3, 18, 6, 0, 0}, 1200, 4};     // HH here
    f.humiInRange = UsbZone{2, LoggerDate{2024, 3, 19, 7, 0, 0}, 600, 2};  // HL here
    f.hh = UsbZone{0, std::nullopt, 77777, 70};
    f.hl = UsbZone{0, std::nullopt, 88888, 80};
    f.tempInRange.totalSeconds = 5;
    return f;
}

TEST(UsbStatisticsCodec, VariantReadsHumidityZonesLowerAndComputesInRangeTimes) {
    ScopedLocalZone zone{"Europe/Berlin"};  // the recording spans a summer-time change
    UsbStatisticsFields f = variantFields();
    // 29 March to 1 April in Berlin crosses the change to summer time, so the span is 3 × 86400 -
    // 3600 = 255600 seconds.
    f.startRecordTime = LoggerDate{2024, 3, 29, 12, 0, 0};
    f.stopRecordTime = LoggerDate{2024, 4, 1, 12, 0, 0};  // 3 days less the lost hour
    const auto s = decode(buildUsbStatisticsBlock(f), "KIV-6.", 0, true);

    // Unlike the usual layout with Nerin-44, a count of 0 here still decodes every field.
    EXPECT_EQ(s->RecordCount, 0);  // a count of 0 is decoded in full here
    EXPECT_TRUE(s->MaxTemp.has_value());
    expectZone(*s, kZones[5], f.slot130);
    expectZone(*s, kZones[6], f.humiInRange);
    expectZone(*s, kZones[0], f.th1);
    const int span = 3 * 86400 - 3600;
    // In-range times are the span less the zone totals: 255600 - 3600 - 900 = 251100 for
    // temperature, and 255600 - 1200 - 600 = 253800 for humidity.
    EXPECT_EQ(s->TempNormal, span - 3600 - 900);
    EXPECT_EQ(s->HumiNormal, span - 1200 - 600);
}

// The variant layout needs both the exact name "KIV-6." and is13; either one alone leaves the
// usual layout.
TEST(UsbStatisticsCodec, VariantNeedsTheExactNameAndIs13) {
    const Block block = buildUsbStatisticsBlock(variantFields());
    // Same name, usual firmware: usual layout; the count comes from actualNumber.
    auto s = decode(block, "KIV-6.", 10, false);
    EXPECT_EQ(s->HHTimes, 77777);
    EXPECT_EQ(s->TempNormal, 5);
    // Usual layout with actualNumber 0: no readings, so no tag records.
    EXPECT_TRUE(decode(block, "KIV-6.", 0, false)->tagRecords().empty());
    // Firmware 1.3 of another model: usual layout.
    s = decode(block, "KIV-6", 10, true);
    EXPECT_EQ(s->HHTimes, 77777);
    // is13 does not change how Wexa477 reads its count: it still takes 1440 from the block.
    s = decode(block, "Wexa477", 0, true);
    EXPECT_EQ(s->HLTimes, 88888);
    EXPECT_EQ(s->RecordCount, 1440);
}

TEST(UsbStatisticsCodec, VariantWithNegativeCountOrWithoutSpan) {
    const Block block = buildUsbStatisticsBlock(variantFields());
    // A negative count empties the variant result just as it empties the usual one.
    auto s = decode(block, "KIV-6.", -1, true);
    EXPECT_EQ(s->RecordCount, 0);
    EXPECT_EQ(s->HHCount, 0);
    EXPECT_FALSE(s->StartRecordTime.has_value());

    // No stop time: the span is unknown, so are the in-range times.
    UsbStatisticsFields f = variantFields();
    // Without a stop time there is no span, so both in-range times stay absent instead of being
    // guessed.
    f.stopRecordTime.reset();
    s = decode(buildUsbStatisticsBlock(f), "KIV-6.", 5, true);
    EXPECT_TRUE(s->StartRecordTime.has_value());
    EXPECT_FALSE(s->TempNormal.has_value());
    EXPECT_FALSE(s->HumiNormal.has_value());

    // A span beyond the 32-bit range saturates instead of overflowing.
    f.startRecordTime = LoggerDate{2000, 1, 1, 0, 0, 0};
    f.stopRecordTime = LoggerDate{2127, 12, 31, 0, 0, 0};
    s = decode(buildUsbStatisticsBlock(f), "KIV-6.", 5, true);
    EXPECT_EQ(s->TempNormal, std::numeric_limits<int>::max());
}

// ---- serial summary values ----------------------------------------------------------------

TEST(UsbStatisticsCodec, SerialSummaryValuesAreSignedTenths) {
    // Every byte not set below stays 0xFF.
    Block block(512, 0xFF);
    block[0] = 0x55;
    putU16(block, 0x0C, 0x00FA);  // 25.0
    // Serial summary words are two's complement tenths: 0xFF38 = -200 gives -20.0, and 0x8000 =
    // -32768 gives -3276.8.
    putU16(block, 0x0E, 0xFF38);  // -20.0
    putU16(block, 0x10, 0x0019);  // 2.5
    putU16(block, 0x12, 0x0032);  // 5.0
    putU16(block, 0x14, 0x0258);  // 60.0
    putU16(block, 0x16, 0x8000);  // -3276.8
    putU16(block, 0x18, 0x01F4);  // 50.0
    putU16(block, 0x1A, 0x22B8);  // 8888 is only special for the kinetic temperature

    DeviceStatistics s;
    s.RecordCount = 42;
    s.TH1Count = 3;
    // fromComBuf only fills summary values; RecordCount and zone counts set earlier stay as they
    // were.
    ASSERT_TRUE(UsbStatisticsCodec::fromComBuf(s, block));
    EXPECT_FLOAT_EQ(*s.MaxTemp, 25.0f);
    EXPECT_FLOAT_EQ(*s.MinTemp, -20.0f);
    EXPECT_FLOAT_EQ(*s.AvgTemp, 2.5f);
    EXPECT_FLOAT_EQ(*s.MeanKineticTemp, 5.0f);
    EXPECT_FLOAT_EQ(*s.MaxHumi, 60.0f);
    EXPECT_FLOAT_EQ(*s.MinHumi, -3276.8f);
    EXPECT_FLOAT_EQ(*s.AvgHumi, 50.0f);
    EXPECT_FLOAT_EQ(*s.MeanKineticHumi, 888.8f);
    EXPECT_EQ(s.RecordCount, 42);  // what the statistics query set stays
    EXPECT_EQ(s.TH1Count, 3);

    // 8888 in the kinetic temperature word means not measured, so the earlier 5.0 is kept while
    // max temperature changes to 10.0.
    putU16(block, 0x12, 0x22B8);  // not measured: the earlier value stays
    putU16(block, 0x0C, 0x0064);
    ASSERT_TRUE(UsbStatisticsCodec::fromComBuf(s, block));
    EXPECT_FLOAT_EQ(*s.MeanKineticTemp, 5.0f);
    EXPECT_FLOAT_EQ(*s.MaxTemp, 10.0f);

    DeviceStatistics fresh;
    // On a fresh object the not-measured marker leaves the kinetic temperature absent.
    ASSERT_TRUE(UsbStatisticsCodec::fromComBuf(fresh, block));
    EXPECT_FALSE(fresh.MeanKineticTemp.has_value());
}

// ---- buffer sizes -------------------------------------------------------------------------

TEST(UsbStatisticsCodec, ShortBlocksAreRefusedWithoutTouchingTheRecord) {
    const Block full = buildUsbStatisticsBlock(UsbStatisticsFields{});
    // One byte short of a full block: both entry points refuse it, as they do an empty buffer.
    const Block shortBlock(full.begin(), full.end() - 1);
    const DeviceConfig config = configWithActualNumber(10);
    EXPECT_EQ(UsbStatisticsCodec::initWithBuf(shortBlock, &config, model("Wexa477")), nullptr);
    EXPECT_EQ(UsbStatisticsCodec::initWithBuf13(shortBlock, &config, model("KIV-6.")), nullptr);
    EXPECT_EQ(UsbStatisticsCodec::initWithBuf({}, &config, model("Wexa477")), nullptr);

    DeviceStatistics s;
    s.RecordCount = 7;
    // A refused fromBuf returns false and leaves the object's existing fields as they were.
    EXPECT_FALSE(UsbStatisticsCodec::fromBuf(s, shortBlock, false, &config, model("Wexa477")));
    EXPECT_EQ(s.RecordCount, 7);
    EXPECT_FALSE(s.TH1Count.has_value());

    // The serial summary needs at least kComSummarySize bytes; a buffer one byte shorter changes
    // nothing.
    const Block com(UsbStatisticsCodec::kComSummarySize - 1, 0);
    EXPECT_FALSE(UsbStatisticsCodec::fromComBuf(s, com));
    EXPECT_FALSE(s.MaxTemp.has_value());
    // Exactly kComSummarySize bytes is enough, even when they are all zero.
    EXPECT_TRUE(UsbStatisticsCodec::fromComBuf(s, Block(UsbStatisticsCodec::kComSummarySize, 0)));
}

}  // namespace
