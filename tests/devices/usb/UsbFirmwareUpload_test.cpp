// The firmware upload of a USB logger against the simulated logger: what goes over the wire,
// the progress reports, the retries of a block, cancelling, a logger that is gone before or
// during the upload, and files that are refused.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <utility>

#include "devices/usb/FirmwareImage.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbFirmwareSimulator.h"
#include "support/UsbSimulatorFixture.h"

using namespace std::chrono_literals;
using Status = FirmwareUploadResult::Status;
using Failure = FirmwareUploadResult::Failure;
using Clock = std::chrono::steady_clock;

namespace {

using Call = std::pair<bool, double>;

// Bytes that differ from block to block and from one image size to the next.
std::vector<uint8_t> imageOf(std::size_t size, uint8_t seed = 7) {
    // The state starts from both the seed and the size, so one size and seed give the same bytes
    // on every call, while two sizes start from different states. Each byte is bits 16 to 23 of a
    // linear congruential step; the low bits of such a generator repeat after a short period.
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed * 2654435761u + static_cast<uint32_t>(size);
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// The block reports: the first `blocksSent` calls (the end reports follow them).
std::vector<double> percentages(const std::vector<Call>& calls, int64_t blocksSent) {
    std::vector<double> values;
    // The loop stops at whichever ends first, `blocksSent` or the recorded calls, so a short call
    // list cannot be read past its end. Each report taken must be a success.
    for (int64_t i = 0; i < blocksSent && i < static_cast<int64_t>(calls.size()); ++i) {
        EXPECT_TRUE(calls[static_cast<std::size_t>(i)].first);
        values.push_back(calls[static_cast<std::size_t>(i)].second);
    }
    return values;
}

// The sub-commands of the firmware packets the logger was sent, failed sends included.
std::vector<int> firmwareTraffic(const UsbLoggerSimulator& logger) {
    std::vector<int> subs;
    for (const auto& r : logger.requests()) {
        // Byte 4 holds the command and byte 5 the sub-command. Requests of five bytes or fewer,
        // and those with other commands, are skipped.
        if (r.size() > 5 && r[4] == FirmwareImage::kCommand) subs.push_back(r[5]);
    }
    return subs;
}

// Sends of block `index` the logger saw (refused ones included).
int sendsOfBlock(const UsbLoggerSimulator& logger, int index) {
    int sends = 0;
    for (const auto& r : logger.requests()) {
        // The block index is read big-endian from bytes 11 and 12: 0x00 then 0x01 gives block 1.
        // The size guard keeps both bytes in range.
        if (r.size() > 12 && r[4] == FirmwareImage::kCommand && r[5] == FirmwareImage::kBlock &&
            ((r[11] << 8) | r[12]) == index) {
            ++sends;
        }
    }
    return sends;
}

class UsbFirmwareUploadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A temporary directory that could not be made ends the test here, before any image is
        // written.
        ASSERT_TRUE(dir.isValid());
        simulator = std::make_shared<UsbLoggerSimulator>(std::vector<uint8_t>(450),
                                                         std::vector<uint8_t>(560));
        // The firmware simulator shares the logger simulator, so `mismatch`, `blockIndexes` and
        // `endCount` can report what reached the logger over this connection.
        firmware = UsbFirmwareSimulator::attach(simulator);
        logger = usbsim::connect(simulator, QStringLiteral("Nerin-8+"), true, 100ms);
    }

    QString writeImage(const std::vector<uint8_t>& bytes, const QString& name = "fw.bin") {
        // Files with one name overwrite each other, because WriteOnly truncates. That is how each
        // loop pass replaces the earlier image under the default name.
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
        return path;
    }

    FirmwareUploadResult upload(const QString& path) {
        // Clearing first leaves only this upload's reports in `calls`, in the order they came.
        calls.clear();
        return logger->FWDownLoader(path, [this](bool ok, double v) { calls.emplace_back(ok, v); });
    }

    QTemporaryDir dir;
    std::shared_ptr<UsbLoggerSimulator> simulator;
    std::shared_ptr<UsbFirmwareSimulator> firmware;
    std::shared_ptr<usbsim::TestUsbLogger> logger;
    std::vector<Call> calls;
};

}  // namespace

TEST_F(UsbFirmwareUploadTest, ImageArrivesWholeWithExactProgress) {
    const std::vector<uint8_t> image = imageOf(100);
    const FirmwareUploadResult result = upload(writeImage(image));

    EXPECT_EQ(result.status, Status::Completed);
    // A 100-byte image at 48 bytes a block is 48 + 48 + 4, so three blocks.
    EXPECT_EQ(result.blocks, 3);
    EXPECT_EQ(result.blocksSent, 3);
    EXPECT_EQ(firmware->mismatch(image), "");
    // Announcement, two full blocks, the short last block, the end packet.
    std::vector<std::size_t> sizes;
    for (const auto& r : simulator->requests()) sizes.push_back(r.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{20, 64, 64, 20, 8}));

    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].first && calls[1].first && calls[2].first && calls[3].first);
    // Each block report is blocks sent × 100 / blocks: one third of 100, then two thirds. Thirds
    // are not exact in a double, so DOUBLE_EQ is used here, while the last report must be exactly
    // 100.
    EXPECT_DOUBLE_EQ(calls[0].second, 100.0 / 3.0);
    EXPECT_DOUBLE_EQ(calls[1].second, 200.0 / 3.0);
    EXPECT_EQ(calls[2].second, 100.0);
    EXPECT_EQ(calls[3].second, 1.0);  // the end packet was answered
}

TEST_F(UsbFirmwareUploadTest, ProgressRisesToExactlyOneHundredForEveryImageSize) {
    // 12 bytes is less than one block, 48 is one full block, 96 is two, and 480 is ten. 47,851
    // bytes needs 997 blocks, the last one short.
    for (const std::size_t size : {12u, 48u, 96u, 480u, 47'851u}) {
        SCOPED_TRACE(size);
        // The firmware state and the request log are reset each pass, so each size is judged on
        // its own traffic.
        firmware->reset();
        simulator->clearRequests();
        const std::vector<uint8_t> image = imageOf(size);
        const FirmwareUploadResult result = upload(writeImage(image));
        ASSERT_EQ(result.status, Status::Completed);
        EXPECT_EQ(firmware->mismatch(image), "");

        const std::vector<double> progress = percentages(calls, result.blocksSent);
        // The block count is the ceiling of size / 48. For 12 bytes, (12 + 47) / 48 = 1.
        ASSERT_EQ(progress.size(), (size + 47) / 48);
        // The one call beyond the block reports is the report for the answered end packet.
        ASSERT_EQ(calls.size(), progress.size() + 1);
        for (std::size_t i = 1; i < progress.size(); ++i) ASSERT_LT(progress[i - 1], progress[i]);
        EXPECT_EQ(progress.back(), 100.0);  // exactly, and only at the last block
        EXPECT_EQ(calls.back(), Call(true, 1.0));
    }
}

// A block is sent at most four times: once, then after each of the three retry pauses.
TEST_F(UsbFirmwareUploadTest, BlockRetriedThreeTimesBeforeTheUploadFails) {
    // 200 bytes is four full blocks of 48, plus 8 bytes.
    const std::vector<uint8_t> image = imageOf(200);  // 5 blocks
    for (const int refusals : {1, 2, 3, 4}) {
        SCOPED_TRACE(refusals);
        firmware->reset();
        simulator->clearRequests();
        simulator->clearFaults();
        // Block 1 is refused `refusals` times before it is taken.
        firmware->failBlock(1, refusals);
        const FirmwareUploadResult result = upload(writeImage(image));

        // Up to three refusals are absorbed by the retries, and block 1 goes out refusals + 1
        // times. A fourth refusal ends the upload at block 1.
        if (refusals <= 3) {
            EXPECT_EQ(result.status, Status::Completed);
            EXPECT_EQ(sendsOfBlock(*simulator, 1), refusals + 1);
            EXPECT_EQ(firmware->mismatch(image), "");
            EXPECT_EQ(percentages(calls, result.blocksSent).back(), 100.0);
            EXPECT_EQ(calls.back(), Call(true, 1.0));
        } else {
            EXPECT_EQ(result.status, Status::Failed);
            EXPECT_EQ(result.failure, Failure::BlockNotSent);
            EXPECT_EQ(result.failedBlock, 1);
            EXPECT_EQ(result.blocksSent, 1);
            EXPECT_EQ(sendsOfBlock(*simulator, 1), 4);
            EXPECT_EQ(sendsOfBlock(*simulator, 2), 0);
            EXPECT_EQ(firmware->endCount(), 1);  // the logger is still told the transfer is over
            // Block 0's report, the failure, then the answered end packet.
            ASSERT_EQ(calls.size(), 3u);
            // 20.0 is block 0 of 5 blocks.
            EXPECT_EQ(calls[0], Call(true, 20.0));
            EXPECT_EQ(calls[1], Call(false, 1.0));
            EXPECT_EQ(calls[2], Call(true, 1.0));
        }
    }
}

TEST_F(UsbFirmwareUploadTest, PausesComeFromTheLoggerTiming) {
    struct Case {
        const char* what;
        QString name;
        void (*tune)(UsbTiming&);
        int refusals;  // of block 0
        std::chrono::milliseconds atLeast;
    };
    const std::vector<Case> cases{
        {"announcement", "Nerin-8+", [](UsbTiming& t) { t.firmwareAnnouncePause = 60ms; }, 0, 60ms},
        {"block pause", "Nerin-8+", [](UsbTiming& t) { t.firmwareBlockPause = 15ms; }, 0, 60ms},
        {"block pause of a WEXA model", "wexa-477",
         [](UsbTiming& t) { t.firmwareBlockPauseWexa = 15ms; }, 0, 60ms},
        {"retry pauses", "Nerin-8+",
         [](UsbTiming& t) {
             t.firmwareRetryPause1 = 20ms;
             t.firmwareRetryPause2 = 30ms;
             t.firmwareRetryPause3 = 40ms;
         },
         3, 90ms},
    };
    // Four full blocks. A 15 ms pause for each block adds up to the 60 ms the block-pause cases
    // expect.
    const std::vector<uint8_t> image = imageOf(4 * 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        firmware->reset();
        simulator->clearFaults();
        // Each case gets a fresh connection under its own model name, so the tuned timing applies
        // only to that connection.
        auto model = usbsim::connect(simulator, c.name, true, 100ms);
        UsbTiming timing = model->timing();
        c.tune(timing);
        model->setTiming(timing);
        // With 0 refusals no block is refused. With 3, block 0 waits out all three retry pauses:
        // 20 + 30 + 40 = 90 ms.
        firmware->failBlock(0, c.refusals);
        const auto started = Clock::now();
        const FirmwareUploadResult result = model->FWDownLoader(writeImage(image), {});
        // Only a lower bound is checked, because sends and replies add time of their own.
        EXPECT_GE(Clock::now() - started, c.atLeast);
        EXPECT_EQ(result.status, Status::Completed);
    }
}

TEST_F(UsbFirmwareUploadTest, CancelBeforeTheFirstBlockSendsOnlyAnnouncementAndEnd) {
    logger->setCancelFwDown(true);
    // 500 bytes would be 11 blocks. The cancel flag is set beforehand, so none of them is sent.
    const FirmwareUploadResult result = upload(writeImage(imageOf(500)));

    EXPECT_EQ(result.status, Status::Cancelled);
    EXPECT_EQ(result.blocksSent, 0);
    EXPECT_EQ(firmwareTraffic(*simulator),
              (std::vector<int>{FirmwareImage::kProperties, FirmwareImage::kEnd}));
    // No percentage and no failure; only the answered end packet.
    EXPECT_EQ(calls, (std::vector<Call>{{true, 1.0}}));
}

TEST_F(UsbFirmwareUploadTest, CancelStopsBetweenBlocks) {
    const std::vector<uint8_t> image = imageOf(10 * 48);
    calls.clear();
    const FirmwareUploadResult result =
        logger->FWDownLoader(writeImage(image), [this](bool ok, double v) {
            calls.emplace_back(ok, v);
            // With ten blocks each report grows by 10, so 40.0 arrives after block 3. The flag is
            // then seen before block 4.
            if (ok && v == 40.0) logger->setCancelFwDown(true);  // after the fourth block
        });

    EXPECT_EQ(result.status, Status::Cancelled);
    EXPECT_EQ(result.blocksSent, 4);
    EXPECT_EQ(firmware->blockIndexes(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(firmware->endCount(), 1);
    EXPECT_EQ(percentages(calls, result.blocksSent), (std::vector<double>{10.0, 20.0, 30.0, 40.0}));
    // A cancel is not reported as a failure.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), Call(false, 1.0)), 0);
}

TEST_F(UsbFirmwareUploadTest, LoggerGoneBeforeTheUploadGetsNothingSent) {
    struct Case {
        const char* what;
        void (*makeGone)(usbsim::TestUsbLogger&, UsbLoggerSimulator&);
    };
    const std::vector<Case> cases{
        {"hot-plug monitor said so",
         [](usbsim::TestUsbLogger& l, UsbLoggerSimulator&) { l.markUnplugged(); }},
        {"location cleared",
         [](usbsim::TestUsbLogger& l, UsbLoggerSimulator&) { l.setLocation(-1); }},
        // Only the connection knows: no read or write has failed yet.
        {"connection's own record",
         [](usbsim::TestUsbLogger&, UsbLoggerSimulator& s) { s.unplug(); }},
        {"connection closed", [](usbsim::TestUsbLogger& l, UsbLoggerSimulator&) { l.close(); }},
    };
    // One file serves every case, since no case changes it.
    const QString path = writeImage(imageOf(300));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `plugIn` undoes the previous case's `unplug`, and a fresh connection is made for each
        // case.
        simulator->plugIn();
        simulator->clearRequests();
        auto model = usbsim::connect(simulator, "Nerin-8+", true, 100ms);
        UsbTiming timing = model->timing();
        timing.firmwareAnnouncePause = 5s;  // would show if anything were sent
        model->setTiming(timing);
        c.makeGone(*model, *simulator);

        std::vector<Call> seen;
        const auto started = Clock::now();
        const FirmwareUploadResult result =
            model->FWDownLoader(path, [&seen](bool ok, double v) { seen.emplace_back(ok, v); });
        // With a 5 s announcement pause, finishing under 1 s shows that the check ran before
        // anything went out.
        EXPECT_LT(Clock::now() - started, 1s);
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(result.failure, Failure::NotConnected);
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(simulator->requests().empty());
    }
}

TEST_F(UsbFirmwareUploadTest, UnplugDuringTheUploadFailsPromptly) {
    // The real retry pauses (3.3 s in all) must not be sat through for a logger that is gone.
    UsbTiming timing = logger->timing();
    // The fixture's connection starts with other timing, so only the three retry pauses are put
    // back to the standard values.
    const UsbTiming standard = UsbTiming::standard();
    timing.firmwareRetryPause1 = standard.firmwareRetryPause1;
    timing.firmwareRetryPause2 = standard.firmwareRetryPause2;
    timing.firmwareRetryPause3 = standard.firmwareRetryPause3;
    logger->setTiming(timing);
    // Blocks 0, 1 and 2 get through. The logger is gone when block 3 is sent.
    firmware->unplugAfterBlock(2);

    const auto started = Clock::now();
    const FirmwareUploadResult result = upload(writeImage(imageOf(10 * 48)));
    // 400 ms is far below the 3.3 s of standard retry pauses, so the retries were not sat through.
    EXPECT_LT(Clock::now() - started, 400ms);

    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_EQ(result.failure, Failure::Unplugged);
    EXPECT_EQ(result.failedBlock, 3);
    EXPECT_EQ(result.blocksSent, 3);
    EXPECT_TRUE(logger->isUnplugged());
    EXPECT_EQ(firmware->blockIndexes(), (std::vector<int>{0, 1, 2}));
    // Three block reports, then the failure; the end packet could not go out.
    EXPECT_EQ(calls, (std::vector<Call>{{true, 10.0}, {true, 20.0}, {true, 30.0}, {false, 1.0}}));
}

TEST_F(UsbFirmwareUploadTest, UnansweredEndLeavesTheUploadUnconfirmed) {
    // The end packet goes unanswered.
    firmware->setAnswerEnd(false);
    // 150 bytes is four blocks.
    const std::vector<uint8_t> image = imageOf(150);
    const FirmwareUploadResult result = upload(writeImage(image));

    EXPECT_EQ(result.status, Status::Unconfirmed);
    EXPECT_TRUE(result.allBlocksSent());
    EXPECT_EQ(firmware->mismatch(image), "");
    // The last report is the 100 % block report. No end report follows it.
    EXPECT_EQ(calls.back(), Call(true, 100.0));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), Call(true, 1.0)), 0);
}

TEST_F(UsbFirmwareUploadTest, RefusedFileSendsNothingAndReportsFailure) {
    struct Case {
        const char* what;
        QString path;
        Failure failure;
    };
    const std::vector<Case> cases{
        {"missing", dir.filePath("missing.bin"), Failure::FileUnreadable},
        {"empty", writeImage({}, "empty.bin"), Failure::FileEmpty},
        {"too short", writeImage(imageOf(11), "short.bin"), Failure::FileTooShort},
        {"too large", writeImage(imageOf(FirmwareImage::kMaxSize + 48), "large.bin"),
         Failure::FileTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        simulator->clearRequests();
        const FirmwareUploadResult result = upload(c.path);
        EXPECT_EQ(result.status, Status::Failed);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_FALSE(result.detail.isEmpty());
        // A refused file causes no request at all, only one failure report.
        EXPECT_TRUE(simulator->requests().empty());
        EXPECT_EQ(calls, (std::vector<Call>{{false, 1.0}}));
    }
}

TEST_F(UsbFirmwareUploadTest, SimulatorTellsAnImageThatDiffersFromTheFile) {
    const std::vector<uint8_t> image = imageOf(130);
    // First the unchanged image must match, so each later mismatch comes from the one change made.
    ASSERT_EQ(upload(writeImage(image)).status, Status::Completed);
    ASSERT_EQ(firmware->mismatch(image), "");

    std::vector<uint8_t> changed = image;
    // 130 bytes splits as 48 + 48 + 34, so index 129 is the last byte of block 2.
    changed[129] ^= 0x01;  // last byte of the short last block
    EXPECT_NE(firmware->mismatch(changed), "");
    std::vector<uint8_t> header = image;
    header[10] ^= 0x80;  // announced word
    EXPECT_NE(firmware->mismatch(header), "");
    // An image one byte shorter also differs, so the image's length is checked, not only its
    // bytes.
    EXPECT_NE(firmware->mismatch(std::vector<uint8_t>(image.begin(), image.end() - 1)), "");
}
