#include "model/ScratchBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

ScratchBuffer::~ScratchBuffer() {
    release();
}

char* ScratchBuffer::reserve(std::size_t size) {
    if (size <= capacity_ && data_) return data_;
    // Grow in steps, so reads of slowly growing sizes do not map afresh every time.
    constexpr std::size_t kStep = std::size_t{1} << 22;
    const std::size_t wanted = std::max({size, capacity_ + capacity_ / 4, std::size_t{1}});
    if (wanted > SIZE_MAX - kStep) return nullptr;
    const std::size_t rounded = (wanted + kStep - 1) / kStep * kStep;
    release();
    void* mapped =
        mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    data_ = static_cast<char*>(mapped);
    capacity_ = rounded;
    return data_;
}

void ScratchBuffer::release() {
    if (data_) munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
}
