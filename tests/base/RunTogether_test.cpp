#include "base/RunTogether.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Each item of a shared list is done once, on the threads asked for (this one among them), and
// all of them are done when runTogether returns.
TEST(RunTogetherTest, SharesTheWorkOutAndWaitsForIt) {
    for (const int threads : {0, 1, 2, 8}) {
        SCOPED_TRACE(threads);
        constexpr int kItems = 2000;
        std::vector<std::atomic<int>> done(kItems);
        std::atomic<int> next{0};
        std::mutex mutex;
        std::set<std::thread::id> ran;
        runTogether(threads, [&] {
            {
                const std::lock_guard lock(mutex);
                ran.insert(std::this_thread::get_id());
            }
            for (int i = next++; i < kItems; i = next++) ++done[size_t(i)];
        });
        for (const std::atomic<int>& item : done) ASSERT_EQ(item.load(), 1);
        EXPECT_EQ(ran.size(), size_t(std::max(threads, 1)));
        EXPECT_TRUE(ran.count(std::this_thread::get_id()));
    }
}

// What the work throws on this thread comes out once the helpers have done the rest.
TEST(RunTogetherTest, AThrowHereComesOutAfterTheHelpersAreDone) {
    constexpr int kItems = 2000;
    std::vector<std::atomic<int>> done(kItems);
    std::atomic<int> next{0};
    const std::thread::id self = std::this_thread::get_id();
    EXPECT_THROW(runTogether(4,
                             [&] {
                                 if (std::this_thread::get_id() == self)
                                     throw std::runtime_error("here");
                                 for (int i = next++; i < kItems; i = next++) ++done[size_t(i)];
                             }),
                 std::runtime_error);
    for (const std::atomic<int>& item : done) ASSERT_EQ(item.load(), 1);
}

}  // namespace
