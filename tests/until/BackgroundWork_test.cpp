// The thread BackgroundWork runs its work on, below the windows: what the work leaves for the
// caller, and the steps it reports from its own threads, reach the calling thread whole.
#include "until/BackgroundWork.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Shows the progress window as soon as the run asks, so that every step goes to the window.
struct ShowAtOnce {
    ShowAtOnce() {
        BackgroundWork::setShowScheduler(
            [](QObject*, std::function<void()> show) { std::move(show)(); });
    }
    ~ShowAtOnce() { BackgroundWork::setShowScheduler({}); }
    ShowAtOnce(const ShowAtOnce&) = delete;
    ShowAtOnce& operator=(const ShowAtOnce&) = delete;
};

// The value a progress window showed when it was hidden, seen on the main thread.
struct LastShown : QObject {
    int value = -1;
    int hidden = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(watched)) {
                ++hidden;
                value = dialog->value();
            }
        }
        return false;
    }
};

}  // namespace

// The work fills the caller's data on its thread and answers; once run() returns, the caller
// reads both without any lock of its own, as every export does.
TEST(BackgroundWork, WhatTheWorkLeavesIsTheCallersOnceItReturns) {
    for (const bool answer : {true, false}) {
        std::vector<int> rows;
        Qt::HANDLE workThread = nullptr;
        const bool got = BackgroundWork::run(nullptr, [&] {
            workThread = QThread::currentThreadId();
            for (int i = 0; i < 10'000; ++i) rows.push_back(i * 3);
            return answer;
        });
        EXPECT_EQ(got, answer);
        EXPECT_NE(workThread, QThread::currentThreadId());
        ASSERT_EQ(rows.size(), 10'000u);
        EXPECT_EQ(rows.back(), 29'997);
    }
}

// Steps reported from the work's thread and from helpers it starts are shown by the window on
// the calling thread; the last one reported is what it shows when it goes.
TEST(BackgroundWork, StepsFromTheWorksThreadsReachTheWindow) {
    const ShowAtOnce show;
    LastShown watch;
    qApp->installEventFilter(&watch);
    constexpr int kHelpers = 3;
    constexpr int kStepsEach = 200;
    constexpr int kMaximum = kHelpers * kStepsEach;
    const bool done = BackgroundWork::run(
        nullptr,
        [](const BackgroundWork::Steps& step) {
            std::atomic<int> count{0};
            std::vector<std::thread> helpers;
            for (int h = 0; h < kHelpers; ++h) {
                helpers.emplace_back([&] {
                    for (int i = 0; i < kStepsEach; ++i) step(++count);
                });
            }
            for (std::thread& helper : helpers) helper.join();
            step(count.load());
            return count.load() == kMaximum;
        },
        QStringLiteral("steps"), kMaximum);
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(done);
    EXPECT_EQ(watch.hidden, 1);
    EXPECT_EQ(watch.value, kMaximum);
}
