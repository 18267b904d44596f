// The firmware upload on its background thread: where the reports arrive, the completion, and
// cancelling or unplugging from another thread while it runs.
#include "devices/usb/FirmwareUploadTask.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "devices/usb/UsbFirmwareSimulator.h"
#include "support/TestWait.h"
#include "support/UsbSimulatorFixture.h"

using namespace std::chrono_literals;
using Status = FirmwareUploadResult::Status;
using Failure = FirmwareUploadResult::Failure;

namespace {

class FirmwareUploadTaskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The simulated logger starts from zeroed buffers. UsbFirmwareSimulator records every
        // firmware packet it is sent, so the blocks and end packets can be compared with the image
        // afterwards.
        simulator = std::make_shared<UsbLoggerSimulator>(std::vector<uint8_t>(450),
                                                         std::vector<uint8_t>(560));
        firmware = UsbFirmwareSimulator::attach(simulator);
        logger = usbsim::connect(simulator, QStringLiteral("Nerin-8+"), true, 100ms);
    }

    // An image of `blocks` full blocks.
    QString writeImage(int blocks) {
        image.assign(static_cast<std::size_t>(blocks) * 48, 0);
        // Byte i holds i × 31, wrapping at 256, so blocks differ from one another, and a repeated
        // or reordered block makes mismatch report a difference.
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31);
        const QString path = dir.filePath("fw.bin");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(image.data()),
                   static_cast<qsizetype>(image.size()));
        return path;
    }

    // Slows every block down so that the test can act while the upload runs.
    void slowBlocks(std::chrono::microseconds pause) {
        UsbTiming timing = logger->timing();
        timing.firmwareBlockPause = pause;
        logger->setTiming(timing);
    }

    QTemporaryDir dir;
    std::vector<uint8_t> image;
    std::shared_ptr<UsbLoggerSimulator> simulator;
    std::shared_ptr<UsbFirmwareSimulator> firmware;
    std::shared_ptr<usbsim::TestUsbLogger> logger;
};

}  // namespace

TEST_F(FirmwareUploadTaskTest, RunsOnItsOwnThreadAndCompletesOnce) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> reportsOnCaller{false};
    std::atomic<int> reports{0};
    std::atomic<int> completions{0};
    std::atomic<bool> completedAfterLastReport{false};
    // A cancel left over from an earlier upload does not stop this one.
    logger->setCancelFwDown(true);

    const auto task = FirmwareUploadTask::start(
        logger, writeImage(20),
        [&](bool, double) {
            if (std::this_thread::get_id() == caller) reportsOnCaller = true;
            ++reports;
        },
        [&](const FirmwareUploadResult& result) {
            // 21 reports are expected: one for each of the 20 blocks and one for the answered end
            // packet. The completion must see all of them before it runs.
            completedAfterLastReport = reports.load() == 21 && result.status == Status::Completed;
            ++completions;
        });

    // kHang is a limit for a stuck upload, not an expected duration.
    ASSERT_TRUE(task->waitForFinished(test_wait::kHang));
    EXPECT_TRUE(task->isFinished());
    EXPECT_FALSE(reportsOnCaller);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(completedAfterLastReport);  // 20 blocks and the answered end, then completion
    ASSERT_TRUE(task->result());
    EXPECT_EQ(task->result()->status, Status::Completed);
    EXPECT_EQ(firmware->mismatch(image), "");
}

TEST_F(FirmwareUploadTaskTest, CancelFromAnotherThreadStopsAtABlockBoundary) {
    slowBlocks(2ms);
    std::atomic<double> highest{0.0};
    std::atomic<bool> failureReported{false};
    // The pause of 2 ms per block leaves the test time to act while 500 blocks are sent.
    const auto task = FirmwareUploadTask::start(logger, writeImage(500), [&](bool ok, double v) {
        if (!ok) failureReported = true;
        if (ok && v != 1.0) highest = v;
    });
    while (highest.load() == 0.0 && !task->isFinished()) std::this_thread::sleep_for(1ms);
    task->cancel();

    ASSERT_TRUE(task->waitForFinished(test_wait::kHang));
    const FirmwareUploadResult result = *task->result();
    EXPECT_EQ(result.status, Status::Cancelled);
    EXPECT_GT(result.blocksSent, 0);
    EXPECT_LT(result.blocksSent, 500);
    EXPECT_LT(highest.load(), 100.0);
    EXPECT_FALSE(failureReported);
    // The simulator received exactly as many block packets as blocksSent counts, so a cancel never
    // leaves a block half counted. The end packet is still sent once.
    EXPECT_EQ(static_cast<int64_t>(firmware->blockIndexes().size()), result.blocksSent);
    EXPECT_EQ(firmware->endCount(), 1);
}

TEST_F(FirmwareUploadTaskTest, UnplugWhileRunningEndsInFailure) {
    slowBlocks(2ms);
    std::atomic<int> reports{0};
    std::atomic<bool> failureReported{false};
    const auto task = FirmwareUploadTask::start(logger, writeImage(500), [&](bool ok, double) {
        if (ok) ++reports;
        if (!ok) failureReported = true;
    });
    while (reports.load() < 3 && !task->isFinished()) std::this_thread::sleep_for(1ms);
    // Unplugging comes from the test thread, while the upload thread is between blocks. It ends
    // the upload as Failed/Unplugged and sends a report with ok false, unlike a cancel.
    simulator->unplug();

    ASSERT_TRUE(task->waitForFinished(test_wait::kHang));
    EXPECT_EQ(task->result()->status, Status::Failed);
    EXPECT_EQ(task->result()->failure, Failure::Unplugged);
    EXPECT_TRUE(failureReported);
}

// The dialog goes while the upload runs: letting go of the task stops the upload at its next
// block and waits for its thread, so the completion has come by the time the task is gone.
TEST_F(FirmwareUploadTaskTest, DroppingTheTaskStopsTheUploadAndWaitsForIt) {
    slowBlocks(2ms);
    std::atomic<int> reports{0};
    std::atomic<int> completions{0};
    std::optional<FirmwareUploadResult> ended;  // written on the upload thread, read after
    auto task = FirmwareUploadTask::start(
        logger, writeImage(500), [&](bool ok, double) { reports += ok ? 1 : 0; },
        [&](const FirmwareUploadResult& result) {
            ended = result;
            ++completions;
        });
    while (reports.load() < 3 && !task->isFinished()) std::this_thread::sleep_for(1ms);
    // reset drops the last reference. The destructor cancels the upload and joins its thread, so
    // the checks below can read ended without further synchronisation.
    task.reset();

    EXPECT_EQ(completions.load(), 1);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status, Status::Cancelled);
    EXPECT_LT(ended->blocksSent, 500);
    EXPECT_EQ(static_cast<int64_t>(firmware->blockIndexes().size()), ended->blocksSent);
}

TEST_F(FirmwareUploadTaskTest, NoLoggerCompletesAtOnceWithFailure) {
    std::optional<FirmwareUploadResult> seen;
    // No progress callback is given. Without a logger, start runs the completion before it
    // returns, and the task is already finished.
    const auto task = FirmwareUploadTask::start(nullptr, writeImage(1), {},
                                                [&](const FirmwareUploadResult& r) { seen = r; });
    EXPECT_TRUE(task->isFinished());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->failure, Failure::NotConnected);
}
