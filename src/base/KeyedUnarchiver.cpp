#include "base/KeyedUnarchiver.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <new>
#include <unordered_map>

#include "base/ArchiveClassRegistry.h"
#include "base/BinaryPlistReader.h"
#include "base/LargeBlock.h"
#include "base/RunTogether.h"

namespace {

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
// at least: below that, starting a thread costs more than it saves (some 50 microseconds). A
// stretch handed to a thread is no shorter either, and a long list is cut into some
// kStretchesPerThread stretches per thread.
constexpr int kMostHelperThreads = 7;
constexpr uint64_t kLeastElementsPerThread = 4096;
constexpr uint64_t kStretchesPerThread = 6;
constexpr size_t kLeftRoom = 256;

// Key ids of texts not yet seen, and of keys that are not texts.
constexpr int32_t kKeyUnknown = -1;
constexpr int32_t kKeyNotText = -2;

struct Number {
    enum Kind { Int, Real, Bool } kind = Int;
    int64_t i = 0;
    double r = 0;
    bool b = false;
};

bool realToInt(double r, int64_t* out) {
    // 2^63 is exact as a double; values in [-2^63, 2^63) with no fraction convert exactly.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0) || std::trunc(r) != r) {
        return false;
    }
    *out = static_cast<int64_t>(r);
    return true;
}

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

}  // namespace

// A table of one plain value per object of an archive: megabytes for a long read, written
// whole for every archive. Its memory is in whole huge pages, so making it costs a few page
// faults rather than a thousand (each of which costs several microseconds on a virtual
// machine); being whole pages it also has room for the next archive of a similar size.
namespace unarchiving {

template <class T>
class ObjectTable {
  public:
    // `count` entries, each `value`.
    void assign(size_t count, T value) {
        if (count > capacity()) {
            // The old memory goes before the new is made; should that fail, the table is left
            // empty rather than claiming entries it has no room for.
            size_ = 0;
            block_ = LargeBlock();
            block_ = LargeBlock(count * sizeof(T), LargeBlock::Backing::WholeHugePages);
        }
        size_ = count;
        std::fill_n(data(), count, value);
    }
    T* data() { return static_cast<T*>(block_.data()); }
    const T* data() const { return static_cast<const T*>(block_.data()); }
    T& operator[](size_t index) { return data()[index]; }
    size_t size() const { return size_; }
    size_t capacity() const { return block_.size() / sizeof(T); }
    void swap(ObjectTable& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(size_, other.size_);
    }

  private:
    LargeBlock block_;
    size_t size_ = 0;
};

}  // namespace unarchiving

namespace {

// The per-object tables of the last archive this thread decoded (a few MB for a long read).
struct SpareTables {
    unarchiving::ObjectTable<int32_t> uidStates;
    unarchiving::ObjectTable<int16_t> plistKeyIds;
};
thread_local SpareTables tSpareTables;
constexpr size_t kMostSpareEntries = size_t{1} << 20;

}  // namespace

struct KeyedUnarchiver::State {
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

    explicit State(KeyedUnarchiver& owner) : self(owner) {
        uidStates.swap(tSpareTables.uidStates);
        plistKeyIds.swap(tSpareTables.plistKeyIds);
    }
    ~State() {
        // Kept for this thread's next archive, up to a bound, so one thread opening one long
        // read after another does not have the tables' memory made afresh each time.
        auto keep = [](auto& table, auto& spare) {
            if (table.capacity() <= kMostSpareEntries) spare.swap(table);
        };
        keep(uidStates, tSpareTables.uidStates);
        keep(plistKeyIds, tSpareTables.plistKeyIds);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    KeyedUnarchiver& self;
    BinaryPlistReader plist;
    PlistObject objects;  // "$objects"
    unarchiving::ObjectTable<int32_t> uidStates;
    std::vector<std::shared_ptr<Archivable>> decodedObjects;
    std::vector<QString> decodedTexts;
    std::vector<QByteArray> decodedData;
    // Per plist object: the interned id of the text it holds. Two bytes an object, as an archive
    // names few keys: a text interned beyond what they hold is looked up by its text each time.
    unarchiving::ObjectTable<int16_t> plistKeyIds;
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

    bool fail(const QString& why) {
        if (!failed) {
            failed = true;
            error = why;
        }
        return false;
    }

    // ---- keys ----

    int32_t intern(const QString& text) {
        const auto found = keyIds.constFind(text);
        if (found != keyIds.constEnd()) return found.value();
        const int32_t id = static_cast<int32_t>(keyIds.size());
        keyIds.insert(text, id);
        return id;
    }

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

    // The key id of the text at plist `index`, or kKeyNotText.
    [[gnu::noinline]] int32_t keyIdOf(uint64_t index) {
        if (index >= plistKeyIds.size()) {
            fail(QStringLiteral("the property list holds a damaged reference"));
            return kKeyNotText;
        }
        int16_t& known = plistKeyIds[index];
        if (known != kKeyUnknown) return known;
        PlistObject key;
        QString text;
        if (!plist.object(index, &key) || key.type != PlistType::String ||
            !plist.string(key, &text)) {
            known = int16_t(kKeyNotText);
            return kKeyNotText;
        }
        const int32_t id = intern(text);
        if (id <= std::numeric_limits<int16_t>::max()) known = int16_t(id);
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

    static QString kindName(PlistType type) {
        switch (type) {
            case PlistType::Null:
                return QStringLiteral("null");
            case PlistType::Bool:
                return QStringLiteral("boolean");
            case PlistType::Int:
                return QStringLiteral("integer");
            case PlistType::Real:
                return QStringLiteral("real");
            case PlistType::Date:
                return QStringLiteral("date");
            case PlistType::Data:
                return QStringLiteral("data");
            case PlistType::String:
                return QStringLiteral("text");
            case PlistType::Uid:
                return QStringLiteral("reference");
            case PlistType::Array:
                return QStringLiteral("array");
            case PlistType::Set:
                return QStringLiteral("set");
            case PlistType::Dict:
                return QStringLiteral("dictionary");
        }
        return QString();
    }

    bool mismatch(const QString& key, const QString& found, const char* wanted) {
        const bool vowel = !found.isEmpty() && QStringLiteral("aeiouAEIOU").contains(found[0]);
        return fail(QStringLiteral("key %1 holds %2 %3 where %4 was expected")
                        .arg(key, vowel ? QStringLiteral("an") : QStringLiteral("a"), found,
                             QLatin1String(wanted)));
    }

    // The class of an archived object's dictionary; null (and failed) when it has none.
    const ClassInfo* classOf(const PlistObject& dict) {
        const uint64_t ref = find(dict, kClass);
        if (failed) return nullptr;
        PlistObject uidObject;
        if (ref == kNoValue || !plistObject(ref, &uidObject) || uidObject.type != PlistType::Uid) {
            fail(QStringLiteral("an archived object has no class"));
            return nullptr;
        }
        return classDescription(plist.uid(uidObject));
    }

    const ClassInfo* classDescription(uint64_t uid) {
        RecentClass& recent = recentClasses[uid % recentClasses.size()];
        if (recent.uid == uid) return recent.info;
        const auto cached = classByUid.find(uid);
        if (cached != classByUid.end()) {
            recent = RecentClass{uid, &classes[size_t(cached->second)]};
            return recent.info;
        }
        PlistObject description;
        if (!entry(uid, &description)) return nullptr;
        if (description.type != PlistType::Dict) {
            fail(
                QStringLiteral("a class reference points to a %1").arg(kindName(description.type)));
            return nullptr;
        }
        PlistObject nameObject;
        QString name;
        const uint64_t nameRef = find(description, kClassName);
        if (failed) return nullptr;
        if (nameRef == kNoValue || !plistObject(nameRef, &nameObject) ||
            nameObject.type != PlistType::String || !plist.string(nameObject, &name)) {
            fail(QStringLiteral("a class description has no class name"));
            return nullptr;
        }
        const uint64_t hierarchyRef = find(description, kClasses);
        if (failed) return nullptr;
        if (hierarchyRef != kNoValue) {
            PlistObject hierarchy;
            if (!plistObject(hierarchyRef, &hierarchy)) return nullptr;
            if (hierarchy.type != PlistType::Array) {
                fail(QStringLiteral("class %1 has a damaged class list").arg(name));
                return nullptr;
            }
        }
        ClassInfo info{ClassKind::Archivable, name, {}};
        static const QHash<QString, ClassKind> builtins{
            {QStringLiteral("NSArray"), ClassKind::Array},
            {QStringLiteral("NSMutableArray"), ClassKind::Array},
            {QStringLiteral("NSDictionary"), ClassKind::Dictionary},
            {QStringLiteral("NSMutableDictionary"), ClassKind::Dictionary},
            {QStringLiteral("NSDate"), ClassKind::Date},
            {QStringLiteral("NSString"), ClassKind::String},
            {QStringLiteral("NSMutableString"), ClassKind::String},
            {QStringLiteral("NSData"), ClassKind::Data},
            {QStringLiteral("NSMutableData"), ClassKind::Data},
            {QStringLiteral("NSNumber"), ClassKind::Number},
        };
        const auto builtin = builtins.constFind(name);
        if (builtin != builtins.constEnd()) {
            info.kind = builtin.value();
        } else {
            info.factory = ArchiveClassRegistry::sharedInstance().factory(name);
            if (!info.factory) {
                fail(QStringLiteral("unknown class %1").arg(name));
                return nullptr;
            }
        }
        classes.push_back(std::move(info));
        classByUid.emplace(uid, static_cast<int32_t>(classes.size() - 1));
        return &classes.back();
    }

    // Every class description in "$objects" must name a class we know, reached or not, and
    // every object must be whole. A long archive is looked through on the helper threads too.
    bool checkAllClasses() {
        const uint64_t count = objects.count;
        const uint64_t threadCount =
            helpers > 0
                ? std::min<uint64_t>(uint64_t(helpers) + 1, (count - 1) / kLeastElementsPerThread)
                : 1;
        if (threadCount < 2) return checkClasses(1, count);
        // The objects are looked through in stretches, which the threads (this one among them)
        // take as they come free, reading nothing but the archive. Then, in order, the work they
        // counted is spent and the check itself goes on from wherever a stretch stopped (a
        // class description, say: an archive describes most of its classes in its first
        // stretch), so the answer is the one this thread alone would give.
        const uint64_t parts = std::max(threadCount, std::min((count - 1) / kLeastElementsPerThread,
                                                              threadCount * kStretchesPerThread));
        std::vector<ClassScan> scans(static_cast<size_t>(parts));
        for (uint64_t p = 0; p < parts; ++p) {
            scans[size_t(p)].first = 1 + (count - 1) * p / parts;
            scans[size_t(p)].last = 1 + (count - 1) * (p + 1) / parts;
        }
        std::atomic<size_t> nextScan{0};
        const auto scanStretches = [this, &scans, &nextScan] {
            for (size_t p = nextScan.fetch_add(1, std::memory_order_relaxed); p < scans.size();
                 p = nextScan.fetch_add(1, std::memory_order_relaxed))
                scanClasses(plist, objects, scans[p]);
        };
        runTogether(int(threadCount), scanStretches);
        for (const ClassScan& scan : scans) {
            if (!spend(scan.work)) return false;
            if (scan.stop < scan.last && !checkClasses(scan.stop, scan.last)) return false;
        }
        return !failed;
    }

    // The objects of a long list are written alike: their dictionaries' key references match
    // byte for byte. Once such a set of keys was searched and found to hold no "$classname", the
    // next dictionary with the same bytes has the same answer; its search is still counted.
    struct KeysWithoutClassName {
        const unsigned char* refs = nullptr;
        uint64_t size = 0;
    };
    static constexpr uint64_t kMostRememberedBytes = 64;
    class RememberedKeys {
      public:
        [[gnu::always_inline]] bool known(const unsigned char* refs, uint64_t size) {
            for (size_t i = 0; i < sets_.size(); ++i) {
                const KeysWithoutClassName& keys = sets_[lastMatched_];
                if (keys.size == size && keys.refs && sameBytes(keys.refs, refs, size)) return true;
                lastMatched_ = (lastMatched_ + 1) % sets_.size();
            }
            return false;
        }
        void remember(const unsigned char* refs, uint64_t size) {
            if (size > kMostRememberedBytes) return;
            sets_[next_] = {refs, size};
            next_ = (next_ + 1) % sets_.size();
        }

      private:
        std::array<KeysWithoutClassName, 2> sets_;
        size_t lastMatched_ = 0;
        size_t next_ = 0;
    };

    // The check of objects [first, last).
    bool checkClasses(uint64_t first, uint64_t last) {
        RememberedKeys remembered;
        // Copies, so that the loop keeps their fields in registers.
        const BinaryPlistReader reader = plist;
        const PlistObject list = objects;
        for (uint64_t uid = first; uid < last && !failed; ++uid) {
            PlistObject object;
            if (!reader.object(reader.arrayRef(list, uid), &object))
                return fail(QStringLiteral("the property list holds a damaged object"));
            if (object.type != PlistType::Dict) continue;
            const unsigned char* refs = reader.bytes() + object.payload;
            const uint64_t size = object.count * static_cast<uint64_t>(reader.refSize());
            if (remembered.known(refs, size)) {
                spend(object.count);
                continue;
            }
            const uint64_t nameRef = find(object, kClassName);
            if (nameRef != kNoValue && !failed) classDescription(uid);
            if (nameRef == kNoValue && !failed) remembered.remember(refs, size);
        }
        return !failed;
    }

    // What a thread found looking through objects [first, last) for the class check: the work
    // the check counts for the objects before `stop`, the first object it left to the check
    // itself (`last` when none).
    struct ClassScan {
        uint64_t first = 0;
        uint64_t last = 0;
        uint64_t stop = 0;
        uint64_t work = 0;
    };

    // Looks through a stretch of objects as checkClasses would, reading nothing but the archive
    // and writing nothing but `scan`, so that several threads may do so at once. It stops at
    // what takes more than counting: a damaged object, or a dictionary whose keys are not all
    // plain texts other than "$classname" (a class description among them).
    static void scanClasses(const BinaryPlistReader reader, const PlistObject list,
                            ClassScan& scan) {
        RememberedKeys remembered;
        uint64_t work = 0;
        uint64_t uid = scan.first;
        for (; uid < scan.last; ++uid) {
            PlistObject object;
            if (!reader.object(reader.arrayRef(list, uid), &object)) break;
            if (object.type != PlistType::Dict) continue;
            const unsigned char* refs = reader.bytes() + object.payload;
            const uint64_t size = object.count * static_cast<uint64_t>(reader.refSize());
            if (!remembered.known(refs, size)) {
                if (!keysAreOtherTexts(reader, object)) break;
                remembered.remember(refs, size);
            }
            // A search that finds no "$classname" counts one unit per key, as a remembered set
            // of keys does.
            work += object.count;
        }
        scan.stop = uid;
        scan.work = work;
    }

    // Whether every key of `dict` is a text the check reads as a key, and none is "$classname".
    static bool keysAreOtherTexts(const BinaryPlistReader& reader, const PlistObject& dict) {
        static constexpr char kName[] = "$classname";
        constexpr uint64_t kNameLength = sizeof kName - 1;
        for (uint64_t k = 0; k < dict.count; ++k) {
            PlistObject key;
            if (!reader.object(reader.dictKeyRef(dict, k), &key) || key.type != PlistType::String)
                return false;
            const unsigned char* text = reader.bytes() + key.payload;
            bool same = key.count == kNameLength;
            if (key.width == 1) {
                for (uint64_t i = 0; i < key.count; ++i) {
                    if (text[i] >= 0x80) return false;  // not read as a text
                    same = same && text[i] == static_cast<unsigned char>(kName[i]);
                }
            } else {
                for (uint64_t i = 0; same && i < key.count; ++i)
                    same =
                        text[2 * i] == 0 && text[2 * i + 1] == static_cast<unsigned char>(kName[i]);
            }
            if (same) return false;
        }
        return true;
    }

    // ---- nesting ----

    bool enter(uint64_t uid) {
        int32_t& slot = uidStates[uid];
        if (slot == kBusy) return fail(QStringLiteral("the archive holds a reference cycle"));
        if (depth >= kMaxDepth) return fail(QStringLiteral("the archive is nested too deeply"));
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

    QString describe(const PlistObject& value) {
        if (value.type == PlistType::Dict && !failed) {
            const ClassInfo* info = classOf(value);
            if (info) return QStringLiteral("%1 object").arg(info->name);
        }
        return kindName(value.type);
    }

    // The direct value under `keyId` in a value class's dictionary.
    bool member(const PlistObject& dict, int32_t keyId, PlistObject* out) {
        const uint64_t ref = find(dict, keyId);
        if (failed) return false;
        if (ref == kNoValue) return fail(QStringLiteral("a value object is missing its value"));
        return plistObject(ref, out);
    }

    std::optional<QString> text(const QString& key, const PlistObject& value, uint64_t uid) {
        if (uid) {
            const int32_t slot = uidStates[uid];
            if ((slot & kSlotKindMask) == kSlotText && slot > 0) {
                return decodedTexts[(slot & kSlotIndexMask) - 1];
            }
        }
        PlistObject stored = value;
        if (value.type == PlistType::Dict) {
            const ClassInfo* info = valueClass(value);
            if (failed) return std::nullopt;
            if (info->kind != ClassKind::String) {
                mismatch(key, info->name + QStringLiteral(" object"), "a text");
                return std::nullopt;
            }
            if (!member(value, kString, &stored)) return std::nullopt;
        }
        QString result;
        if (stored.type != PlistType::String) {
            mismatch(key, describe(stored), "a text");
            return std::nullopt;
        }
        if (!plist.string(stored, &result)) {
            fail(QStringLiteral("key %1 holds a damaged text").arg(key));
            return std::nullopt;
        }
        if (uid && uidStates[uid] == 0 && decodedTexts.size() < kSlotIndexMask) {
            decodedTexts.push_back(result);
            uidStates[uid] = kSlotText | static_cast<int32_t>(decodedTexts.size());
        }
        return result;
    }

    std::optional<Number> number(const QString& key, const PlistObject& value) {
        PlistObject stored = value;
        if (value.type == PlistType::Dict) {
            const ClassInfo* info = valueClass(value);
            if (failed) return std::nullopt;
            if (info->kind != ClassKind::Number) {
                mismatch(key, info->name + QStringLiteral(" object"), "a number");
                return std::nullopt;
            }
            // Number objects some writers keep as dictionaries.
            uint64_t ref = kNoValue;
            for (int32_t id : {kNumber, kDblVal, kIntVal, kBoolVal}) {
                ref = find(value, id);
                if (ref != kNoValue || failed) break;
            }
            if (failed) return std::nullopt;
            if (ref == kNoValue) {
                fail(QStringLiteral("a number object is missing its value"));
                return std::nullopt;
            }
            if (!plistObject(ref, &stored)) return std::nullopt;
        }
        Number n;
        switch (stored.type) {
            case PlistType::Int:
                n.kind = Number::Int;
                if (!plist.integer(stored, &n.i)) {
                    fail(QStringLiteral("key %1 holds an integer beyond 64 bits").arg(key));
                    return std::nullopt;
                }
                return n;
            case PlistType::Real:
                n.kind = Number::Real;
                n.r = plist.real(stored);
                return n;
            case PlistType::Bool:
                n.kind = Number::Bool;
                n.b = stored.boolValue;
                return n;
            default:
                mismatch(key, describe(stored), "a number");
                return std::nullopt;
        }
    }

    std::optional<int64_t> integer(const QString& key, const Number& n) {
        switch (n.kind) {
            case Number::Int:
                return n.i;
            case Number::Bool:
                return n.b ? 1 : 0;
            case Number::Real: {
                int64_t i = 0;
                if (realToInt(n.r, &i)) return i;
                fail(QStringLiteral("key %1 holds the real %2 where an integer was expected")
                         .arg(key)
                         .arg(n.r));
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    static double real(const Number& n) {
        switch (n.kind) {
            case Number::Int:
                return static_cast<double>(n.i);
            case Number::Bool:
                return n.b ? 1.0 : 0.0;
            case Number::Real:
                return n.r;
        }
        return 0;
    }

    std::optional<bool> boolean(const QString& key, const Number& n) {
        switch (n.kind) {
            case Number::Bool:
                return n.b;
            case Number::Int:
                return n.i != 0;
            case Number::Real:
                mismatch(key, QStringLiteral("real"), "a boolean");
                return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<QDateTime> date(const QString& key, const PlistObject& value) {
        double seconds = 0;
        if (value.type == PlistType::Date) {
            seconds = plist.real(value);
        } else {
            const ClassInfo* info = valueClass(value);
            if (failed) return std::nullopt;
            if (!info || info->kind != ClassKind::Date) {
                mismatch(key, describe(value), "a date");
                return std::nullopt;
            }
            PlistObject time;
            if (!member(value, kTime, &time)) return std::nullopt;
            if (time.type == PlistType::Real) {
                seconds = plist.real(time);
            } else if (time.type == PlistType::Int) {
                int64_t i = 0;
                if (!plist.integer(time, &i)) i = std::numeric_limits<int64_t>::max();
                seconds = static_cast<double>(i);
            } else {
                fail(QStringLiteral("key %1 holds a date without a time").arg(key));
                return std::nullopt;
            }
        }
        int64_t msecs = 0;
        if (!dateMSecs(seconds, &msecs)) {
            fail(QStringLiteral("key %1 holds a date out of range").arg(key));
            return std::nullopt;
        }
        QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        if (!date.isValid()) {
            fail(QStringLiteral("key %1 holds a date out of range").arg(key));
            return std::nullopt;
        }
        return date;
    }

    std::optional<QByteArray> data(const QString& key, const PlistObject& value, uint64_t uid) {
        if (uid) {
            const int32_t slot = uidStates[uid];
            if ((slot & kSlotKindMask) == kSlotData && slot > 0) {
                return decodedData[(slot & kSlotIndexMask) - 1];
            }
        }
        PlistObject stored = value;
        if (value.type == PlistType::Dict) {
            const ClassInfo* info = valueClass(value);
            if (failed) return std::nullopt;
            if (info->kind != ClassKind::Data) {
                mismatch(key, info->name + QStringLiteral(" object"), "data");
                return std::nullopt;
            }
            if (!member(value, kData, &stored)) return std::nullopt;
        }
        if (stored.type != PlistType::Data) {
            mismatch(key, describe(stored), "data");
            return std::nullopt;
        }
        QByteArray result = plist.data(stored);
        if (uid && uidStates[uid] == 0 && decodedData.size() < kSlotIndexMask) {
            decodedData.push_back(result);
            uidStates[uid] = kSlotData | static_cast<int32_t>(decodedData.size());
        }
        return result;
    }

    std::shared_ptr<Archivable> object(const QString& key, const PlistObject& value, uint64_t uid) {
        if (!uid) {
            mismatch(key, kindName(value.type), "an object reference");
            return nullptr;
        }
        const int32_t slot = uidStates[uid];
        if (slot > 0 && (slot & kSlotKindMask) == kSlotObject) {
            return decodedObjects[(slot & kSlotIndexMask) - 1];
        }
        const ClassInfo* info = valueClass(value);
        if (failed) return nullptr;
        if (!info || info->kind != ClassKind::Archivable) {
            mismatch(key, describe(value), "an archived object");
            return nullptr;
        }
        auto made = info->factory();
        if (!made) {
            fail(QStringLiteral("an object of class %1 could not be made").arg(info->name));
            return nullptr;
        }
        if (!enter(uid)) return nullptr;
        frames.push_back({value, 0});
        made->initWithCoder(self);
        frames.pop_back();
        if (!failed && decodedObjects.size() >= kSlotIndexMask) {
            fail(QStringLiteral("the archive holds too many objects"));
        }
        if (failed) {
            leave(uid, 0);
            return nullptr;
        }
        decodedObjects.push_back(made);
        leave(uid, kSlotObject | static_cast<int32_t>(decodedObjects.size()));
        return made;
    }

    // The elements of a list object ("NS.objects"), for the caller to decode one by one.
    bool listElements(const QString& key, const PlistObject& value, PlistObject* elements) {
        const ClassInfo* info = valueClass(value);
        if (failed) return false;
        if (!info || info->kind != ClassKind::Array) {
            return mismatch(key, describe(value), "a list");
        }
        if (!member(value, kObjects, elements)) return false;
        if (elements->type != PlistType::Array) {
            return fail(QStringLiteral("list %1 holds no array of elements").arg(key));
        }
        if (elements->count > objects.count) {
            return fail(QStringLiteral("list %1 is longer than the archive").arg(key));
        }
        return spend(elements->count);
    }

    // Steps into the list under `key` of the object being decoded, for the caller to read its
    // elements one by one and then leave(*uid, 0). False when there is nothing to read: the key
    // is absent or holds "$null", or the list is damaged (the archive has failed then).
    bool enterList(const QString& key, PlistObject* elements, uint64_t* uid) {
        PlistObject value;
        const uint64_t ref = lookup(key);
        if (ref == kNoValue || !resolve(ref, &value, uid)) return false;
        if (!*uid) return mismatch(key, kindName(value.type), "a list");
        return listElements(key, value, elements) && enter(*uid);
    }

    // The "$objects" entry of list element `k`; false when the element is no reference.
    bool listElement(const QString& key, const PlistObject& elements, uint64_t k,
                     PlistObject* value, uint64_t* uid) {
        PlistObject ref;
        if (!plistObject(plist.arrayRef(elements, k), &ref)) return false;
        if (ref.type != PlistType::Uid || plist.uid(ref) == 0) {
            return fail(QStringLiteral("list %1 holds an element that is not an object").arg(key));
        }
        *uid = plist.uid(ref);
        return entry(*uid, value);
    }

    std::optional<QVariant> property(const QString& key, const PlistObject& value, uint64_t uid) {
        switch (value.type) {
            case PlistType::String:
                if (auto t = text(key, value, uid)) return QVariant(*t);
                return std::nullopt;
            case PlistType::Int:
            case PlistType::Real:
            case PlistType::Bool:
                break;
            case PlistType::Date:
                if (auto d = date(key, value)) return QVariant(*d);
                return std::nullopt;
            case PlistType::Data:
                if (auto d = data(key, value, uid)) return QVariant(*d);
                return std::nullopt;
            case PlistType::Dict:
                break;
            default:
                mismatch(key, kindName(value.type), "a plain value");
                return std::nullopt;
        }
        const ClassInfo* info = value.type == PlistType::Dict ? valueClass(value) : nullptr;
        if (failed) return std::nullopt;
        switch (info ? info->kind : ClassKind::Number) {
            case ClassKind::String:
                if (auto t = text(key, value, uid)) return QVariant(*t);
                return std::nullopt;
            case ClassKind::Number: {
                const auto n = number(key, value);
                if (!n) return std::nullopt;
                if (n->kind == Number::Int) return QVariant(static_cast<qlonglong>(n->i));
                if (n->kind == Number::Real) return QVariant(n->r);
                return QVariant(n->b);
            }
            case ClassKind::Date:
                if (auto d = date(key, value)) return QVariant(*d);
                return std::nullopt;
            case ClassKind::Data:
                if (auto d = data(key, value, uid)) return QVariant(*d);
                return std::nullopt;
            case ClassKind::Array:
                return propertyList(key, value, uid);
            case ClassKind::Dictionary:
                return propertyMap(key, value, uid);
            case ClassKind::Archivable:
                mismatch(key, info->name + QStringLiteral(" object"), "a plain value");
                return std::nullopt;
        }
        return std::nullopt;
    }

    std::optional<QVariant> propertyList(const QString& key, const PlistObject& value,
                                         uint64_t uid) {
        PlistObject elements;
        if (!uid) {
            mismatch(key, QStringLiteral("list"), "a reference");
            return std::nullopt;
        }
        if (!listElements(key, value, &elements) || !enter(uid)) return std::nullopt;
        QVariantList list;
        list.reserve(static_cast<qsizetype>(elements.count));
        for (uint64_t k = 0; k < elements.count && !failed; ++k) {
            PlistObject element;
            uint64_t elementUid = 0;
            if (!listElement(key, elements, k, &element, &elementUid)) break;
            if (auto v = property(key, element, elementUid)) list.push_back(std::move(*v));
        }
        leave(uid, 0);
        if (failed) return std::nullopt;
        return QVariant(list);
    }

    std::optional<QVariant> propertyMap(const QString& key, const PlistObject& value,
                                        uint64_t uid) {
        if (!uid) {
            mismatch(key, QStringLiteral("dictionary"), "a reference");
            return std::nullopt;
        }
        PlistObject keys;
        PlistObject values;
        if (!member(value, kKeys, &keys) || !member(value, kObjects, &values)) return std::nullopt;
        if (keys.type != PlistType::Array || values.type != PlistType::Array ||
            keys.count != values.count || keys.count > objects.count) {
            fail(QStringLiteral("dictionary %1 is damaged").arg(key));
            return std::nullopt;
        }
        if (!spend(2 * keys.count) || !enter(uid)) return std::nullopt;
        QVariantMap map;
        for (uint64_t k = 0; k < keys.count && !failed; ++k) {
            PlistObject entryKey;
            PlistObject entryValue;
            uint64_t keyUid = 0;
            uint64_t valueUid = 0;
            if (!listElement(key, keys, k, &entryKey, &keyUid)) break;
            const auto name = text(key, entryKey, keyUid);
            if (!name || !listElement(key, values, k, &entryValue, &valueUid)) break;
            if (auto v = property(key, entryValue, valueUid)) map.insert(*name, std::move(*v));
        }
        leave(uid, 0);
        if (failed) return std::nullopt;
        return QVariant(map);
    }

    // ---- long lists of alike elements ----

    // The elements of a long list are mostly written alike: the same keys at the same places
    // of their dictionaries, each value stored the same way. Decoding such an element takes the
    // same steps as decoding the last one did and counts the same work, so once one element was
    // decoded the general way, the next ones with its layout are read straight from its places:
    // its key references compared byte for byte, its class and date objects recognised by the
    // references they share, every value's type and range checked as the decode operations
    // check them. Anything else (another layout, a value stored another way or out of range,
    // an element met before or nested too deep, the work bound reached) leaves the element to
    // the general way, which then answers exactly as it always does.
    class AlikeReader {
      public:
        AlikeReader(State& state, std::span<const Field> fields, const QString& className)
            : s_(state), fields_(fields), className_(className) {}

        bool learnt() const { return count_ > 0; }

        // Reads list element `k` into `values` (one per field); answers the work its general
        // decoding would have counted, or 0 when it is not alike (nothing was changed then).
        uint64_t read(const PlistObject& elements, uint64_t k, FieldValue* values) {
            // Copies, so that their few fields stay in registers while the values are written.
            const BinaryPlistReader plist = s_.plist;
            const PlistObject objects = s_.objects;
            uint64_t uid = 0;
            PlistObject dict;
            if (!plist.uidAt(plist.arrayRef(elements, k), &uid) ||
                !entryOf(plist, objects, uid, &dict) || dict.type != PlistType::Dict ||
                s_.uidStates[uid] != 0)
                return 0;
            const Layout* layout = match(plist, dict);
            if (!layout || !readDict(plist, objects, *layout, dict, values)) return 0;
            if (s_.depth >= kMaxDepth || s_.work + layout->work > s_.workLimit) return 0;
            return layout->work;
        }

        // Learns the layout of `dict`, an element the general way has just decoded without a
        // fault, counting `work` for it.
        void learn(const PlistObject& dict, uint64_t work) {
            const BinaryPlistReader& plist = s_.plist;
            if (work == 0 || dict.count > kMostKeys || match(plist, dict)) return;
            Layout layout;
            layout.keyRefs = plist.bytes() + dict.payload;
            layout.count = dict.count;
            layout.work = work;
            int32_t ids[kMostKeys];
            if (!keyIds(dict, ids)) return;
            const int classPos = position(ids, dict.count, s_.kClass);
            if (classPos < 0) return;
            layout.classPos = uint64_t(classPos);
            layout.classRef = plist.dictValueRef(dict, layout.classPos);
            const ClassInfo* info = classUnder(layout.classRef, &layout.classUid);
            if (!info || info->kind != ClassKind::Archivable || info->name != className_) return;
            for (size_t f = 0; f < fields_.size(); ++f) {
                const int pos = position(ids, dict.count, s_.requestKeyId(fields_[f].key));
                layout.fieldPos[f] = static_cast<int8_t>(pos);
                if (pos >= 0 && fields_[f].kind == FieldKind::Date && !layout.dateKeyRefs &&
                    !learnDate(plist.dictValueRef(dict, uint64_t(pos)), &layout)) {
                    return;
                }
            }
            // The element must read the quick way as it stands, or the layout is of no use.
            FieldValue values[kMostFields];
            if (!readDict(plist, s_.objects, layout, dict, values)) return;
            layouts_[next_] = layout;
            last_ = next_;
            next_ = (next_ + 1) % layouts_.size();
            count_ = std::min(count_ + 1, layouts_.size());
        }

      private:
        static constexpr uint64_t kMostKeys = 16;

        struct Layout {
            const unsigned char* keyRefs = nullptr;  // in the archive
            uint64_t count = 0;
            uint64_t work = 0;
            uint64_t classPos = 0;
            uint64_t classRef = 0;  // the reference to the class, shared by the elements
            uint64_t classUid = 0;
            std::array<int8_t, kMostFields> fieldPos{};  // -1: the key is absent
            // The date objects the Date fields refer to.
            const unsigned char* dateKeyRefs = nullptr;
            uint64_t dateCount = 0;
            uint64_t dateClassPos = 0;
            uint64_t dateClassRef = 0;
            uint64_t dateClassUid = 0;
            uint64_t dateTimePos = 0;
        };

        // The "$objects" entry `uid`, as State::entry reads it, without counting or failing.
        [[gnu::always_inline]] static bool entryOf(const BinaryPlistReader& plist,
                                                   const PlistObject& objects, uint64_t uid,
                                                   PlistObject* out) {
            return uid != 0 && uid < objects.count &&
                   plist.object(plist.arrayRef(objects, uid), out);
        }

        // The entry a value stored by reference refers to.
        [[gnu::always_inline]] static bool referenced(const BinaryPlistReader& plist,
                                                      const PlistObject& objects, uint64_t valueRef,
                                                      PlistObject* out) {
            uint64_t uid = 0;
            return plist.uidAt(valueRef, &uid) && entryOf(plist, objects, uid, out);
        }

        // The real a value stored by reference refers to.
        [[gnu::always_inline]] static bool referencedReal(const BinaryPlistReader& plist,
                                                          const PlistObject& objects,
                                                          uint64_t valueRef, double* value) {
            uint64_t uid = 0;
            return plist.uidAt(valueRef, &uid) && uid != 0 && uid < objects.count &&
                   plist.realAt(plist.arrayRef(objects, uid), value);
        }

        // Whether the value at `valueRef` refers to the class description `uid`, which the
        // learnt element referred to through `learntRef`.
        [[gnu::always_inline]] static bool sameClass(const BinaryPlistReader& plist,
                                                     uint64_t valueRef, uint64_t learntRef,
                                                     uint64_t uid) {
            uint64_t found = 0;
            return valueRef == learntRef || (plist.uidAt(valueRef, &found) && found == uid);
        }

        // A value stored directly (a boolean or an integer): writers share one object for each
        // such value, so the last one read is kept by its reference.
        [[gnu::always_inline]] bool direct(const BinaryPlistReader& plist, size_t field,
                                           uint64_t valueRef, PlistType type,
                                           int64_t* value) const {
            if (recent_[field].ref == valueRef) {
                *value = recent_[field].value;
                return true;
            }
            PlistObject stored;
            if (!plist.object(valueRef, &stored) || stored.type != type) return false;
            if (type == PlistType::Bool) {
                *value = stored.boolValue ? 1 : 0;
            } else if (stored.width > 8 || !plist.integer(stored, value)) {
                return false;
            }
            recent_[field] = Recent{valueRef, *value};
            return true;
        }

        [[gnu::always_inline]] const Layout* match(const BinaryPlistReader& plist,
                                                   const PlistObject& dict) {
            const unsigned char* refs = plist.bytes() + dict.payload;
            const uint64_t size = dict.count * uint64_t(plist.refSize());
            for (size_t i = 0; i < count_; ++i) {
                const size_t at = last_ + i < count_ ? last_ + i : last_ + i - count_;
                const Layout& layout = layouts_[at];
                if (layout.count == dict.count && sameBytes(layout.keyRefs, refs, size)) {
                    last_ = at;
                    return &layout;
                }
            }
            return nullptr;
        }

        [[gnu::always_inline]] bool readDict(const BinaryPlistReader& plist,
                                             const PlistObject& objects, const Layout& layout,
                                             const PlistObject& dict,
                                             FieldValue* __restrict values) const {
            if (!sameClass(plist, plist.dictValueRef(dict, layout.classPos), layout.classRef,
                           layout.classUid))
                return false;
            for (size_t f = 0; f < fields_.size(); ++f) {
                FieldValue& value = values[f];
                const int pos = layout.fieldPos[f];
                value.present = false;
                if (pos < 0) continue;
                const uint64_t valueRef = plist.dictValueRef(dict, uint64_t(pos));
                switch (fields_[f].kind) {
                    case FieldKind::Date:
                        if (!readDate(plist, objects, layout, valueRef, &value.integer))
                            return false;
                        break;
                    case FieldKind::Float:
                        if (!referencedReal(plist, objects, valueRef, &value.real) ||
                            (std::isfinite(value.real) &&
                             std::fabs(value.real) > std::numeric_limits<float>::max()))
                            return false;
                        break;
                    case FieldKind::Bool:
                        if (!direct(plist, f, valueRef, PlistType::Bool, &value.integer))
                            return false;
                        break;
                    case FieldKind::Integer:
                        if (!direct(plist, f, valueRef, PlistType::Int, &value.integer))
                            return false;
                        break;
                }
                value.present = true;
            }
            return true;
        }

        [[gnu::always_inline]] static bool readDate(const BinaryPlistReader& plist,
                                                    const PlistObject& objects,
                                                    const Layout& layout, uint64_t valueRef,
                                                    int64_t* msecs) {
            PlistObject date;
            double seconds = 0;
            if (!layout.dateKeyRefs || !referenced(plist, objects, valueRef, &date) ||
                date.type != PlistType::Dict || date.count != layout.dateCount ||
                !sameBytes(layout.dateKeyRefs, plist.bytes() + date.payload,
                           date.count * uint64_t(plist.refSize())) ||
                !sameClass(plist, plist.dictValueRef(date, layout.dateClassPos),
                           layout.dateClassRef, layout.dateClassUid) ||
                !plist.realAt(plist.dictValueRef(date, layout.dateTimePos), &seconds) ||
                !dateMSecs(seconds, msecs)) {
                return false;
            }
            return *msecs >= -kSureDateMSecs && *msecs <= kSureDateMSecs;
        }

        // The layout of the date object at `valueRef`.
        bool learnDate(uint64_t valueRef, Layout* layout) {
            const BinaryPlistReader& plist = s_.plist;
            PlistObject date;
            int32_t ids[kMostKeys];
            if (!referenced(plist, s_.objects, valueRef, &date) || date.type != PlistType::Dict ||
                date.count > kMostKeys || !keyIds(date, ids))
                return false;
            const int classPos = position(ids, date.count, s_.kClass);
            const int timePos = position(ids, date.count, s_.kTime);
            if (classPos < 0 || timePos < 0) return false;
            layout->dateKeyRefs = plist.bytes() + date.payload;
            layout->dateCount = date.count;
            layout->dateClassPos = uint64_t(classPos);
            layout->dateTimePos = uint64_t(timePos);
            layout->dateClassRef = plist.dictValueRef(date, layout->dateClassPos);
            const ClassInfo* info = classUnder(layout->dateClassRef, &layout->dateClassUid);
            return info && info->kind == ClassKind::Date;
        }

        // The key ids of a dictionary's keys; false unless they are all distinct texts.
        bool keyIds(const PlistObject& dict, int32_t* ids) {
            for (uint64_t k = 0; k < dict.count; ++k) {
                const uint64_t index = s_.plist.dictKeyRef(dict, k);
                if (index >= s_.plistKeyIds.size()) return false;
                const int32_t id = s_.keyIdOf(index);
                if (id == kKeyNotText || position(ids, k, id) >= 0) return false;
                ids[k] = id;
            }
            return true;
        }

        static int position(const int32_t* ids, uint64_t count, int32_t id) {
            for (uint64_t k = 0; k < count; ++k) {
                if (ids[k] == id) return int(k);
            }
            return -1;
        }

        // The class description already known under the reference at `valueRef`.
        const ClassInfo* classUnder(uint64_t valueRef, uint64_t* uid) const {
            if (!s_.plist.uidAt(valueRef, uid)) return nullptr;
            const auto known = s_.classByUid.find(*uid);
            return known == s_.classByUid.end() ? nullptr : &s_.classes[size_t(known->second)];
        }

        struct Recent {
            uint64_t ref = kNoValue;
            int64_t value = 0;
        };

        State& s_;
        std::span<const Field> fields_;
        const QString& className_;
        std::array<Layout, 4> layouts_;
        size_t count_ = 0;
        size_t next_ = 0;
        size_t last_ = 0;
        mutable std::array<Recent, kMostFields> recent_;
    };

    // ---- the archive ----

    std::shared_ptr<Archivable> run(const QByteArray& bytes) {
        if (bytes.size() > kMaxInputBytes) {
            fail(QStringLiteral("the archive is too large"));
            return nullptr;
        }
        QString why;
        if (!plist.open(bytes.constData(), static_cast<uint64_t>(bytes.size()), &why)) {
            fail(why);
            return nullptr;
        }
        if (plist.objectCount() > 4 * static_cast<uint64_t>(kMaxObjects)) {
            fail(QStringLiteral("the archive holds too many objects"));
            return nullptr;
        }
        // Each reference followed, element visited or key passed over costs one unit: shared
        // lists read again and again, or huge dictionaries searched for every key, cannot make
        // the work grow beyond a multiple of the input.
        // A well-formed archive needs about a tenth of its size in units; the limit also bounds
        // what a hostile one can make the reader allocate (a list element costs 16 bytes).
        workLimit = static_cast<uint64_t>(bytes.size()) + 2'000'000;
        plistKeyIds.assign(plist.objectCount(), int16_t(kKeyUnknown));
        kClass = intern(QStringLiteral("$class"));
        kClassName = intern(QStringLiteral("$classname"));
        kClasses = intern(QStringLiteral("$classes"));
        kObjects = intern(QStringLiteral("NS.objects"));
        kKeys = intern(QStringLiteral("NS.keys"));
        kTime = intern(QStringLiteral("NS.time"));
        kString = intern(QStringLiteral("NS.string"));
        kData = intern(QStringLiteral("NS.data"));
        kIntVal = intern(QStringLiteral("NS.intval"));
        kDblVal = intern(QStringLiteral("NS.dblval"));
        kBoolVal = intern(QStringLiteral("NS.boolval"));
        kNumber = intern(QStringLiteral("NS.number"));

        PlistObject top;
        if (!plistObject(plist.topObject(), &top)) return nullptr;
        if (top.type != PlistType::Dict) {
            fail(QStringLiteral("not a keyed archive"));
            return nullptr;
        }
        auto topValue = [&](const char* name, PlistType type, PlistObject* out) {
            const uint64_t ref = find(top, intern(QLatin1String(name)));
            if (failed) return false;
            if (ref == kNoValue || !plistObject(ref, out) || out->type != type) {
                return fail(QStringLiteral("not a keyed archive (%1)").arg(QLatin1String(name)));
            }
            return true;
        };
        PlistObject archiver;
        PlistObject version;
        PlistObject topDict;
        QString archiverName;
        int64_t versionNumber = 0;
        if (!topValue("$archiver", PlistType::String, &archiver) ||
            !topValue("$version", PlistType::Int, &version) ||
            !topValue("$objects", PlistType::Array, &objects) ||
            !topValue("$top", PlistType::Dict, &topDict)) {
            return nullptr;
        }
        if (!plist.string(archiver, &archiverName) ||
            archiverName != QLatin1String("NSKeyedArchiver")) {
            fail(QStringLiteral("not a keyed archive (archiver %1)").arg(archiverName));
            return nullptr;
        }
        if (!plist.integer(version, &versionNumber) || versionNumber != 100000) {
            fail(QStringLiteral("unsupported keyed archive version %1").arg(versionNumber));
            return nullptr;
        }
        if (objects.count == 0 || objects.count > static_cast<uint64_t>(kMaxObjects)) {
            fail(QStringLiteral("the archive holds too many or no objects"));
            return nullptr;
        }
        PlistObject rootRef;
        const uint64_t rootValue = find(topDict, intern(QStringLiteral("root")));
        if (failed) return nullptr;
        if (rootValue == kNoValue || !plistObject(rootValue, &rootRef) ||
            rootRef.type != PlistType::Uid || plist.uid(rootRef) == 0) {
            fail(QStringLiteral("the archive has no root object"));
            return nullptr;
        }
        uidStates.assign(objects.count, 0);
        if (!checkAllClasses()) return nullptr;

        const uint64_t rootUid = plist.uid(rootRef);
        PlistObject root;
        if (!entry(rootUid, &root)) return nullptr;
        auto result = object(QStringLiteral("root"), root, rootUid);
        if (failed) return nullptr;
        return result;
    }
};

KeyedUnarchiver::KeyedUnarchiver() : d(std::make_unique<State>(*this)) {}
KeyedUnarchiver::~KeyedUnarchiver() = default;

std::shared_ptr<Archivable> KeyedUnarchiver::unarchiveRoot(const QByteArray& data, QString* error,
                                                           int helperThreads) {
    if (error) error->clear();
    KeyedUnarchiver unarchiver;
    unarchiver.d->helpers = std::clamp(helperThreads, 0, kMostHelperThreads);
    std::shared_ptr<Archivable> root;
    try {
        root = unarchiver.d->run(data);
    } catch (const std::exception& e) {
        unarchiver.fail(QStringLiteral("the archive could not be read: %1").arg(e.what()));
    }
    if (unarchiver.failed()) {
        if (error) *error = unarchiver.d->error;
        return nullptr;
    }
    return root;
}

bool KeyedUnarchiver::containsValueForKey(const QString& key) const {
    return d->lookup(key) != kNoValue;
}

std::optional<QString> KeyedUnarchiver::decodeText(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    return d->text(key, value, uid);
}

std::optional<QDateTime> KeyedUnarchiver::decodeDate(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    return d->date(key, value);
}

std::optional<int64_t> KeyedUnarchiver::decodeIntNumber(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    const auto n = d->number(key, value);
    return n ? d->integer(key, *n) : std::nullopt;
}

std::optional<double> KeyedUnarchiver::decodeRealNumber(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    // A real stored as one, the usual form, needs none of the checks below.
    if (value.type == PlistType::Real) return d->plist.real(value);
    const auto n = d->number(key, value);
    return n ? std::optional<double>(State::real(*n)) : std::nullopt;
}

std::optional<bool> KeyedUnarchiver::decodeBoolNumber(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    const auto n = d->number(key, value);
    return n ? d->boolean(key, *n) : std::nullopt;
}

std::optional<QByteArray> KeyedUnarchiver::decodeData(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    return d->data(key, value, uid);
}

std::optional<QStringList> KeyedUnarchiver::decodeTextList(const QString& key) {
    PlistObject elements;
    uint64_t uid = 0;
    if (!d->enterList(key, &elements, &uid)) return std::nullopt;
    QStringList list;
    list.reserve(static_cast<qsizetype>(elements.count));
    for (uint64_t k = 0; k < elements.count && !d->failed; ++k) {
        PlistObject element;
        uint64_t elementUid = 0;
        if (!d->listElement(key, elements, k, &element, &elementUid)) break;
        if (auto text = d->text(key, element, elementUid)) list.push_back(std::move(*text));
    }
    d->leave(uid, 0);
    if (d->failed) return std::nullopt;
    return list;
}

std::optional<QVariant> KeyedUnarchiver::decodePropertyValue(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    return d->property(key, value, uid);
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeObjectRaw(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return nullptr;
    return d->object(key, value, uid);
}

std::vector<std::shared_ptr<Archivable>> KeyedUnarchiver::decodeObjectListRaw(const QString& key) {
    PlistObject elements;
    uint64_t uid = 0;
    if (!d->enterList(key, &elements, &uid)) return {};
    std::vector<std::shared_ptr<Archivable>> list;
    list.reserve(elements.count);
    for (uint64_t k = 0; k < elements.count && !d->failed; ++k) {
        PlistObject element;
        uint64_t elementUid = 0;
        if (!d->listElement(key, elements, k, &element, &elementUid)) break;
        if (auto object = d->object(key, element, elementUid)) list.push_back(std::move(object));
    }
    d->leave(uid, 0);
    if (d->failed) return {};
    return list;
}

bool KeyedUnarchiver::decodeObjectSequence(
    const QString& key, const QString& className,
    FunctionRef<void(uint64_t, const std::shared_ptr<Archivable>&)> element,
    FunctionRef<bool(uint64_t)> announced, std::span<const Field> fields,
    FunctionRef<bool(uint64_t, const FieldValue*)> alike) {
    PlistObject elements;
    uint64_t uid = 0;
    if (!d->enterList(key, &elements, &uid)) return !d->failed;
    const bool anyOrder = announced && announced(elements.count);
    const bool quick = alike && !fields.empty() && fields.size() <= kMostFields;
    State::AlikeReader reader(*d, fields, className);
    std::array<FieldValue, kMostFields> values;
    const State::ClassInfo* wanted = nullptr;  // once found by name, known by its entry
    // Element `k` the quick way if it is alike, else the general way; false when the list
    // cannot be read further.
    const auto decodeOne = [&](uint64_t k) {
        if (quick && reader.learnt()) {
            const uint64_t work = reader.read(elements, k, values.data());
            if (work && alike(k, values.data())) {
                d->work += work;
                return true;
            }
        }
        const uint64_t workBefore = d->work;
        PlistObject item;
        uint64_t itemUid = 0;
        if (!d->listElement(key, elements, k, &item, &itemUid)) return false;
        const int32_t slot = d->uidStates[itemUid];
        if (slot > 0 && (slot & kSlotKindMask) == kSlotObject) {
            element(k, d->decodedObjects[(slot & kSlotIndexMask) - 1]);
            return !d->failed;
        }
        const State::ClassInfo* info = d->valueClass(item);
        if (d->failed) return false;
        if (!info || info->kind != State::ClassKind::Archivable) {
            d->mismatch(key, d->describe(item), "an archived object");
            return false;
        }
        if (info != wanted) {
            if (info->name != className) {
                fail(QStringLiteral("list %1 holds an object of the wrong class").arg(key));
                return false;
            }
            wanted = info;
        }
        if (!d->enter(itemUid)) return false;
        d->frames.push_back({item, 0});
        element(k, nullptr);
        d->frames.pop_back();
        d->leave(itemUid, 0);
        if (quick && !d->failed) reader.learn(item, d->work - workBefore);
        return !d->failed;
    };
    const bool shared = quick && anyOrder && d->helpers > 0;
    uint64_t k = 0;
    for (; k < elements.count && !d->failed; ++k) {
        // Once the elements' layout is known, the rest of a long list is shared out.
        if (shared && reader.learnt() && elements.count - k >= 2 * kLeastElementsPerThread) break;
        if (!decodeOne(k)) break;
    }
    if (k < elements.count && !d->failed) {
        // Reading an alike element changes nothing but its own values and the reader's memory
        // of its last layout, so each thread reads stretches of its own with a copy of the
        // reader; the elements left to the general way follow here, in order. There are more
        // stretches than threads, and each thread takes the next stretch left as it comes free:
        // a thread that starts late or shares its core with others then holds the rest up by one
        // short stretch at most.
        const uint64_t rest = elements.count - k;
        const uint64_t threadCount =
            std::min<uint64_t>(uint64_t(d->helpers) + 1, rest / kLeastElementsPerThread);
        const uint64_t parts = std::max(threadCount, std::min(rest / kLeastElementsPerThread,
                                                              threadCount * kStretchesPerThread));
        struct Part {
            uint64_t first = 0;
            uint64_t last = 0;
            uint64_t work = 0;
            std::vector<uint64_t> left;
            bool outOfMemory = false;
        };
        std::vector<Part> stretches(static_cast<size_t>(parts));
        for (uint64_t p = 0; p < parts; ++p) {
            stretches[size_t(p)].first = k + rest * p / parts;
            stretches[size_t(p)].last = k + rest * (p + 1) / parts;
            // Room made here for the few elements a stretch usually leaves: a thread that
            // allocates gets a heap of its own, which stays with the process.
            stretches[size_t(p)].left.reserve(kLeftRoom);
        }
        std::atomic<size_t> nextStretch{0};
        const auto readStretches = [&reader, &elements, alike, &stretches, &nextStretch] {
            State::AlikeReader own = reader;
            std::array<FieldValue, kMostFields> read;
            for (size_t p = nextStretch.fetch_add(1, std::memory_order_relaxed);
                 p < stretches.size(); p = nextStretch.fetch_add(1, std::memory_order_relaxed)) {
                Part& part = stretches[p];
                // Counted here and stored once: the stretches lie side by side, and threads
                // writing their counts into the same cache lines at every element would slow
                // each other down (by about half with four threads).
                uint64_t work = 0;
                for (uint64_t e = part.first; e < part.last; ++e) {
                    const uint64_t elementWork = own.read(elements, e, read.data());
                    if (elementWork && alike(e, read.data())) {
                        work += elementWork;
                        continue;
                    }
                    // Nothing may leave a helper thread: running out of memory here is handed
                    // back to the decoding thread, which answers as it does for any allocation
                    // failing.
                    try {
                        part.left.push_back(e);
                    } catch (const std::bad_alloc&) {
                        part.outOfMemory = true;
                        return;
                    }
                }
                part.work = work;
            }
        };
        runTogether(int(threadCount), readStretches);
        uint64_t work = 0;
        for (const Part& part : stretches) {
            if (part.outOfMemory) throw std::bad_alloc();
            work += part.work;
        }
        // Each stretch counted at most its elements' work, so the sum stays far below overflow.
        if (d->spend(work)) {
            for (const Part& part : stretches) {
                for (const uint64_t e : part.left) {
                    if (!decodeOne(e)) break;
                }
                if (d->failed) break;
            }
        }
    }
    d->leave(uid, 0);
    return !d->failed;
}

int64_t KeyedUnarchiver::decodeInteger(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return 0;
    const auto n = d->number(key, value);
    const auto i = n ? d->integer(key, *n) : std::nullopt;
    return i.value_or(0);
}

bool KeyedUnarchiver::decodeBool(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return false;
    if (value.type == PlistType::Bool) return value.boolValue;
    const auto n = d->number(key, value);
    const auto b = n ? d->boolean(key, *n) : std::nullopt;
    return b.value_or(false);
}

double KeyedUnarchiver::decodeDouble(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return 0;
    const auto n = d->number(key, value);
    return n ? State::real(*n) : 0;
}

void KeyedUnarchiver::fail(const QString& why) {
    d->fail(why);
}

bool KeyedUnarchiver::failed() const {
    return d->failed;
}

std::optional<int> KeyedUnarchiver::decodeInt32Number(const QString& key) {
    const std::optional<int64_t> v = decodeIntNumber(key);
    if (!v) return std::nullopt;
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
        fail(QStringLiteral("key %1 holds an integer out of range").arg(key));
        return std::nullopt;
    }
    return static_cast<int>(*v);
}

std::optional<float> KeyedUnarchiver::decodeFloatNumber(const QString& key) {
    const std::optional<double> v = decodeRealNumber(key);
    if (!v) return std::nullopt;
    if (std::isfinite(*v) && std::fabs(*v) > std::numeric_limits<float>::max()) {
        fail(QStringLiteral("key %1 holds a real out of range").arg(key));
        return std::nullopt;
    }
    return static_cast<float>(*v);
}
