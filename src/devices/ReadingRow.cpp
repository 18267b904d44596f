#include "devices/ReadingRow.h"

#include <cstring>

#include "devices/DeviceDataRecord.h"
#include "until/DateHelper.h"

std::optional<QDateTime> ReadingRow::date() const {
    if (!hasDate()) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(utcMsecs, Qt::UTC);
}

void ReadingRow::setDate(const std::optional<QDateTime>& date) {
    if (date && date->isValid()) {
        setUtcMsecs(date->toMSecsSinceEpoch());
    } else {
        utcMsecs = 0;
        flags &= ~kHasDate;
    }
}

namespace {

// The packed record's fields; `toUtc` turns the logger's local civil time into UTC seconds.
template <class ToUtc>
ReadingRow decodePacked(const uint8_t* b, ToUtc&& toUtc) {
    ReadingRow r;
    r.status = b[0];
    r.flags = ReadingRow::kHasStatus | ReadingRow::kHasTemperature | ReadingRow::kHasHumidity;

    const int second = b[1] >> 2;
    const int year = 2000 + (b[2] & 0x7F);
    const int month = (b[2] >> 7) | ((b[3] & 0x07) << 1);
    const int day = b[3] >> 3;
    const int hour = b[4] & 0x1F;
    const int minute = b[6] & 0x3F;
    // The logger packs its local civil time; a field combination that names no real date or
    // time (month 0, 30 February, hour 31 ...) leaves the date absent.
    if (const std::optional<int64_t> utc = toUtc(year, month, day, hour, minute, second)) {
        r.setUtcMsecs(*utc * 1000);
    }

    int temperature = (b[5] << 3) | (b[4] >> 5);
    int humidity = (b[7] << 2) | (b[6] >> 6);
    if (b[0] & 0x08) temperature = -temperature;
    if (b[0] & 0x40) humidity = -humidity;
    // Integer negation first: a magnitude of 0 with its sign bit set stays +0.
    r.temperatureValue = static_cast<float>(temperature) / 10.0f;
    r.humidityValue = static_cast<float>(humidity) / 10.0f;
    return r;
}

}  // namespace

ReadingRow ReadingRow::fromPacked(const uint8_t* b) {
    return decodePacked(b, &DateHelper::utcSecondsFromLocalFields);
}

ReadingRow ReadingRow::fromPacked(const uint8_t* b, DateHelper::LocalToUtc& clock) {
    return decodePacked(b, clock);
}

ReadingRow ReadingRow::fromRecord(const DeviceDataRecord& record) {
    ReadingRow r;
    r.setDate(record.date);
    r.setTemperature(record.Temperature);
    r.setHumidity(record.Humidity);
    r.setStatusBits(record.statusBits());
    r.setLowBattery(record.isLowBattery);
    return r;
}

void ReadingRow::fillRecord(DeviceDataRecord& record) const {
    record.date = date();
    record.Temperature = temperature();
    record.Humidity = humidity();
    record.isLowBattery = isLowBattery();
    if (const auto bits = statusBits()) {
        record.setStatusBits(*bits);
    } else {
        record.clearStatusBits();
    }
}

std::shared_ptr<DeviceDataRecord> ReadingRow::toRecord() const {
    auto record = std::make_shared<DeviceDataRecord>();
    fillRecord(*record);
    return record;
}

bool operator==(const ReadingRow& a, const ReadingRow& b) {
    // Absent parts compare equal whatever their storage holds; floats compare bit for bit, so a
    // stored NaN equals itself.
    auto sameFloat = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return a.flags == b.flags && (!a.hasDate() || a.utcMsecs == b.utcMsecs) &&
           (!a.hasTemperature() || sameFloat(a.temperatureValue, b.temperatureValue)) &&
           (!a.hasHumidity() || sameFloat(a.humidityValue, b.humidityValue)) &&
           (!(a.flags & ReadingRow::kHasStatus) || a.status == b.status);
}
