#pragma once

#include <QDateTime>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/DateHelper.h"

class DeviceDataRecord;

// One reading as a read holds it: when it was taken (UTC milliseconds), the temperature and the
// humidity as the logger's values, the status byte a USB logger stores with each reading, and the
// mark the USB reader sets when it dropped a faulty value. A plain 16-byte value: a read's
// readings are kept side by side in a ReadingStore, with no object per reading.
//
// Every part may be absent, as in an archived DeviceDataRecord: no date (a reading that did not
// decode), no value (a serial "not measured" word, a removed faulty value), no status byte
// (serial readings, archives written without it).
//
// The time, the status byte and the flags share one 64-bit word: the time takes its top 51 bits,
// which hold any instant within about 35,000 years of 1970 (logger dates are years 1 to 9999,
// archive dates lie within about 3,200 years of 2001).
struct ReadingRow {
    float temperatureValue = 0.0f;  // valid when hasTemperature()
    float humidityValue = 0.0f;     // valid when hasHumidity()

    static constexpr uint8_t kHasDate = 0x01;
    static constexpr uint8_t kHasTemperature = 0x02;
    static constexpr uint8_t kHasHumidity = 0x04;
    static constexpr uint8_t kHasStatus = 0x08;
    static constexpr uint8_t kLowBattery = 0x10;

    // Status bit numbers of the packed USB record's first byte.
    static constexpr int kSignBit = 0;
    static constexpr int kPauseBit = 1;
    static constexpr int kStopBit = 2;
    static constexpr int kSymbolBit = 3;
    static constexpr int kLightBit = 4;
    static constexpr int kShakeBit = 5;
    static constexpr int kHumiSymbolBit = 6;
    static constexpr int kFaultBit = 7;

    // The instants a row can hold, in UTC milliseconds (both ends included).
    static constexpr int64_t kLatestMsecs = (int64_t{1} << 50) - 1;
    static constexpr int64_t kEarliestMsecs = -(int64_t{1} << 50);

    // UTC milliseconds; meaningful when hasDate().
    int64_t utcMsecs() const { return static_cast<int64_t>(word_) >> kTimeShift; }
    // The status byte (bit i = status bit i); meaningful when hasStatusBits().
    uint8_t status() const { return static_cast<uint8_t>(word_ >> kStatusShift); }
    // kHasDate, kHasTemperature ... as set.
    uint8_t flags() const { return static_cast<uint8_t>(word_ & kFlagMask); }

    bool hasDate() const { return flags() & kHasDate; }
    // The instant as a UTC QDateTime; absent without a date.
    std::optional<QDateTime> date() const;
    // Whole seconds since the epoch (rounded down); meaningful when hasDate().
    int64_t utcSeconds() const {
        const int64_t ms = utcMsecs();
        return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    }
    std::optional<float> temperature() const {
        return hasTemperature() ? std::optional<float>(temperatureValue) : std::nullopt;
    }
    std::optional<float> humidity() const {
        return hasHumidity() ? std::optional<float>(humidityValue) : std::nullopt;
    }
    bool hasTemperature() const { return flags() & kHasTemperature; }
    bool hasHumidity() const { return flags() & kHasHumidity; }
    std::optional<uint8_t> statusBits() const {
        return (flags() & kHasStatus) ? std::optional<uint8_t>(status()) : std::nullopt;
    }
    // One status bit (0 or 1), absent without status bits.
    std::optional<int> statusBit(int bit) const {
        return (flags() & kHasStatus) ? std::optional<int>((status() >> bit) & 1) : std::nullopt;
    }
    bool isLowBattery() const { return flags() & kLowBattery; }

    void setDate(const std::optional<QDateTime>& date);
    // An instant outside [kEarliestMsecs, kLatestMsecs] leaves the row without a date.
    void setUtcMsecs(int64_t msecs) {
        if (msecs < kEarliestMsecs || msecs > kLatestMsecs) {
            clearDate();
            return;
        }
        word_ = (static_cast<uint64_t>(msecs) << kTimeShift) | (word_ & kLowMask) | kHasDate;
    }
    void clearDate() { word_ = (word_ & kLowMask) & ~uint64_t{kHasDate}; }
    void setTemperature(std::optional<float> value) {
        set(kHasTemperature, temperatureValue, value);
    }
    void setHumidity(std::optional<float> value) { set(kHasHumidity, humidityValue, value); }
    void setStatusBits(std::optional<uint8_t> bits) {
        word_ = (word_ & ~(uint64_t{0xFF} << kStatusShift)) |
                (uint64_t{bits.value_or(0)} << kStatusShift);
        setFlag(kHasStatus, bits.has_value());
    }
    void setLowBattery(bool value) { setFlag(kLowBattery, value); }

    // An 8-byte packed USB record: the status byte, the logger's local civil time (absent when
    // the fields name no real date), the temperature and humidity in tenths with their signs.
    static ReadingRow fromPacked(const uint8_t* eightBytes);
    // The same for a run of records (a download), converting the dates through `clock`.
    static ReadingRow fromPacked(const uint8_t* eightBytes, DateHelper::LocalToUtc& clock) {
        return decodePacked(eightBytes,
                            [&clock](int y, int mo, int d, int h, int mi, int s, int64_t& utc) {
                                return clock.convert(y, mo, d, h, mi, s, utc);
                            });
    }

    // The reading of a record object, and back. A record whose status bits are only partly set
    // has none here (the archive keeps them only whole).
    static ReadingRow fromRecord(const DeviceDataRecord& record);
    void fillRecord(DeviceDataRecord& record) const;
    std::shared_ptr<DeviceDataRecord> toRecord() const;

    friend bool operator==(const ReadingRow& a, const ReadingRow& b);

  private:
    // The packed record's fields; `toUtc` turns the logger's local civil time into UTC seconds
    // (answering false when the fields name no instant).
    // Inline, as a download decodes every reading through it.
    template <class ToUtc>
    static ReadingRow decodePacked(const uint8_t* b, ToUtc&& toUtc) {
        ReadingRow r;
        r.word_ = (uint64_t{b[0]} << kStatusShift) | kHasStatus | kHasTemperature | kHasHumidity;

        const int second = b[1] >> 2;
        const int year = 2000 + (b[2] & 0x7F);
        const int month = (b[2] >> 7) | ((b[3] & 0x07) << 1);
        const int day = b[3] >> 3;
        const int hour = b[4] & 0x1F;
        const int minute = b[6] & 0x3F;
        // The logger packs its local civil time; a field combination that names no real date or
        // time (month 0, 30 February, hour 31 ...) leaves the date absent.
        if (int64_t utc = 0; toUtc(year, month, day, hour, minute, second, utc)) {
            r.setUtcMsecs(utc * 1000);
        }

        int temperature = (b[5] << 3) | (b[4] >> 5);
        int humidity = (b[7] << 2) | (b[6] >> 6);
        if (b[0] & 0x08) temperature = -temperature;
        if (b[0] & 0x40) humidity = -humidity;
        // Integer negation first: a magnitude of 0 with its sign bit set stays +0.
        r.temperatureValue = tenths(temperature);
        r.humidityValue = tenths(humidity);
        return r;
    }

  public:
    // value / 10.0f for the packed fields (11 and 10 bits with a sign), from a table: a lookup
    // is much cheaper than a division per value, and the table holds the same correctly rounded
    // float divisions, so readings are the same to the bit.
    static constexpr int kMaxTenths = 2047;
    static constexpr std::array<float, 2 * kMaxTenths + 1> kTenthsTable = [] {
        std::array<float, 2 * kMaxTenths + 1> table{};
        for (int value = -kMaxTenths; value <= kMaxTenths; ++value)
            table[value + kMaxTenths] = static_cast<float>(value) / 10.0f;
        return table;
    }();
    static float tenths(int value) { return kTenthsTable[value + kMaxTenths]; }

  private:
    static constexpr int kStatusShift = 5;
    static constexpr int kTimeShift = 13;
    static constexpr uint64_t kFlagMask = 0x1F;
    static constexpr uint64_t kLowMask = (uint64_t{1} << kTimeShift) - 1;  // status and flags

    void setFlag(uint8_t flag, bool on) { word_ = on ? (word_ | flag) : (word_ & ~uint64_t{flag}); }
    void set(uint8_t flag, float& field, std::optional<float> value) {
        field = value.value_or(0.0f);
        setFlag(flag, value.has_value());
    }

    uint64_t word_ = 0;  // time << kTimeShift | status << kStatusShift | flags
};

static_assert(sizeof(ReadingRow) == 16);
