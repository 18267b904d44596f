// Every USB read ends exact or visibly failed with an exact prefix, for a few hundred seeded
// schedules of logger faults on any chunk of the configuration, statistics and record reads, and
// for a few hundred seeded schedules of an in-order logger's habits on made-up time (tests/soak
// runs many thousands); and a logger whose replies name no request is read by timing alone.
#include "support/UsbExchangeProperty.h"

#include <gtest/gtest.h>

#include <random>

#include "devices/DeviceStatistics.h"
#include "devices/ReadingStore.h"
#include "support/QuietMessages.h"
#include "support/UsbSimulatorFixture.h"

using namespace usbfixture;
using namespace usbsim;
using Fault = UsbLoggerSimulator::Fault;

namespace {

const LoggerDate kStart{2025, 6, 2, 9, 0, 0};

struct Read {
    bool configDecoded = false;
    bool downloaded = false;
    std::optional<Device::ReadFailure> failure;
    std::vector<ReadingRow> readings;
    std::optional<int> count;
};

// The program's path: the plug-in reads (configuration, statistics), then the download when
// the configuration was read; then, as a re-read, all three again on the same object.
Read readAlong(TestUsbLogger& logger, bool again) {
    Read read;
    if (again) logger.readSetting();
    logger.readStatistics();
    read.configDecoded = logger.isConfigDecoded();
    if (read.configDecoded) read.downloaded = logger.readData();
    read.failure = logger.readFailure();
    const auto rows = logger.readings()->rows();
    read.readings.assign(rows.begin(), rows.end());
    read.count = logger.statistics()->RecordCount;
    return read;
}

}  // namespace

TEST(UsbExchangeProperty, EveryReadIsExactOrVisiblyFailedWithAnExactPrefix) {
    const QuietMessages quiet;
    const Fault faults[] = {Fault::BadChecksum, Fault::ZeroCount,      Fault::OverlongReply,
                            Fault::ExcessCount, Fault::NoReply,        Fault::LateReply,
                            Fault::WriteFails,  Fault::AnonymousHeader};
    const int commands[] = {HidPacket::kReadConfig, HidPacket::kReadStatistics,
                            HidPacket::kReadRecords};
    int exact = 0;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        std::mt19937_64 r(seed);
        const int count = static_cast<int>(r() % 200);
        UsbConfigFields config;
        UsbStatisticsFields statistics;
        const auto readings = series(count, kStart, 60 * (1 + static_cast<int>(r() % 5)));
        const auto simulator = makeSimulator(config, statistics, readings);

        // The fault-free read, then the same logger with faults on chunks drawn from the seed,
        // at plug-in or at a re-read.
        const auto reference =
            connect(simulator, QStringLiteral("Wexa477Q"), true, std::chrono::milliseconds{200});
        ASSERT_TRUE(reference->readSetting());
        const Read good = readAlong(*reference, false);
        ASSERT_TRUE(good.downloaded && !good.failure);
        ASSERT_EQ(good.readings.size(), static_cast<std::size_t>(count));

        const auto logger =
            connect(simulator, QStringLiteral("Wexa477Q"), true, std::chrono::milliseconds{50});
        const bool reread = r() % 2 == 0;
        if (reread) {
            ASSERT_TRUE(logger->readSetting());
            ASSERT_TRUE(logger->readStatistics());
            ASSERT_TRUE(logger->readData());
        }
        std::string drawn;
        const int faultCount = 1 + static_cast<int>(r() % 3);
        for (int i = 0; i < faultCount; ++i) {
            UsbLoggerSimulator::FaultRule rule;
            rule.fault = faults[r() % std::size(faults)];
            rule.command = commands[r() % std::size(commands)];
            rule.chunk = static_cast<int>(r() % 12);
            rule.times = 1 + static_cast<int>(r() % 3);
            simulator->addFault(rule);
            drawn += " fault " + std::to_string(static_cast<int>(rule.fault)) + " on command " +
                     std::to_string(rule.command) + " chunk " + std::to_string(rule.chunk) + " x" +
                     std::to_string(rule.times) + ";";
        }
        if (!reread) logger->readSetting();
        const Read read = readAlong(*logger, reread);
        simulator->clearFaults();

        const bool prefix =
            read.readings.size() <= good.readings.size() &&
            std::equal(read.readings.begin(), read.readings.end(), good.readings.begin());
        const std::string what = "seed " + std::to_string(seed) + (reread ? ", re-read" : "") +
                                 ", " + std::to_string(count) + " readings:" + drawn + " kept " +
                                 std::to_string(read.readings.size());
        if (read.downloaded && !read.failure) {
            EXPECT_TRUE(prefix && read.readings.size() == good.readings.size() &&
                        read.count == good.count)
                << what;
            ++exact;
        } else {
            EXPECT_TRUE(!read.configDecoded || read.failure.has_value()) << what;
            EXPECT_TRUE(prefix) << what;
        }
        if (HasFailure()) return;
    }
    EXPECT_GT(exact, 20);
}

// An in-order logger on made-up time with the protocol's own pauses and time limit: late,
// repeated, lost and anonymous replies, strays and unplugging, at plug-in, at a re-read and in
// the download.
TEST(UsbExchangeProperty, AnInOrderLoggerIsReadExactlyOrVisiblyFails) {
    const QuietMessages quiet;
    int exact = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        const ExchangeRun run = runUsbExchange(seed);
        ASSERT_NE(run.outcome, ExchangeRun::Outcome::Wrong) << run.detail;
        if (run.outcome == ExchangeRun::Outcome::Exact) ++exact;
    }
    // A USB read asks nothing twice, so one lost, refused or out-of-step reply fails it; the
    // schedules are harsh, but not all hopeless.
    EXPECT_GT(exact, 30);
}

// The schedules that once passed a copy off as the next request's reply, each over a few
// recordings: copies of replies that name no request, arriving after the next request went
// out; copies that name theirs, late by up to one and a half reply time limits; replies later
// than the limit, whose late copies then come ahead of the retry's own reply.
TEST(UsbExchangeProperty, LateCopiesAndStragglersNeverPassForAnotherReply) {
    const QuietMessages quiet;
    using ms = std::chrono::milliseconds;
    struct Case {
        const char* name;
        FifoHidTransport::Faults faults;
    };
    const auto faults = [](double anonymous, double copies, ms gap, double late, ms lateBy) {
        FifoHidTransport::Faults f;
        f.anonymousShare = anonymous;
        f.copyShare = copies;
        f.copyGapAtMost = gap;
        f.lateShare = late;
        f.lateAtMost = lateBy;
        return f;
    };
    const Case cases[] = {
        {"anonymous copies after the next request", faults(1.0, 0.2, ms(90), 0, ms(0))},
        {"named copies up to 3 s late", faults(0, 0.2, ms(3000), 0, ms(0))},
        {"anonymous replies beyond the limit", faults(1.0, 0, ms(0), 0.05, ms(6000))},
        {"anonymous, late and copied", faults(1.0, 0.1, ms(90), 0.05, ms(6000))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint64_t seed = 1; seed <= 20; ++seed) {
            const ExchangeRun run = runUsbExchange(seed, &c.faults);
            ASSERT_NE(run.outcome, ExchangeRun::Outcome::Wrong) << run.detail;
        }
    }
}

// A reply is read by its length, count and checksum; a logger that leaves
// the header's sub-command and address (even the command) 0 is read in full.
TEST(UsbExchangeProperty, RepliesThatNameNoRequestAreTakenByTiming) {
    const auto readings = series(40, kStart, 300);
    const auto simulator = makeSimulator(UsbConfigFields{}, UsbStatisticsFields{}, readings);
    simulator->addFault({Fault::AnonymousHeader, UsbLoggerSimulator::kAnyCommand,
                         UsbLoggerSimulator::kAnyChunk, -1});
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    ASSERT_TRUE(logger->readStatistics());
    ASSERT_TRUE(logger->readData());
    EXPECT_FALSE(logger->readFailure());
    EXPECT_EQ(logger->recordCount(), 40);
}

// A statistics or configuration read that fails at a re-read fails the read: nothing is
// downloaded by the earlier count or under the earlier configuration.
TEST(UsbExchangeProperty, AFailedReReadDownloadsNothingByEarlierAnswers) {
    const QuietMessages quiet;
    const auto readings = series(30, kStart, 300);
    const auto simulator = makeSimulator(UsbConfigFields{}, UsbStatisticsFields{}, readings);
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    ASSERT_TRUE(logger->readStatistics());
    ASSERT_TRUE(logger->readData());

    // Unanswered when asked and when asked again.
    simulator->addFault({Fault::NoReply, HidPacket::kReadStatistics, 1, 2});
    EXPECT_FALSE(logger->readStatistics());
    simulator->clearRequests();
    EXPECT_FALSE(logger->readData());
    EXPECT_TRUE(withCommand(simulator->requests(), HidPacket::kReadRecords).empty());
    ASSERT_TRUE(logger->readFailure());
    EXPECT_EQ(logger->readFailure()->expected, -1);
    EXPECT_FALSE(logger->hasRecords());
    // Read again, it downloads.
    ASSERT_TRUE(logger->readStatistics());
    EXPECT_TRUE(logger->readData());

    simulator->addFault({Fault::BadChecksum, HidPacket::kReadConfig, 3, 2});
    EXPECT_FALSE(logger->readSetting());
    EXPECT_FALSE(logger->isConfigDecoded());
    ASSERT_TRUE(logger->readSetting());
    EXPECT_TRUE(logger->isConfigDecoded());
}
