#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/Archivable.h"
#include "base/KeyedUnarchiver.h"
#include "devices/ReadingRow.h"

// One reading of a logger: when it was taken, the temperature, the humidity, the status bits a
// USB logger stores with each reading, and the flag the USB reader sets when it dropped a faulty
// value. Records are shared by reference (std::shared_ptr) between the logger object and its
// statistics and are never changed once the reader has handed them on.
class DeviceDataRecord : public Archivable {
  public:
    // Set by the USB reader when it found the reading faulty and removed the faulty value; the
    // record tables then show a missing value as "NC" instead of "故障".
    bool isLowBattery = false;

    // Status bits of a packed USB record, each 0 or 1; absent on serial and restored records
    // that were archived without them.
    std::optional<int> SignBit;         // bit 0: mark set on the logger
    std::optional<int> PauseBit;        // bit 1: the logger was paused
    std::optional<int> StopBit;         // bit 2: the logger was stopped
    std::optional<int> SymbolBit;       // bit 3: temperature negative
    std::optional<int> lightSymbolBit;  // bit 4
    std::optional<int> shakeSymbolBit;  // bit 5
    std::optional<int> faultSymbolBit;  // bit 7: the logger flagged the reading as faulty
    std::optional<int> HumiSymbolBit;   // bit 6: humidity negative

    // When the reading was taken, as an instant (Qt::UTC time spec).
    std::optional<QDateTime> date;
    // Degrees in the logger's configured unit, tenths resolution; absent when not measured.
    std::optional<float> Temperature;
    // %RH (or the second temperature on two-probe serial loggers); absent when not measured.
    std::optional<float> Humidity;

    // Size of a packed USB record.
    static constexpr int kPackedSize = 8;
    // Serial record word meaning "not measured".
    static constexpr int16_t kComNotMeasured = 8888;

    // A new record decoded from an 8-byte packed USB record, or null when its date is not a
    // valid date.
    static std::shared_ptr<DeviceDataRecord> initWithByte(const uint8_t* eightBytes);

    // Fills the status bits, date, Temperature and Humidity from an 8-byte packed USB record.
    // Never fails; an invalid date leaves `date` absent.
    void fromByte(const uint8_t* eightBytes);

    // Fills the record from a serial record: `date` first (an invalid date leaves it absent; a
    // valid one is stored as a UTC instant), then the temperature word (2 bytes)
    // and, when `length` is 4 or more, the humidity word; a word of 8888 leaves its value absent.
    // A record shorter than 2 bytes sets only the date.
    void fromComByte(const uint8_t* bytes, int length, const QDateTime& date);

    // "<date>-<Temperature>,<Humidity>" for diagnostics; "(null)" stands for an absent value.
    QString description() const;
    QString debugDescription() const;

    // All eight status bits as one byte (bit i = status bit i), or absent unless all eight are
    // present.
    std::optional<uint8_t> statusBits() const;
    void setStatusBits(uint8_t bits);
    void clearStatusBits();

    // Archivable: class "DeviceDataRecord"; keys "date", "Temperature", "Humidity",
    // "isLowBattery" and, when the status bits are present, "statusBits".
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // The keys initWithCoder decodes, with the decode operation it uses for each, for reading a
    // long list of records without decoding each one (KeyedUnarchiver::decodeObjectSequence).
    static std::span<const KeyedUnarchiver::Field> archiveFields();
    // The reading of a record whose archiveFields() values were read so: the same row as
    // initWithCoder and ReadingRow::fromRecord make. False, with `row` untouched, where
    // initWithCoder refuses the values. Inline: a long read makes every reading through it.
    static bool readingFromFields(const KeyedUnarchiver::FieldValue* values, ReadingRow* row) {
        enum { kDate, kTemperature, kHumidity, kLowBattery, kBits };  // archiveFields() order
        const KeyedUnarchiver::FieldValue& bits = values[kBits];
        if (bits.present && (bits.integer < 0 || bits.integer > 0xFF)) return false;
        ReadingRow reading;
        // An instant the row cannot hold leaves it without a date, as ReadingRow::setDate does.
        if (values[kDate].present) reading.setUtcMsecs(values[kDate].integer);
        if (values[kTemperature].present)
            reading.setTemperature(static_cast<float>(values[kTemperature].real));
        if (values[kHumidity].present)
            reading.setHumidity(static_cast<float>(values[kHumidity].real));
        if (bits.present) reading.setStatusBits(static_cast<uint8_t>(bits.integer));
        reading.setLowBattery(values[kLowBattery].present && values[kLowBattery].integer);
        *row = reading;
        return true;
    }
};

using DeviceDataRecordPtr = std::shared_ptr<DeviceDataRecord>;
