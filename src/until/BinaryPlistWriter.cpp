/*
 * Builds a binary property list in memory and serialises it in one pass. Each add call appends one
 * object and returns its index (its Ref) for use inside later arrays and dicts. Encoded scalar
 * bytes go to scalars_, container references to refs_, and objects_ records each object's kind
 * with where its bytes or refs start and how many there are. Strings, integers, reals and the two
 * booleans are shared by value, so adding an equal value again returns the earlier Ref. finish()
 * then sizes everything, picks the reference and offset widths, and writes the header, the
 * objects, the offset table and the trailer.
 */
#include "until/BinaryPlistWriter.h"

#include <bit>
#include <cstring>

namespace {

// Object type nibbles of the binary property list format.
constexpr uint8_t kTypeInt = 0x1;
constexpr uint8_t kTypeData = 0x4;
constexpr uint8_t kTypeAscii = 0x5;
constexpr uint8_t kTypeUtf16 = 0x6;
constexpr uint8_t kTypeUid = 0x8;
constexpr uint8_t kTypeArray = 0xA;
constexpr uint8_t kTypeDict = 0xD;

// The narrowest of 1, 2, 4 and 8 bytes that holds `value`.
int widthFor(uint64_t value) {
    // Example: 300 needs 2 bytes and 70000 needs 4.
    if (value <= 0xFFu) return 1;
    if (value <= 0xFFFFu) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

// Gives the exponent stored in an int marker's low nibble: widths 1, 2, 4 and 8 map to 0 to 3.
int log2Width(int width) { return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3; }

// Bytes taken by a marker with its element count.
uint64_t markerSize(uint64_t count) { return count < 15 ? 1 : 2 + widthFor(count); }

// Advances `out` past the `width` bytes it writes, so calls can be chained on one cursor.
void putBigEndian(char*& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) *out++ = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Must write exactly markerSize(count) bytes, because finish() lays out offsets from markerSize
// before writing anything.
void putMarker(char*& out, uint8_t type, uint64_t count) {
    if (count < 15) {
        *out++ = static_cast<char>((type << 4) | count);
        return;
    }
    *out++ = static_cast<char>((type << 4) | 0xF);
    // Example: a count of 300 writes 0xF in the type byte, then int marker 0x11, then 0x01 0x2C,
    // which is 4 bytes.
    const int width = widthFor(count);
    *out++ = static_cast<char>((kTypeInt << 4) | log2Width(width));
    putBigEndian(out, count, width);
}

// Scrambles all 64 key bits into the low bits, because only the low bits select a slot.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

// Linear probing over a power-of-two table. An empty slot ends the search, since entries are never
// removed.
BinaryPlistWriter::Ref BinaryPlistWriter::ValueTable::find(uint64_t key) const {
    if (keys_.empty()) return kNone;
    const size_t mask = keys_.size() - 1;
    // The loop always ends: insert() keeps the table at most half full, so an empty slot is always
    // reached.
    for (size_t i = mix(key) & mask;; i = (i + 1) & mask) {
        if (refs_[i] == kNone) return kNone;
        if (keys_[i] == key) return refs_[i];
    }
}

// Does not look for an existing key; callers run find() first, so each key is stored once.
void BinaryPlistWriter::ValueTable::insert(uint64_t key, Ref ref) {
    // Grows before the load would pass one half.
    if ((used_ + 1) * 2 > keys_.size()) grow();
    const size_t mask = keys_.size() - 1;
    size_t i = mix(key) & mask;
    while (refs_[i] != kNone) i = (i + 1) & mask;
    keys_[i] = key;
    refs_[i] = ref;
    ++used_;
}

void BinaryPlistWriter::ValueTable::grow() {
    std::vector<uint64_t> oldKeys = std::move(keys_);
    std::vector<Ref> oldRefs = std::move(refs_);
    // Starts at 256 slots and then doubles. Re-inserting the old entries cannot grow again,
    // because they fill at most a quarter of the new size.
    const size_t capacity = oldKeys.empty() ? 256 : oldKeys.size() * 2;
    keys_.assign(capacity, 0);
    refs_.assign(capacity, kNone);
    used_ = 0;
    for (size_t i = 0; i < oldKeys.size(); ++i) {
        if (oldRefs[i] != kNone) insert(oldKeys[i], oldRefs[i]);
    }
}

void BinaryPlistWriter::appendMarker(uint8_t type, uint64_t count) {
    // 16 bytes is room enough: the longest marker is 1 + 1 + 8 = 10 bytes.
    char buffer[16];
    char* out = buffer;
    putMarker(out, type, count);
    scalars_.insert(scalars_.end(), buffer, out);
}

// Copies bytes that are already fully encoded, marker included; finish() copies them out as they
// are.
BinaryPlistWriter::Ref BinaryPlistWriter::addScalar(const char* bytes, size_t length) {
    const uint64_t start = scalars_.size();
    scalars_.insert(scalars_.end(), bytes, bytes + length);
    objects_.push_back({Kind::Scalar, start, scalars_.size() - start});
    return static_cast<Ref>(objects_.size() - 1);
}

// Equal texts share one object.
BinaryPlistWriter::Ref BinaryPlistWriter::addString(const QString& text) {
    const auto found = strings_.constFind(text);
    if (found != strings_.constEnd()) return found.value();

    const uint64_t start = scalars_.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype length = text.size();
    bool ascii = true;
    // Plain ASCII is stored as one byte per unit; any unit of 0x80 or above switches the whole
    // string to UTF-16.
    for (qsizetype i = 0; i < length && ascii; ++i) ascii = units[i] < 0x80;
    if (ascii) {
        appendMarker(kTypeAscii, static_cast<uint64_t>(length));
        for (qsizetype i = 0; i < length; ++i) scalars_.push_back(static_cast<char>(units[i]));
    } else {
        // The count is in UTF-16 code units, so a surrogate pair counts 2. Each unit is written
        // high byte first.
        appendMarker(kTypeUtf16, static_cast<uint64_t>(length));
        for (qsizetype i = 0; i < length; ++i) {
            scalars_.push_back(static_cast<char>(units[i] >> 8));
            scalars_.push_back(static_cast<char>(units[i] & 0xFF));
        }
    }
    objects_.push_back({Kind::Scalar, start, scalars_.size() - start});
    const Ref ref = static_cast<Ref>(objects_.size() - 1);
    strings_.insert(text, ref);
    return ref;
}

// The integer is keyed by its two's-complement bits. Example: 300 gives 0x11 0x01 0x2C, and -1
// gives 0x13 followed by eight 0xFF bytes.
BinaryPlistWriter::Ref BinaryPlistWriter::addInteger(int64_t value) {
    const uint64_t key = static_cast<uint64_t>(value);
    if (const Ref found = integers_.find(key); found != kNone) return found;
    // Negative values always take eight bytes (two's complement); others the narrowest width.
    const int width = value < 0 ? 8 : widthFor(key);
    char buffer[9];
    char* out = buffer;
    *out++ = static_cast<char>((kTypeInt << 4) | log2Width(width));
    putBigEndian(out, key, width);
    const Ref ref = addScalar(buffer, static_cast<size_t>(out - buffer));
    integers_.insert(key, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addReal(double value) {
    // Sharing goes by bit pattern, so 0.0 and -0.0 stay separate objects.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    if (const Ref found = reals_.find(bits); found != kNone) return found;
    char buffer[9];
    char* out = buffer;
    *out++ = 0x23;  // real, 8 bytes
    putBigEndian(out, bits, 8);
    const Ref ref = addScalar(buffer, sizeof buffer);
    reals_.insert(bits, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addBool(bool value) {
    // Each boolean is written at most once, and later calls return the cached Ref.
    Ref& slot = bools_[value ? 1 : 0];
    if (slot == kNone) {
        const char marker = value ? 0x09 : 0x08;
        slot = addScalar(&marker, 1);
    }
    return slot;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUid(uint64_t value) {
    const int width = widthFor(value);
    char buffer[9];
    char* out = buffer;
    *out++ = static_cast<char>((kTypeUid << 4) | (width - 1));
    putBigEndian(out, value, width);
    return addScalar(buffer, static_cast<size_t>(out - buffer));
}

// Data blobs and uids are not shared: each call adds a new object.
BinaryPlistWriter::Ref BinaryPlistWriter::addData(const QByteArray& bytes) {
    const uint64_t start = scalars_.size();
    appendMarker(kTypeData, static_cast<uint64_t>(bytes.size()));
    scalars_.insert(scalars_.end(), bytes.constData(), bytes.constData() + bytes.size());
    objects_.push_back({Kind::Scalar, start, scalars_.size() - start});
    return static_cast<Ref>(objects_.size() - 1);
}

BinaryPlistWriter::Ref BinaryPlistWriter::addArray(const Ref* refs, size_t count) {
    // Refs are copied here, so they may point to objects added later, as long as those exist by
    // finish().
    const uint64_t start = refs_.size();
    refs_.insert(refs_.end(), refs, refs + count);
    objects_.push_back({Kind::Array, start, count});
    return static_cast<Ref>(objects_.size() - 1);
}

// Takes `count` pairs laid out key, value, key, value.
BinaryPlistWriter::Ref BinaryPlistWriter::addDict(const Ref* keyValues, size_t count) {
    // The format stores all keys first, then all values.
    const uint64_t start = refs_.size();
    refs_.resize(start + 2 * count);
    Ref* keys = refs_.data() + start;
    Ref* values = keys + count;
    for (size_t i = 0; i < count; ++i) {
        keys[i] = keyValues[2 * i];
        values[i] = keyValues[2 * i + 1];
    }
    objects_.push_back({Kind::Dict, start, count});
    return static_cast<Ref>(objects_.size() - 1);
}

QByteArray BinaryPlistWriter::finish(Ref top) const {
    const uint64_t objectCount = objects_.size();
    // One-byte refs cover up to 256 objects (indices 0 to 255).
    const int refSize = objectCount <= 0x100 ? 1 : objectCount <= 0x10000 ? 2 : 4;

    // Sizes first, so that the offset width is known and the output is allocated once.
    uint64_t bodySize = 0;
    // Ends as the start offset of the last object, which is the largest value the offset table
    // holds. Example: sizes 3 and 5 give offsets 8 and 11, so the width is 1.
    uint64_t lastOffset = 8;
    for (const Object& object : objects_) {
        lastOffset = 8 + bodySize;
        switch (object.kind) {
            case Kind::Scalar:
                bodySize += object.count;
                break;
            case Kind::Array:
                bodySize += markerSize(object.count) + object.count * refSize;
                break;
            case Kind::Dict:
                bodySize += markerSize(object.count) + 2 * object.count * refSize;
                break;
        }
    }
    const uint64_t tableOffset = 8 + bodySize;
    const int offsetSize = widthFor(lastOffset);
    // Header (8) plus body, plus one offset per object, plus the 32-byte trailer.
    const uint64_t total = tableOffset + objectCount * offsetSize + 32;

    QByteArray result(static_cast<qsizetype>(total), Qt::Uninitialized);
    char* const begin = result.data();
    char* out = begin;
    std::memcpy(out, "bplist00", 8);
    out += 8;
    char* table = begin + tableOffset;
    for (const Object& object : objects_) {
        // `table` moves forward with each entry, so after the loop it points at the trailer.
        putBigEndian(table, static_cast<uint64_t>(out - begin), offsetSize);
        switch (object.kind) {
            case Kind::Scalar:
                std::memcpy(out, scalars_.data() + object.start, object.count);
                out += object.count;
                break;
            case Kind::Array:
            case Kind::Dict: {
                const uint64_t refCount =
                    object.kind == Kind::Array ? object.count : 2 * object.count;
                putMarker(out, object.kind == Kind::Array ? kTypeArray : kTypeDict, object.count);
                const Ref* ref = refs_.data() + object.start;
                // With one-byte refs, each ref is written directly as a single byte.
                if (refSize == 1) {
                    for (uint64_t i = 0; i < refCount; ++i) *out++ = static_cast<char>(ref[i]);
                } else {
                    for (uint64_t i = 0; i < refCount; ++i) putBigEndian(out, ref[i], refSize);
                }
                break;
            }
        }
    }
    // Trailer: five unused bytes, the sort version, the two widths, then three 8-byte numbers.
    out = table;
    // Zeroes the five unused bytes and the sort version.
    std::memset(out, 0, 6);
    out += 6;
    *out++ = static_cast<char>(offsetSize);
    *out++ = static_cast<char>(refSize);
    putBigEndian(out, objectCount, 8);
    putBigEndian(out, top, 8);
    putBigEndian(out, tableOffset, 8);
    return result;
}
