#pragma once

#include <cstddef>

// A block of memory reused for reading one large value after another (saved reads' archives,
// tens of MB each). It is mapped straight from the system rather than taken from the heap: a
// heap block that size stays with the reading thread's heap after it is freed, so the process
// would keep it long after the reads are open. This block is given back whole when the buffer
// goes, and reading into it again costs no new page faults while it lives.
class ScratchBuffer {
  public:
    ScratchBuffer() = default;
    ~ScratchBuffer();
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;

    // At least `size` bytes (contents not kept when it has to grow); null when the system has no
    // memory to give, which callers treat as "read it another way".
    char* reserve(std::size_t size);
    std::size_t capacity() const { return capacity_; }

  private:
    void release();

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};
