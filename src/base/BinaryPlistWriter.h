#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Builds a binary property list ("bplist00") object by object and lays it out in one pass at the
// end. Objects are numbered in the order they are added; containers refer to earlier or later
// objects by number. Texts, integers, reals and booleans are stored once per distinct value, as
// other writers of the format do, which keeps archives with many repeated readings small.
//
// The keyed archiver writes its archives with this class rather than through libplist: libplist
// 2.2 serialises through a fixed-size hash table and reads through linked lists, which makes a
// logger archive with 100,000 readings take seconds instead of milliseconds.
class BinaryPlistWriter {
  public:
    using Ref = uint32_t;

    Ref addString(const QString& text);
    Ref addInteger(int64_t value);
    Ref addReal(double value, bool share = true);  // share: store equal values once
    Ref addBool(bool value);
    Ref addUid(uint64_t value);  // not shared: callers keep their own table of UIDs
    Ref addData(const QByteArray& bytes);
    Ref addArray(const Ref* refs, size_t count);
    // `keyValues` holds `count` pairs: key reference, value reference.
    Ref addDict(const Ref* keyValues, size_t count);

    size_t objectCount() const { return objectCount_; }

    // The whole property list with `top` as its top object. Ends the writer.
    QByteArray finish(Ref top);

  private:
    // Open-addressing map from a 64-bit value to an object number, for the shared scalars.
    class ValueTable {
      public:
        Ref find(uint64_t key) const;
        void insert(uint64_t key, Ref ref);

      private:
        void grow();
        std::vector<uint64_t> keys_;
        std::vector<Ref> refs_;  // kNone marks a free slot
        size_t used_ = 0;
    };
    static constexpr Ref kNone = 0xFFFFFFFFu;

    // Objects are stored in order, as they will be written, in chunks that never split an
    // object; references inside containers take four bytes until finish() knows their width.
    // Chunks, unlike one growing buffer, are never copied while the archive grows.
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t used = 0;
    };
    // Room for one object of `size` bytes; counts the object.
    char* newObject(size_t size);
    static size_t countedSize(uint64_t count, size_t unit);  // marker, count and units
    static char* putCountedMarker(char* out, uint8_t type, uint64_t count);

    std::vector<Chunk> chunks_;
    uint64_t objectCount_ = 0;
    uint64_t bodySize_ = 0;  // with four-byte references
    uint64_t refCount_ = 0;  // references inside containers
    QHash<QString, Ref> strings_;
    ValueTable integers_;
    ValueTable reals_;
    Ref bools_[2] = {kNone, kNone};
};
