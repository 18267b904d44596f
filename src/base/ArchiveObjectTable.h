#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#include "base/LargeBlock.h"

// A table of one plain value per object of an archive: megabytes for a long read, written
// whole for every archive. Its memory is in whole huge pages, so making it costs a few page
// faults rather than a thousand (each of which costs several microseconds on a virtual
// machine); being whole pages it also has room for the next archive of a similar size.
namespace unarchiving {

template <class T>
class ArchiveObjectTable {
  public:
    // `count` entries, each `value`.
    void assign(size_t count, T value) {
        if (count > capacity()) {
            // The old memory goes before the new is made; should that fail, the table is left
            // empty rather than claiming entries it has no room for.
            size_ = 0;
            block_ = LargeBlock();
            block_ = LargeBlock(count * sizeof(T), LargeBlock::Backing::WholeHugePages);
        }
        size_ = count;
        std::fill_n(data(), count, value);
    }
    T* data() { return static_cast<T*>(block_.data()); }
    const T* data() const { return static_cast<const T*>(block_.data()); }
    T& operator[](size_t index) { return data()[index]; }
    size_t size() const { return size_; }
    size_t capacity() const { return block_.size() / sizeof(T); }
    void swap(ArchiveObjectTable& other) noexcept {
        std::swap(block_, other.block_);
        std::swap(size_, other.size_);
    }

  private:
    LargeBlock block_;
    size_t size_ = 0;
};

}  // namespace unarchiving
