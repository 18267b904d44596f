#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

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

    // The header of object `index`; false when the index or the object is malformed.
    bool object(uint64_t index, Object* out) const;

    // References inside containers (k < count); the result still has to pass object().
    uint64_t arrayRef(const Object& array, uint64_t k) const {
        return readBigEndian(array.payload + k * refSize_, refSize_);
    }
    uint64_t dictKeyRef(const Object& dict, uint64_t k) const {
        return readBigEndian(dict.payload + k * refSize_, refSize_);
    }
    uint64_t dictValueRef(const Object& dict, uint64_t k) const {
        return readBigEndian(dict.payload + (dict.count + k) * refSize_, refSize_);
    }

    // Scalar values of an object of the matching type.
    bool integer(const Object& object, int64_t* value) const;  // false beyond 64-bit range
    double real(const Object& object) const;                   // Real or Date
    uint64_t uid(const Object& object) const { return readBigEndian(object.payload, object.width); }
    bool string(const Object& object, QString* text) const;  // false for non-ASCII in ASCII
    QByteArray data(const Object& object) const;

  private:
    // Inline: every reference and offset of an archive goes through it.
    uint64_t readBigEndian(uint64_t offset, int width) const {
        const unsigned char* p = data_ + offset;
        switch (width) {
            case 1:
                return p[0];
            case 2:
                return (uint64_t(p[0]) << 8) | p[1];
            case 4:
                return (uint64_t(p[0]) << 24) | (uint64_t(p[1]) << 16) | (uint64_t(p[2]) << 8) |
                       p[3];
            default: {
                uint64_t value = 0;
                for (int i = 0; i < width; ++i) value = (value << 8) | p[i];
                return value;
            }
        }
    }

    const unsigned char* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t objectCount_ = 0;
    uint64_t topObject_ = 0;
    uint64_t tableOffset_ = 0;
    int offsetSize_ = 0;
    int refSize_ = 0;
};
