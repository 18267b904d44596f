#include "base/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(NotificationCenterTest, DeliversToObserversOfTheNameInOrderWithObjectAndInfo) {
    NotificationCenter center;
    std::vector<QString> calls;
    auto object = std::make_shared<int>(42);

    auto first = center.addObserver("a", nullptr, [&](const Notification& n) {
        calls.push_back("first:" + n.name);
        EXPECT_EQ(n.objectAs<std::shared_ptr<int>>(), object);
        EXPECT_EQ(n.userInfo.value("k").toInt(), 7);
    });
    auto other =
        center.addObserver("b", nullptr, [&](const Notification&) { calls.push_back("b"); });
    auto second =
        center.addObserver("a", nullptr, [&](const Notification&) { calls.push_back("second"); });
    auto every = center.addObserver(
        "", nullptr, [&](const Notification& n) { calls.push_back("all:" + n.name); });

    center.post("a", object, {{"k", 7}});
    EXPECT_EQ(calls, (std::vector<QString>{"first:a", "second", "all:a"}));

    calls.clear();
    center.post("c");
    EXPECT_EQ(calls, (std::vector<QString>{"all:c"}));
}

TEST(NotificationCenterTest, ObjectOfAnotherTypeReadsAsEmpty) {
    Notification n;
    EXPECT_FALSE(n.hasObject());
    EXPECT_EQ(n.objectAs<QString>(), QString());
    n.object = QString("12345");
    EXPECT_EQ(n.objectAs<QString>(), "12345");
    EXPECT_EQ(n.objectAs<std::shared_ptr<int>>(), nullptr);
    EXPECT_EQ(n.objectAs<int>(), 0);
}

TEST(NotificationCenterTest, ObserversGoAwayWithTokenResetOrOwner) {
    NotificationCenter center;
    int calls = 0;
    auto count = [&](const Notification&) { ++calls; };
    int ownerA = 0, ownerB = 0;

    {
        auto scoped = center.addObserver("n", &ownerA, count);
        center.post("n");
        EXPECT_EQ(calls, 1);
    }  // token destroyed
    center.post("n");
    EXPECT_EQ(calls, 1);

    auto token = center.addObserver("n", &ownerA, count);
    auto moved = std::move(token);
    EXPECT_FALSE(token.isActive());
    EXPECT_TRUE(moved.isActive());
    token.reset();  // an emptied token removes nothing
    center.post("n");
    EXPECT_EQ(calls, 2);
    moved.reset();
    center.post("n");
    EXPECT_EQ(calls, 2);

    auto a1 = center.addObserver("n", &ownerA, count);
    auto a2 = center.addObserver("m", &ownerA, count);
    auto b1 = center.addObserver("n", &ownerB, count);
    center.removeObserver(&ownerA, "m");
    center.post("m");
    EXPECT_EQ(calls, 2);
    center.removeObserver(&ownerA);
    EXPECT_FALSE(a1.isActive());
    EXPECT_TRUE(b1.isActive());
    center.post("n");
    EXPECT_EQ(calls, 3);  // only ownerB's
    EXPECT_EQ(center.observerCount(), 1);
}

TEST(NotificationCenterTest, CallbacksMayAddAndRemoveObserversWhilePosting) {
    NotificationCenter center;
    std::vector<QString> calls;
    NotificationObserver self;
    NotificationObserver later;
    NotificationObserver added;
    self = center.addObserver("n", nullptr, [&](const Notification&) {
        calls.push_back("self");
        self.reset();   // removes itself during its own call: must not wait for itself
        later.reset();  // an observer not yet called in this post is skipped
        added = center.addObserver("n", nullptr,
                                   [&](const Notification&) { calls.push_back("added"); });
    });
    later =
        center.addObserver("n", nullptr, [&](const Notification&) { calls.push_back("later"); });

    center.post("n");
    EXPECT_EQ(calls, (std::vector<QString>{"self"}));  // added during the post: next time
    center.post("n");
    EXPECT_EQ(calls, (std::vector<QString>{"self", "added"}));
}

TEST(NotificationCenterTest, DeliversOnThePostingThread) {
    NotificationCenter center;
    std::thread::id seen;
    auto token = center.addObserver(
        "n", nullptr, [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        center.post("n");
    });
    t.join();
    EXPECT_EQ(seen, worker);
}

// Removing an observer while another thread is inside its callback waits for that call, and no
// call starts after the removal returned: a callback may use what dies right after its token.
TEST(NotificationCenterTest, RemovalWaitsForRunningCallAndStopsLaterOnes) {
    NotificationCenter center;
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};
    auto token = center.addObserver("n", nullptr, [&](const Notification&) {
        if (removed.load()) ++callsAfterRemoval;
        entered = true;
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    std::thread poster([&] { center.post("n"); });
    while (!entered.load()) std::this_thread::yield();
    token.reset();
    EXPECT_TRUE(finished.load());  // reset returned only after the running call
    removed = true;
    poster.join();

    std::thread spammer([&] {
        for (int i = 0; i < 10'000; ++i) center.post("n");
    });
    spammer.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

// A worker posts continuously while this thread adds and removes observers: every observer's
// state is destroyed right after its token, so a late call would touch freed memory (caught by
// the sanitizer builds) or count as a late call here.
TEST(NotificationCenterTest, ConcurrentPostAndObserverChurn) {
    NotificationCenter center;
    std::atomic<bool> stop{false};
    std::atomic<int> lateCalls{0};
    std::atomic<long> delivered{0};
    std::thread poster([&] {
        while (!stop.load()) center.post("tick", QString("x"));
    });
    // Each observer stays until a post has reached it, so every one of them is removed while
    // the worker is posting; the deadline only tells a hang.
    const auto deadline = std::chrono::steady_clock::now() + 1min;
    for (int i = 0; i < 300; ++i) {
        auto alive = std::make_unique<std::atomic<bool>>(true);
        auto* flag = alive.get();
        std::atomic<int> calls{0};
        auto token = center.addObserver(
            "tick", nullptr, [flag, &calls, &lateCalls, &delivered](const Notification& n) {
                if (!flag->load()) ++lateCalls;
                if (n.objectAs<QString>() == "x") ++delivered;
                ++calls;
            });
        while (calls.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_GT(calls.load(), 0) << "no post reached observer " << i;
        token.reset();
        flag->store(false);
        alive.reset();
    }
    stop = true;
    poster.join();
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_GT(delivered.load(), 0);
    EXPECT_EQ(center.observerCount(), 0);
}

TEST(NotificationCenterTest, NamesOfTheProgram) {
    EXPECT_STREQ(NotificationName::ReadDataFinish, "notification_read_data_finish");
    EXPECT_STREQ(NotificationName::ReadDataChange, "READ_DATA_CHANGE");
    EXPECT_EQ(NotificationName::deviceTimeChange("6F1C-42"),
              "device_time_change_notification6F1C-42");
}

TEST(NotificationCenterTest, DefaultCenterIsOneInstanceAndTokensMayOutliveLocalCenters) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    NotificationObserver token;
    {
        NotificationCenter local;
        token = local.addObserver("n", nullptr, [](const Notification&) {});
    }
    EXPECT_FALSE(token.isActive());
    token.reset();  // the centre is gone: nothing to do, no crash
}

}  // namespace
