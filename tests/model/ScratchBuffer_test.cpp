#include "model/ScratchBuffer.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <concepts>
#include <type_traits>
#include <utility>

namespace {

// `size` bytes of `fill` written into the buffer.
std::optional<ScratchBytes> filled(ScratchBuffer& buffer, std::size_t size, char fill) {
    return buffer.fill(size, [size, fill](char* into) {
        std::fill(into, into + size, fill);
        return true;
    });
}

template <class T>
concept ViewOfTemporary = requires(T&& bytes) {
    std::move(bytes).view();
};

// The bytes cannot become an array or a view that outlives them.
static_assert(!std::is_convertible_v<ScratchBytes, QByteArray>);
static_assert(!std::is_constructible_v<QByteArray, ScratchBytes>);
static_assert(!ViewOfTemporary<ScratchBytes>);
static_assert(requires(const ScratchBytes& bytes) {
    { bytes.view() } -> std::same_as<QByteArrayView>;
});

// Bytes held while the buffer reads again keep what was read; the block is reused only once
// nothing holds it.
TEST(ScratchBufferTest, BytesStayWhileHeldAndTheBlockIsReusedOnlyWhenFree) {
    ScratchBuffer buffer;
    const auto a = filled(buffer, 1000, 'a');
    ASSERT_TRUE(a);
    const auto b = filled(buffer, 2000, 'b');  // a still held: another block
    ASSERT_TRUE(b);
    EXPECT_NE(a->data(), b->data());
    EXPECT_EQ(a->view(), QByteArrayView(QByteArray(1000, 'a')));
    EXPECT_EQ(b->view(), QByteArrayView(QByteArray(2000, 'b')));

    const char* block = nullptr;
    {
        ScratchBuffer reused;
        {
            const auto first = filled(reused, 5000, 'x');
            ASSERT_TRUE(first);
            block = first->data();
        }
        const auto again = filled(reused, 4000, 'y');  // nothing holds the block: written over
        ASSERT_TRUE(again);
        EXPECT_EQ(again->data(), block);
        EXPECT_EQ(again->view(), QByteArrayView(QByteArray(4000, 'y')));

        // Copies share the bytes, and keep them when the buffer is gone.
        const ScratchBytes copy = *again;
        EXPECT_EQ(copy.data(), again->data());
    }
}

TEST(ScratchBufferTest, OutlivesItsBufferAndGrows) {
    std::optional<ScratchBytes> kept;
    {
        ScratchBuffer buffer;
        kept = filled(buffer, 10, 'k');
        const std::size_t small = buffer.capacity();
        kept = filled(buffer, small + 1, 'g');  // a larger block
        ASSERT_TRUE(kept);
        EXPECT_GT(buffer.capacity(), small);
    }
    EXPECT_EQ(kept->size(), qsizetype(kept->view().size()));
    EXPECT_TRUE(
        std::all_of(kept->view().begin(), kept->view().end(), [](char c) { return c == 'g'; }));

    // A writer that fails gives no bytes; empty bytes are no block at all.
    ScratchBuffer buffer;
    EXPECT_FALSE(buffer.fill(100, [](char*) { return false; }));
    const ScratchBytes none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.view().isEmpty());
}

// A new block may be faulted in on several threads before the value is written: whatever the
// threads and wherever the value ends against the 2 MB pages, it reads back as written, and the
// block is reused as before.
TEST(ScratchBufferTest, ABlockFaultedInOnSeveralThreadsHoldsTheValueAsWritten) {
    constexpr std::size_t kLarge = std::size_t{2} << 20;
    for (const int threads : {1, 3, 8}) {
        for (const std::size_t size : {kLarge - 1, 2 * kLarge, 5 * kLarge + 4095}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, " << size << " bytes");
            ScratchBuffer buffer;
            buffer.setFaultThreads(threads);
            const auto bytes = buffer.fill(size, [size](char* into) {
                for (std::size_t i = 0; i < size; ++i) into[i] = char(i * 7 + 1);
                return true;
            });
            ASSERT_TRUE(bytes);
            ASSERT_EQ(bytes->size(), qsizetype(size));
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < size; ++i) wrong += bytes->data()[i] != char(i * 7 + 1);
            EXPECT_EQ(wrong, 0u);
            EXPECT_GE(buffer.capacity(), size);
        }
        ScratchBuffer buffer;
        buffer.setFaultThreads(threads);
        const char* block = nullptr;
        {
            const auto first = filled(buffer, 5 * kLarge, 'f');
            ASSERT_TRUE(first);
            block = first->data();
        }
        const auto again = filled(buffer, 4 * kLarge, 's');
        ASSERT_TRUE(again);
        EXPECT_EQ(again->data(), block);
        EXPECT_EQ(again->view(), QByteArrayView(QByteArray(qsizetype(4 * kLarge), 's')));
    }
}

}  // namespace
