/*
 * Reads a keyed archive back into Archivable objects. run checks the input size, opens the binary
 * plist and checks the top dictionary's "$archiver", "$version", "$objects" and "$top". It then
 * runs ArchiveClassCheck and hands the root UID to ArchiveObjectReader, which builds the objects
 * and calls back into the decode methods here. Each decode method looks its key up in the object
 * now being decoded, resolves a UID to its "$objects" entry and lets the reader convert it. The
 * shared UnarchiveState `d` holds the work budget and the first failure, after which decode
 * methods answer absent, zero or false. decodeObjectSequence adds a quick path for lists of alike
 * elements, which can be shared out to helper threads.
 */
#include "base/KeyedUnarchiver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>

#include "base/AlikeElementReader.h"
#include "base/AlikeElementSharing.h"
#include "base/ArchiveClassCheck.h"
#include "base/ArchiveObjectReader.h"
#include "base/UnarchiveState.h"

using unarchiving::AlikeElementReader;
using unarchiving::AlikeElementSharing;
using unarchiving::ArchiveObjectReader;
using unarchiving::kLeastElementsPerThread;
using unarchiving::kMostHelperThreads;
using unarchiving::kNoValue;
using unarchiving::kSlotIndexMask;
using unarchiving::kSlotKindMask;
using unarchiving::kSlotObject;
using unarchiving::PlistObject;
using unarchiving::PlistType;
using unarchiving::UnarchiveState;

std::shared_ptr<Archivable> KeyedUnarchiver::run(const QByteArray& bytes) {
    if (bytes.size() > kMaxInputBytes) {
        d->fail(QStringLiteral("the archive is too large"));
        return nullptr;
    }
    QString why;
    if (!d->plist.open(bytes.constData(), static_cast<uint64_t>(bytes.size()), &why)) {
        d->fail(why);
        return nullptr;
    }
    // The plist holds more elements than "$objects" has entries (keys, UID elements, nested
    // arrays), hence the margin of four times the object limit.
    if (d->plist.objectCount() > 4 * static_cast<uint64_t>(kMaxObjects)) {
        d->fail(QStringLiteral("the archive holds too many objects"));
        return nullptr;
    }
    // Each reference followed, element visited or key passed over costs one unit: shared
    // lists read again and again, or huge dictionaries searched for every key, cannot make
    // the work grow beyond a multiple of the input.
    // A well-formed archive needs about a tenth of its size in units; the limit also bounds
    // what a hostile one can make the reader allocate (a list element costs 16 bytes).
    d->workLimit = static_cast<uint64_t>(bytes.size()) + 2'000'000;
    // One key id per plist object, each starting as unknown.
    d->plistKeyIds.assign(d->plist.objectCount(), int16_t(unarchiving::kKeyUnknown));
    // Fixed keys are interned here, once, before the class check and the reader need them.
    d->kClass = d->intern(QStringLiteral("$class"));
    d->kClassName = d->intern(QStringLiteral("$classname"));
    d->kClasses = d->intern(QStringLiteral("$classes"));
    d->kObjects = d->intern(QStringLiteral("NS.objects"));
    d->kKeys = d->intern(QStringLiteral("NS.keys"));
    d->kTime = d->intern(QStringLiteral("NS.time"));
    d->kString = d->intern(QStringLiteral("NS.string"));
    d->kData = d->intern(QStringLiteral("NS.data"));
    d->kIntVal = d->intern(QStringLiteral("NS.intval"));
    d->kDblVal = d->intern(QStringLiteral("NS.dblval"));
    d->kBoolVal = d->intern(QStringLiteral("NS.boolval"));
    d->kNumber = d->intern(QStringLiteral("NS.number"));

    PlistObject top;
    if (!d->plistObject(d->plist.topObject(), &top)) return nullptr;
    if (top.type != PlistType::Dict) {
        d->fail(QStringLiteral("not a keyed archive"));
        return nullptr;
    }
    // A missing key, a wrong type or an unreadable element gives one failure naming the key. If
    // find itself failed, its own failure stands.
    auto topValue = [&](const char* name, PlistType type, PlistObject* out) {
        const uint64_t ref = d->find(top, d->intern(QLatin1String(name)));
        if (d->failed) return false;
        if (ref == kNoValue || !d->plistObject(ref, out) || out->type != type) {
            return d->fail(QStringLiteral("not a keyed archive (%1)").arg(QLatin1String(name)));
        }
        return true;
    };
    PlistObject archiver;
    PlistObject version;
    PlistObject topDict;
    QString archiverName;
    int64_t versionNumber = 0;
    // Checked in this order and stopped at the first failure; the "$objects" check also fills
    // d->objects.
    if (!topValue("$archiver", PlistType::String, &archiver) ||
        !topValue("$version", PlistType::Int, &version) ||
        !topValue("$objects", PlistType::Array, &d->objects) ||
        !topValue("$top", PlistType::Dict, &topDict)) {
        return nullptr;
    }
    if (!d->plist.string(archiver, &archiverName) ||
        archiverName != QLatin1String("NSKeyedArchiver")) {
        d->fail(QStringLiteral("not a keyed archive (archiver %1)").arg(archiverName));
        return nullptr;
    }
    if (!d->plist.integer(version, &versionNumber) || versionNumber != 100000) {
        d->fail(QStringLiteral("unsupported keyed archive version %1").arg(versionNumber));
        return nullptr;
    }
    // An empty "$objects" array cannot hold a root.
    if (d->objects.count == 0 || d->objects.count > static_cast<uint64_t>(kMaxObjects)) {
        d->fail(QStringLiteral("the archive holds too many or no objects"));
        return nullptr;
    }
    PlistObject rootRef;
    const uint64_t rootValue = d->find(topDict, d->intern(QStringLiteral("root")));
    if (d->failed) return nullptr;
    // UID 0 is refused as a root; KeyedArchiver puts "$null" there.
    if (rootValue == kNoValue || !d->plistObject(rootValue, &rootRef) ||
        rootRef.type != PlistType::Uid || d->plist.uid(rootRef) == 0) {
        d->fail(QStringLiteral("the archive has no root object"));
        return nullptr;
    }
    // One state per UID, 0 while unvisited. decodeObjectSequence reads a decoded object's slot as
    // its kind plus index + 1 into decodedObjects.
    d->uidStates.assign(d->objects.count, 0);
    if (!unarchiving::ArchiveClassCheck(*d).run()) return nullptr;

    const uint64_t rootUid = d->plist.uid(rootRef);
    PlistObject root;
    if (!d->entry(rootUid, &root)) return nullptr;
    // "root" serves as the key in messages about the root object.
    auto result = r->object(QStringLiteral("root"), root, rootUid);
    if (d->failed) return nullptr;
    return result;
}

KeyedUnarchiver::KeyedUnarchiver()
    : d(std::make_unique<UnarchiveState>()), r(std::make_unique<ArchiveObjectReader>(*d, *this)) {}
KeyedUnarchiver::~KeyedUnarchiver() = default;

std::shared_ptr<Archivable> KeyedUnarchiver::unarchiveRoot(const QByteArray& data, QString* error,
                                                           int helperThreads) {
    if (error) error->clear();
    KeyedUnarchiver unarchiver;
    // E.g. −3 becomes 0 helpers, and anything above kMostHelperThreads becomes kMostHelperThreads.
    unarchiver.d->helpers = std::clamp(helperThreads, 0, kMostHelperThreads);
    std::shared_ptr<Archivable> root;
    // An exception thrown while reading becomes an ordinary failure. Any root built before a
    // failure is dropped.
    try {
        root = unarchiver.run(data);
    } catch (const std::exception& e) {
        unarchiver.fail(QStringLiteral("the archive could not be read: %1").arg(e.what()));
    }
    if (unarchiver.failed()) {
        if (error) *error = unarchiver.d->error;
        return nullptr;
    }
    return root;
}

// True for any stored value, even one that would not decode.
bool KeyedUnarchiver::containsValueForKey(const QString& key) const {
    return d->lookup(key) != kNoValue;
}

std::optional<QString> KeyedUnarchiver::decodeText(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    // Absent when the key is missing or its reference cannot be resolved; otherwise `uid` is the
    // UID followed, if any.
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    return r->text(key, value, uid);
}

std::optional<QDateTime> KeyedUnarchiver::decodeDate(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    return r->date(key, value);
}

std::optional<int64_t> KeyedUnarchiver::decodeIntNumber(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    const auto n = r->number(key, value);
    return n ? r->integer(key, *n) : std::nullopt;
}

std::optional<double> KeyedUnarchiver::decodeRealNumber(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    // A real stored as one, the usual form, needs none of the checks below.
    if (value.type == PlistType::Real) return d->plist.real(value);
    const auto n = r->number(key, value);
    return n ? std::optional<double>(ArchiveObjectReader::real(*n)) : std::nullopt;
}

std::optional<bool> KeyedUnarchiver::decodeBoolNumber(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    const auto n = r->number(key, value);
    return n ? r->boolean(key, *n) : std::nullopt;
}

std::optional<QByteArray> KeyedUnarchiver::decodeData(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return std::nullopt;
    return r->data(key, value, uid);
}

std::optional<QStringList> KeyedUnarchiver::decodeTextList(const QString& key) {
    PlistObject elements;
    uint64_t uid = 0;
    // After a successful enterList, leave is called on every path, including a failure midway.
    if (!r->enterList(key, &elements, &uid)) return std::nullopt;
    QStringList list;
    list.reserve(static_cast<qsizetype>(elements.count));
    for (uint64_t k = 0; k < elements.count && !d->failed; ++k) {
        PlistObject element;
        uint64_t elementUid = 0;
        if (!r->listElement(key, elements, k, &element, &elementUid)) break;
        // An element the reader answers none for is skipped; if that also failed the archive, the
        // whole list is absent.
        if (auto text = r->text(key, element, elementUid)) list.push_back(std::move(*text));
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
    return r->property(key, value, uid);
}

std::shared_ptr<Archivable> KeyedUnarchiver::decodeObjectRaw(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return nullptr;
    return r->object(key, value, uid);
}

std::vector<std::shared_ptr<Archivable>> KeyedUnarchiver::decodeObjectListRaw(const QString& key) {
    PlistObject elements;
    uint64_t uid = 0;
    if (!r->enterList(key, &elements, &uid)) return {};
    std::vector<std::shared_ptr<Archivable>> list;
    list.reserve(elements.count);
    for (uint64_t k = 0; k < elements.count && !d->failed; ++k) {
        PlistObject element;
        uint64_t elementUid = 0;
        if (!r->listElement(key, elements, k, &element, &elementUid)) break;
        if (auto object = r->object(key, element, elementUid)) list.push_back(std::move(object));
    }
    d->leave(uid, 0);
    if (d->failed) return {};
    return list;
}

// element(k, object) receives an object decoded earlier, or nullptr while element k is the current
// frame, so the callback decodes its fields through this unarchiver. announced gets the count and
// returns true to allow elements in any order. alike gets quickly read field values and returns
// whether it took them.
bool KeyedUnarchiver::decodeObjectSequence(
    const QString& key, const QString& className,
    FunctionRef<void(uint64_t, const std::shared_ptr<Archivable>&)> element,
    FunctionRef<bool(uint64_t)> announced, std::span<const Field> fields,
    FunctionRef<bool(uint64_t, const FieldValue*)> alike) {
    PlistObject elements;
    uint64_t uid = 0;
    if (!r->enterList(key, &elements, &uid)) return !d->failed;
    const bool anyOrder = announced && announced(elements.count);
    // The quick path needs a callback and a field set that fits `values`.
    const bool quick = alike && !fields.empty() && fields.size() <= kMostFields;
    AlikeElementReader reader(*d, fields, className);
    std::array<FieldValue, kMostFields> values;
    const UnarchiveState::ClassInfo* wanted = nullptr;  // once found by name, known by its entry
    // Element `k` the quick way if it is alike, else the general way; false when the list
    // cannot be read further.
    const auto decodeOne = [&](uint64_t k) {
        // reader.read answers the work spent, or 0 when element k does not match the learnt
        // layout; only then does the general way run.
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
        if (!r->listElement(key, elements, k, &item, &itemUid)) return false;
        const int32_t slot = d->uidStates[itemUid];
        // An element decoded before, such as a shared reference, is handed over as it is.
        if (slot > 0 && (slot & kSlotKindMask) == kSlotObject) {
            element(k, d->decodedObjects[(slot & kSlotIndexMask) - 1]);
            return !d->failed;
        }
        const UnarchiveState::ClassInfo* info = d->valueClass(item);
        if (d->failed) return false;
        if (!info || info->kind != UnarchiveState::ClassKind::Archivable) {
            d->mismatch(key, d->describe(item), "an archived object");
            return false;
        }
        // The class is checked by name once; later elements are matched by their ClassInfo
        // pointer.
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
        // The layout is learnt from an element decoded the general way, together with what it
        // cost.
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
        const AlikeElementSharing::Outcome shared = AlikeElementSharing::read(
            reader, elements, k, AlikeElementSharing::threadsFor(elements.count - k, d->helpers),
            alike);
        // The elements left to the general way follow here, in order.
        if (d->spend(shared.work)) {
            for (const uint64_t e : shared.left) {
                if (!decodeOne(e)) break;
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
    // A missing or undecodable value reads as 0; a bad value's failure is recorded by the reader.
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return 0;
    const auto n = r->number(key, value);
    const auto i = n ? r->integer(key, *n) : std::nullopt;
    return i.value_or(0);
}

bool KeyedUnarchiver::decodeBool(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return false;
    // A plain boolean element is taken as it is, without the number checks.
    if (value.type == PlistType::Bool) return value.boolValue;
    const auto n = r->number(key, value);
    const auto b = n ? r->boolean(key, *n) : std::nullopt;
    return b.value_or(false);
}

double KeyedUnarchiver::decodeDouble(const QString& key) {
    PlistObject value;
    uint64_t uid = 0;
    const uint64_t ref = d->lookup(key);
    if (ref == kNoValue || !d->resolve(ref, &value, &uid)) return 0;
    const auto n = r->number(key, value);
    return n ? ArchiveObjectReader::real(*n) : 0;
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
    // E.g. 2147483648 (2^31) fails, while −2147483648 passes.
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
        fail(QStringLiteral("key %1 holds an integer out of range").arg(key));
        return std::nullopt;
    }
    return static_cast<int>(*v);
}

std::optional<float> KeyedUnarchiver::decodeFloatNumber(const QString& key) {
    const std::optional<double> v = decodeRealNumber(key);
    if (!v) return std::nullopt;
    // Infinities and NaN pass as they are; a finite value beyond float's range, e.g. 1e39, fails.
    if (std::isfinite(*v) && std::fabs(*v) > std::numeric_limits<float>::max()) {
        fail(QStringLiteral("key %1 holds a real out of range").arg(key));
        return std::nullopt;
    }
    return static_cast<float>(*v);
}
