#include "devices/ReadingStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "base/LargeBlock.h"
#include "base/LargeBlockArena.h"
#include "devices/Device.h"
#include "devices/DeviceDataRecord.h"

namespace {

QDateTime at(int seconds) {
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + seconds * 1000LL, Qt::UTC);
}

// Row `i` of a test series: every part of it depends on `i`.
ReadingRow rowNumber(size_t i) {
    ReadingRow r;
    r.setUtcMsecs(int64_t(i) * 1000);
    r.setTemperature(float(i % 4001) / 10.0f);
    if (i % 3 != 0) r.setHumidity(float(i % 1001));
    r.setStatusBits(uint8_t(i));
    return r;
}

// Whether `store` holds rows 0, 1 ... of the series, `count` of them; says where it first differs.
testing::AssertionResult holdsSeries(const ReadingStore& store, size_t count) {
    if (store.size() != count)
        return testing::AssertionFailure() << store.size() << " rows, not " << count;
    size_t i = 0;
    for (const ReadingRow& row : store) {
        if (!(row == rowNumber(i))) return testing::AssertionFailure() << "row " << i << " differs";
        ++i;
    }
    return testing::AssertionSuccess();
}

// Every part of a record survives the trip into a reading and back, absent parts included.
TEST(ReadingStore, RecordsComeBackAsTheyWent) {
    struct Case {
        const char* name;
        std::optional<QDateTime> date;
        std::optional<float> temperature;
        std::optional<float> humidity;
        std::optional<uint8_t> status;
        bool lowBattery;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"everything", at(0), 21.5f, 45.0f, uint8_t(0xA5), false},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false},
        {"serial, humidity not measured", at(60), -12.5f, std::nullopt, std::nullopt, false},
        {"faulty value removed", at(120), std::nullopt, 50.0f, uint8_t(0x80), true},
        {"negative zero and NaN", at(-86400 * 400), -0.0f, nan, uint8_t(0), false},
        {"milliseconds kept", at(1).addMSecs(7), 0.0f, 0.0f, uint8_t(0xFF), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceDataRecord record;
        record.date = c.date;
        record.Temperature = c.temperature;
        record.Humidity = c.humidity;
        if (c.status) record.setStatusBits(*c.status);
        record.isLowBattery = c.lowBattery;

        const ReadingRow row = ReadingRow::fromRecord(record);
        EXPECT_EQ(row.date(), c.date);
        EXPECT_EQ(row.statusBits(), c.status);
        EXPECT_EQ(row.isLowBattery(), c.lowBattery);
        const auto back = row.toRecord();
        EXPECT_EQ(back->date, c.date);
        EXPECT_EQ(back->statusBits(), c.status);
        EXPECT_EQ(back->isLowBattery, c.lowBattery);
        ASSERT_EQ(back->Temperature.has_value(), c.temperature.has_value());
        ASSERT_EQ(back->Humidity.has_value(), c.humidity.has_value());
        if (c.temperature) {
            EXPECT_EQ(std::signbit(*back->Temperature), std::signbit(*c.temperature));
            EXPECT_EQ(*back->Temperature, *c.temperature);
        }
        if (c.humidity) {
            if (std::isnan(*c.humidity)) {
                EXPECT_TRUE(std::isnan(*back->Humidity));
            } else {
                EXPECT_EQ(*back->Humidity, *c.humidity);
            }
        }
        EXPECT_TRUE(ReadingRow::fromRecord(*back) == row);

        // A scratch record filled again loses what the previous reading had.
        DeviceDataRecord scratch;
        ReadingRow full;
        full.setUtcMsecs(5);
        full.setTemperature(1.0f);
        full.setHumidity(2.0f);
        full.setStatusBits(uint8_t(0x0F));
        full.setLowBattery(true);
        full.fillRecord(scratch);
        row.fillRecord(scratch);
        EXPECT_TRUE(ReadingRow::fromRecord(scratch) == row);
    }
}

// A record whose status bits are only partly set has none as a reading: an archive keeps them
// only whole.
TEST(ReadingStore, PartlySetStatusBitsAreNone) {
    DeviceDataRecord record;
    record.PauseBit = 1;
    EXPECT_FALSE(ReadingRow::fromRecord(record).statusBits());
}

// The time, the status byte and the flags share one word: setting one never disturbs another,
// at the ends of the time range and for times before 1970; a time beyond the range is no date.
TEST(ReadingStore, RowPartsStayApart) {
    const int64_t times[] = {ReadingRow::kEarliestMsecs, -86'400'001, -1, 0, 1, 1'700'000'000'123,
                             ReadingRow::kLatestMsecs};
    const std::optional<uint8_t> statuses[] = {std::nullopt, 0x00, 0xFF, 0xA5};
    for (const int64_t time : times) {
        for (const auto status : statuses) {
            for (const bool low : {false, true}) {
                SCOPED_TRACE(testing::Message() << time << " " << int(status.value_or(0)) << low);
                ReadingRow row;
                row.setStatusBits(status);
                row.setLowBattery(low);
                row.setUtcMsecs(time);
                row.setTemperature(-12.5f);
                EXPECT_TRUE(row.hasDate());
                EXPECT_EQ(row.utcMsecs(), time);
                EXPECT_EQ(row.statusBits(), status);
                EXPECT_EQ(row.isLowBattery(), low);
                EXPECT_EQ(row.temperature(), -12.5f);
                EXPECT_FALSE(row.humidity());
                // The other way round: status and mark set after the time.
                ReadingRow later;
                later.setUtcMsecs(time);
                later.setStatusBits(status);
                later.setLowBattery(low);
                EXPECT_EQ(later.utcMsecs(), time);
                EXPECT_EQ(later.statusBits(), status);
                EXPECT_EQ(later.isLowBattery(), low);
                later.setDate(std::nullopt);
                EXPECT_FALSE(later.hasDate());
                EXPECT_EQ(later.statusBits(), status);
                EXPECT_EQ(later.isLowBattery(), low);
            }
        }
    }
    for (const int64_t beyond :
         {ReadingRow::kLatestMsecs + 1, ReadingRow::kEarliestMsecs - 1,
          std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        ReadingRow row;
        row.setUtcMsecs(0);
        row.setStatusBits(0x81);
        row.setUtcMsecs(beyond);
        EXPECT_FALSE(row.hasDate()) << beyond;
        EXPECT_EQ(row.statusBits(), uint8_t{0x81});
    }
    // Every date a logger or an archive can name fits.
    for (const QDateTime& date : {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
                                  QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC)}) {
        ReadingRow row;
        row.setDate(date);
        EXPECT_EQ(row.date(), date);
    }
}

// A snapshot handed out stays as it was while the logger moves on, also when the download
// appends on another thread meanwhile; the logger's own readings are complete at the end.
TEST(ReadingStore, SnapshotsStayWhileTheLoggerAppends) {
    Device logger;
    ReadingRow reading;
    reading.setTemperature(1.0f);
    logger.appendReading(reading);
    const ReadingStorePtr before = logger.readings();

    constexpr int kAppends = 2000;
    std::thread download([&] {
        for (int i = 0; i < kAppends; ++i) {
            ReadingRow r;
            r.setUtcMsecs(i);
            logger.appendReading(r);
        }
    });
    size_t seen = 0;
    for (int i = 0; i < 200; ++i) {
        const ReadingStorePtr now = logger.readings();
        EXPECT_GE(now->size(), seen);  // never goes back
        seen = now->size();
        for (size_t k = 1; k < now->size(); ++k) ASSERT_EQ((*now)[k].utcMsecs(), int64_t(k - 1));
    }
    download.join();
    EXPECT_EQ(before->size(), 1u);
    EXPECT_EQ(logger.recordCount(), kAppends + 1);

    logger.clearRecordList();
    EXPECT_FALSE(logger.hasRecords());
    EXPECT_EQ(before->size(), 1u);
}

// The objects that stand for rows travel with their rows through slices and windows.
TEST(ReadingStore, SharedRecordsFollowTheirRows) {
    ReadingStore store;
    for (int i = 0; i < 6; ++i) {
        ReadingRow r;
        r.setUtcMsecs(i * 1000);
        r.setTemperature(float(i));
        store.push_back(r);
    }
    const auto alarm = store[4].toRecord();
    store.shareRecord(4, alarm);
    store.shareRecord(9, store[0].toRecord());  // no such row: ignored

    EXPECT_EQ(store.record(4), alarm);
    EXPECT_NE(store.record(3), store.record(3));  // unshared rows give new objects
    EXPECT_EQ(store.slice(2, 6).sharedRecord(2), alarm);
    EXPECT_EQ(store.slice(0, 4).hasSharedRecords(), false);
    ReadingStore picked;
    picked.appendRowOf(store, 1);
    picked.appendRowOf(store, 4);
    EXPECT_EQ(picked.sharedRecord(1), alarm);
    EXPECT_FALSE(picked.sharedRecord(0));
}

// A store filled a row at a time grows past the size where it moves onto huge pages, without
// losing or changing a row; room made ahead is made once and the rows stay where they are.
TEST(ReadingStore, GrowsAndReservesWithoutChangingRows) {
    constexpr size_t kRows = 300'000;  // 4.8 MB: well past one huge page
    ReadingStore grown;
    for (size_t i = 0; i < kRows; ++i) grown.push_back(rowNumber(i));
    EXPECT_TRUE(holdsSeries(grown, kRows));
    EXPECT_GE(grown.capacity(), kRows);
    EXPECT_EQ(grown.onHugePages(), LargeBlock::kernelHasHugePages());

    ReadingStore reserved;
    reserved.reserve(kRows);
    ASSERT_GE(reserved.capacity(), kRows);
    EXPECT_TRUE(reserved.empty());
    const ReadingRow* const first = reserved.begin();
    for (size_t i = 0; i < kRows; ++i) reserved.push_back(rowNumber(i));
    EXPECT_EQ(reserved.begin(), first);
    EXPECT_TRUE(holdsSeries(reserved, kRows));
    reserved.reserve(10);  // less than it has: nothing happens
    EXPECT_EQ(reserved.begin(), first);

    // Appending runs, also across a growth and from the store itself.
    ReadingStore appended;
    std::vector<ReadingRow> part;
    for (size_t i = 0; i < 1000; ++i) part.push_back(rowNumber(i));
    appended.append(part);
    appended.append({});
    EXPECT_TRUE(holdsSeries(appended, 1000));
    ReadingStore doubled(std::vector<ReadingRow>(part.begin(), part.begin() + 5));
    ASSERT_EQ(doubled.capacity(), 5u);
    doubled.append(doubled.rows());  // grows while its own rows are the source
    doubled.append(doubled.rows().subspan(0, 2));
    ASSERT_EQ(doubled.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(doubled[i], rowNumber(i < 10 ? i % 5 : i - 10)) << i;
    ReadingStore full(std::vector<ReadingRow>(part.begin(), part.begin() + 1));
    full.appendRowOf(full, 0);  // grows while its own row is the source
    full.push_back(full[1]);
    EXPECT_EQ(full.size(), 3u);
    EXPECT_EQ(full[2], rowNumber(0));

    // Cleared, a store keeps its room.
    const size_t room = reserved.capacity();
    reserved.clear();
    EXPECT_TRUE(reserved.empty());
    EXPECT_EQ(reserved.capacity(), room);
}

// Copies are deep and keep the shared records; moves hand the rows over without copying them;
// empty stores behave as empty wherever they come from.
TEST(ReadingStore, CopiesMovesAndEmptyStores) {
    for (const size_t count : {size_t{7}, size_t{200'000}}) {
        SCOPED_TRACE(count);
        ReadingStore store;
        store.reserve(count);
        for (size_t i = 0; i < count; ++i) store.push_back(rowNumber(i));
        const auto alarm = store[3].toRecord();
        store.shareRecord(3, alarm);

        ReadingStore copy(store);
        EXPECT_NE(copy.begin(), store.begin());
        EXPECT_TRUE(holdsSeries(copy, count));
        EXPECT_EQ(copy.sharedRecord(3), alarm);
        copy.push_back(rowNumber(count));
        EXPECT_TRUE(holdsSeries(copy, count + 1));
        EXPECT_TRUE(holdsSeries(store, count));
        ReadingStore assigned;
        assigned.push_back(rowNumber(99));
        assigned = store;
        EXPECT_TRUE(holdsSeries(assigned, count));
        const ReadingStore& same = assigned;
        assigned = same;
        EXPECT_TRUE(holdsSeries(assigned, count));

        const ReadingRow* const rows = store.begin();
        ReadingStore moved(std::move(store));
        EXPECT_EQ(moved.begin(), rows);
        EXPECT_EQ(moved.sharedRecord(3), alarm);
        EXPECT_TRUE(store.empty());  // NOLINT(bugprone-use-after-move): moved-from state
        EXPECT_FALSE(store.hasSharedRecords());
        EXPECT_EQ(store.begin(), store.end());
        store.push_back(rowNumber(0));  // a moved-from store is usable again
        EXPECT_TRUE(holdsSeries(store, 1));
        copy = std::move(moved);
        EXPECT_EQ(copy.begin(), rows);
        EXPECT_TRUE(holdsSeries(copy, count));
        EXPECT_TRUE(holdsSeries(copy.slice(0, count), count));
    }

    const ReadingStore empty;
    for (const ReadingStore& store :
         {ReadingStore(empty), empty.slice(0, 5), ReadingStore(std::vector<ReadingRow>{}),
          ReadingStore::fromRecords({nullptr})}) {
        EXPECT_TRUE(store.empty());
        EXPECT_EQ(store.begin(), store.end());
        EXPECT_TRUE(store.rows().empty());
        EXPECT_TRUE(store.records().empty());
        EXPECT_FALSE(store.onHugePages());
    }
}

// A large store dropped gives its memory back to the system at once.
TEST(ReadingStore, DroppedStoresGiveTheirMemoryBack) {
    const size_t heldBefore = LargeBlock::hugePageBytesHeld();
    {
        ReadingStore store;
        store.reserve(1'000'000);
        for (size_t i = 0; i < 1'000'000; ++i) store.push_back(rowNumber(i));
        EXPECT_TRUE(holdsSeries(store, 1'000'000));
        if (LargeBlock::kernelHasHugePages()) {
            EXPECT_TRUE(store.onHugePages());
            EXPECT_GE(LargeBlock::hugePageBytesHeld(), heldBefore + 16'000'000);
        }
        auto snapshot = std::make_shared<const ReadingStore>(std::move(store));
        EXPECT_EQ(snapshot->size(), 1'000'000u);
    }
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore);
}

// Stores made for filling while an arena is current share its huge pages, keep their rows like
// any store, and give the memory back once the last of them goes; other stores are as before.
TEST(ReadingStore, StoresFilledTogetherShareAnArenasMemory) {
    const size_t heldBefore = LargeBlock::hugePageBytesHeld();
    {
        std::vector<ReadingStore> stores(3);
        LargeBlockArena arena;
        {
            const LargeBlockArena::Scope scope(arena);
            for (ReadingStore& store : stores) {
                store.growForFill(100'000);
                for (size_t i = 0; i < 100'000; ++i) store.setRow(i, rowNumber(i));
            }
            ReadingStore grown;
            grown.reserve(100'000);
            EXPECT_FALSE(grown.onHugePages());  // only stores made for filling
        }
        ReadingStore outside;
        outside.growForFill(100'000);
        EXPECT_FALSE(outside.onHugePages());
        for (const ReadingStore& store : stores) {
            EXPECT_TRUE(holdsSeries(store, 100'000));
            EXPECT_EQ(store.onHugePages(), LargeBlock::kernelHasHugePages());
        }
        if (LargeBlock::kernelHasHugePages()) {
            EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore + LargeBlockArena::kMappingBytes);
        }
        // Appending beyond the room moves a store to memory of its own, rows kept.
        stores[1].push_back(rowNumber(100'000));
        EXPECT_TRUE(holdsSeries(stores[1], 100'001));
        EXPECT_TRUE(holdsSeries(stores[0], 100'000));
    }
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore);
}

}  // namespace
