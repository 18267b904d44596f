#pragma once

#include <cstdint>

#include "base/UnarchiveState.h"

namespace unarchiving {

// The check that every class description in "$objects" names a class this program knows,
// reached or not, and that every object is whole. A long archive is looked through on the
// state's helper threads too, with the same answer (the first fault in the archive) and the
// same work counted as on one thread.
class ArchiveClassCheck {
  public:
    explicit ArchiveClassCheck(UnarchiveState& state) : s_(state) {}
    // NO, with the archive failed, at the first unknown class or damaged object.
    bool run();

  private:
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

    // What a thread found looking through objects [first, last) for the class check: the work
    // the check counts for the objects before `stop`, the first object it left to the check
    // itself (`last` when none).
    struct ClassScan {
        uint64_t first = 0;
        uint64_t last = 0;
        uint64_t stop = 0;
        uint64_t work = 0;
    };

    // The check of objects [first, last).
    bool checkClasses(uint64_t first, uint64_t last);
    // Looks through a stretch of objects as checkClasses would, reading nothing but the archive
    // and writing nothing but `scan`, so that several threads may do so at once. It stops at
    // what takes more than counting: a damaged object, or a dictionary whose keys are not all
    // plain texts other than "$classname" (a class description among them).
    static void scanClasses(const BinaryPlistReader reader, const PlistObject list,
                            ClassScan& scan);
    // Whether every key of `dict` is a text the check reads as a key, and none is "$classname".
    static bool keysAreOtherTexts(const BinaryPlistReader& reader, const PlistObject& dict);

    UnarchiveState& s_;
};

}  // namespace unarchiving
