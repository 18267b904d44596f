#include "base/LargeBlockArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kHuge = LargeBlock::kHugePageBytes;
constexpr std::size_t kStore = 1'600'000;  // the reading store of 100,000 readings

std::uintptr_t address(const LargeBlock& block) {
    return reinterpret_cast<std::uintptr_t>(block.data());
}

// Blocks of a little under a huge page are cut one after another from one shared mapping, which
// stays until the last of them goes, even when the arena went first.
TEST(LargeBlockArena, BlocksShareAMappingThatLastsAsLongAsTheyDo) {
    if (!LargeBlock::kernelHasHugePages()) GTEST_SKIP() << "no transparent huge pages here";
    const std::size_t heldBefore = LargeBlock::hugePageBytesHeld();
    std::vector<LargeBlock> blocks;
    {
        LargeBlockArena arena;
        for (int i = 0; i < 5; ++i) blocks.push_back(arena.take(kStore));
    }
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore + LargeBlockArena::kMappingBytes);
    const std::uintptr_t first = address(blocks.front());
    EXPECT_EQ(first % kHuge, 0u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(blocks[i].onHugePages());
        EXPECT_GE(blocks[i].size(), kStore);
        EXPECT_EQ(address(blocks[i]) % 64, 0u);
        if (i > 0) {
            EXPECT_EQ(address(blocks[i]), address(blocks[i - 1]) + blocks[i - 1].size());
        }
        std::memset(blocks[i].data(), int(i), blocks[i].size());
    }
    EXPECT_LE(address(blocks.back()) + blocks.back().size(),
              first + LargeBlockArena::kMappingBytes);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(static_cast<const unsigned char*>(blocks[i].data())[kStore - 1], i);

    // Moving a block keeps the mapping; only the last block going gives it back.
    LargeBlock last = std::move(blocks.back());
    blocks.clear();
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore + LargeBlockArena::kMappingBytes);
    EXPECT_EQ(static_cast<const unsigned char*>(last.data())[0], 4);
    last = LargeBlock();
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore);
}

// A block that does not fit in what is left of the mapping starts a new one; blocks too small or
// too large for sharing come as LargeBlock makes them.
TEST(LargeBlockArena, TakesANewMappingOrNoneWhereNeeded) {
    if (!LargeBlock::kernelHasHugePages()) GTEST_SKIP() << "no transparent huge pages here";
    const std::size_t heldBefore = LargeBlock::hugePageBytesHeld();
    LargeBlockArena arena;
    // Four quarters fill a mapping exactly; the fifth starts the next one.
    const std::size_t quarter = LargeBlockArena::kMappingBytes / 4;
    std::vector<LargeBlock> blocks;
    for (int i = 0; i < 5; ++i) blocks.push_back(arena.take(quarter));
    EXPECT_EQ(address(blocks[3]), address(blocks[0]) + 3 * quarter);
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(), heldBefore + 2 * LargeBlockArena::kMappingBytes);
    EXPECT_EQ(address(blocks[4]) % kHuge, 0u);

    const LargeBlock small = arena.take(kHuge / 4 - 1);
    EXPECT_FALSE(small.onHugePages());
    EXPECT_EQ(small.size(), kHuge / 4 - 1);
    const LargeBlock large = arena.take(LargeBlockArena::kMappingBytes / 2 + 1);
    EXPECT_TRUE(large.onHugePages());
    EXPECT_EQ(LargeBlock::hugePageBytesHeld(),
              heldBefore + 2 * LargeBlockArena::kMappingBytes + large.size());
    EXPECT_EQ(arena.take(0).size(), 0u);
}

// Several threads taking blocks at once each get memory of their own.
TEST(LargeBlockArena, ThreadsTakingAtOnceGetBlocksApart) {
    LargeBlockArena arena;
    constexpr int kThreads = 4;
    constexpr int kEach = 6;
    std::vector<std::vector<LargeBlock>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&arena, &taken, t] {
            for (int i = 0; i < kEach; ++i) {
                taken[t].push_back(arena.take(kStore));
                std::memset(taken[t].back().data(), t * kEach + i, kStore);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const LargeBlock& block = taken[t][i];
            const auto* bytes = static_cast<const unsigned char*>(block.data());
            EXPECT_EQ(bytes[0], t * kEach + i);
            EXPECT_EQ(bytes[kStore - 1], t * kEach + i);
            ranges.emplace_back(address(block), address(block) + kStore);
        }
    }
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].second, ranges[i].first);
}

// The current arena is the innermost scope's on this thread, and no other thread's.
TEST(LargeBlockArena, ScopesSetTheCurrentArenaOfTheirThread) {
    LargeBlockArena outer;
    LargeBlockArena inner;
    EXPECT_EQ(LargeBlockArena::current(), nullptr);
    {
        const LargeBlockArena::Scope first(outer);
        EXPECT_EQ(LargeBlockArena::current(), &outer);
        {
            const LargeBlockArena::Scope second(inner);
            EXPECT_EQ(LargeBlockArena::current(), &inner);
            LargeBlockArena* elsewhere = &inner;
            std::thread([&elsewhere] { elsewhere = LargeBlockArena::current(); }).join();
            EXPECT_EQ(elsewhere, nullptr);
        }
        EXPECT_EQ(LargeBlockArena::current(), &outer);
    }
    EXPECT_EQ(LargeBlockArena::current(), nullptr);
}

}  // namespace
