// Every thread has an owner that waits for it: destroying or replacing an OwnedThread joins it,
// and one let go from inside itself is joined by the reaper.
#include "base/OwnedThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/TestWait.h"

namespace {

// Spins until `flag` is set; the deadline only tells a hang.
bool waitFor(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kHang;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

// What the work writes is the owner's once the thread is gone, without a lock: destroying and
// replacing both wait for the work to end, however late it is let go.
TEST(OwnedThread, DestroyingOrReplacingWaitsForTheWork) {
    for (const bool replace : {false, true}) {
        std::atomic<bool> release{false};
        std::vector<int> written;
        {
            OwnedThread thread([&] {
                waitFor(release);
                for (int i = 0; i < 1000; ++i) written.push_back(i);
            });
            EXPECT_TRUE(thread.joinable());
            EXPECT_FALSE(thread.isCurrent());
            // Released only by a thread that is itself joined first.
            OwnedThread releaser([&release] { release = true; });
            if (replace) thread = OwnedThread([] {});
        }
        ASSERT_EQ(written.size(), 1000u) << (replace ? "replaced" : "destroyed");
        EXPECT_EQ(written.back(), 999);
    }
}

TEST(OwnedThread, FinishedOnceTheWorkHasReturned) {
    const OwnedThread none;
    EXPECT_TRUE(none.finished());
    EXPECT_FALSE(none.joinable());

    std::atomic<bool> release{false};
    OwnedThread thread([&release] { waitFor(release); });
    EXPECT_FALSE(thread.finished());
    release = true;
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kHang;
    while (!thread.finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(thread.finished());
    thread.join();
    EXPECT_FALSE(thread.joinable());
}

// An object whose thread holds the last reference to it goes on that thread: the thread cannot
// wait for itself, so the reaper joins it once its work has returned.
TEST(OwnedThread, OneLetGoFromInsideItselfIsJoinedByTheReaper) {
    OwnedThread::joinEnded();  // nothing left over from other tests
    struct Owner {
        std::vector<int> data;
        OwnedThread thread;
    };
    std::atomic<bool> release{false};
    std::atomic<bool> wentOnItsThread{false};
    auto owner = std::make_shared<Owner>();
    owner->thread = OwnedThread([held = owner, &release, &wentOnItsThread]() mutable {
        waitFor(release);
        held->data.assign(100, 7);
        wentOnItsThread = held.use_count() == 1;
        held.reset();  // ~Owner here, on this thread
    });
    owner.reset();
    release = true;

    int joined = 0;
    const auto deadline = std::chrono::steady_clock::now() + test_wait::kHang;
    while (joined == 0 && std::chrono::steady_clock::now() < deadline) {
        joined += OwnedThread::joinEnded();
        std::this_thread::yield();
    }
    EXPECT_EQ(joined, 1);
    EXPECT_TRUE(wentOnItsThread.load());
}
