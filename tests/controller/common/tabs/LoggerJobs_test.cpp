// The download of a logger without a queue (USB) runs on a thread that LoggerJobs owns: the
// read it leaves is whole once the jobs have settled, the thread is joined even when it held the
// last reference to the logger, and downloads started one after another all run.
#include "controller/common/tabs/LoggerJobs.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

#include "devices/com/ComJobQueue.h"
#include "support/TestWait.h"
#include "support/UsbSimulatorFixture.h"

using namespace usbfixture;
using namespace usbsim;

namespace {

const LoggerDate kStart{2024, 3, 15, 10, 30, 0};

class LoggerJobsTest : public ::testing::Test {
  protected:
    // settle() closes the serial queues as the program's end does; other tests need them open.
    void TearDown() override { ComJobQueue::reopenAll(); }

    std::shared_ptr<TestUsbLogger> connectedLogger(int readings) {
        const auto simulator = makeSimulator(config, statistics, series(readings, kStart, 60));
        auto logger = connect(simulator);
        EXPECT_TRUE(logger->readSetting());
        EXPECT_TRUE(logger->readStatistics());
        return logger;
    }

    UsbConfigFields config;
    UsbStatisticsFields statistics;
};

}  // namespace

TEST_F(LoggerJobsTest, AUsbDownloadRunsOnItsOwnThreadAndIsWholeOnceSettled) {
    const auto logger = connectedLogger(40);
    ASSERT_FALSE(LoggerJobs::isQueued(*logger));
    Qt::HANDLE downloadThread = nullptr;
    bool read = false;
    LoggerJobs::start(logger, [&] {
        downloadThread = QThread::currentThreadId();
        read = logger->readData();
    });
    ASSERT_TRUE(LoggerJobs::settle(test_wait::kHang));

    EXPECT_NE(downloadThread, QThread::currentThreadId());
    EXPECT_TRUE(read);
    EXPECT_EQ(logger->recordCount(), 40);
    ASSERT_EQ(logger->RecordList().size(), 40u);
}

// The tab lets go of a logger while its download runs: the download's job holds the last
// reference, so the logger goes on the download thread, which is still joined.
TEST_F(LoggerJobsTest, TheLoggerMayGoWithItsDownload) {
    auto logger = connectedLogger(12);
    const std::weak_ptr<TestUsbLogger> watched = logger;
    std::atomic<bool> release{false};
    std::atomic<int64_t> count{-1};
    LoggerJobs::start(logger, [held = logger, &release, &count] {
        while (!release.load()) QThread::yieldCurrentThread();
        held->readData();
        count = held->recordCount();
    });
    logger.reset();
    release = true;
    ASSERT_TRUE(LoggerJobs::settle(test_wait::kHang));
    EXPECT_EQ(count.load(), 12);
    EXPECT_TRUE(watched.expired());
}

// Downloads of several loggers at once, in rounds (each round's threads are joined as the next
// starts or at the settling): every one runs to its end and none is left running.
TEST_F(LoggerJobsTest, ManyDownloadsAllRunAndEnd) {
    std::vector<std::shared_ptr<TestUsbLogger>> loggers;
    for (int i = 0; i < 4; ++i) loggers.push_back(connectedLogger(6 + i));
    std::atomic<int> ended{0};
    for (int round = 1; round <= 3; ++round) {
        for (const auto& logger : loggers) {
            LoggerJobs::start(logger, [logger, &ended] {
                logger->readData();
                ++ended;
            });
        }
        ASSERT_TRUE(LoggerJobs::settle(test_wait::kHang)) << "round " << round;
        EXPECT_EQ(ended.load(), 4 * round);
        ComJobQueue::reopenAll();
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(loggers[i]->recordCount(), 6 + i) << i;
}
