/*
 * Appends each object, already encoded, to a list of chunks and lays out the file only in
 * finish(). Containers are written with four-byte references, and refCount_ tells finish() how
 * much the body shrinks once the real reference width is known, so the table's position and width
 * follow without a second pass. Texts go through a QHash, integers and reals through an
 * open-addressing ValueTable keyed by their 64-bit patterns, and booleans through two fixed slots,
 * so equal values yield one object number. Each add call answers the number of the object it made
 * or found.
 */
#include "base/BinaryPlistWriter.h"

#include <algorithm>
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
    if (value <= 0xFFu) return 1;
    if (value <= 0xFFFFu) return 2;
    if (value <= 0xFFFFFFFFu) return 4;
    return 8;
}

int log2Width(int width) {
    return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
}

void putBigEndian(char*& out, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) *out++ = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Counts under 15 sit in the marker's low nibble; larger ones set it to 15 and follow as an
// integer object: 20 ASCII units become 0x5F 0x10 0x14.
void putMarker(char*& out, uint8_t type, uint64_t count) {
    if (count < 15) {
        *out++ = static_cast<char>((type << 4) | count);
        return;
    }
    *out++ = static_cast<char>((type << 4) | 0xF);
    const int width = widthFor(count);
    *out++ = static_cast<char>((kTypeInt << 4) | log2Width(width));
    putBigEndian(out, count, width);
}

// Scatters the key's bits so that nearby integers or reals land in distant slots instead of one
// long probe run.
uint64_t mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

// Linear probing from the mixed slot; a free slot ends the search, and insert() keeps the table at
// most half full, so one always exists.
BinaryPlistWriter::Ref BinaryPlistWriter::ValueTable::find(uint64_t key) const {
    if (keys_.empty()) return kNone;
    const size_t mask = keys_.size() - 1;
    for (size_t i = mix(key) & mask;; i = (i + 1) & mask) {
        if (refs_[i] == kNone) return kNone;
        if (keys_[i] == key) return refs_[i];
    }
}

void BinaryPlistWriter::ValueTable::insert(uint64_t key, Ref ref) {
    // With 256 slots, the 129th insertion doubles the table to 512.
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
    // Capacity starts at 256 and doubles, staying a power of two so `& mask` replaces a modulo.
    const size_t capacity = oldKeys.empty() ? 256 : oldKeys.size() * 2;
    keys_.assign(capacity, 0);
    refs_.assign(capacity, kNone);
    used_ = 0;
    // Reinsertion cannot grow again: the old entries fill at most a quarter of the new slots.
    for (size_t i = 0; i < oldKeys.size(); ++i) {
        if (oldRefs[i] != kNone) insert(oldKeys[i], oldRefs[i]);
    }
}

char* BinaryPlistWriter::newObject(size_t size) {
    constexpr size_t kChunkSize = 1 << 20;
    // When the last chunk lacks room a new one starts; the old tail stays unused, as finish()
    // reads only `used` bytes. An object over 1 MiB gets a chunk of its own size.
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < size) {
        const size_t chunkSize = std::max(kChunkSize, size);
        chunks_.push_back({std::make_unique_for_overwrite<char[]>(chunkSize), chunkSize, 0});
    }
    Chunk& chunk = chunks_.back();
    char* out = chunk.bytes.get() + chunk.used;
    chunk.used += size;
    bodySize_ += size;
    ++objectCount_;
    return out;
}

size_t BinaryPlistWriter::countedSize(uint64_t count, size_t unit) {
    // 20 ASCII units take 2 + 1 + 20 = 23 bytes; 14 take 1 + 14.
    return (count < 15 ? 1 : 2 + widthFor(count)) + count * unit;
}

char* BinaryPlistWriter::putCountedMarker(char* out, uint8_t type, uint64_t count) {
    putMarker(out, type, count);
    return out;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addString(const QString& text) {
    const auto found = strings_.constFind(text);
    if (found != strings_.constEnd()) return found.value();

    // The number is read before newObject(), which counts the object.
    const Ref ref = static_cast<Ref>(objectCount_);
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype length = text.size();
    bool ascii = true;
    // Only when every UTF-16 unit is below 0x80 is the text written as one byte per unit;
    // otherwise every unit takes two big-endian bytes. The count is in UTF-16 units either way.
    for (qsizetype i = 0; i < length && ascii; ++i) ascii = units[i] < 0x80;
    const uint64_t count = static_cast<uint64_t>(length);
    char* out = newObject(countedSize(count, ascii ? 1 : 2));
    out = putCountedMarker(out, ascii ? kTypeAscii : kTypeUtf16, count);
    for (qsizetype i = 0; i < length; ++i) {
        if (ascii) {
            *out++ = static_cast<char>(units[i]);
        } else {
            *out++ = static_cast<char>(units[i] >> 8);
            *out++ = static_cast<char>(units[i] & 0xFF);
        }
    }
    strings_.insert(text, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addInteger(int64_t value) {
    const uint64_t key = static_cast<uint64_t>(value);
    if (const Ref found = integers_.find(key); found != kNone) return found;
    // Negative values always take eight bytes (two's complement); others the narrowest width.
    const int width = value < 0 ? 8 : widthFor(key);
    const Ref ref = static_cast<Ref>(objectCount_);
    // For example 300 becomes 0x11 0x01 0x2C, and -1 becomes 0x13 followed by eight 0xFF bytes.
    char* out = newObject(1 + width);
    *out++ = static_cast<char>((kTypeInt << 4) | log2Width(width));
    putBigEndian(out, key, width);
    integers_.insert(key, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addReal(double value, bool share) {
    // Keyed by bit pattern, so 0.0 and -0.0 stay separate objects.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    if (share) {
        if (const Ref found = reals_.find(bits); found != kNone) return found;
    }
    const Ref ref = static_cast<Ref>(objectCount_);
    char* out = newObject(9);
    *out++ = 0x23;  // real, 8 bytes
    putBigEndian(out, bits, 8);
    if (share) reals_.insert(bits, ref);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addBool(bool value) {
    // Marker 0x08 is false and 0x09 true; each is made on its first request.
    Ref& slot = bools_[value ? 1 : 0];
    if (slot == kNone) {
        slot = static_cast<Ref>(objectCount_);
        *newObject(1) = value ? '\x09' : '\x08';
    }
    return slot;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addUid(uint64_t value) {
    const int width = widthFor(value);
    const Ref ref = static_cast<Ref>(objectCount_);
    // The UID nibble is width minus one: 300 gives 0x81 0x01 0x2C.
    char* out = newObject(1 + width);
    *out++ = static_cast<char>((kTypeUid << 4) | (width - 1));
    putBigEndian(out, value, width);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addData(const QByteArray& bytes) {
    const Ref ref = static_cast<Ref>(objectCount_);
    const uint64_t count = static_cast<uint64_t>(bytes.size());
    char* out = putCountedMarker(newObject(countedSize(count, 1)), kTypeData, count);
    if (count) std::memcpy(out, bytes.constData(), count);
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addArray(const Ref* refs, size_t count) {
    const Ref ref = static_cast<Ref>(objectCount_);
    char* out = putCountedMarker(newObject(countedSize(count, 4)), kTypeArray, count);
    for (size_t i = 0; i < count; ++i) putBigEndian(out, refs[i], 4);
    refCount_ += count;
    return ref;
}

BinaryPlistWriter::Ref BinaryPlistWriter::addDict(const Ref* keyValues, size_t count) {
    // The format stores all keys first, then all values.
    const Ref ref = static_cast<Ref>(objectCount_);
    char* out = putCountedMarker(newObject(countedSize(count, 8)), kTypeDict, count);
    // keyValues alternates key and value; the two loops write all key references, then all value
    // references.
    for (size_t i = 0; i < count; ++i) putBigEndian(out, keyValues[2 * i], 4);
    for (size_t i = 0; i < count; ++i) putBigEndian(out, keyValues[2 * i + 1], 4);
    refCount_ += 2 * count;
    return ref;
}

QByteArray BinaryPlistWriter::finish(Ref top) {
    // References must hold every object number: up to 256 objects (numbers 0 to 255) need 1 byte,
    // up to 65,536 need two, more need four.
    const int refSize = objectCount_ <= 0x100 ? 1 : objectCount_ <= 0x10000 ? 2 : 4;
    // Each reference shrinks by 4 − refSize bytes: a 1,000-byte body with 100 references at 1 byte
    // puts the table at 8 + 1,000 − 300 = 708.
    const uint64_t tableOffset = 8 + bodySize_ - refCount_ * (4 - refSize);
    // The offset width only has to hold the last object's offset; the table's offset is a
    // bound for it that needs no second pass.
    const int offsetSize = widthFor(tableOffset);
    // Continuing, 708 needs 2-byte offsets, so 50 objects give 708 + 100 + 32 = 840 bytes.
    const uint64_t total = tableOffset + objectCount_ * offsetSize + 32;

    QByteArray result(static_cast<qsizetype>(total), Qt::Uninitialized);
    char* const begin = result.data();
    char* out = begin;
    char* table = begin + tableOffset;
    std::memcpy(out, "bplist00", 8);
    out += 8;
    for (const Chunk& chunk : chunks_) {
        const auto* in = reinterpret_cast<const unsigned char*>(chunk.bytes.get());
        const auto* const end = in + chunk.used;
        while (in < end) {
            // Table entries are written in the order objects were added, which is their number.
            putBigEndian(table, static_cast<uint64_t>(out - begin), offsetSize);
            const uint8_t type = in[0] >> 4;
            const uint8_t info = in[0] & 0x0F;
            size_t header = 1;
            uint64_t count = info;
            // Only texts, data, arrays and dictionaries can carry an extended count: integer, real
            // and boolean markers lie below type 4, and a UID's nibble is at most 7.
            if (type >= kTypeData && info == 0x0F) {
                const int width = 1 << (in[1] & 0x0F);
                header = 2 + width;
                count = 0;
                for (int i = 0; i < width; ++i) count = (count << 8) | in[2 + i];
            }
            size_t size = 1;
            switch (type) {
                case 0x0:
                    size = 1;
                    break;
                case kTypeInt:
                case 0x2:  // real
                    // Nibble n means 2^n value bytes after the marker: 0x13 spans nine bytes.
                    size = 1 + (size_t{1} << info);
                    break;
                case kTypeUid:
                    size = 2 + info;
                    break;
                case kTypeData:
                case kTypeAscii:
                    size = header + count;
                    break;
                case kTypeUtf16:
                    size = header + 2 * count;
                    break;
                case kTypeArray:
                // `in` advances over four-byte references while `out` writes each at refSize
                // bytes, which is what shifts later objects to the offsets tableOffset assumed.
                case kTypeDict: {
                    const uint64_t refs = type == kTypeArray ? count : 2 * count;
                    std::memcpy(out, in, header);
                    out += header;
                    const unsigned char* ref = in + header;
                    for (uint64_t i = 0; i < refs; ++i, ref += 4) {
                        const uint32_t value = (uint32_t{ref[0]} << 24) | (uint32_t{ref[1]} << 16) |
                                               (uint32_t{ref[2]} << 8) | ref[3];
                        putBigEndian(out, value, refSize);
                    }
                    in = ref;
                    continue;
                }
            }
            std::memcpy(out, in, size);
            out += size;
            in += size;
        }
    }
    // Trailer: five unused bytes, the sort version, the two widths, then three 8-byte numbers.
    std::memset(table, 0, 6);
    table += 6;
    *table++ = static_cast<char>(offsetSize);
    *table++ = static_cast<char>(refSize);
    putBigEndian(table, objectCount_, 8);
    putBigEndian(table, top, 8);
    putBigEndian(table, tableOffset, 8);
    chunks_.clear();
    objectCount_ = bodySize_ = refCount_ = 0;
    return result;
}
