/*
 * Tests how DeviceDataRecord decodes the 8-byte packed USB reading, the 4-byte serial record, its
 * description text, and its keyed-archive round trip and rejection rules. pack() builds the packed
 * bytes from named fields, so each case states values rather than bytes. The fixture fixes the
 * local zone to one with a half-hour offset, because packed dates are local wall-clock times that
 * the record keeps as UTC instants. A further test runs every magnitude through both ReadingRow
 * decoders to pin the floats bit for bit.
 */
#include "devices/DeviceDataRecord.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <array>
#include <cmath>
#include <cstring>

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "devices/ReadingRow.h"
#include "support/ScopedLocalZone.h"
#include "support/ScriptedArchivable.h"

namespace {

using Bytes = std::array<uint8_t, 8>;

// The defaults describe 2021-03-01 10:30:15 with zero magnitudes and no status bits, so each case
// overrides only the fields it tests.
struct Packed {
    uint8_t status = 0;
    int year = 2021, month = 3, day = 1, hour = 10, minute = 30, second = 15;
    int tempMagnitude = 0, humiMagnitude = 0;
};

// Lays the fields out the way a USB logger packs a reading.
Bytes pack(const Packed& p) {
    Bytes b{};
    // Byte 0 is the status byte, unchanged.
    b[0] = p.status;
    // Seconds take bits 2-7 of byte 1. Values up to 63 fit, so the decoder itself must reject 60
    // to 63.
    b[1] = static_cast<uint8_t>(p.second << 2);
    // The year is stored as an offset from 2000 in seven bits, covering 2000 to 2127. The month's
    // low bit rides in bit 7.
    b[2] = static_cast<uint8_t>(((p.year - 2000) & 0x7F) | ((p.month & 1) << 7));
    // The month's other three bits sit in bits 0-2, so months 0 to 15 can be packed. The day fills
    // bits 3-7, covering 0 to 31.
    b[3] = static_cast<uint8_t>(((p.month >> 1) & 0x07) | (p.day << 3));
    // The hour takes five bits, up to 31. The low three bits of the temperature magnitude go to
    // bits 5-7.
    b[4] = static_cast<uint8_t>((p.hour & 0x1F) | ((p.tempMagnitude & 0x07) << 5));
    // Byte 5 holds the temperature magnitude's upper eight bits, giving an 11-bit magnitude of 0
    // to 2047 tenths.
    b[5] = static_cast<uint8_t>(p.tempMagnitude >> 3);
    // The minute takes six bits. The low two bits of the humidity magnitude go to bits 6-7.
    b[6] = static_cast<uint8_t>((p.minute & 0x3F) | ((p.humiMagnitude & 0x03) << 6));
    // Byte 7 holds humidity's upper eight bits, giving a 10-bit magnitude of 0 to 1023 tenths.
    b[7] = static_cast<uint8_t>(p.humiMagnitude >> 2);
    return b;
}

// Wall-clock time in the process's local zone, which the fixture sets.
QDateTime local(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

class DeviceDataRecordTest : public ::testing::Test {
  protected:
    // Half-hour offset: a packed date read as UTC, or shifted by whole hours, is caught.
    ScopedLocalZone zone{"Asia/Kolkata"};
};

TEST_F(DeviceDataRecordTest, DecodesTheDocumentedPackedReading) {
    // Same layout as pack(). 0x95 holds year 21 plus the month's low bit, and 0x09 holds the
    // month's upper bits (1, so month 3) and day 1. 0xEA and 0x19 give hour 10 and temperature
    // 207; 0xDE and 0x8A give minute 30 and humidity 555. Status 0x08 makes the temperature
    // negative.
    const Bytes bytes{0x08, 0x3C, 0x95, 0x09, 0xEA, 0x19, 0xDE, 0x8A};
    auto record = DeviceDataRecord::initWithByte(bytes.data());
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->date);
    // The packed time is local wall-clock time, but it is kept as a UTC instant: 10:30:15 local
    // here is 05:00:15 UTC at the zone's +05:30.
    EXPECT_EQ(record->date->toMSecsSinceEpoch(), local(2021, 3, 1, 10, 30, 15).toMSecsSinceEpoch());
    EXPECT_EQ(record->date->timeSpec(), Qt::UTC);
    // Status bit 3 (SymbolBit) is the temperature's sign, so 207 tenths become -20.7.
    EXPECT_FLOAT_EQ(*record->Temperature, -20.7f);
    EXPECT_FLOAT_EQ(*record->Humidity, 55.5f);
    EXPECT_EQ(record->SymbolBit, 1);
    for (auto bit : {record->SignBit, record->PauseBit, record->StopBit, record->lightSymbolBit,
                     record->shakeSymbolBit, record->faultSymbolBit, record->HumiSymbolBit}) {
        EXPECT_EQ(bit, 0);
    }
    EXPECT_FALSE(record->isLowBattery);
}

// initWithByte returns null for any date and time that the bit fields can hold but the calendar
// and clock cannot.
TEST_F(DeviceDataRecordTest, PackedDateValidity) {
    struct Case {
        const char* name;
        Packed fields;
        bool valid;
    };
    const Case cases[] = {
        {"ordinary", {}, true},
        {"first representable year", {.year = 2000, .month = 1, .day = 1}, true},
        {"last representable year",
         {.year = 2127, .month = 12, .day = 31, .hour = 23, .minute = 59, .second = 59},
         true},
        {"leap day", {.year = 2024, .month = 2, .day = 29}, true},
        {"29 February of a common year", {.year = 2023, .month = 2, .day = 29}, false},
        {"30 February", {.year = 2024, .month = 2, .day = 30}, false},
        {"31 April", {.month = 4, .day = 31}, false},
        {"month 0", {.month = 0}, false},
        {"month 13", {.month = 13}, false},
        {"month 15", {.month = 15}, false},
        {"day 0", {.day = 0}, false},
        {"hour 24", {.hour = 24}, false},
        {"hour 31", {.hour = 31}, false},
        {"minute 60", {.minute = 60}, false},
        {"second 60", {.second = 60}, false},
        {"second 63", {.second = 63}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = pack(c.fields);
        auto record = DeviceDataRecord::initWithByte(bytes.data());
        EXPECT_EQ(record != nullptr, c.valid);
        if (record) {
            const Packed& f = c.fields;
            // For valid cases, the date is the packed wall-clock time in the local zone. QDateTime
            // equality compares instants.
            EXPECT_EQ(*record->date, local(f.year, f.month, f.day, f.hour, f.minute, f.second));
        }
    }

    // All zeros means month 0 and day 0, so no record is made.
    const Bytes zeros{};
    EXPECT_FALSE(DeviceDataRecord::initWithByte(zeros.data()));
}

// Unlike initWithByte, fromByte keeps the record when the date is invalid. The date stays empty
// while the values and status bits are filled.
TEST_F(DeviceDataRecordTest, FromByteWithAnInvalidDateStillFillsTheValues) {
    const Bytes bytes =
        pack({.status = 0x81, .month = 2, .day = 30, .tempMagnitude = 253, .humiMagnitude = 601});
    DeviceDataRecord record;
    record.fromByte(bytes.data());
    EXPECT_FALSE(record.date);
    // Status 0x81 sets only bits 0 and 7. Neither sign bit (3 or 6) applies, so 253 and 601 stay
    // positive.
    EXPECT_FLOAT_EQ(*record.Temperature, 25.3f);
    EXPECT_FLOAT_EQ(*record.Humidity, 60.1f);
    EXPECT_EQ(record.SignBit, 1);
    EXPECT_EQ(record.faultSymbolBit, 1);
    // statusBits gives back the whole status byte as packed.
    EXPECT_EQ(record.statusBits(), 0x81);
}

TEST_F(DeviceDataRecordTest, StatusBitsAndMagnitudes) {
    struct Case {
        const char* name;
        Packed fields;
        float temperature, humidity;
    };
    // The sign bits are 3 (temperature) and 6 (humidity). 0xFF makes both largest magnitudes
    // negative, 0x48 on zero magnitudes must still give +0, and 0x08 with 1000 gives -100.0.
    const Case cases[] = {
        {"every status bit, largest magnitudes",
         {.status = 0xFF, .tempMagnitude = 2047, .humiMagnitude = 1023},
         -204.7f,
         -102.3f},
        {"largest positive magnitudes",
         {.tempMagnitude = 2047, .humiMagnitude = 1023},
         204.7f,
         102.3f},
        {"sign bits on zero magnitudes", {.status = 0x48}, 0.0f, 0.0f},
        {"humidity sign alone",
         {.status = 0x40, .tempMagnitude = 1, .humiMagnitude = 1},
         0.1f,
         -0.1f},
        {"disconnected probe value", {.status = 0x08, .tempMagnitude = 1000}, -100.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = pack(c.fields);
        auto record = DeviceDataRecord::initWithByte(bytes.data());
        ASSERT_TRUE(record);
        EXPECT_FLOAT_EQ(*record->Temperature, c.temperature);
        EXPECT_FLOAT_EQ(*record->Humidity, c.humidity);
        // A signed zero would print as "-0" in tables and reports.
        EXPECT_EQ(std::signbit(*record->Temperature), c.temperature < 0);
        EXPECT_EQ(std::signbit(*record->Humidity), c.humidity < 0);
        // statusBits returns the packed byte, sign bits included.
        EXPECT_EQ(record->statusBits(), c.fields.status);
    }

    // Each status bit lands in its own field (bit 6 is the humidity sign, bit 7 the fault flag).
    const std::pair<int, std::optional<int> DeviceDataRecord::*> fields[] = {
        {0, &DeviceDataRecord::SignBit},        {1, &DeviceDataRecord::PauseBit},
        {2, &DeviceDataRecord::StopBit},        {3, &DeviceDataRecord::SymbolBit},
        {4, &DeviceDataRecord::lightSymbolBit}, {5, &DeviceDataRecord::shakeSymbolBit},
        {6, &DeviceDataRecord::HumiSymbolBit},  {7, &DeviceDataRecord::faultSymbolBit},
    };
    // Sets one bit at a time. Every other bit field must read 0 rather than stay empty.
    for (const auto& [bit, field] : fields) {
        SCOPED_TRACE(bit);
        const Bytes bytes = pack({.status = static_cast<uint8_t>(1 << bit)});
        auto record = DeviceDataRecord::initWithByte(bytes.data());
        ASSERT_TRUE(record);
        for (const auto& [other, otherField] : fields) {
            // The fields are optional<int>, so comparing them with 0 also requires them to be
            // present.
            EXPECT_EQ((*record).*otherField, other == bit ? 1 : 0) << "field of bit " << other;
        }
    }
}

// Every magnitude of both fields, with and without its sign, decodes to the float the logger's
// tenths divide to (the decoder takes them from a table), bit for bit, through both decoders
// a download and a single record use.
TEST_F(DeviceDataRecordTest, EveryMagnitudeIsItsTenthsToTheBit) {
    volatile float ten = 10.0f;  // a division at run time, not folded by the compiler
    // Compares the float's bit pattern, which tells +0 from -0 and allows no rounding difference.
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    // The second fromPacked overload takes this clock. The values must not depend on which
    // overload decodes them.
    DateHelper::LocalToUtc clock;
    for (const bool negative : {false, true}) {
        // The temperature runs through every 11-bit magnitude; with and without sign, that is 4096
        // readings per decoder.
        for (int magnitude = 0; magnitude <= 2047; ++magnitude) {
            // Humidity has only ten bits, so each of its magnitudes occurs twice over the loop.
            const int humidity = magnitude & 1023;
            // 0x48 sets both sign bits at once.
            const Bytes bytes = pack({.status = static_cast<uint8_t>(negative ? 0x48 : 0),
                                      .tempMagnitude = magnitude,
                                      .humiMagnitude = humidity});
            // Integer negation first: a signed zero magnitude stays +0.
            const float t = static_cast<float>(negative ? -magnitude : magnitude) / ten;
            const float h = static_cast<float>(negative ? -humidity : humidity) / ten;
            for (const ReadingRow& row : {ReadingRow::fromPacked(bytes.data()),
                                          ReadingRow::fromPacked(bytes.data(), clock)}) {
                // ASSERT stops at the first differing magnitude instead of reporting thousands.
                ASSERT_EQ(bits(row.temperatureValue), bits(t)) << magnitude << " " << negative;
                ASSERT_EQ(bits(row.humidityValue), bits(h)) << humidity << " " << negative;
            }
        }
    }
}

// A serial record is two big-endian signed 16-bit words in tenths, temperature first. 0x22B8
// (8888) means not measured and leaves the value empty, while 0xDD48 (-8888) is a real -888.8. A
// length below 2 gives no temperature and below 4 no humidity. The date comes from the caller.
TEST_F(DeviceDataRecordTest, SerialRecords) {
    // An instant, given in UTC.
    const QDateTime when = local(2022, 7, 4, 8, 0, 0).toUTC();
    struct Case {
        const char* name;
        std::array<uint8_t, 4> bytes;
        int length;
        std::optional<float> temperature, humidity;
    };
    const Case cases[] = {
        {"not measured", {0x22, 0xB8, 0x22, 0xB8}, 4, {}, {}},
        {"negative temperature", {0xFF, 0x38, 0x02, 0x58}, 4, -20.0f, 60.0f},
        {"humidity not measured", {0x00, 0xFD, 0x22, 0xB8}, 4, 25.3f, {}},
        {"extremes of the word", {0x80, 0x00, 0x7F, 0xFF}, 4, -3276.8f, 3276.7f},
        {"-8888 is a value", {0xDD, 0x48, 0x00, 0x00}, 4, -888.8f, 0.0f},
        {"temperature word alone", {0x01, 0x2C, 0x02, 0x58}, 2, 30.0f, {}},
        {"three bytes keep the temperature only", {0x01, 0x2C, 0x02, 0x58}, 3, 30.0f, {}},
        {"truncated", {0x01, 0x2C, 0x02, 0x58}, 1, {}, {}},
        {"empty", {0x01, 0x2C, 0x02, 0x58}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceDataRecord record;
        record.fromComByte(c.bytes.data(), c.length, when);
        // The given date is kept as is. Serial records carry no status byte, so SignBit stays
        // empty and statusBits reads 0.
        EXPECT_EQ(record.date, when);
        EXPECT_EQ(record.Temperature, c.temperature);
        EXPECT_EQ(record.Humidity, c.humidity);
        EXPECT_FALSE(record.SignBit);
        EXPECT_FALSE(record.statusBits());
        EXPECT_FALSE(record.isLowBattery);
    }
}

TEST_F(DeviceDataRecordTest, SerialRecordDateIsKeptAsAnInstant) {
    const uint8_t bytes[] = {0x00, 0xFA};
    DeviceDataRecord fromLocal;
    // A local-time date becomes a UTC-spec QDateTime for the same instant.
    fromLocal.fromComByte(bytes, 2, local(2022, 7, 4, 8, 0, 0));
    ASSERT_TRUE(fromLocal.date);
    EXPECT_EQ(fromLocal.date->timeSpec(), Qt::UTC);
    EXPECT_EQ(*fromLocal.date, local(2022, 7, 4, 8, 0, 0));

    DeviceDataRecord noDate;
    // An invalid QDateTime leaves date empty, while 0x00FA still decodes to 25.0.
    noDate.fromComByte(bytes, 2, QDateTime());
    EXPECT_FALSE(noDate.date);
    EXPECT_EQ(noDate.Temperature, 25.0f);
}

TEST_F(DeviceDataRecordTest, DescriptionShowsDateAndValues) {
    DeviceDataRecord record;
    // Empty values print as "(null)", in the form date-temperature,humidity.
    EXPECT_EQ(record.description(), "(null)-(null),(null)");
    record.date = QDateTime(QDate(2021, 3, 1), QTime(5, 0, 15), Qt::UTC);
    record.Temperature = 25.3f;
    // The date prints in UTC with a +0000 offset.
    EXPECT_EQ(record.description(), "2021-03-01 05:00:15 +0000-25.3,(null)");
    EXPECT_EQ(record.debugDescription(), record.description());
}

// --- keyed archive ---------------------------------------------------------------------------

std::shared_ptr<DeviceDataRecord> roundTrip(const DeviceDataRecord& record) {
    QString error;
    // Returns null with a non-fatal failure that carries the reader's error.
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(record);
    auto restored = KeyedUnarchiver::unarchive<DeviceDataRecord>(data, &error);
    EXPECT_TRUE(restored) << error.toStdString();
    return restored;
}

// Returns the base type from unarchiveRoot, so a test sees a null result before any cast.
std::shared_ptr<Archivable> unarchiveScripted(std::function<void(KeyedArchiver&)> encode,
                                              QString* error = nullptr) {
    // The fake claims DeviceDataRecord's class names, so the reader decodes its keys as a record.
    const ScriptedArchivable fake({"DeviceDataRecord", "NSObject"}, std::move(encode));
    return KeyedUnarchiver::unarchiveRoot(KeyedArchiver::archivedDataWithRootObject(fake), error);
}

TEST_F(DeviceDataRecordTest, ArchiveKeepsValuesAndStatusBits) {
    // 0xA5 sets bits 0, 2, 5 and 7. Neither sign bit is set, so 207 and 555 decode to 20.7 and
    // 55.5.
    const Bytes bytes = pack({.status = 0xA5, .tempMagnitude = 207, .humiMagnitude = 555});
    auto record = DeviceDataRecord::initWithByte(bytes.data());
    ASSERT_TRUE(record);
    record->isLowBattery = true;
    // Adds 250 ms, so the archived date must keep sub-second precision.
    record->date = record->date->addMSecs(250);  // sub-second instants survive as well

    auto restored = roundTrip(*record);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->date, record->date);
    EXPECT_EQ(restored->Temperature, record->Temperature);
    EXPECT_EQ(restored->Humidity, record->Humidity);
    EXPECT_TRUE(restored->isLowBattery);
    // The status byte round trips whole, and its bits come back in their fields.
    EXPECT_EQ(restored->statusBits(), 0xA5);
    EXPECT_EQ(restored->SymbolBit, 0);
    EXPECT_EQ(restored->faultSymbolBit, 1);
}

TEST_F(DeviceDataRecordTest, ArchiveOfARecordWithoutBitsOrValues) {
    DeviceDataRecord serial;
    const uint8_t bytes[] = {0x22, 0xB8, 0x01, 0x02};
    // 0x22B8 (8888) leaves the temperature empty. 0x0102 is 258, which gives humidity 25.8.
    serial.fromComByte(bytes, 4, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    auto restored = roundTrip(serial);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->date, serial.date);
    EXPECT_FALSE(restored->Temperature);
    EXPECT_FLOAT_EQ(*restored->Humidity, 25.8f);
    EXPECT_FALSE(restored->isLowBattery);
    // A record without a status byte still has none after the archive.
    EXPECT_FALSE(restored->SignBit);
    EXPECT_FALSE(restored->statusBits());

    // An empty record archives and restores as empty.
    auto empty = roundTrip(DeviceDataRecord{});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->date);
    EXPECT_FALSE(empty->Temperature);
    EXPECT_FALSE(empty->Humidity);
}

TEST_F(DeviceDataRecordTest, ReadsArchivesOfOtherWriters) {
    // Written without "statusBits", with the temperature as an integer number object.
    auto plain =
        std::dynamic_pointer_cast<DeviceDataRecord>(unarchiveScripted([](KeyedArchiver& c) {
            c.encodeDate("date", QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC));
            // An integer number object is accepted for the float temperature.
            c.encodeIntNumber("Temperature", 21);
            c.encodeRealNumber("Humidity", 40.5);
            c.encodeBool("isLowBattery", true);
        }));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->date, QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC));
    EXPECT_EQ(plain->Temperature, 21.0f);
    EXPECT_EQ(plain->Humidity, 40.5f);
    EXPECT_TRUE(plain->isLowBattery);
    // Without a statusBits key, the bits stay empty and statusBits reads 0.
    EXPECT_FALSE(plain->statusBits());
    EXPECT_FALSE(plain->PauseBit);
}

TEST_F(DeviceDataRecordTest, RejectsValuesOfTheWrongKindOrRange) {
    struct Case {
        const char* name;
        std::function<void(KeyedArchiver&)> encode;
    };
    const Case cases[] = {
        {"text temperature", [](KeyedArchiver& c) { c.encodeText("Temperature", "20.5"); }},
        {"number as date", [](KeyedArchiver& c) { c.encodeRealNumber("date", 1.0); }},
        {"date as humidity",
         [](KeyedArchiver& c) { c.encodeDate("Humidity", QDateTime::currentDateTimeUtc()); }},
        {"temperature beyond a float",
         [](KeyedArchiver& c) { c.encodeRealNumber("Temperature", 1e300); }},
        {"status bits beyond a byte", [](KeyedArchiver& c) { c.encodeInteger("statusBits", 256); }},
        {"negative status bits", [](KeyedArchiver& c) { c.encodeInteger("statusBits", -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Each case must make the reader fail with a non-empty error. The cases include 1e300,
        // which lies beyond float, and statusBits values outside 0 to 255.
        EXPECT_FALSE(unarchiveScripted(c.encode, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

}  // namespace
