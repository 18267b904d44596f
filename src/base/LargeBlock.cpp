#include "base/LargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

std::atomic<std::size_t> hugePageBytes{0};

// `bytes` rounded up to a multiple of `unit` (a power of two); 0 when that overflows.
std::size_t roundUp(std::size_t bytes, std::size_t unit) {
    if (bytes > SIZE_MAX - (unit - 1)) return 0;
    return (bytes + unit - 1) & ~(unit - 1);
}

std::size_t smallPageBytes() {
    static const std::size_t bytes = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
    }();
    return bytes;
}

// The length of the huge-page mapping for a block of `bytes`, 0 for none. Rounded up to whole
// huge pages where that wastes at most an eighth of the block (a store of a million readings:
// eight huge pages, no small ones); otherwise the part beyond the last whole huge page keeps
// small pages rather than holding up to 2 MB nobody uses. Blocks too small for that are better
// off in the heap.
std::size_t hugeMappingLength(std::size_t bytes) {
    const std::size_t whole = roundUp(bytes, LargeBlock::kHugePageBytes);
    if (whole != 0 && whole - bytes <= bytes / 8) return whole;
    if (bytes >= LargeBlock::kHugePageBytes) return roundUp(bytes, smallPageBytes());
    return 0;
}

// A mapping of `length` bytes starting on a huge page boundary, so that every whole huge page
// in it can be a huge one; null when the system has no room.
void* mapAligned(std::size_t length) {
    const std::size_t slack = LargeBlock::kHugePageBytes;
    if (length > SIZE_MAX - slack) return nullptr;
    void* raw =
        mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + slack - 1) & ~std::uintptr_t{slack - 1};
    // Give back the unaligned head and whatever lies beyond the aligned run.
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + length + slack;
    if (end > aligned + length)
        munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    auto* block = reinterpret_cast<void*>(aligned);
    // Without transparent huge pages at run time the advice fails and the mapping simply keeps
    // small pages.
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

}  // namespace

LargeBlock::LargeBlock(std::size_t bytes, Backing backing) {
    if (bytes == 0) return;
    std::size_t length = 0;
    if (backing != Backing::Heap && kernelHasHugePages()) {
        length = backing == Backing::Automatic ? hugeMappingLength(bytes)
                 : bytes >= kHugePageBytes / 4 ? roundUp(bytes, kHugePageBytes)
                                               : 0;
    }
    if (length != 0) {
        data_ = mapHuge(length);
        if (!data_) throw std::bad_alloc();
        size_ = length;
        mapped_ = true;
        return;
    }
    data_ = std::malloc(bytes);
    if (!data_) throw std::bad_alloc();
    size_ = bytes;
}

LargeBlock::LargeBlock(void* data, std::size_t size, std::shared_ptr<void> mapping) noexcept
    : data_(data), size_(size), mapping_(std::move(mapping)) {}

void* LargeBlock::mapHuge(std::size_t length) {
    void* block = mapAligned(length);
    if (block) hugePageBytes.fetch_add(length, std::memory_order_relaxed);
    return block;
}

void LargeBlock::unmapHuge(void* block, std::size_t length) noexcept {
    munmap(block, length);
    hugePageBytes.fetch_sub(length, std::memory_order_relaxed);
}

LargeBlock::~LargeBlock() {
    release();
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, false)),
      mapping_(std::move(other.mapping_)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, false);
        mapping_ = std::move(other.mapping_);
    }
    return *this;
}

void LargeBlock::release() noexcept {
    if (!data_) return;
    if (mapping_) {
        mapping_.reset();  // the mapping goes with the last slice of it
    } else if (mapped_) {
        unmapHuge(data_, size_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

std::size_t LargeBlock::hugePageBytesHeld() {
    return hugePageBytes.load(std::memory_order_relaxed);
}

bool LargeBlock::kernelHasHugePages() {
    static const bool has = [] {
        std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
        if (!file) return false;
        char text[128] = {};
        const std::size_t length = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        return hugePagesEnabledIn(std::string_view(text, length));
    }();
    return has;
}

bool LargeBlock::hugePagesEnabledIn(std::string_view text) {
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos) return false;
    const std::size_t close = text.find(']', open);
    if (close == std::string_view::npos) return false;
    const std::string_view mode = text.substr(open + 1, close - open - 1);
    return mode == "always" || mode == "madvise";
}
