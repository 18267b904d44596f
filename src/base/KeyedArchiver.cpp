/*
 * Writes an Archivable object graph as a keyed archive, building a binary plist through
 * BinaryPlistWriter, with all bookkeeping in the private State. archivedDataWithRootObject makes
 * one archiver and asks State for the root's UID. That call runs each object's encodeWithCoder,
 * whose encode calls add key/value pairs to the innermost object being built. Every stored value
 * gets a UID, an index into the "$objects" array, and each UID gets one plist UID element that
 * references point at. Texts, class descriptions and lasting objects are remembered so that
 * repeats share one UID. The first item that cannot be archived sets `failed`, and the whole
 * archive then comes out empty.
 */
#include "base/KeyedArchiver.h"

#include <QHash>
#include <QtDebug>
#include <limits>
#include <unordered_map>

#include "base/BinaryPlistWriter.h"

namespace {

using Ref = BinaryPlistWriter::Ref;
// Marks a reference not yet made: an `objects` slot whose content is still being encoded, or a
// `uidRefs` slot with no UID element yet.
constexpr Ref kNoRef = std::numeric_limits<Ref>::max();

// NSDate counts seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateMSecs = 978307200000LL;

}  // namespace

// One State per archiver; `self` lets newObjectUid hand the archiver itself to each object's
// encodeWithCoder.
struct KeyedArchiver::State {
    // Keys used by every object are written once and shared. UID 0 is taken by the "$null" string,
    // so the first UID handed out is 1.
    explicit State(KeyedArchiver& owner) : self(owner) {
        classKey = plist.addString(QStringLiteral("$class"));
        timeKey = plist.addString(QStringLiteral("NS.time"));
        objectsKey = plist.addString(QStringLiteral("NS.objects"));
        objects.push_back(plist.addString(QStringLiteral("$null")));
    }

    KeyedArchiver& self;
    BinaryPlistWriter plist;
    std::vector<Ref> objects;  // "$objects": UID → plist object (kNoRef while being encoded)
    std::vector<Ref> uidRefs;  // UID → the plist UID element that points at it
    // Lasting objects by address, so one object reached from several places is stored once and
    // every reference shares its UID.
    std::unordered_map<const Archivable*, uint32_t> objectUids;
    // Equal texts, compared by value, share one UID.
    QHash<QString, uint32_t> textUids;
    QHash<QString, uint32_t> classUids;  // class name → UID of its description
    QHash<QString, Ref> keyRefs;         // key as the caller names it → stored key text
    // Key/value pairs of the objects being encoded, innermost last; `frames` marks where each
    // object's pairs begin.
    std::vector<Ref> entries;
    std::vector<size_t> frames;
    Ref classKey = kNoRef;
    Ref timeKey = kNoRef;
    Ref objectsKey = kNoRef;
    // Set by the first item that cannot be archived; callers check it before storing a UID, and
    // the root call then returns empty bytes.
    bool failed = false;

    // Appends a slot and returns its index. Right after construction `objects` holds only "$null",
    // so the first call returns 1. A slot left at kNoRef reserves the UID before its content
    // exists; containers and objects fill it later.
    uint32_t newUid(Ref object = kNoRef) {
        objects.push_back(object);
        return static_cast<uint32_t>(objects.size() - 1);
    }

    // Makes the UID element for `uid` on first use only. The table grows at least by doubling, so
    // asking for rising UIDs one at a time stays cheap; skipped slots stay kNoRef.
    Ref uidRef(uint32_t uid) {
        if (uid >= uidRefs.size())
            uidRefs.resize(std::max<size_t>(uid + 1, uidRefs.size() * 2), kNoRef);
        Ref& ref = uidRefs[uid];
        if (ref == kNoRef) ref = plist.addUid(uid);
        return ref;
    }

    // Format keys are written as given, without keyRef's "$" escaping and without caching here.
    Ref internalKey(const char* key) { return plist.addString(QLatin1String(key)); }

    // Caller keys are cached by their caller form. One starting with "$" gets another in front,
    // e.g. "$class" is stored as "$$class", so it cannot collide with the archive's own "$class"
    // pair.
    Ref keyRef(const QString& key) {
        const auto found = keyRefs.constFind(key);
        if (found != keyRefs.constEnd()) return found.value();
        const Ref ref =
            plist.addString(key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key);
        keyRefs.insert(key, ref);
        return ref;
    }

    // Adds a pair to the innermost object; a key written twice keeps the last value.
    void put(Ref key, Ref value) {
        // A pair with no object to go in is warned about and dropped; the archive does not fail.
        if (frames.empty()) {
            qWarning("KeyedArchiver: encode called outside encodeWithCoder");
            return;
        }
        // A frame's entries alternate key, value, hence the step of 2. Keys compare by Ref, which
        // works because keyRef returns one Ref per key. Each put scans the whole frame, so n keys
        // cost about n² comparisons.
        for (size_t i = frames.back(); i < entries.size(); i += 2) {
            if (entries[i] == key) {
                entries[i + 1] = value;
                return;
            }
        }
        entries.push_back(key);
        entries.push_back(value);
    }

    void putUid(const QString& key, uint32_t uid) {
        const Ref k = keyRef(key);
        put(k, uidRef(uid));
    }

    // One description dictionary per class name: "$classes" lists the hierarchy and "$classname"
    // the first name. The cache is keyed on that name only, so a later object with the same name
    // but another hierarchy reuses the first description.
    uint32_t classUid(const QStringList& hierarchy) {
        const QString& name = hierarchy.front();
        const auto found = classUids.constFind(name);
        if (found != classUids.constEnd()) return found.value();
        std::vector<Ref> names;
        names.reserve(hierarchy.size());
        for (const QString& each : hierarchy) names.push_back(plist.addString(each));
        const Ref pairs[] = {internalKey("$classes"), plist.addArray(names.data(), names.size()),
                             internalKey("$classname"), plist.addString(name)};
        const uint32_t uid = newUid(plist.addDict(pairs, 2));
        classUids.insert(name, uid);
        return uid;
    }

    uint32_t textUid(const QString& text) {
        const auto found = textUids.constFind(text);
        if (found != textUids.constEnd()) return found.value();
        const uint32_t uid = newUid(plist.addString(text));
        textUids.insert(text, uid);
        return uid;
    }

    // Dates are not shared: each call writes its own NSDate dictionary.
    uint32_t dateUid(const QDateTime& date) {
        static const QStringList hierarchy{QStringLiteral("NSDate"), QStringLiteral("NSObject")};
        // The offset is the reference date in Unix milliseconds. E.g. 2001-01-01 00:01:00 UTC is
        // 978307260000 ms, giving (978307260000 − 978307200000) / 1000 = 60.0 seconds.
        const double seconds =
            static_cast<double>(date.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
        const Ref pairs[] = {classKey, uidRef(classUid(hierarchy)), timeKey,
                             plist.addReal(seconds, false)};
        return newUid(plist.addDict(pairs, 2));
    }

    // An NSMutableArray (or dictionary) whose elements were already given UIDs.
    uint32_t arrayUid(uint32_t uid, const std::vector<uint32_t>& elements) {
        static const QStringList hierarchy{QStringLiteral("NSMutableArray"),
                                           QStringLiteral("NSArray"), QStringLiteral("NSObject")};
        std::vector<Ref> refs;
        refs.reserve(elements.size());
        for (uint32_t element : elements) refs.push_back(uidRef(element));
        // The caller reserved `uid` before encoding the elements, so the array's UID is below its
        // elements'; here its reserved slot is filled.
        const Ref pairs[] = {classKey, uidRef(classUid(hierarchy)), objectsKey,
                             plist.addArray(refs.data(), refs.size())};
        objects[uid] = plist.addDict(pairs, 2);
        return uid;
    }

    uint32_t objectUid(const Archivable& object) {
        const auto found = objectUids.find(&object);
        if (found != objectUids.end()) return found->second;
        return newObjectUid(object, true);
    }

    // Writes `object` as a new entry; a lasting one is remembered by its address.
    uint32_t newObjectUid(const Archivable& object, bool lasting) {
        // A failed object returns UID 0, the "$null" entry; callers check `failed` before storing
        // it.
        const QStringList hierarchy = object.archiveClassHierarchy();
        if (hierarchy.isEmpty() || hierarchy.front().isEmpty()) {
            qWarning("KeyedArchiver: an object without a class name cannot be archived");
            failed = true;
            return 0;
        }
        // The UID is taken before the fields are encoded, so an object that (wrongly) refers
        // back to itself ends the recursion here.
        const uint32_t uid = newUid();
        // Only lasting objects are remembered. A scratch object refilled for every element would
        // otherwise hand each later element the first one's UID.
        if (lasting) objectUids.emplace(&object, uid);
        const Ref classRef = uidRef(classUid(hierarchy));
        // The frame opens with the "$class" pair. Pairs put by encodeWithCoder follow it, and a
        // nested object pushes its own frame above this one.
        frames.push_back(entries.size());
        entries.push_back(classKey);
        entries.push_back(classRef);
        object.encodeWithCoder(self);
        const size_t start = frames.back();
        // The pair count is half the frame's entries. Trimming `entries` back to `start` leaves
        // the enclosing object's pairs at the top again.
        objects[uid] = plist.addDict(entries.data() + start, (entries.size() - start) / 2);
        entries.resize(start);
        frames.pop_back();
        return uid;
    }

    uint32_t valueUid(const QVariant& value) {
        switch (value.typeId()) {
            case QMetaType::QString:
                return textUid(value.toString());
            case QMetaType::Bool:
                return newUid(plist.addBool(value.toBool()));
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::LongLong:
                return newUid(plist.addInteger(value.toLongLong()));
            case QMetaType::ULong:
            case QMetaType::ULongLong:
                // Values above the largest qint64 (e.g. 2^63) have no integer element here and end
                // in failure below.
                if (value.toULongLong() >
                    static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
                    break;
                }
                return newUid(plist.addInteger(value.toLongLong()));
            case QMetaType::Double:
            case QMetaType::Float:
                return newUid(plist.addReal(value.toDouble()));
            case QMetaType::QDateTime:
                // Unlike encodeDate, which treats an invalid date as absent, an invalid date
                // inside a value tree fails the archive.
                if (!value.toDateTime().isValid()) break;
                return dateUid(value.toDateTime());
            case QMetaType::QByteArray:
                return newUid(plist.addData(value.toByteArray()));
            case QMetaType::QStringList:
            case QMetaType::QVariantList: {
                // The container's UID is taken before its elements', as in encodeTextList. On a
                // failure the slot stays kNoRef, but the archive is discarded anyway.
                const uint32_t uid = newUid();
                std::vector<uint32_t> elements;
                for (const QVariant& each : value.toList()) {
                    const uint32_t element = valueUid(each);
                    if (failed) return 0;
                    elements.push_back(element);
                }
                return arrayUid(uid, elements);
            }
            case QMetaType::QVariantMap: {
                static const QStringList hierarchy{QStringLiteral("NSMutableDictionary"),
                                                   QStringLiteral("NSDictionary"),
                                                   QStringLiteral("NSObject")};
                const uint32_t uid = newUid();
                const QVariantMap map = value.toMap();
                std::vector<Ref> keys;
                std::vector<Ref> values;
                // QVariantMap iterates in key order, so keys and values come out sorted by key.
                // Each key is stored as a shared text UID.
                for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                    keys.push_back(uidRef(textUid(it.key())));
                    const uint32_t element = valueUid(it.value());
                    if (failed) return 0;
                    values.push_back(uidRef(element));
                }
                const Ref pairs[] = {classKey,
                                     uidRef(classUid(hierarchy)),
                                     internalKey("NS.keys"),
                                     plist.addArray(keys.data(), keys.size()),
                                     objectsKey,
                                     plist.addArray(values.data(), values.size())};
                objects[uid] = plist.addDict(pairs, 3);
                return uid;
            }
            default:
                break;
        }
        // Reached by every `break` above as well as by unlisted types.
        qWarning("KeyedArchiver: a %s value cannot be archived", value.typeName());
        failed = true;
        return 0;
    }
};

KeyedArchiver::KeyedArchiver() : d(std::make_unique<State>(*this)) {}
KeyedArchiver::~KeyedArchiver() = default;

// Each call uses a fresh archiver, so no tables carry over between archives. "$objects" is built
// only after the whole graph, when every reserved slot has been filled.
QByteArray KeyedArchiver::archivedDataWithRootObject(const Archivable& root) {
    KeyedArchiver archiver;
    State& s = *archiver.d;
    const uint32_t rootUid = s.objectUid(root);
    if (s.failed) return {};
    const Ref objects = s.plist.addArray(s.objects.data(), s.objects.size());
    const Ref top[] = {s.internalKey("root"), s.uidRef(rootUid)};
    // KeyedUnarchiver::run accepts only this archiver name and version 100000.
    const Ref pairs[] = {
        s.internalKey("$version"),  s.plist.addInteger(100000),
        s.internalKey("$archiver"), s.plist.addString(QStringLiteral("NSKeyedArchiver")),
        s.internalKey("$top"),      s.plist.addDict(top, 1),
        s.internalKey("$objects"),  objects};
    return s.plist.finish(s.plist.addDict(pairs, 4));
}

// Encode methods taking an optional write nothing for an absent value, so a decoder sees the key
// as missing.
void KeyedArchiver::encodeText(const QString& key, const std::optional<QString>& value) {
    if (value) d->putUid(key, d->textUid(*value));
}

void KeyedArchiver::encodeDate(const QString& key, const std::optional<QDateTime>& value) {
    // An invalid date has no instant to store; it is treated as absent.
    if (value && value->isValid()) d->putUid(key, d->dateUid(*value));
}

void KeyedArchiver::encodeIntNumber(const QString& key, const std::optional<int64_t>& value) {
    if (value) d->putUid(key, d->newUid(d->plist.addInteger(*value)));
}

void KeyedArchiver::encodeRealNumber(const QString& key, const std::optional<double>& value) {
    if (value) d->putUid(key, d->newUid(d->plist.addReal(*value)));
}

void KeyedArchiver::encodeBoolNumber(const QString& key, const std::optional<bool>& value) {
    if (value) d->putUid(key, d->newUid(d->plist.addBool(*value)));
}

void KeyedArchiver::encodeData(const QString& key, const std::optional<QByteArray>& value) {
    if (value) d->putUid(key, d->newUid(d->plist.addData(*value)));
}

void KeyedArchiver::encodeObject(const QString& key, const Archivable* value) {
    if (!value) return;
    const uint32_t uid = d->objectUid(*value);
    // A failed object's UID 0 is not stored.
    if (!d->failed) d->putUid(key, uid);
}

void KeyedArchiver::encodeTextList(const QString& key, const std::optional<QStringList>& value) {
    if (!value) return;
    const uint32_t uid = d->newUid();
    std::vector<uint32_t> elements;
    elements.reserve(value->size());
    for (const QString& text : *value) elements.push_back(d->textUid(text));
    d->putUid(key, d->arrayUid(uid, elements));
}

// On a failure the list is not stored and its reserved slot stays empty; the archive is discarded.
void KeyedArchiver::encodeObjectListRaw(const QString& key,
                                        const std::vector<const Archivable*>& list) {
    const uint32_t uid = d->newUid();
    std::vector<uint32_t> elements;
    elements.reserve(list.size());
    for (const Archivable* object : list) {
        if (!object) {
            // A list cannot hold the null object; the entry is left out.
            qWarning("KeyedArchiver: null entry in list %s left out", qUtf8Printable(key));
            continue;
        }
        const uint32_t element = d->objectUid(*object);
        if (d->failed) return;
        elements.push_back(element);
    }
    d->putUid(key, d->arrayUid(uid, elements));
}

void KeyedArchiver::encodeObjectSequence(
    const QString& key, size_t count,
    const std::function<const Archivable*(size_t, bool*)>& element) {
    const uint32_t uid = d->newUid();
    std::vector<uint32_t> elements;
    elements.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Elements count as lasting unless the callback clears the flag.
        bool lasting = true;
        const Archivable* object = element(i, &lasting);
        if (!object) {
            qWarning("KeyedArchiver: null entry in list %s left out", qUtf8Printable(key));
            continue;
        }
        const uint32_t elementUid =
            lasting ? d->objectUid(*object) : d->newObjectUid(*object, false);
        if (d->failed) return;
        elements.push_back(elementUid);
    }
    d->putUid(key, d->arrayUid(uid, elements));
}

void KeyedArchiver::encodePropertyValue(const QString& key, const QVariant& value) {
    if (!value.isValid()) return;
    const uint32_t uid = d->valueUid(value);
    if (!d->failed) d->putUid(key, uid);
}

// Scalars go straight into the dictionary. Like every put, writing a key twice keeps the last
// value.
void KeyedArchiver::encodeInteger(const QString& key, int64_t value) {
    const Ref k = d->keyRef(key);
    d->put(k, d->plist.addInteger(value));
}

void KeyedArchiver::encodeBool(const QString& key, bool value) {
    const Ref k = d->keyRef(key);
    d->put(k, d->plist.addBool(value));
}

void KeyedArchiver::encodeDouble(const QString& key, double value) {
    const Ref k = d->keyRef(key);
    d->put(k, d->plist.addReal(value));
}
