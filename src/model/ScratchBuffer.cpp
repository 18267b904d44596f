#include "model/ScratchBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "base/RunTogether.h"

// One mapping, given back to the system when its last owner goes.
struct ScratchBuffer::Block {
    char* data = nullptr;
    std::size_t capacity = 0;
    // Fills whose bytes are still held somewhere (each Lease counts once, however often its
    // ScratchBytes were copied).
    std::atomic<int> leases{0};

    Block(char* d, std::size_t c) : data(d), capacity(c) {}
    ~Block() { munmap(data, capacity); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    static std::shared_ptr<Block> map(std::size_t size) {
        void* mapped =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        return std::make_shared<Block>(static_cast<char*>(mapped), size);
    }
};

struct ScratchBuffer::Lease {
    std::shared_ptr<Block> block;

    explicit Lease(std::shared_ptr<Block> b) : block(std::move(b)) {
        block->leases.fetch_add(1, std::memory_order_relaxed);
    }
    // Releases the holder's reads of the bytes to the buffer's next write (possibly on another
    // thread), which acquires the count.
    ~Lease() { block->leases.fetch_sub(1, std::memory_order_release); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
};

ScratchBuffer::ScratchBuffer() = default;
ScratchBuffer::~ScratchBuffer() = default;

std::size_t ScratchBuffer::capacity() const {
    return block_ ? block_->capacity : 0;
}

void ScratchBuffer::setFaultThreads(int threads) {
    faultThreads_ = std::max(threads, 1);
}

namespace {

// Touches every page of [data, data + size) once, so that the system backs it now.
void faultIn(char* data, std::size_t size) {
    constexpr std::size_t kPage = 4096;
    for (std::size_t at = 0; at < size; at += kPage) static_cast<volatile char*>(data)[at] = 0;
}

// The same shared out among `threads` threads (this one among them), a large page at a time.
void faultIn(char* data, std::size_t size, int threads, std::size_t largePage) {
    const std::size_t pages = (size + largePage - 1) / largePage;
    std::atomic<std::size_t> next{0};
    runTogether(int(std::min<std::size_t>(std::size_t(threads), pages)), [&] {
        for (std::size_t p = next++; p < pages; p = next++)
            faultIn(data + p * largePage, std::min(largePage, size - p * largePage));
    });
}

}  // namespace

std::optional<ScratchBytes> ScratchBuffer::fill(std::size_t size,
                                                const std::function<bool(char*)>& write) {
    // The block is written only when no ScratchBytes holds it any more; the count's acquire
    // pairs with their release of it, so their reads come before the writes.
    const bool own = block_ && block_->leases.load(std::memory_order_acquire) == 0;
    const bool fresh = !own || block_->capacity < size;
    if (fresh) {
        // Grow in steps, so reads of slowly growing sizes do not map afresh every time.
        constexpr std::size_t kStep = std::size_t{1} << 22;
        // A block still held elsewhere is left to its holders, and the new one is as large as
        // this value needs.
        const std::size_t current = own ? block_->capacity : 0;
        const std::size_t wanted = std::max({size, current + current / 4, std::size_t{1}});
        if (wanted > SIZE_MAX - kStep) return std::nullopt;
        const std::size_t rounded = (wanted + kStep - 1) / kStep * kStep;
        block_.reset();  // an unshared block goes before the new one is mapped
        block_ = Block::map(rounded);
        if (!block_) return std::nullopt;
    }
    // The value is written at once, byte after byte: in pages of 2 MB that costs a few faults
    // where pages of 4 KB cost thousands, and copying into it misses the address cache far less.
    // Only the whole large pages the value fills are asked for, so its memory grows by no more
    // than it needs. Only advice: the system may decline.
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    if (const std::size_t large = size / kLargePage * kLargePage; large > 0) {
        madvise(block_->data, large, MADV_HUGEPAGE);
        // A new block's pages are faulted in on several threads first, where the owner asks.
        if (fresh && faultThreads_ > 1 && large >= 2 * kLargePage)
            faultIn(block_->data, large, faultThreads_, kLargePage);
    }
    if (!write(block_->data)) return std::nullopt;
    return ScratchBytes(std::make_shared<const Lease>(block_), qsizetype(size));
}

const char* ScratchBytes::data() const {
    return lease_ ? lease_->block->data : nullptr;
}
