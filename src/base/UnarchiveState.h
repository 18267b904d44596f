#pragma once

#include <QHash>
#include <QString>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Archivable.h"
#include "base/ArchiveClassRegistry.h"
#include "base/ArchiveObjectTable.h"
#include "base/BinaryPlistReader.h"
#include "base/KeyedUnarchiver.h"

// The vocabulary of reading a keyed archive, shared by the classes that do it.
namespace unarchiving {

using PlistObject = BinaryPlistReader::Object;
using PlistType = BinaryPlistReader::Type;

constexpr qint64 kReferenceDateMSecs = 978307200000LL;  // 2001-01-01 00:00:00 UTC
// The archiver writes every instant a QDateTime holds, and a serial logger's clock can report any
// year up to 65535, so the reader takes every date that can be held: up to about ±285 million
// years (the most QDateTime counts in milliseconds), where the conversion below cannot overflow.
constexpr double kMaxDateSeconds = 9e15;
constexpr uint64_t kNoValue = std::numeric_limits<uint64_t>::max();

// Per-UID state: 0 untouched, kBusy while its contents are being decoded, otherwise the kind
// of cache entry (top bits) and its index + 1.
constexpr int32_t kBusy = -1;
constexpr int32_t kSlotObject = 1 << 28;
constexpr int32_t kSlotText = 2 << 28;
constexpr int32_t kSlotData = 3 << 28;
constexpr int32_t kSlotKindMask = 3 << 28;
constexpr int32_t kSlotIndexMask = (1 << 28) - 1;

// Helper threads an unarchiver takes at most, and the alike elements each of its threads reads
// at least. Threads that share a decoding cost CPU of their own (starting, page faults on the
// same memory, caches shared): below some 32,000 elements a thread, or beyond four threads, that
// cost grows past a quarter of the work they share while the wait hardly shortens. A stretch
// handed to a thread is no shorter either, and a long list is cut into some kStretchesPerThread
// stretches per thread.
constexpr int kMostHelperThreads = 3;
constexpr uint64_t kLeastElementsPerThread = 32768;
constexpr uint64_t kStretchesPerThread = 6;
constexpr size_t kLeftRoom = 256;

// Key ids of texts not yet seen, and of keys that are not texts.
constexpr int32_t kKeyUnknown = -1;
constexpr int32_t kKeyNotText = -2;

// std::llround for |x| < 2^63, inline: x less its integral part is exact there, so the halves
// round away from zero as std::llround rounds them.
[[gnu::always_inline]] inline int64_t roundHalfAway(double x) {
    const int64_t whole = static_cast<int64_t>(x);
    const double fraction = x - static_cast<double>(whole);
    return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

// The instant `seconds` after the reference date, in UTC milliseconds, rounded to the nearest;
// false beyond the dates the reader takes (or for a value that is no number). Inline: every
// reading of a long list goes through it. Within those dates seconds × 1000 stays below 2^63.
[[gnu::always_inline]] inline bool dateMSecs(double seconds, int64_t* msecs) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaxDateSeconds) return false;
    *msecs = roundHalfAway(seconds * 1000.0) + kReferenceDateMSecs;
    return true;
}

// Instants this close to the epoch (about ±100,000 years) always make a valid QDateTime, so a
// date read without one needs no further check.
constexpr int64_t kSureDateMSecs = 100'000LL * 366 * 24 * 3600 * 1000;

// Whether two short runs of bytes (a dictionary's key references) are equal: inline, as every
// element of a long list is compared so.
[[gnu::always_inline]] inline bool sameBytes(const unsigned char* a, const unsigned char* b,
                                             uint64_t size) {
    for (; size >= 8; size -= 8, a += 8, b += 8) {
        uint64_t x = 0;
        uint64_t y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return false;
    }
    if (size >= 4) {
        uint32_t x = 0;
        uint32_t y = 0;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x != y) return false;
        size -= 4;
        a += 4;
        b += 4;
    }
    for (; size > 0; --size, ++a, ++b) {
        if (*a != *b) return false;
    }
    return true;
}

// What decoding one keyed archive keeps while it runs, shared by the parts that read it (the
// class check, the object readers, the alike elements' quick path): the property list and its
// "$objects", the objects, texts and data made so far, the interned keys and the classes met,
// the nesting and the work counted against the bound, and the first fault.
class UnarchiveState {
  public:
    enum class ClassKind { Archivable, Array, Dictionary, Date, String, Data, Number };
    struct ClassInfo {
        ClassKind kind;
        QString name;
        ArchiveClassRegistry::Factory factory;
    };
    struct Frame {
        PlistObject dict;
        uint64_t hint = 0;  // where the next key search starts: keys are usually read in order
    };

    // The per-object tables of this thread's last archive are taken over, and handed back.
    UnarchiveState();
    ~UnarchiveState();
    UnarchiveState(const UnarchiveState&) = delete;
    UnarchiveState& operator=(const UnarchiveState&) = delete;

    BinaryPlistReader plist;
    PlistObject objects;  // "$objects"
    ArchiveObjectTable<int32_t> uidStates;
    std::vector<std::shared_ptr<Archivable>> decodedObjects;
    std::vector<QString> decodedTexts;
    std::vector<QByteArray> decodedData;
    // Per plist object: the interned id of the text it holds. Two bytes an object, as an archive
    // names few keys: a text interned beyond what they hold is looked up by its text each time.
    ArchiveObjectTable<int16_t> plistKeyIds;
    QHash<QString, int32_t> keyIds;
    struct RecentKey {
        QString key;
        int32_t id = kKeyUnknown;
    };
    std::array<RecentKey, 32> recentKeys;
    std::unordered_map<uint64_t, int32_t> classByUid;  // class description UID → classes index
    std::deque<ClassInfo> classes;  // a deque: what classDescription answers stays where it is
    // The last class descriptions looked up, by UID: the objects of a long list name the same
    // one or two classes over and over.
    struct RecentClass {
        uint64_t uid = kNoValue;
        const ClassInfo* info = nullptr;
    };
    std::array<RecentClass, 8> recentClasses;
    std::vector<Frame> frames;
    int depth = 0;
    int helpers = 0;  // threads besides this one that may read the alike elements of a list
    uint64_t work = 0;
    uint64_t workLimit = 0;
    bool failed = false;
    QString error;

    int32_t kClass = 0, kClassName = 0, kClasses = 0, kObjects = 0, kKeys = 0, kTime = 0,
            kString = 0, kData = 0, kIntVal = 0, kDblVal = 0, kBoolVal = 0, kNumber = 0;

    // Marks the archive as failed with the first reason given; answers NO.
    bool fail(const QString& why);
    int32_t intern(const QString& text);
    // The key id of the text at plist `index`, or kKeyNotText.
    [[gnu::noinline]] int32_t keyIdOf(uint64_t index);
    static QString kindName(PlistType type);
    bool mismatch(const QString& key, const QString& found, const char* wanted);
    // The class of an archived object's dictionary; null (and failed) when it has none.
    const ClassInfo* classOf(const PlistObject& dict);
    // The class description `uid`, looked up once and kept.
    const ClassInfo* classDescription(uint64_t uid);
    QString describe(const PlistObject& value);

    // ---- keys ----

    // The id of a key as the caller names it: keys beginning with "$" are stored with one more.
    // Callers name their keys with the same few strings for every object of a long list, so the
    // answer is kept by the string's storage: an entry holds a copy of the string, which keeps
    // that storage alive and unchanged, so the same address and length mean the same text.
    int32_t requestKeyId(const QString& key) {
        RecentKey& recent =
            recentKeys[(reinterpret_cast<quintptr>(key.constData()) >> 4) % recentKeys.size()];
        if (recent.id != kKeyUnknown && recent.key.constData() == key.constData() &&
            recent.key.size() == key.size())
            return recent.id;
        const int32_t id =
            key.startsWith(QLatin1Char('$')) ? intern(QLatin1Char('$') + key) : intern(key);
        recent = RecentKey{key, id};
        return id;
    }

    // The plist index of the value under `keyId` in `dict`, or kNoValue. Key ids already known
    // are read straight from the table; only a text met for the first time takes a call.
    uint64_t find(const PlistObject& dict, int32_t keyId, uint64_t* hint) {
        const uint64_t n = dict.count;
        const int16_t* ids = plistKeyIds.data();
        const uint64_t known = plistKeyIds.size();
        uint64_t k = *hint < n ? *hint : 0;
        for (uint64_t i = 0; i < n; ++i, ++k) {
            if (k == n) k = 0;
            const uint64_t index = plist.dictKeyRef(dict, k);
            int32_t id = index < known ? ids[index] : kKeyUnknown;
            if (id == kKeyUnknown) [[unlikely]]
                id = keyIdOf(index);
            if (id == keyId) {
                *hint = k + 1;
                return spend(i) ? plist.dictValueRef(dict, k) : kNoValue;
            }
            if (id == kKeyNotText) [[unlikely]] {
                fail(QStringLiteral("a dictionary key is not a text"));
                return kNoValue;
            }
        }
        spend(n);
        return kNoValue;
    }

    uint64_t find(const PlistObject& dict, int32_t keyId) {
        uint64_t hint = 0;
        return find(dict, keyId, &hint);
    }

    // The value under the caller's key in the object being decoded, or kNoValue.
    uint64_t lookup(const QString& key) {
        if (failed || frames.empty()) return kNoValue;
        const int32_t id = requestKeyId(key);
        Frame& frame = frames.back();
        return find(frame.dict, id, &frame.hint);
    }

    bool plistObject(uint64_t index, PlistObject* out) {
        if (plist.object(index, out)) return true;
        return fail(QStringLiteral("the property list holds a damaged object"));
    }

    // ---- "$objects" entries ----

    bool spend(uint64_t units) {
        work += units;
        if (work <= workLimit) return true;
        return fail(QStringLiteral("the archive refers to its objects too many times"));
    }

    bool entry(uint64_t uid, PlistObject* out) {
        if (uid >= objects.count) {
            return fail(QStringLiteral("reference %1 lies outside the archive's objects").arg(uid));
        }
        return spend(1) && plistObject(plist.arrayRef(objects, uid), out);
    }

    // ---- nesting ----

    bool enter(uint64_t uid) {
        int32_t& slot = uidStates[uid];
        if (slot == kBusy) return fail(QStringLiteral("the archive holds a reference cycle"));
        if (depth >= KeyedUnarchiver::kMaxDepth)
            return fail(QStringLiteral("the archive is nested too deeply"));
        ++depth;
        slot = kBusy;
        return true;
    }

    void leave(uint64_t uid, int32_t result) {
        --depth;
        uidStates[uid] = result;
    }

    // ---- values ----

    // A value stored by reference resolves to its "$objects" entry; `uid` is 0 for a value
    // stored directly. False when absent (a null reference) or failed.
    bool resolve(uint64_t valueRef, PlistObject* value, uint64_t* uid) {
        if (!plistObject(valueRef, value)) return false;
        *uid = 0;
        if (value->type != PlistType::Uid) return true;
        *uid = plist.uid(*value);
        if (*uid == 0) return false;  // "$null"
        return entry(*uid, value);
    }

    // The class kind of an archived object's dictionary, for value checks.
    const ClassInfo* valueClass(const PlistObject& value) {
        if (value.type != PlistType::Dict) return nullptr;
        return classOf(value);
    }

    // The direct value under `keyId` in a value class's dictionary.
    bool member(const PlistObject& dict, int32_t keyId, PlistObject* out) {
        const uint64_t ref = find(dict, keyId);
        if (failed) return false;
        if (ref == kNoValue) return fail(QStringLiteral("a value object is missing its value"));
        return plistObject(ref, out);
    }
};

}  // namespace unarchiving
