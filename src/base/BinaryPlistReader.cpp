/*
 * Checks a binary property list's header and trailer once, then decodes single objects on demand
 * for the inline accessors of the header. open() must succeed first: it fixes the object count,
 * the offset table's position and the two integer widths that offsetOf(), objectAt() and the value
 * readers rely on. objectAt() turns a marker byte into an Object whose count and payload are
 * proven to end before the offset table, so integer(), string() and data() read inside the buffer
 * without checks of their own.
 */
#include "base/BinaryPlistReader.h"

#include <bit>
#include <cstring>
#include <limits>

namespace {
constexpr uint64_t kTrailerSize = 32;
}  // namespace

bool BinaryPlistReader::open(const char* data, uint64_t size, QString* error) {
    auto refuse = [error](const char* why) {
        if (error) *error = QString::fromLatin1(why);
        return false;
    };
    // State is reset before any check, so after a refusal objectCount_ is 0 and offsetOf() turns
    // every index away.
    data_ = reinterpret_cast<const unsigned char*>(data);
    size_ = size;
    objectCount_ = 0;
    // The smallest accepted file is 42 bytes: the 8-byte header, one object byte, one offset-table
    // byte and the 32-byte trailer.
    if (!data || size < kHeaderSize + 1 + 1 + kTrailerSize ||
        std::memcmp(data, "bplist00", kHeaderSize) != 0) {
        return refuse("not a binary property list");
    }
    const uint64_t trailer = size - kTrailerSize;
    // Trailer bytes 6 and 7 hold the offset and reference widths; bytes 8, 16 and 24 hold the
    // object count, top object and table offset, the last ending at the buffer's end.
    offsetSize_ = data_[trailer + 6];
    refSize_ = data_[trailer + 7];
    const uint64_t count = readBigEndian(trailer + 8, 8);
    const uint64_t top = readBigEndian(trailer + 16, 8);
    const uint64_t table = readBigEndian(trailer + 24, 8);
    // Widths of 1 to 8 keep the shifts computed below between 0 and 56; a width of 0 would need a
    // shift of 64, which C++ leaves undefined.
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) {
        return refuse("property list trailer is damaged");
    }
    // Objects lie between the header and the offset table, which ends at the trailer.
    if (table <= kHeaderSize || table >= trailer || count == 0 ||
        count > (trailer - table) / offsetSize_ || top >= count) {
        return refuse("property list trailer is damaged");
    }
    objectCount_ = count;
    topObject_ = top;
    tableOffset_ = table;
    // For example, 2-byte offsets give a shift of 48, leaving the top two bytes of an 8-byte
    // big-endian load.
    offsetShift_ = static_cast<uint8_t>(64 - 8 * offsetSize_);
    refShift_ = static_cast<uint8_t>(64 - 8 * refSize_);
    return true;
}

bool BinaryPlistReader::objectAt(uint64_t offset, Object* out) const {
    // Every payload must end before the offset table, not merely inside the buffer.
    const uint64_t end = tableOffset_;
    const uint8_t marker = data_[offset];
    const uint8_t type = marker >> 4;
    const uint8_t info = marker & 0x0F;
    uint64_t payload = offset + 1;
    *out = Object{};

    auto fixed = [&](Type t, int width) {
        if (static_cast<uint64_t>(width) > end - payload) return false;
        out->type = t;
        out->width = static_cast<uint8_t>(width);
        out->payload = payload;
        return true;
    };
    // Containers, texts and data carry an element count, inline or as a following integer.
    auto counted = [&](Type t, uint64_t unitSize) {
        uint64_t count = info;
        // Nibble 15 means the count follows as an integer object of 1, 2, 4 or 8 bytes: 0x5F 0x10
        // 0x14 is a 20-character ASCII text starting two bytes after the marker.
        if (info == 0x0F) {
            if (payload >= end) return false;
            const uint8_t countMarker = data_[payload];
            if ((countMarker >> 4) != 0x1 || (countMarker & 0x0F) > 3) return false;
            const int width = 1 << (countMarker & 0x0F);
            if (static_cast<uint64_t>(width) > end - payload - 1) return false;
            count = readBigEndian(payload + 1, width);
            payload += 1 + width;
        }
        // Dividing the room by the unit size keeps a huge count from overflowing count × unitSize.
        if (count > (end - payload) / unitSize) return false;
        out->type = t;
        out->count = count;
        out->payload = payload;
        return true;
    };

    switch (type) {
        case 0x0:
            if (info == 0x0) return true;  // null
            if (info == 0x8 || info == 0x9) {
                out->type = Type::Bool;
                out->boolValue = info == 0x9;
                return true;
            }
            return false;
        case 0x1:
            // Integers take 1, 2, 4, 8 or 16 bytes (nibble 0 to 4); references below take nibble +
            // 1 bytes.
            return info <= 4 && fixed(Type::Int, 1 << info);
        case 0x2:
            return (info == 2 || info == 3) && fixed(Type::Real, 1 << info);
        case 0x3:
            return info == 3 && fixed(Type::Date, 8);
        case 0x4:
            return counted(Type::Data, 1);
        case 0x5:
            if (!counted(Type::String, 1)) return false;
            out->width = 1;
            return true;
        case 0x6:
            if (!counted(Type::String, 2)) return false;
            out->width = 2;
            return true;
        case 0x8:
            return info <= 7 && fixed(Type::Uid, info + 1);
        case 0xA:
            return counted(Type::Array, refSize_);
        case 0xC:
            return counted(Type::Set, refSize_);
        case 0xD:
            // Each dictionary pair holds a key reference and a value reference.
            return counted(Type::Dict, 2 * refSize_);
        default:
            return false;
    }
}

bool BinaryPlistReader::integer(const Object& object, int64_t* value) const {
    if (object.width <= 8) {
        // 1, 2 and 4 bytes are unsigned; 8 bytes are two's complement.
        *value = static_cast<int64_t>(readBigEndian(object.payload, object.width));
        return true;
    }
    // 16 bytes: a 128-bit two's complement number; take it only when it fits 64 bits.
    const uint64_t high = readBigEndian(object.payload, 8);
    const uint64_t low = readBigEndian(object.payload + 8, 8);
    // For -5 in 16 bytes, high is all ones and low's top bit is set, so it is accepted; 2^64 has
    // high 1 and is refused.
    const bool negative = static_cast<int64_t>(low) < 0;
    if (high != (negative ? std::numeric_limits<uint64_t>::max() : 0)) return false;
    *value = static_cast<int64_t>(low);
    return true;
}

bool BinaryPlistReader::string(const Object& object, QString* text) const {
    const unsigned char* p = data_ + object.payload;
    const qsizetype count = static_cast<qsizetype>(object.count);
    // One-byte texts must be ASCII; any byte of 0x80 or above is refused rather than read as
    // Latin-1.
    if (object.width == 1) {
        for (qsizetype i = 0; i < count; ++i) {
            if (p[i] >= 0x80) return false;
        }
        *text = QString::fromLatin1(reinterpret_cast<const char*>(p), count);
        return true;
    }
    QString result(count, Qt::Uninitialized);
    char16_t* units = reinterpret_cast<char16_t*>(result.data());
    // Two-byte texts are big-endian UTF-16, assembled one unit at a time from the high and low
    // byte.
    for (qsizetype i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1]);
    }
    *text = std::move(result);
    return true;
}

QByteArray BinaryPlistReader::data(const Object& object) const {
    return QByteArray(reinterpret_cast<const char*>(data_ + object.payload),
                      static_cast<qsizetype>(object.count));
}
