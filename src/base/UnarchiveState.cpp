/*
 * Keeps the working state of one archive decode. It records only the first failure, maps the
 * property list's key objects to small integer ids, and resolves class references into cached
 * descriptions. A class lookup tries a slot table indexed by uid, then the uid map, then decodes
 * the class dictionary. Its name must be one of the listed NS classes or a class the registry can
 * build. Two per-object tables are borrowed from a thread-local spare on construction and handed
 * back on destruction, so one decode after another on a thread reuses their memory.
 */
#include "base/UnarchiveState.h"

#include <QHash>

namespace unarchiving {

namespace {

// The per-object tables of the last archive this thread decoded (a few MB for a long read).
struct SpareTables {
    ArchiveObjectTable<int32_t> uidStates;
    ArchiveObjectTable<int16_t> plistKeyIds;
};
thread_local SpareTables tSpareTables;
// 2^20 = 1,048,576 entries, which is about 4 MB for the int32_t table and 2 MB for the int16_t
// one.
constexpr size_t kMostSpareEntries = size_t{1} << 20;

}  // namespace

UnarchiveState::UnarchiveState() {
    uidStates.swap(tSpareTables.uidStates);
    plistKeyIds.swap(tSpareTables.plistKeyIds);
}

UnarchiveState::~UnarchiveState() {
    // Kept for this thread's next archive, up to a bound, so one thread opening one long read
    // after another does not have the tables' memory made afresh each time.
    auto keep = [](auto& table, auto& spare) {
        // A table over the bound is not swapped: it is freed with this state, and the spare keeps
        // what it held.
        if (table.capacity() <= kMostSpareEntries) spare.swap(table);
    };
    keep(uidStates, tSpareTables.uidStates);
    keep(plistKeyIds, tSpareTables.plistKeyIds);
}

// Only the first failure's message is kept. It always answers false, so callers can write return
// fail(...).
bool UnarchiveState::fail(const QString& why) {
    if (!failed) {
        failed = true;
        error = why;
    }
    return false;
}

int32_t UnarchiveState::keyIdOf(uint64_t index) {
    // An index past the table is a reference outside the object list: it fails and answers
    // kKeyNotText without caching anything.
    if (index >= plistKeyIds.size()) {
        fail(QStringLiteral("the property list holds a damaged reference"));
        return kKeyNotText;
    }
    int16_t& known = plistKeyIds[index];
    // Each key object is resolved once; later lookups of the same index return the cached id or
    // the not-text mark.
    if (known != kKeyUnknown) return known;
    PlistObject key;
    QString text;
    if (!plist.object(index, &key) || key.type != PlistType::String || !plist.string(key, &text)) {
        known = int16_t(kKeyNotText);
        return kKeyNotText;
    }
    const int32_t id = intern(text);
    // Ids above 32767 do not fit the int16_t cache. Such keys stay unknown and go through intern()
    // again on each call, which still returns the same id.
    if (id <= std::numeric_limits<int16_t>::max()) known = int16_t(id);
    return id;
}

QString UnarchiveState::kindName(PlistType type) {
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

bool UnarchiveState::mismatch(const QString& key, const QString& found, const char* wanted) {
    // Picks the article from the found text: "integer" gives "an integer", "dictionary" gives "a
    // dictionary".
    const bool vowel = !found.isEmpty() && QStringLiteral("aeiouAEIOU").contains(found[0]);
    return fail(QStringLiteral("key %1 holds %2 %3 where %4 was expected")
                    .arg(key, vowel ? QStringLiteral("an") : QStringLiteral("a"), found,
                         QLatin1String(wanted)));
}

const UnarchiveState::ClassInfo* UnarchiveState::classDescription(uint64_t uid) {
    // A direct-mapped cache: each uid has one slot, at uid modulo the table size, and a newer uid
    // landing in the same slot replaces the older one.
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
        fail(QStringLiteral("a class reference points to a %1").arg(kindName(description.type)));
        return nullptr;
    }
    PlistObject nameObject;
    QString name;
    const uint64_t nameRef = find(description, kClassName);
    // find() may itself fail on a damaged dictionary; stopping here keeps its message as the
    // reported error.
    if (failed) return nullptr;
    if (nameRef == kNoValue || !plistObject(nameRef, &nameObject) ||
        nameObject.type != PlistType::String || !plist.string(nameObject, &name)) {
        fail(QStringLiteral("a class description has no class name"));
        return nullptr;
    }
    const uint64_t hierarchyRef = find(description, kClasses);
    if (failed) return nullptr;
    // The class list is optional, but when present it must be an array; its contents are not read.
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
    // Built-in names only get a kind. Any other name needs a factory in ArchiveClassRegistry, or
    // the whole decode fails.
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
    // Only successful lookups are cached, so a failing uid is decoded again if it is asked for
    // once more.
    classes.push_back(std::move(info));
    classByUid.emplace(uid, static_cast<int32_t>(classes.size() - 1));
    return &classes.back();
}

QString UnarchiveState::describe(const PlistObject& value) {
    // A failed state skips the class lookup. If the lookup fails here, its error is recorded and
    // the plain kind name is used.
    if (value.type == PlistType::Dict && !failed) {
        const ClassInfo* info = classOf(value);
        if (info) return QStringLiteral("%1 object").arg(info->name);
    }
    return kindName(value.type);
}

int32_t UnarchiveState::intern(const QString& text) {
    const auto found = keyIds.constFind(text);
    if (found != keyIds.constEnd()) return found.value();
    // Ids are handed out from 0 in order of first appearance, so the n-th distinct text gets n -
    // 1.
    const int32_t id = static_cast<int32_t>(keyIds.size());
    keyIds.insert(text, id);
    return id;
}

const UnarchiveState::ClassInfo* UnarchiveState::classOf(const PlistObject& dict) {
    const uint64_t ref = find(dict, kClass);
    if (failed) return nullptr;
    PlistObject uidObject;
    if (ref == kNoValue || !plistObject(ref, &uidObject) || uidObject.type != PlistType::Uid) {
        fail(QStringLiteral("an archived object has no class"));
        return nullptr;
    }
    return classDescription(plist.uid(uidObject));
}

}  // namespace unarchiving
