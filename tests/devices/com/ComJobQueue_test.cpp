#include "devices/com/ComJobQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/TestWait.h"

using namespace std::chrono_literals;

// Jobs posted from several threads run one at a time, each queue's in the order posted, and
// the queues of two loggers do not wait for each other.
TEST(ComJobQueue, JobsRunOneAtATimeInTheOrderPosted) {
    ComJobQueue first;
    ComJobQueue second;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> secondRan;

    // The first queue's first job holds it until the second queue has run a job of its own.
    first.post([released] { released.wait(); });
    second.post([&secondRan] { secondRan.set_value(); });
    ASSERT_EQ(secondRan.get_future().wait_for(test_wait::kHang), std::future_status::ready);
    for (int i = 0; i < 50; ++i) {
        first.post([&, i] {
            const int now = ++running;
            most = std::max(most.load(), now);
            std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            --running;
        });
    }
    EXPECT_EQ(first.pending(), 51);
    release.set_value();
    ASSERT_TRUE(ComJobQueue::waitAllIdle(test_wait::kHang));
    EXPECT_EQ(first.pending(), 0);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most.load(), 1);
}

// Closing: the running job ends first, queued ones never start, new ones are refused.
TEST(ComJobQueue, SettlingWaitsForTheRunningJobAndDropsTheRest) {
    ComJobQueue queue;
    std::promise<void> started;
    std::atomic<bool> finished{false};
    std::atomic<int> laterRuns{0};
    queue.post([&] {
        started.set_value();
        std::this_thread::sleep_for(200ms);
        finished = true;
    });
    queue.post([&] { ++laterRuns; });
    ASSERT_EQ(started.get_future().wait_for(test_wait::kHang), std::future_status::ready);

    EXPECT_TRUE(ComJobQueue::settleAll(test_wait::kHang));
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(queue.post([&] { ++laterRuns; }));
    ASSERT_TRUE(ComJobQueue::waitAllIdle(test_wait::kHang));
    EXPECT_EQ(laterRuns.load(), 0);

    ComJobQueue::reopenAll();
    EXPECT_TRUE(queue.post([&] { ++laterRuns; }));
    ASSERT_TRUE(ComJobQueue::waitAllIdle(test_wait::kHang));
    EXPECT_EQ(laterRuns.load(), 1);
}

// A logger owns its queue and its last job may hold the last reference to it: the queue then
// goes from inside its own thread, which must neither hang nor crash.
TEST(ComJobQueue, AQueueMayGoFromItsOwnJob) {
    struct Owner {
        ComJobQueue jobs;
    };
    auto owner = std::make_shared<Owner>();
    std::atomic<int> runs{0};
    owner->jobs.post([&runs] { ++runs; });
    owner->jobs.post([held = owner, &runs] { ++runs; });
    ComJobQueue* queue = &owner->jobs;
    owner.reset();
    ASSERT_TRUE(ComJobQueue::waitAllIdle(test_wait::kHang));
    EXPECT_EQ(runs.load(), 2);
    (void)queue;
}

// A queue that goes waits for the jobs already queued: none runs after it is gone.
TEST(ComJobQueue, AQueueThatGoesRunsItsJobsFirst) {
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    struct Owner {
        std::atomic<bool>* release;
        ComJobQueue jobs;
        // Runs before the queue goes: the jobs are still held up when it starts waiting.
        ~Owner() { release->store(true); }
    };
    {
        Owner owner{&release, {}};
        owner.jobs.post([&] {
            while (!release.load()) std::this_thread::yield();
            ++runs;
        });
        for (int i = 0; i < 3; ++i) owner.jobs.post([&runs] { ++runs; });
    }
    EXPECT_EQ(runs.load(), 4);
}
