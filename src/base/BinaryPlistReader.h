#pragma once

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstdint>
#include <cstring>

// Reads a binary property list ("bplist00") in place, one object at a time, without building a
// tree. Every offset, count and reference is checked against the buffer before it is used, so a
// malformed or hostile file gives a refusal, never a read outside the buffer. Nothing here
// recurses: a caller that walks nested containers bounds its own depth.
//
// The keyed unarchiver reads archives with this class rather than through libplist: libplist
// 2.2 builds the whole tree up front with linked lists (slow on large archives, and deep nesting
// recurses inside the library), while an unarchiver only visits what its objects ask for.
class BinaryPlistReader {
  public:
    enum class Type : uint8_t { Null, Bool, Int, Real, Date, Data, String, Uid, Array, Set, Dict };

    struct Object {
        Type type = Type::Null;
        bool boolValue = false;
        uint8_t width = 0;     // Int, Real, Date, Uid: value bytes; String: 1 ASCII, 2 UTF-16
        uint64_t count = 0;    // Data, String: units; Array, Set: elements; Dict: pairs
        uint64_t payload = 0;  // offset of the first byte after the marker (and its count)
    };

    // Checks the header and the trailer. The buffer must outlive the reader.
    bool open(const char* data, uint64_t size, QString* error);

    uint64_t objectCount() const { return objectCount_; }
    uint64_t topObject() const { return topObject_; }

    // The header of object `index`; false when the index or the object is malformed. Inline for
    // the kinds an archive is mostly made of (references, reals, small dictionaries): every
    // value an unarchiver reads goes through here several times.
    [[gnu::always_inline]] bool object(uint64_t index, Object* out) const {
        const uint64_t offset = offsetOf(index);
        if (!offset) return false;
        const uint8_t marker = data_[offset];
        const uint8_t info = marker & 0x0F;
        const uint64_t payload = offset + 1;
        const uint64_t room = tableOffset_ - payload;
        switch (marker >> 4) {
            case 0x8:  // reference
                if (info > 7 || uint64_t(info) + 1 > room) return false;
                *out = Object{Type::Uid, false, uint8_t(info + 1), 0, payload};
                return true;
            case 0x2:  // real of 4 or 8 bytes
                if ((info != 2 && info != 3) || (uint64_t{1} << info) > room) return false;
                *out = Object{Type::Real, false, uint8_t(1 << info), 0, payload};
                return true;
            case 0xD:  // dictionary with an inline count (under 15 pairs: no overflow)
                if (info == 0x0F) break;
                if (uint64_t(info) * 2 * refSize_ > room) return false;
                *out = Object{Type::Dict, false, 0, info, payload};
                return true;
            default:
                break;
        }
        return objectAt(offset, out);
    }

    // The value of object `index` when it is a reference (a UID); false for any other object
    // and wherever object() answers false.
    [[gnu::always_inline]] bool uidAt(uint64_t index, uint64_t* value) const {
        const uint64_t offset = offsetOf(index);
        if (!offset || (data_[offset] >> 4) != 0x8) return false;
        const uint8_t info = data_[offset] & 0x0F;
        if (info > 7 || uint64_t(info) + 1 > tableOffset_ - offset - 1) return false;
        *value = readBigEndian(offset + 1, info + 1);
        return true;
    }
    // The value of object `index` when it is a real; false for any other object and wherever
    // object() answers false.
    [[gnu::always_inline]] bool realAt(uint64_t index, double* value) const {
        const uint64_t offset = offsetOf(index);
        if (!offset) return false;
        const uint8_t marker = data_[offset];
        if (marker == 0x23 && 8 <= tableOffset_ - offset - 1) {
            *value = std::bit_cast<double>(readBigEndian(offset + 1, 8));
            return true;
        }
        if (marker == 0x22 && 4 <= tableOffset_ - offset - 1) {
            *value = std::bit_cast<float>(static_cast<uint32_t>(readBigEndian(offset + 1, 4)));
            return true;
        }
        return false;
    }

    // References inside containers (k < count); the result still has to pass object().
    [[gnu::always_inline]] uint64_t arrayRef(const Object& array, uint64_t k) const {
        return load(array.payload + k * refSize_) >> refShift_;
    }
    [[gnu::always_inline]] uint64_t dictKeyRef(const Object& dict, uint64_t k) const {
        return load(dict.payload + k * refSize_) >> refShift_;
    }
    [[gnu::always_inline]] uint64_t dictValueRef(const Object& dict, uint64_t k) const {
        return load(dict.payload + (dict.count + k) * refSize_) >> refShift_;
    }

    // The raw bytes and the width of a reference, for callers that compare a container's
    // references (`payload` and `count` of a checked container bound them).
    const unsigned char* bytes() const { return data_; }
    int refSize() const { return int(refSize_); }

    // Scalar values of an object of the matching type.
    bool integer(const Object& object, int64_t* value) const;  // false beyond 64-bit range
    // Real or Date.
    [[gnu::always_inline]] double real(const Object& object) const {
        if (object.width == 4) {
            return std::bit_cast<float>(static_cast<uint32_t>(readBigEndian(object.payload, 4)));
        }
        return std::bit_cast<double>(readBigEndian(object.payload, 8));
    }
    [[gnu::always_inline]] uint64_t uid(const Object& object) const {
        return readBigEndian(object.payload, object.width);
    }
    bool string(const Object& object, QString* text) const;  // false for non-ASCII in ASCII
    QByteArray data(const Object& object) const;

  private:
    static constexpr uint64_t kHeaderSize = 8;

    // Where object `index` begins, or 0 (never an object's offset) when the index or the offset
    // lies outside the objects.
    [[gnu::always_inline]] uint64_t offsetOf(uint64_t index) const {
        if (index >= objectCount_) return 0;
        const uint64_t offset = load(tableOffset_ + index * offsetSize_) >> offsetShift_;
        return offset >= kHeaderSize && offset < tableOffset_ ? offset : 0;
    }

    // The header of the object at `offset` (already checked to lie among the objects).
    bool objectAt(uint64_t offset, Object* out) const;

    // A big-endian value of 1 to 8 bytes. Inline: every reference and offset of an archive goes
    // through it. Every value read lies among the objects, in the offset table or in the
    // trailer, and only the trailer's 32 bytes follow the table: the 8 bytes from the start of
    // any value are inside the buffer, so one load reads a value of any width (the top `width`
    // bytes of load()).
    [[gnu::always_inline]] uint64_t readBigEndian(uint64_t offset, int width) const {
        return load(offset) >> (64 - 8 * width);
    }
    [[gnu::always_inline]] uint64_t load(uint64_t offset) const {
        uint64_t value = 0;
        std::memcpy(&value, data_ + offset, sizeof value);
        if constexpr (std::endian::native == std::endian::little) value = __builtin_bswap64(value);
        return value;
    }

    const unsigned char* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t tableOffset_ = 0;
    uint64_t offsetSize_ = 0;
    uint64_t refSize_ = 0;
    // 64 - 8 × the sizes: load() shifted so gives an offset or a reference.
    uint8_t offsetShift_ = 0;
    uint8_t refShift_ = 0;
};
