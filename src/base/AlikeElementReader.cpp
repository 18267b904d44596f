/*
 * Learns the layout of a list element that was just decoded the general way, so that later
 * elements with the same key references can be read straight from their places. learn gathers the
 * element's key ids, checks its class, and records where each field and the shared date object
 * sit. It keeps the layout only if readDict can already read this element with it. learnDate,
 * keyIds, classUnder and position are the lookups it relies on.
 */
#include "base/AlikeElementReader.h"

namespace unarchiving {

void AlikeElementReader::learn(const PlistObject& dict, uint64_t work) {
    const BinaryPlistReader& plist = s_.plist;
    // Nothing is learnt for zero work, for more keys than ids can hold, or when a stored layout
    // already matches. That match also moves last_ to the layout it found.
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
    // The class must be known, archivable, and named as the reader's class; otherwise the element
    // stays with the general way.
    if (!info || info->kind != ClassKind::Archivable || info->name != className_) return;
    for (size_t f = 0; f < fields_.size(); ++f) {
        const int pos = position(ids, dict.count, s_.requestKeyId(fields_[f].key));
        layout.fieldPos[f] = static_cast<int8_t>(pos);
        // Only the first present Date field's object is learnt; readDate then requires every Date
        // value to share that one layout.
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
    // The four layouts form a ring, so a fifth learn overwrites slot 0. last_ points at the newest
    // layout, which match tries first.
    next_ = (next_ + 1) % layouts_.size();
    count_ = std::min(count_ + 1, layouts_.size());
}

bool AlikeElementReader::learnDate(uint64_t valueRef, Layout* layout) {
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

bool AlikeElementReader::keyIds(const PlistObject& dict, int32_t* ids) {
    for (uint64_t k = 0; k < dict.count; ++k) {
        const uint64_t index = s_.plist.dictKeyRef(dict, k);
        if (index >= s_.plistKeyIds.size()) return false;
        const int32_t id = s_.keyIdOf(index);
        // position over the ids already gathered catches a repeated key, since keys must be
        // distinct texts.
        if (id == kKeyNotText || position(ids, k, id) >= 0) return false;
        ids[k] = id;
    }
    return true;
}

const AlikeElementReader::ClassInfo* AlikeElementReader::classUnder(uint64_t valueRef,
                                                                    uint64_t* uid) const {
    if (!s_.plist.uidAt(valueRef, uid)) return nullptr;
    const auto known = s_.classByUid.find(*uid);
    // classByUid gives an index into classes; an unknown uid yields null.
    return known == s_.classByUid.end() ? nullptr : &s_.classes[size_t(known->second)];
}

int AlikeElementReader::position(const int32_t* ids, uint64_t count, int32_t id) {
    for (uint64_t k = 0; k < count; ++k) {
        if (ids[k] == id) return int(k);
    }
    return -1;
}

}  // namespace unarchiving
