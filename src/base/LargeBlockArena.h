#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "base/LargeBlock.h"

// Cuts large blocks from shared huge-page mappings, so that blocks of a little under a huge page
// each (the reading stores of ten loggers of 100,000 readings opened at once, 1.6 MB apiece) sit
// in huge pages without each being rounded up to whole ones: a few page faults for all of them
// rather than some four hundred each, and at most one part-filled huge page per mapping.
//
// A mapping goes back to the system when the last block cut from it goes, whatever the arena
// does meanwhile; blocks are not reused within a mapping, so an arena is for blocks that are
// made together and live about as long as each other. Safe for several threads at once.
class LargeBlockArena {
  public:
    // The size of each shared mapping; a larger block gets one of its own.
    static constexpr std::size_t kMappingBytes = 8 * LargeBlock::kHugePageBytes;

    LargeBlockArena() = default;
    LargeBlockArena(const LargeBlockArena&) = delete;
    LargeBlockArena& operator=(const LargeBlockArena&) = delete;

    // At least `bytes` of memory, aligned for any plain value. Blocks below a quarter of a huge
    // page, blocks above half a mapping and every block where the kernel offers no huge pages
    // come as LargeBlock gives them. Throws std::bad_alloc when the system has no room.
    LargeBlock take(std::size_t bytes);

    // The arena that blocks made on this thread are to be cut from while a Scope lives (see
    // ReadingStore), or null.
    static LargeBlockArena* current();

    // Makes `arena` this thread's current one for its lifetime.
    class Scope {
      public:
        explicit Scope(LargeBlockArena& arena);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        LargeBlockArena* previous_;
    };

  private:
    struct Mapping;

    std::mutex mutex_;
    std::shared_ptr<Mapping> mapping_;  // the one blocks are cut from now
    std::size_t used_ = 0;              // bytes of it already cut
};
