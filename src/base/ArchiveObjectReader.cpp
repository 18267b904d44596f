/*
 * Turns entries of an archive's "$objects" into typed values for the decode operations, checking
 * each against what its key must hold. Texts, data and archived objects are cached per uid:
 * uidStates holds a kind tag and a one-based index into decodedTexts, decodedData or
 * decodedObjects, with 0 meaning not yet made. Objects are built by their class factory and filled
 * by initWithCoder between enter and leave on the state. Plain value trees recurse through
 * property, propertyList and propertyMap, charging their element counts with spend.
 */
#include "base/ArchiveObjectReader.h"

#include <cmath>
#include <limits>

#include "base/KeyedUnarchiver.h"

namespace unarchiving {

namespace {

// Converts a real only when it is whole and inside the int64 range; the negated comparison also
// rejects NaN, since every comparison with NaN is false. For example 3.0 gives 3, while 2.5 (trunc
// is 2) and 1e19 (above 2^63) give false.
bool realToInt(double r, int64_t* out) {
    // 2^63 is exact as a double; values in [-2^63, 2^63) with no fraction convert exactly.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0) || std::trunc(r) != r) {
        return false;
    }
    *out = static_cast<int64_t>(r);
    return true;
}

}  // namespace

std::optional<QString> ArchiveObjectReader::text(const QString& key, const PlistObject& value,
                                                 uint64_t uid) {
    // A uid already decoded as a text is answered from decodedTexts; the index in the slot is
    // one-based, so a text slot with index 3 returns decodedTexts[2].
    if (uid) {
        const int32_t slot = s_.uidStates[uid];
        if ((slot & kSlotKindMask) == kSlotText && slot > 0) {
            return s_.decodedTexts[(slot & kSlotIndexMask) - 1];
        }
    }
    PlistObject stored = value;
    // A text stored as a dictionary must belong to a class of text kind; its characters are then
    // read from its string member.
    if (value.type == PlistType::Dict) {
        const ClassInfo* info = s_.valueClass(value);
        if (s_.failed) return std::nullopt;
        if (info->kind != ClassKind::String) {
            s_.mismatch(key, info->name + QStringLiteral(" object"), "a text");
            return std::nullopt;
        }
        if (!s_.member(value, s_.kString, &stored)) return std::nullopt;
    }
    QString result;
    if (stored.type != PlistType::String) {
        s_.mismatch(key, s_.describe(stored), "a text");
        return std::nullopt;
    }
    if (!s_.plist.string(stored, &result)) {
        s_.fail(QStringLiteral("key %1 holds a damaged text").arg(key));
        return std::nullopt;
    }
    // Only an entry never marked before is cached, and only while the next index still fits under
    // kSlotIndexMask; past that the text is decoded again on each visit. Storing the new size
    // keeps the index one-based.
    if (uid && s_.uidStates[uid] == 0 && s_.decodedTexts.size() < kSlotIndexMask) {
        s_.decodedTexts.push_back(result);
        s_.uidStates[uid] = kSlotText | static_cast<int32_t>(s_.decodedTexts.size());
    }
    return result;
}

std::optional<ArchiveObjectReader::Number> ArchiveObjectReader::number(const QString& key,
                                                                       const PlistObject& value) {
    PlistObject stored = value;
    if (value.type == PlistType::Dict) {
        const ClassInfo* info = s_.valueClass(value);
        if (s_.failed) return std::nullopt;
        if (info->kind != ClassKind::Number) {
            s_.mismatch(key, info->name + QStringLiteral(" object"), "a number");
            return std::nullopt;
        }
        // Number objects some writers keep as dictionaries.
        uint64_t ref = kNoValue;
        // The value members are tried in this order and the first present wins; a dictionary with
        // none of them fails the archive.
        for (int32_t id : {s_.kNumber, s_.kDblVal, s_.kIntVal, s_.kBoolVal}) {
            ref = s_.find(value, id);
            if (ref != kNoValue || s_.failed) break;
        }
        if (s_.failed) return std::nullopt;
        if (ref == kNoValue) {
            s_.fail(QStringLiteral("a number object is missing its value"));
            return std::nullopt;
        }
        if (!s_.plistObject(ref, &stored)) return std::nullopt;
    }
    Number n;
    switch (stored.type) {
        case PlistType::Int:
            n.kind = Number::Int;
            if (!s_.plist.integer(stored, &n.i)) {
                s_.fail(QStringLiteral("key %1 holds an integer beyond 64 bits").arg(key));
                return std::nullopt;
            }
            return n;
        case PlistType::Real:
            n.kind = Number::Real;
            n.r = s_.plist.real(stored);
            return n;
        case PlistType::Bool:
            n.kind = Number::Bool;
            n.b = stored.boolValue;
            return n;
        default:
            s_.mismatch(key, s_.describe(stored), "a number");
            return std::nullopt;
    }
}

std::optional<int64_t> ArchiveObjectReader::integer(const QString& key, const Number& n) {
    switch (n.kind) {
        case Number::Int:
            return n.i;
        case Number::Bool:
            return n.b ? 1 : 0;
        case Number::Real: {
            int64_t i = 0;
            if (realToInt(n.r, &i)) return i;
            s_.fail(QStringLiteral("key %1 holds the real %2 where an integer was expected")
                        .arg(key)
                        .arg(n.r));
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Never fails: an integer is widened to double, which rounds magnitudes beyond 2^53, and a boolean
// gives 1.0 or 0.0.
double ArchiveObjectReader::real(const Number& n) {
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

// A real is never taken as a boolean, not even 0.0 or 1.0, while any non-zero integer reads as
// true.
std::optional<bool> ArchiveObjectReader::boolean(const QString& key, const Number& n) {
    switch (n.kind) {
        case Number::Bool:
            return n.b;
        case Number::Int:
            return n.i != 0;
        case Number::Real:
            s_.mismatch(key, QStringLiteral("real"), "a boolean");
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QDateTime> ArchiveObjectReader::date(const QString& key, const PlistObject& value) {
    double seconds = 0;
    // A plist date carries its seconds directly; any other value must be a dictionary of date
    // class holding its seconds in its time member, as a real or an integer.
    if (value.type == PlistType::Date) {
        seconds = s_.plist.real(value);
    } else {
        const ClassInfo* info = s_.valueClass(value);
        if (s_.failed) return std::nullopt;
        if (!info || info->kind != ClassKind::Date) {
            s_.mismatch(key, s_.describe(value), "a date");
            return std::nullopt;
        }
        PlistObject time;
        if (!s_.member(value, s_.kTime, &time)) return std::nullopt;
        if (time.type == PlistType::Real) {
            seconds = s_.plist.real(time);
        } else if (time.type == PlistType::Int) {
            int64_t i = 0;
            // An integer too wide for 64 bits is clamped to the largest int64 instead of failing
            // here, leaving the range checks below to decide.
            if (!s_.plist.integer(time, &i)) i = std::numeric_limits<int64_t>::max();
            seconds = static_cast<double>(i);
        } else {
            s_.fail(QStringLiteral("key %1 holds a date without a time").arg(key));
            return std::nullopt;
        }
    }
    int64_t msecs = 0;
    // Two range checks: dateMSecs turning the seconds into milliseconds, then QDateTime's own
    // validity for that count in UTC.
    if (!dateMSecs(seconds, &msecs)) {
        s_.fail(QStringLiteral("key %1 holds a date out of range").arg(key));
        return std::nullopt;
    }
    QDateTime date = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    if (!date.isValid()) {
        s_.fail(QStringLiteral("key %1 holds a date out of range").arg(key));
        return std::nullopt;
    }
    return date;
}

std::optional<QByteArray> ArchiveObjectReader::data(const QString& key, const PlistObject& value,
                                                    uint64_t uid) {
    // Mirrors text: a uid cached as data returns decodedData at its one-based index, and a fresh
    // result is cached only when the entry is unmarked and the index fits the mask.
    if (uid) {
        const int32_t slot = s_.uidStates[uid];
        if ((slot & kSlotKindMask) == kSlotData && slot > 0) {
            return s_.decodedData[(slot & kSlotIndexMask) - 1];
        }
    }
    PlistObject stored = value;
    if (value.type == PlistType::Dict) {
        const ClassInfo* info = s_.valueClass(value);
        if (s_.failed) return std::nullopt;
        if (info->kind != ClassKind::Data) {
            s_.mismatch(key, info->name + QStringLiteral(" object"), "data");
            return std::nullopt;
        }
        if (!s_.member(value, s_.kData, &stored)) return std::nullopt;
    }
    if (stored.type != PlistType::Data) {
        s_.mismatch(key, s_.describe(stored), "data");
        return std::nullopt;
    }
    QByteArray result = s_.plist.data(stored);
    if (uid && s_.uidStates[uid] == 0 && s_.decodedData.size() < kSlotIndexMask) {
        s_.decodedData.push_back(result);
        s_.uidStates[uid] = kSlotData | static_cast<int32_t>(s_.decodedData.size());
    }
    return result;
}

std::shared_ptr<Archivable> ArchiveObjectReader::object(const QString& key,
                                                        const PlistObject& value, uint64_t uid) {
    // Archived objects exist only as "$objects" entries, so a value stored directly under the key
    // cannot be one.
    if (!uid) {
        s_.mismatch(key, s_.kindName(value.type), "an object reference");
        return nullptr;
    }
    // An object already fully decoded is returned as the same shared instance, so two references
    // to one uid share one object.
    const int32_t slot = s_.uidStates[uid];
    if (slot > 0 && (slot & kSlotKindMask) == kSlotObject) {
        return s_.decodedObjects[(slot & kSlotIndexMask) - 1];
    }
    const ClassInfo* info = s_.valueClass(value);
    if (s_.failed) return nullptr;
    if (!info || info->kind != ClassKind::Archivable) {
        s_.mismatch(key, s_.describe(value), "an archived object");
        return nullptr;
    }
    auto made = info->factory();
    if (!made) {
        s_.fail(QStringLiteral("an object of class %1 could not be made").arg(info->name));
        return nullptr;
    }
    // When enter refuses the uid, nothing is pushed and the made object is dropped. Otherwise the
    // object's dictionary is the top frame for exactly the length of initWithCoder, so nested
    // objects stack and unstack their own frames.
    if (!s_.enter(uid)) return nullptr;
    s_.frames.push_back({value, 0});
    made->initWithCoder(coder_);
    s_.frames.pop_back();
    // The count is checked before the push so that the index stored next still fits under
    // kSlotIndexMask.
    if (!s_.failed && s_.decodedObjects.size() >= kSlotIndexMask) {
        s_.fail(QStringLiteral("the archive holds too many objects"));
    }
    // On failure the entry is left with slot 0 and the object is discarded; only a whole decode is
    // cached.
    if (s_.failed) {
        s_.leave(uid, 0);
        return nullptr;
    }
    s_.decodedObjects.push_back(made);
    s_.leave(uid, kSlotObject | static_cast<int32_t>(s_.decodedObjects.size()));
    return made;
}

bool ArchiveObjectReader::listElements(const QString& key, const PlistObject& value,
                                       PlistObject* elements) {
    // A list must be a dictionary of list class whose objects member is a plist array no longer
    // than "$objects" itself; its element count is then charged through spend, whose answer is
    // returned.
    const ClassInfo* info = s_.valueClass(value);
    if (s_.failed) return false;
    if (!info || info->kind != ClassKind::Array) {
        return s_.mismatch(key, s_.describe(value), "a list");
    }
    if (!s_.member(value, s_.kObjects, elements)) return false;
    if (elements->type != PlistType::Array) {
        return s_.fail(QStringLiteral("list %1 holds no array of elements").arg(key));
    }
    if (elements->count > s_.objects.count) {
        return s_.fail(QStringLiteral("list %1 is longer than the archive").arg(key));
    }
    return s_.spend(elements->count);
}

bool ArchiveObjectReader::enterList(const QString& key, PlistObject* elements, uint64_t* uid) {
    PlistObject value;
    // An absent key gives false without failing the archive; a value stored directly, with no uid,
    // is a mismatch because a list must be an "$objects" entry.
    const uint64_t ref = s_.lookup(key);
    if (ref == kNoValue || !s_.resolve(ref, &value, uid)) return false;
    if (!*uid) return s_.mismatch(key, s_.kindName(value.type), "a list");
    return listElements(key, value, elements) && s_.enter(*uid);
}

bool ArchiveObjectReader::listElement(const QString& key, const PlistObject& elements, uint64_t k,
                                      PlistObject* value, uint64_t* uid) {
    PlistObject ref;
    if (!s_.plistObject(s_.plist.arrayRef(elements, k), &ref)) return false;
    // Every element must be a uid reference other than 0, which this reader uses to mean a value
    // stored directly; the referenced entry is then fetched by entry.
    if (ref.type != PlistType::Uid || s_.plist.uid(ref) == 0) {
        return s_.fail(QStringLiteral("list %1 holds an element that is not an object").arg(key));
    }
    *uid = s_.plist.uid(ref);
    return s_.entry(*uid, value);
}

std::optional<QVariant> ArchiveObjectReader::property(const QString& key, const PlistObject& value,
                                                      uint64_t uid) {
    // Texts, dates and data stored as plist values are read at once; integers, reals and booleans
    // fall through with no class and are read as numbers, dictionaries go by their class, and any
    // other type is a mismatch. For example a plain integer 5 gives QVariant(qlonglong 5).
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
            s_.mismatch(key, s_.kindName(value.type), "a plain value");
            return std::nullopt;
    }
    const ClassInfo* info = value.type == PlistType::Dict ? s_.valueClass(value) : nullptr;
    if (s_.failed) return std::nullopt;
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
        // Archived objects are not plain values, so a tree holding one fails.
        case ClassKind::Archivable:
            s_.mismatch(key, info->name + QStringLiteral(" object"), "a plain value");
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QVariant> ArchiveObjectReader::propertyList(const QString& key,
                                                          const PlistObject& value, uint64_t uid) {
    PlistObject elements;
    // A list must be an "$objects" entry, since enter and leave work by uid; leave is given slot
    // 0, so the list is rebuilt on each visit.
    if (!uid) {
        s_.mismatch(key, QStringLiteral("list"), "a reference");
        return std::nullopt;
    }
    if (!listElements(key, value, &elements) || !s_.enter(uid)) return std::nullopt;
    QVariantList list;
    list.reserve(static_cast<qsizetype>(elements.count));
    for (uint64_t k = 0; k < elements.count && !s_.failed; ++k) {
        PlistObject element;
        uint64_t elementUid = 0;
        if (!listElement(key, elements, k, &element, &elementUid)) break;
        // A failed element leaves the state failed, which ends the loop at its condition; the
        // partial list is then dropped.
        if (auto v = property(key, element, elementUid)) list.push_back(std::move(*v));
    }
    s_.leave(uid, 0);
    if (s_.failed) return std::nullopt;
    return QVariant(list);
}

std::optional<QVariant> ArchiveObjectReader::propertyMap(const QString& key,
                                                         const PlistObject& value, uint64_t uid) {
    if (!uid) {
        s_.mismatch(key, QStringLiteral("dictionary"), "a reference");
        return std::nullopt;
    }
    PlistObject keys;
    PlistObject values;
    if (!s_.member(value, s_.kKeys, &keys) || !s_.member(value, s_.kObjects, &values))
        return std::nullopt;
    // Keys and values are parallel arrays of equal length, bounded by the size of "$objects", and
    // both are charged to spend. For example keys ["a","b"] with values [1,"x"] give {a: 1, b:
    // "x"}.
    if (keys.type != PlistType::Array || values.type != PlistType::Array ||
        keys.count != values.count || keys.count > s_.objects.count) {
        s_.fail(QStringLiteral("dictionary %1 is damaged").arg(key));
        return std::nullopt;
    }
    if (!s_.spend(2 * keys.count) || !s_.enter(uid)) return std::nullopt;
    QVariantMap map;
    for (uint64_t k = 0; k < keys.count && !s_.failed; ++k) {
        PlistObject entryKey;
        PlistObject entryValue;
        uint64_t keyUid = 0;
        uint64_t valueUid = 0;
        if (!listElement(key, keys, k, &entryKey, &keyUid)) break;
        // Each key must decode as a text; a repeated key keeps the later value, since
        // QVariantMap::insert replaces.
        const auto name = text(key, entryKey, keyUid);
        if (!name || !listElement(key, values, k, &entryValue, &valueUid)) break;
        if (auto v = property(key, entryValue, valueUid)) map.insert(*name, std::move(*v));
    }
    // leave runs after enter on every path, failed or not, with slot 0 so the map is never cached.
    s_.leave(uid, 0);
    if (s_.failed) return std::nullopt;
    return QVariant(map);
}

}  // namespace unarchiving
