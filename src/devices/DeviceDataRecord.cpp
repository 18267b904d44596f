/*
 * Fills one logger reading from a packed USB record or a serial record, converts its eight
 * status-bit fields to one byte and back, and writes it to or reads it from a keyed archive. The
 * member-pointer table maps bit i of the status byte to one field, so statusBits, setStatusBits
 * and clearStatusBits all walk the same order. encodeWithCoder writes the keys that initWithCoder
 * reads. archiveFields lists those keys in the order that readingFromFields in the header indexes
 * them, so a key added or reordered here must change in all of these places together.
 */
#include "devices/DeviceDataRecord.h"

#include <cfloat>
#include <cmath>

#include "base/DateHelper.h"
#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "devices/ReadingRow.h"

namespace {

// Status-bit fields by bit number of the packed record's first byte.
constexpr std::optional<int> DeviceDataRecord::*kStatusBitFields[8] = {
    &DeviceDataRecord::SignBit,        &DeviceDataRecord::PauseBit,
    &DeviceDataRecord::StopBit,        &DeviceDataRecord::SymbolBit,
    &DeviceDataRecord::lightSymbolBit, &DeviceDataRecord::shakeSymbolBit,
    &DeviceDataRecord::HumiSymbolBit,  &DeviceDataRecord::faultSymbolBit,
};

// Stored keys; the same strings for every record, so the unarchiver knows them by their storage.
const QString kDateKey = QStringLiteral("date");
const QString kTemperatureKey = QStringLiteral("Temperature");
const QString kHumidityKey = QStringLiteral("Humidity");
const QString kLowBatteryKey = QStringLiteral("isLowBattery");
const QString kStatusBitsKey = QStringLiteral("statusBits");

// Prints seven significant digits in general format, so 25.5 prints as "25.5". An absent value
// prints "(null)", as a missing date does in debugDescription.
QString describe(const std::optional<float>& value) {
    return value ? QString::number(static_cast<double>(*value), 'g', 7) : QStringLiteral("(null)");
}

}  // namespace

// The record is filled before the date check, so a packed record whose date decodes to nothing
// gives null instead of a record without a date.
std::shared_ptr<DeviceDataRecord> DeviceDataRecord::initWithByte(const uint8_t* eightBytes) {
    auto record = std::make_shared<DeviceDataRecord>();
    record->fromByte(eightBytes);
    if (!record->date) return nullptr;
    return record;
}

void DeviceDataRecord::fromByte(const uint8_t* b) {
    // The store's decoder is the one decoder of packed records.
    const ReadingRow reading = ReadingRow::fromPacked(b);
    setStatusBits(reading.status());
    date = reading.date();
    Temperature = reading.temperatureValue;
    Humidity = reading.humidityValue;
}

void DeviceDataRecord::fromComByte(const uint8_t* bytes, int length, const QDateTime& when) {
    // An invalid date stands for "no date"; a valid one is kept as a UTC instant like every
    // other record date.
    if (!when.isValid()) {
        date.reset();
    } else {
        date = when.timeSpec() == Qt::UTC ? when : when.toUTC();
    }
    // Reads a big-endian signed 16-bit word in tenths: bytes 0x00 0xFA give 250, which is 25.0;
    // bytes 0xFF 0x9C give -100, which is -10.0.
    auto word = [bytes](int offset) {
        return static_cast<int16_t>(
            static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]));
    };
    if (length >= 2) {
        const int16_t t = word(0);
        // A word of 8888, or a record too short to hold it, leaves Temperature as it was, which is
        // absent on a fresh record.
        if (t != kComNotMeasured) Temperature = static_cast<float>(t) / 10.0f;
    }
    if (length >= 4) {
        const int16_t h = word(2);
        if (h != kComNotMeasured) Humidity = static_cast<float>(h) / 10.0f;
    }
}

QString DeviceDataRecord::description() const {
    return debugDescription();
}

QString DeviceDataRecord::debugDescription() const {
    const QString dateText =
        date ? date->toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"))
             : QStringLiteral("(null)");
    return QStringLiteral("%1-%2,%3").arg(dateText, describe(Temperature), describe(Humidity));
}

// Gives up as soon as any field is absent. Otherwise SignBit 1 and StopBit 1 with the rest 0 give
// 0b101, that is 5.
std::optional<uint8_t> DeviceDataRecord::statusBits() const {
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i) {
        const std::optional<int>& bit = this->*kStatusBitFields[i];
        if (!bit) return std::nullopt;
        if (*bit) bits |= static_cast<uint8_t>(1u << i);
    }
    return bits;
}

// Each field gets 0 or 1 from its own bit, so 5 sets SignBit and StopBit to 1 and the other six
// fields to 0.
void DeviceDataRecord::setStatusBits(uint8_t bits) {
    for (int i = 0; i < 8; ++i) this->*kStatusBitFields[i] = (bits >> i) & 1;
}

void DeviceDataRecord::clearStatusBits() {
    for (auto field : kStatusBitFields) (this->*field).reset();
}

QStringList DeviceDataRecord::archiveClassHierarchy() const {
    static const QStringList hierarchy{QStringLiteral("DeviceDataRecord"),
                                       QStringLiteral("NSObject")};
    return hierarchy;
}

void DeviceDataRecord::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeDate(kDateKey, date);
    coder.encodeRealNumber(kTemperatureKey,
                           Temperature ? std::optional<double>(*Temperature) : std::nullopt);
    coder.encodeRealNumber(kHumidityKey,
                           Humidity ? std::optional<double>(*Humidity) : std::nullopt);
    coder.encodeBool(kLowBatteryKey, isLowBattery);
    // The status bits (pause, stop, fault marks ...) would otherwise be lost on every save and
    // export; they travel as one byte under a key of their own, which older readers ignore.
    if (const std::optional<uint8_t> bits = statusBits())
        coder.encodeInteger(kStatusBitsKey, *bits);
}

void DeviceDataRecord::initWithCoder(KeyedUnarchiver& coder) {
    date = coder.decodeDate(kDateKey);
    Temperature = coder.decodeFloatNumber(kTemperatureKey);
    Humidity = coder.decodeFloatNumber(kHumidityKey);
    // When the date or a number failed to decode, the low-battery flag and the status bits keep
    // their previous values.
    if (coder.failed()) return;
    isLowBattery = coder.decodeBool(kLowBatteryKey);
    if (coder.containsValueForKey(kStatusBitsKey)) {
        const int64_t bits = coder.decodeInteger(kStatusBitsKey);
        if (coder.failed()) return;
        // A stored value outside one byte fails the whole decode; readingFromFields refuses the
        // same case.
        if (bits < 0 || bits > 0xFF) {
            coder.fail(QStringLiteral("statusBits out of range"));
            return;
        }
        setStatusBits(static_cast<uint8_t>(bits));
    }
}

std::span<const KeyedUnarchiver::Field> DeviceDataRecord::archiveFields() {
    using Kind = KeyedUnarchiver::FieldKind;
    // The order must match the index enum in readingFromFields, which reads values by position
    // with the status bits last.
    static const KeyedUnarchiver::Field fields[] = {
        {kDateKey, Kind::Date},       {kTemperatureKey, Kind::Float},  {kHumidityKey, Kind::Float},
        {kLowBatteryKey, Kind::Bool}, {kStatusBitsKey, Kind::Integer},
    };
    return fields;
}
