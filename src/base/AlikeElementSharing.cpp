#include "base/AlikeElementSharing.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>

#include "base/RunTogether.h"

namespace unarchiving {

uint64_t AlikeElementSharing::threadsFor(uint64_t rest, int helpers) {
    return std::max<uint64_t>(
        1, std::min<uint64_t>(uint64_t(std::max(helpers, 0)) + 1, rest / kLeastElementsPerThread));
}

AlikeElementSharing::Outcome AlikeElementSharing::read(const AlikeElementReader& reader,
                                                       const PlistObject& elements, uint64_t first,
                                                       uint64_t threads, Alike alike) {
    const uint64_t rest = elements.count - first;
    threads = std::max<uint64_t>(threads, 1);
    const uint64_t parts =
        std::max(threads, std::min(rest / kLeastElementsPerThread, threads * kStretchesPerThread));
    struct Part {
        uint64_t first = 0;
        uint64_t last = 0;
        uint64_t work = 0;
        std::vector<uint64_t> left;
        bool outOfMemory = false;
    };
    std::vector<Part> stretches(static_cast<size_t>(parts));
    for (uint64_t p = 0; p < parts; ++p) {
        stretches[size_t(p)].first = first + rest * p / parts;
        stretches[size_t(p)].last = first + rest * (p + 1) / parts;
        // Room made here for the few elements a stretch usually leaves: a thread that
        // allocates gets a heap of its own, which stays with the process.
        stretches[size_t(p)].left.reserve(kLeftRoom);
    }
    std::atomic<size_t> nextStretch{0};
    const auto readStretches = [&reader, &elements, alike, &stretches, &nextStretch] {
        AlikeElementReader own = reader;
        std::array<KeyedUnarchiver::FieldValue, KeyedUnarchiver::kMostFields> read;
        for (size_t p = nextStretch.fetch_add(1, std::memory_order_relaxed); p < stretches.size();
             p = nextStretch.fetch_add(1, std::memory_order_relaxed)) {
            Part& part = stretches[p];
            // Counted here and stored once: the stretches lie side by side, and threads writing
            // their counts into the same cache lines at every element would slow each other
            // down (by about half with four threads).
            uint64_t work = 0;
            for (uint64_t e = part.first; e < part.last; ++e) {
                const uint64_t elementWork = own.read(elements, e, read.data());
                if (elementWork && alike(e, read.data())) {
                    work += elementWork;
                    continue;
                }
                // Nothing may leave a helper thread: running out of memory here is handed back
                // to the decoding thread, which answers as it does for any allocation failing.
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
    runTogether(int(threads), readStretches);
    Outcome outcome;
    size_t left = 0;
    for (const Part& part : stretches) {
        if (part.outOfMemory) throw std::bad_alloc();
        // Each stretch counted at most its elements' work, so the sum stays far below overflow.
        outcome.work += part.work;
        left += part.left.size();
    }
    outcome.left.reserve(left);
    for (const Part& part : stretches)
        outcome.left.insert(outcome.left.end(), part.left.begin(), part.left.end());
    return outcome;
}

}  // namespace unarchiving
