#pragma once

#include <QByteArrayView>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

class ScratchBytes;

// A block of memory reused for reading one large value after another (saved reads' archives,
// tens of MB each). It is mapped straight from the system rather than taken from the heap: a
// heap block that size stays with the reading thread's heap after it is freed, so the process
// would keep it long after the reads are open. Reading into it again costs no new page faults
// while it lives.
//
// What is read into it comes back as ScratchBytes, which share the block: the block is written
// again only once no ScratchBytes refers to it (the next read takes a fresh block otherwise), and
// it goes back to the system when the buffer and the last ScratchBytes are gone. So bytes handed
// out can neither change under their holder nor outlive their memory.
class ScratchBuffer {
  public:
    ScratchBuffer();
    ~ScratchBuffer();
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // `size` bytes written by `write` into the buffer's block (grown when it is too small; its
    // old contents are not kept). nullopt when the system has no memory to give or `write`
    // answers false, which callers treat as "read it another way".
    std::optional<ScratchBytes> fill(std::size_t size, const std::function<bool(char*)>& write);

    // Bytes the buffer's block holds (0 before the first fill).
    std::size_t capacity() const;

    // Threads (this one among them) that fault in a new block's pages together before a value
    // is written into it; 1 (the default) leaves that to the writing. A virtual machine's host
    // may have to back each page first, which costs more than the read itself; several threads
    // do that several times faster.
    void setFaultThreads(int threads);

  private:
    friend class ScratchBytes;
    struct Block;
    // What one fill hands out: its copies keep the block alive and count as one holder of it.
    struct Lease;
    std::shared_ptr<Block> block_;
    int faultThreads_ = 1;
};

// Bytes read into a ScratchBuffer. Copies share the bytes (nothing is copied); the bytes stay
// valid and unchanged as long as any copy lives, whatever the buffer reads meanwhile.
class ScratchBytes {
  public:
    ScratchBytes() = default;  // no bytes
    const char* data() const;
    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    // A view lives no longer than this object, so none is taken from a temporary.
    QByteArrayView view() const& { return {data(), size_}; }
    QByteArrayView view() const&& = delete;

  private:
    friend class ScratchBuffer;
    ScratchBytes(std::shared_ptr<const ScratchBuffer::Lease> lease, qsizetype size)
        : lease_(std::move(lease)), size_(size) {}

    std::shared_ptr<const ScratchBuffer::Lease> lease_;
    qsizetype size_ = 0;
};
