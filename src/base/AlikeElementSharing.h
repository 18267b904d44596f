#pragma once

#include <cstdint>
#include <vector>

#include "base/AlikeElementReader.h"
#include "base/KeyedUnarchiver.h"
#include "base/UnarchiveState.h"

namespace unarchiving {

// The alike elements of the rest of a long list read on several threads at once, this one among
// them. Reading an alike element changes nothing but its own values and the reader's memory of
// its last layout, so each thread reads stretches of its own with a copy of the reader. There
// are more stretches than threads, and each thread takes the next stretch left as it comes
// free: a thread that starts late or shares its core with others then holds the rest up by one
// short stretch at most. Every thread is joined before read() returns.
class AlikeElementSharing {
  public:
    using Alike =
        KeyedUnarchiver::FunctionRef<bool(uint64_t index, const KeyedUnarchiver::FieldValue*)>;

    struct Outcome {
        uint64_t work = 0;  // what the elements read counted, as one thread reading them would
        // The elements left to the general way (not alike, or refused by `alike`), in list
        // order.
        std::vector<uint64_t> left;
    };

    // The threads that share `rest` elements, `helpers` of them besides this one at most: fewer
    // where each would read less than kLeastElementsPerThread, where starting it would cost more
    // than it saves.
    static uint64_t threadsFor(uint64_t rest, int helpers);

    // Reads elements [first, elements.count) with `threads` threads (threadsFor), handing each
    // alike one to `alike`. Throws std::bad_alloc when a thread ran out of memory.
    static Outcome read(const AlikeElementReader& reader, const PlistObject& elements,
                        uint64_t first, uint64_t threads, Alike alike);
};

}  // namespace unarchiving
