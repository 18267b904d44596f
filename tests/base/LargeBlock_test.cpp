#include "base/LargeBlock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

namespace {

constexpr std::size_t kHuge = LargeBlock::kHugePageBytes;

// The VmFlags line of the mapping of this process that holds `address`, from /proc/self/smaps;
// empty when no mapping holds it.
std::string mappingFlags(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = at >= start && at < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return {};
}

bool asksForHugePages(const void* address) {
    return mappingFlags(address).find(" hg") != std::string::npos;
}

// The current mode is the bracketed one; only a mode that hands out huge pages counts.
TEST(LargeBlock, ReadsTheKernelsHugePageMode) {
    struct Case {
        const char* text;
        bool enabled;
    };
    const Case cases[] = {
        {"always [madvise] never\n", true},
        {"[always] madvise never\n", true},
        {"always madvise [never]\n", false},
        {"", false},
        {"madvise", false},  // no current mode marked
        {"always [madvise never", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LargeBlock::hugePagesEnabledIn(c.text), c.enabled) << '"' << c.text << '"';
}

TEST(LargeBlock, EmptyBlocksHoldNothing) {
    for (const LargeBlock& block :
         {LargeBlock(), LargeBlock(0), LargeBlock(0, LargeBlock::Backing::Heap)}) {
        EXPECT_EQ(block.data(), nullptr);
        EXPECT_EQ(block.size(), 0u);
        EXPECT_TRUE(block.empty());
        EXPECT_FALSE(block.onHugePages());
    }
}

// Blocks well below a huge page (a read of 100,000 readings is 1.6 MB), and any block asked of
// the heap, are plain heap memory of the size asked; the whole of it can be written.
TEST(LargeBlock, SmallAndHeapBlocksComeFromTheHeap) {
    const struct {
        std::size_t bytes;
        LargeBlock::Backing backing;
    } cases[] = {{1, LargeBlock::Backing::Automatic},
                 {1'600'000, LargeBlock::Backing::Automatic},
                 {16'000'000, LargeBlock::Backing::Heap}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::size_t heldBefore = LargeBlock::hugePageBytesHeld();
        LargeBlock block(c.bytes, c.backing);
        ASSERT_NE(block.data(), nullptr);
        EXPECT_EQ(block.size(), c.bytes);
        EXPECT_FALSE(block.onHugePages());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % alignof(std::max_align_t), 0u);
        std::memset(block.data(), 0xA5, block.size());
        EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore);
    }
}

// A large block is a mapping of its own on a huge page boundary that asks for huge pages; it is
// rounded up to whole huge pages where that wastes little, else to whole small pages. It goes
// back to the system when freed. Without huge pages in the kernel it is heap memory of the size
// asked.
TEST(LargeBlock, LargeBlocksGetHugePagesWhereTheKernelHasThem) {
    const std::size_t smallPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    using Backing = LargeBlock::Backing;
    const struct {
        std::size_t bytes;
        Backing backing;
        std::size_t mapped;  // 0: from the heap
    } cases[] = {
        {16'000'000, Backing::Automatic, 8 * kHuge},      // a million readings: eight huge pages
        {kHuge - kHuge / 16, Backing::Automatic, kHuge},  // just below one
        {kHuge, Backing::Automatic, kHuge},               //
        {3 * kHuge + 5, Backing::Automatic, 3 * kHuge + smallPage},  // the tail keeps small pages
        // Working memory takes whole huge pages from a quarter of one up.
        {3 * kHuge + 5, Backing::WholeHugePages, 4 * kHuge},
        {kHuge / 4, Backing::WholeHugePages, kHuge},
        {kHuge / 4 - 1, Backing::WholeHugePages, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::size_t heldBefore = LargeBlock::hugePageBytesHeld();
        const void* where = nullptr;
        {
            LargeBlock block(c.bytes, c.backing);
            ASSERT_NE(block.data(), nullptr);
            std::memset(block.data(), 0x5A, block.size());
            where = block.data();
            if (!LargeBlock::kernelHasHugePages() || c.mapped == 0) {
                EXPECT_FALSE(block.onHugePages());
                EXPECT_EQ(block.size(), c.bytes);
                continue;
            }
            EXPECT_TRUE(block.onHugePages());
            EXPECT_EQ(block.size(), c.mapped);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % kHuge, 0u);
            EXPECT_TRUE(asksForHugePages(block.data()));
            EXPECT_TRUE(
                asksForHugePages(static_cast<const char*>(block.data()) + block.size() - 1));
            EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore + c.mapped);
        }
        EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore);
        // Nothing of this process asks for huge pages there any more (unless something new took
        // the place).
        EXPECT_FALSE(asksForHugePages(where));
    }
}

// Moving hands the memory over: the moved-from block is empty, and a block moved onto another
// frees what that one held.
TEST(LargeBlock, MovesHandTheMemoryOver) {
    const std::size_t heldBefore = LargeBlock::hugePageBytesHeld();
    LargeBlock first(2 * kHuge);
    std::memset(first.data(), 1, first.size());
    void* const memory = first.data();
    const std::size_t size = first.size();
    const bool huge = first.onHugePages();

    LargeBlock second(std::move(first));
    EXPECT_EQ(second.data(), memory);
    EXPECT_EQ(second.size(), size);
    EXPECT_EQ(second.onHugePages(), huge);
    EXPECT_EQ(first.data(), nullptr);  // NOLINT(bugprone-use-after-move): moved-from state
    EXPECT_EQ(first.size(), 0u);
    EXPECT_FALSE(first.onHugePages());

    LargeBlock third(5 * kHuge);
    third = std::move(second);
    EXPECT_EQ(third.data(), memory);
    EXPECT_EQ(static_cast<unsigned char*>(third.data())[size - 1], 1);
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore + (huge ? size : 0));

    third = LargeBlock();
    EXPECT_TRUE(third.empty());
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore);
}

TEST(LargeBlock, ABlockBeyondMemoryThrows) {
    EXPECT_THROW(LargeBlock(SIZE_MAX - 16), std::bad_alloc);
    EXPECT_THROW(LargeBlock(SIZE_MAX / 2), std::bad_alloc);
}

}  // namespace
