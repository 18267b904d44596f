#include "base/LargeBlockArena.h"

#include <new>

namespace {

thread_local LargeBlockArena* tCurrentArena = nullptr;

// Blocks are cut on cache-line boundaries, so two blocks written by different threads never
// share a line.
constexpr std::size_t kAlignment = 64;

}  // namespace

// One shared mapping, unmapped when the last block cut from it goes.
struct LargeBlockArena::Mapping {
    void* data = nullptr;
    std::size_t length = 0;

    Mapping() = default;
    ~Mapping() {
        if (data) LargeBlock::unmapHuge(data, length);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
};

LargeBlock LargeBlockArena::take(std::size_t bytes) {
    if (bytes < LargeBlock::kHugePageBytes / 4 || bytes > kMappingBytes / 2 ||
        !LargeBlock::kernelHasHugePages())
        return LargeBlock(bytes);
    const std::size_t rounded = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    std::lock_guard lock(mutex_);
    if (!mapping_ || kMappingBytes - used_ < rounded) {
        auto fresh = std::make_shared<Mapping>();
        fresh->data = LargeBlock::mapHuge(kMappingBytes);
        if (!fresh->data) throw std::bad_alloc();
        fresh->length = kMappingBytes;
        // The blocks already cut keep the old mapping alive.
        mapping_ = std::move(fresh);
        used_ = 0;
    }
    void* block = static_cast<char*>(mapping_->data) + used_;
    used_ += rounded;
    return LargeBlock(block, rounded, mapping_);
}

LargeBlockArena* LargeBlockArena::current() {
    return tCurrentArena;
}

LargeBlockArena::Scope::Scope(LargeBlockArena& arena) : previous_(tCurrentArena) {
    tCurrentArena = &arena;
}

LargeBlockArena::Scope::~Scope() {
    tCurrentArena = previous_;
}
