#pragma once

#include <QString>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "base/KeyedUnarchiver.h"
#include "base/UnarchiveState.h"

namespace unarchiving {

// The elements of a long list are mostly written alike: the same keys at the same places
// of their dictionaries, each value stored the same way. Decoding such an element takes the
// same steps as decoding the last one did and counts the same work, so once one element was
// decoded the general way, the next ones with its layout are read straight from its places:
// its key references compared byte for byte, its class and date objects recognised by the
// references they share, every value's type and range checked as the decode operations
// check them. Anything else (another layout, a value stored another way or out of range,
// an element met before or nested too deep, the work bound reached) leaves the element to
// the general way, which then answers exactly as it always does.
class AlikeElementReader {
  public:
    using Field = KeyedUnarchiver::Field;
    using FieldKind = KeyedUnarchiver::FieldKind;
    using FieldValue = KeyedUnarchiver::FieldValue;
    using ClassInfo = UnarchiveState::ClassInfo;
    using ClassKind = UnarchiveState::ClassKind;
    static constexpr size_t kMostFields = KeyedUnarchiver::kMostFields;

    AlikeElementReader(UnarchiveState& state, std::span<const Field> fields,
                       const QString& className)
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
        if (s_.depth >= KeyedUnarchiver::kMaxDepth || s_.work + layout->work > s_.workLimit)
            return 0;
        return layout->work;
    }

    // Learns the layout of `dict`, an element the general way has just decoded without a
    // fault, counting `work` for it.
    void learn(const PlistObject& dict, uint64_t work);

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
        return uid != 0 && uid < objects.count && plist.object(plist.arrayRef(objects, uid), out);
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
                                                      const PlistObject& objects, uint64_t valueRef,
                                                      double* value) {
        uint64_t uid = 0;
        return plist.uidAt(valueRef, &uid) && uid != 0 && uid < objects.count &&
               plist.realAt(plist.arrayRef(objects, uid), value);
    }

    // Whether the value at `valueRef` refers to the class description `uid`, which the
    // learnt element referred to through `learntRef`.
    [[gnu::always_inline]] static bool sameClass(const BinaryPlistReader& plist, uint64_t valueRef,
                                                 uint64_t learntRef, uint64_t uid) {
        uint64_t found = 0;
        return valueRef == learntRef || (plist.uidAt(valueRef, &found) && found == uid);
    }

    // A value stored directly (a boolean or an integer): writers share one object for each
    // such value, so the last one read is kept by its reference.
    [[gnu::always_inline]] bool direct(const BinaryPlistReader& plist, size_t field,
                                       uint64_t valueRef, PlistType type, int64_t* value) const {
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

    [[gnu::always_inline]] bool readDict(const BinaryPlistReader& plist, const PlistObject& objects,
                                         const Layout& layout, const PlistObject& dict,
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
                    if (!readDate(plist, objects, layout, valueRef, &value.integer)) return false;
                    break;
                case FieldKind::Float:
                    if (!referencedReal(plist, objects, valueRef, &value.real) ||
                        (std::isfinite(value.real) &&
                         std::fabs(value.real) > std::numeric_limits<float>::max()))
                        return false;
                    break;
                case FieldKind::Bool:
                    if (!direct(plist, f, valueRef, PlistType::Bool, &value.integer)) return false;
                    break;
                case FieldKind::Integer:
                    if (!direct(plist, f, valueRef, PlistType::Int, &value.integer)) return false;
                    break;
            }
            value.present = true;
        }
        return true;
    }

    [[gnu::always_inline]] static bool readDate(const BinaryPlistReader& plist,
                                                const PlistObject& objects, const Layout& layout,
                                                uint64_t valueRef, int64_t* msecs) {
        PlistObject date;
        double seconds = 0;
        if (!layout.dateKeyRefs || !referenced(plist, objects, valueRef, &date) ||
            date.type != PlistType::Dict || date.count != layout.dateCount ||
            !sameBytes(layout.dateKeyRefs, plist.bytes() + date.payload,
                       date.count * uint64_t(plist.refSize())) ||
            !sameClass(plist, plist.dictValueRef(date, layout.dateClassPos), layout.dateClassRef,
                       layout.dateClassUid) ||
            !plist.realAt(plist.dictValueRef(date, layout.dateTimePos), &seconds) ||
            !dateMSecs(seconds, msecs)) {
            return false;
        }
        return *msecs >= -kSureDateMSecs && *msecs <= kSureDateMSecs;
    }

    // The layout of the date object at `valueRef`.
    bool learnDate(uint64_t valueRef, Layout* layout);
    // The key ids of a dictionary's keys; false unless they are all distinct texts.
    bool keyIds(const PlistObject& dict, int32_t* ids);
    static int position(const int32_t* ids, uint64_t count, int32_t id);
    // The class description already known under the reference at `valueRef`.
    const ClassInfo* classUnder(uint64_t valueRef, uint64_t* uid) const;

    struct Recent {
        uint64_t ref = kNoValue;
        int64_t value = 0;
    };

    UnarchiveState& s_;
    std::span<const Field> fields_;
    const QString& className_;
    std::array<Layout, 4> layouts_;
    size_t count_ = 0;
    size_t next_ = 0;
    size_t last_ = 0;
    mutable std::array<Recent, kMostFields> recent_;
};

}  // namespace unarchiving
