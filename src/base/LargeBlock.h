#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// Raw memory for one large array of plain values (a read's readings), owned: freed when the
// block goes, moved but never copied.
//
// A download of a million readings fills 16 MB that the process has never touched. In 4 KB
// pages that is about 3,900 page faults, which on a virtual machine cost ten times the decoding
// itself. A block of about a huge page (2 MB) or more therefore gets its own mapping, aligned to
// 2 MB and rounded up to whole huge pages where that wastes little, and asks the kernel for
// transparent huge pages there: eight faults instead of 3,900. Smaller blocks, and every block
// where the kernel offers no transparent huge pages (or where a caller asks for the plain heap),
// come from the C library's heap like any other.
//
// The block never touches its memory: pages are faulted in as the owner writes them, by the
// thread that writes them, and a freed block goes back to the system at once. (A block cut by
// LargeBlockArena shares its mapping with the other blocks cut from it: the mapping goes back
// with the last of them.)
class LargeBlock {
  public:
    static constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

    enum class Backing {
        Automatic,  // huge pages for a block of about kHugePageBytes or more, when the kernel has
                    // them
        Heap,       // the C library's heap, whatever the size
        WholeHugePages,  // whole huge pages, rounded up, for a block of a quarter of one or more,
                         // when the kernel has them: for working memory that lives only while
                         // one job runs, where every page fault costs more than the unused
                         // part of the last page
    };

    LargeBlock() = default;
    // At least `bytes` of memory (none for 0), aligned for any plain value. Throws
    // std::bad_alloc when the system has no room.
    explicit LargeBlock(std::size_t bytes, Backing backing = Backing::Automatic);
    ~LargeBlock();
    LargeBlock(LargeBlock&& other) noexcept;
    LargeBlock& operator=(LargeBlock&& other) noexcept;
    LargeBlock(const LargeBlock&) = delete;
    LargeBlock& operator=(const LargeBlock&) = delete;

    void* data() const { return data_; }
    // The usable bytes: what was asked, or more where a mapping was rounded up to whole pages.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Whether the block lies in a mapping that asked for huge pages (its own or a shared one).
    bool onHugePages() const { return mapped_ || mapping_; }

    // Bytes the process holds in huge-page blocks right now.
    static std::size_t hugePageBytesHeld();
    // Whether this kernel gives transparent huge pages to a mapping that asks for them, read
    // once from /sys/kernel/mm/transparent_hugepage/enabled.
    static bool kernelHasHugePages();
    // The same answer for the text of that file ("always [madvise] never": the bracketed mode
    // is the current one; "never" or an unreadable file means no huge pages).
    static bool hugePagesEnabledIn(std::string_view enabledFileText);

  private:
    friend class LargeBlockArena;
    // `size` bytes at `data` in a huge-page mapping that `mapping` keeps alive (a slice cut by
    // LargeBlockArena).
    LargeBlock(void* data, std::size_t size, std::shared_ptr<void> mapping) noexcept;
    // A mapping of `length` bytes (a multiple of the huge page) on a huge-page boundary that
    // asks for huge pages and counts in hugePageBytesHeld until unmapHuge; null when the system
    // has no room.
    static void* mapHuge(std::size_t length);
    static void unmapHuge(void* block, std::size_t length) noexcept;

    void release() noexcept;

    void* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;            // a mapping of its own, else from the heap or a slice
    std::shared_ptr<void> mapping_;  // for a slice: the shared mapping it lies in
};
