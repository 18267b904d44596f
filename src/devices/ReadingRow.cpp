/*
 * Connects the packed reading to the rest of the program: a QDateTime view of its time, decoding
 * of one 8-byte USB record with a per-call local-to-UTC conversion, and field-by-field copying to
 * and from DeviceDataRecord. In every direction, an absent part stays absent.
 */
#include "devices/ReadingRow.h"

#include <cstring>

#include "base/DateHelper.h"
#include "devices/DeviceDataRecord.h"

std::optional<QDateTime> ReadingRow::date() const {
    if (!hasDate()) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(utcMsecs(), Qt::UTC);
}

void ReadingRow::setDate(const std::optional<QDateTime>& date) {
    // An invalid QDateTime counts as no date; a valid one outside the row's range is dropped by
    // setUtcMsecs as well.
    if (date && date->isValid()) {
        setUtcMsecs(date->toMSecsSinceEpoch());
    } else {
        clearDate();
    }
}

ReadingRow ReadingRow::fromPacked(const uint8_t* b) {
    return decodePacked(b, [](int y, int mo, int d, int h, int mi, int s, int64_t& utc) {
        // Each call converts on its own through DateHelper, unlike the clock overload, which suits
        // a single record. Fields that name no instant answer false and leave the date absent.
        const auto answer = DateHelper::utcSecondsFromLocalFields(y, mo, d, h, mi, s);
        if (answer) utc = *answer;
        return answer.has_value();
    });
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
    // Absent status bits are cleared on the record rather than left alone, so filling a reused
    // record keeps no stale bits.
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
    // Flags are compared first, so b's parts are known to be present wherever a's are tested.
    return a.flags() == b.flags() && (!a.hasDate() || a.utcMsecs() == b.utcMsecs()) &&
           (!a.hasTemperature() || sameFloat(a.temperatureValue, b.temperatureValue)) &&
           (!a.hasHumidity() || sameFloat(a.humidityValue, b.humidityValue)) &&
           (!(a.flags() & ReadingRow::kHasStatus) || a.status() == b.status());
}
