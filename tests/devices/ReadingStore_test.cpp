#include "devices/ReadingStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "devices/Device.h"
#include "devices/DeviceDataRecord.h"

namespace {

QDateTime at(int seconds) {
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + seconds * 1000LL, Qt::UTC);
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

}  // namespace
