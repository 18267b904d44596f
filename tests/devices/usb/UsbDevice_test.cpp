// The USB logger transport against the in-process logger simulator: the requests it sends, what
// it makes of the replies, and how every kind of bad or missing reply ends an operation.
#include "devices/usb/UsbDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "base/StringHelper.h"
#include "devices/UsbConfigCodec.h"
#include "devices/UsbStatisticsCodec.h"
#include "devices/usb/Nerin8.h"
#include "devices/usb/SimulatedHidBus.h"
#include "support/ScopedLocalZone.h"
#include "support/UsbSimulatorFixture.h"

using namespace usbfixture;
using namespace usbsim;
using Fault = UsbLoggerSimulator::Fault;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRecords = HidPacket::kReadRecords;
constexpr int kConfigRead = HidPacket::kReadConfig;
constexpr int kConfigWrite = HidPacket::kWriteConfig;
constexpr int kStatistics = HidPacket::kReadStatistics;
constexpr int kControl = HidPacket::kControl;

const LoggerDate kStart{2024, 3, 15, 10, 30, 0};

std::string faultName(Fault fault) {
    switch (fault) {
        case Fault::BadChecksum:
            return "bad checksum";
        case Fault::ZeroCount:
            return "count 0";
        case Fault::OverlongReply:
            return "over-long reply";
        case Fault::ExcessCount:
            return "count beyond what was asked";
        case Fault::NoReply:
            return "no reply";
        case Fault::WriteFails:
            return "write fails";
        case Fault::LateReply:
            return "late reply";
        case Fault::AnonymousHeader:
            return "reply header of zeros";
    }
    return "?";
}

class UsbDeviceTest : public ::testing::Test {
  protected:
    UsbConfigFields config;
    UsbStatisticsFields statistics;
};

}  // namespace

// ---- configuration ----

TEST_F(UsbDeviceTest, ConfigurationIsReadInNineChunksAndDecoded) {
    const auto simulator = makeSimulator(config, statistics, {});
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());

    const auto requests = parseAll(simulator->requests());
    ASSERT_EQ(requests.size(), 9u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].command, kConfigRead);
        EXPECT_EQ(requests[i].address, static_cast<int>(i * 50));
        EXPECT_EQ(requests[i].length, 50);
        EXPECT_EQ(requests[i].size, 12u);  // a request without data goes out as 12 bytes
    }
    const auto expected = UsbConfigCodec::initWithBuf(buildUsbConfigBlock(config), true);
    const auto got = logger->config();
    EXPECT_EQ(got->Serial, expected->Serial);
    EXPECT_EQ(got->TravelDesc, expected->TravelDesc);                          // chunk 3
    EXPECT_EQ(got->customizedProductModel, expected->customizedProductModel);  // chunk 5
    EXPECT_EQ(got->Interval, 300);
    EXPECT_EQ(got->humset6, expected->humset6);  // the last chunk
    EXPECT_EQ(got->HumiAlarmHigh, 80.0f);        // read because the model has humidity
}

TEST_F(UsbDeviceTest, ConfigurationReadFailsWithoutTouchingTheConfiguration) {
    struct Case {
        Fault fault;
        int chunk;
        int asked;  // how often the failing chunk is asked for
    };
    // A count of 0 part-way, too: a block padded with zeros would later be written back over the
    // logger's real settings. A chunk that got nothing that could be its reply (garbage, or
    // nothing at all) is asked once more.
    const std::vector<Case> cases{{Fault::ZeroCount, 4, 1},     {Fault::BadChecksum, 0, 2},
                                  {Fault::OverlongReply, 2, 2}, {Fault::ExcessCount, 8, 1},
                                  {Fault::NoReply, 5, 2},       {Fault::WriteFails, 1, 1}};
    for (const auto& c : cases) {
        const auto simulator = makeSimulator(config, statistics, {});
        simulator->addFault({c.fault, kConfigRead, c.chunk});
        const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{20});
        auto before = std::make_shared<DeviceConfig>();
        before->Serial = QStringLiteral("KEEP");
        logger->setConfig(before);

        EXPECT_FALSE(logger->readSetting()) << faultName(c.fault);
        EXPECT_EQ(logger->config(), before) << faultName(c.fault);
        EXPECT_EQ(withCommand(simulator->requests(), kConfigRead).size(),
                  static_cast<std::size_t>(c.chunk + c.asked))
            << faultName(c.fault) << ": the read stops at the failed chunk";
    }
}

TEST_F(UsbDeviceTest, LongerReplyThatFitsTheBlockIsUsed) {
    // 51 bytes for the first chunk: the next request continues at offset 51 and the block still
    // comes out whole.
    const auto simulator = makeSimulator(config, statistics, {});
    simulator->addFault({Fault::ExcessCount, kConfigRead, 0});
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    const auto requests = withCommand(simulator->requests(), kConfigRead);
    ASSERT_EQ(requests.size(), 9u);
    EXPECT_EQ(requests[1].address, 51);
    EXPECT_EQ(requests[8].address, 401);
    EXPECT_EQ(requests[8].length, 49);  // never more than the block has room for
    EXPECT_EQ(logger->config()->humset6,
              UsbConfigCodec::initWithBuf(buildUsbConfigBlock(config), true)->humset6);
    EXPECT_EQ(logger->config()->Serial, QString::fromStdString(config.serial));
}

TEST_F(UsbDeviceTest, AStaleReplyIsNotTakenForTheNextOne) {
    // The logger answers the first chunk twice; the second copy must not become chunk 1.
    const auto simulator = makeSimulator(config, statistics, {});
    const auto block = buildUsbConfigBlock(config);
    simulator->setCommandHandler(kConfigRead, [block](const UsbLoggerSimulator::Report& request) {
        const Request r = parse(request);
        const auto reply = UsbLoggerSimulator::makeReply(
            kConfigRead, 0, static_cast<uint16_t>(r.address), static_cast<uint16_t>(r.length),
            std::span(block.data() + r.address, static_cast<std::size_t>(r.length)));
        if (r.address == 0) return std::vector<UsbLoggerSimulator::Report>{reply, reply};
        return std::vector<UsbLoggerSimulator::Report>{reply};
    });
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    EXPECT_EQ(logger->config()->TravelNum, QString::fromStdString(config.travelNum));  // 0x10
    EXPECT_EQ(logger->config()->Interval, 300);                                        // 0x4c
}

// ---- statistics ----

TEST_F(UsbDeviceTest, StatisticsAreReadInTwelveChunksWithAShortThird) {
    const auto simulator = makeSimulator(config, statistics, series(30, kStart, 300));
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    simulator->clearRequests();
    ASSERT_TRUE(logger->readStatistics());

    const auto requests = parseAll(simulator->requests());
    ASSERT_EQ(requests.size(), 12u);
    int offset = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const int expectedLength = i == 2 ? 32 : 48;
        EXPECT_EQ(requests[i].command, kStatistics);
        EXPECT_EQ(requests[i].address, offset) << "chunk " << i;
        EXPECT_EQ(requests[i].length, expectedLength) << "chunk " << i;
        offset += expectedLength;
    }
    EXPECT_EQ(offset, 560);

    const auto stats = logger->statistics();
    EXPECT_EQ(stats->RecordCount, 30);
    EXPECT_EQ(stats->MaxTemp, 9.4f);
    EXPECT_EQ(stats->HumiNormal, 431700);  // 0x159, chunk 7
    EXPECT_EQ(stats->StartRecordTime, kStart.toDateTime());
    EXPECT_EQ(stats->config, logger->config());

    // Two tagged readings in the block; reading again does not double them.
    ASSERT_EQ(logger->TagRecordList().size(), 2u);
    ASSERT_TRUE(logger->readStatistics());
    ASSERT_EQ(logger->TagRecordList().size(), 2u);
    EXPECT_EQ(logger->TagRecordList()[1]->date, (LoggerDate{2024, 3, 18, 12, 0, 0}.toDateTime()));
}

TEST_F(UsbDeviceTest, FirmwareOnePointThreeChoosesTheVariantLayout) {
    // The variant reads zone HH at 0x130 instead of 0x140.
    statistics.slot130 = UsbZone{1, LoggerDate{2024, 3, 16, 0, 0, 0}, 777, 3};
    statistics.hh = UsbZone{1, LoggerDate{2024, 3, 17, 0, 0, 0}, 555, 2};
    for (const auto& [firmware, expectedTimes] : {std::pair{0x13, 777}, std::pair{0x21, 555}}) {
        config.firmwareByte = static_cast<uint8_t>(firmware);
        const auto simulator = makeSimulator(config, statistics, {});
        const auto logger = connect(simulator, "KIV-6.");
        ASSERT_TRUE(logger->readSetting());
        ASSERT_TRUE(logger->readStatistics());
        EXPECT_EQ(logger->statistics()->HHTimes, expectedTimes) << std::hex << firmware;
    }
}

TEST_F(UsbDeviceTest, StatisticsFailuresKeepThePreviousSummary) {
    for (const auto& [fault, chunk] :
         {std::pair{Fault::BadChecksum, 3}, std::pair{Fault::ExcessCount, 11},
          std::pair{Fault::OverlongReply, 0}, std::pair{Fault::NoReply, 6}}) {
        const auto simulator = makeSimulator(config, statistics, {});
        const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{20});
        ASSERT_TRUE(logger->readSetting());
        ASSERT_TRUE(logger->readStatistics());
        const auto before = logger->statistics();
        const auto tagsBefore = logger->TagRecordList();
        simulator->addFault({fault, kStatistics, chunk});
        EXPECT_FALSE(logger->readStatistics()) << faultName(fault);
        EXPECT_EQ(logger->statistics(), before) << faultName(fault);
        EXPECT_EQ(logger->TagRecordList(), tagsBefore) << faultName(fault);
    }
}

TEST_F(UsbDeviceTest, StatisticsCutShortAreAFailedRead) {
    // Chunk 4 (offset 176) answers nothing: no more is asked, and the part that came is not
    // taken for the logger's summary (the rest would read as zeros: no readings, no alarms).
    const auto simulator = makeSimulator(config, statistics, {}, 1440);
    simulator->addFault({Fault::ZeroCount, kStatistics, 4});
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    const auto before = logger->statistics();
    EXPECT_FALSE(logger->readStatistics());
    EXPECT_EQ(withCommand(simulator->requests(), kStatistics).size(), 5u);
    EXPECT_EQ(logger->statistics(), before);
    EXPECT_FALSE(logger->readData());
    ASSERT_TRUE(logger->readFailure());
}

// ---- record download ----

TEST_F(UsbDeviceTest, NothingToDownloadAnswersAtOnce) {
    for (const bool shadow : {false, true}) {
        const auto simulator = makeSimulator(config, statistics, series(12, kStart, 300), 0);
        const auto logger = connect(simulator);
        ASSERT_TRUE(logger->readSetting());
        ASSERT_TRUE(logger->readStatistics());
        logger->setIsReadShadowData(shadow);  // the logger keeps no readings after its stop
        ProgressRecorder progress;
        logger->setDelegate(&progress);
        ReadDataFinishCounter finished;
        simulator->clearRequests();

        EXPECT_TRUE(logger->readData());
        EXPECT_TRUE(simulator->requests().empty());
        EXPECT_EQ(finished.count(), 0);
        EXPECT_TRUE(progress.calls.empty());
        EXPECT_FALSE(logger->hasRecords());
        logger->setDelegate(nullptr);
    }
}

TEST_F(UsbDeviceTest, DownloadAsksSixAtATimeAndKeepsOnlyTheCount) {
    // Seven readings to take from a logger that holds twelve: two requests, the second reply's
    // last five readings are dropped.
    const auto readings = series(12, kStart, 300);
    const auto simulator = makeSimulator(config, statistics, readings, 7);
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    ASSERT_TRUE(logger->readStatistics());
    ProgressRecorder progress;
    logger->setDelegate(&progress);
    ReadDataFinishCounter finished;
    simulator->clearRequests();

    ASSERT_TRUE(logger->readData());
    logger->setDelegate(nullptr);
    const auto requests = parseAll(simulator->requests());
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(requests[i].command, kRecords);
        EXPECT_EQ(requests[i].address, static_cast<int>(i * 6));
        EXPECT_EQ(requests[i].length, 6);
        EXPECT_EQ(requests[i].size, 12u);
    }
    const auto records = logger->RecordList();
    ASSERT_EQ(records.size(), 7u);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->date, readings[i].date.toDateTime()) << i;
        ASSERT_TRUE(records[i]->Temperature) << i;
        EXPECT_NEAR(*records[i]->Temperature, readings[i].temperature, 0.01) << i;
        EXPECT_NEAR(*records[i]->Humidity, readings[i].humidity, 0.01) << i;
        EXPECT_FALSE(records[i]->isLowBattery) << i;
    }
    EXPECT_EQ(progress.calls, (std::vector<std::pair<int64_t, int64_t>>{{7, 6}, {7, 7}}));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(UsbDeviceTest, ShadowDataAddsTheReadingsAfterTheStop) {
    config.numberAfterStop = 5;
    const auto readings = series(25, kStart, 60);
    const auto simulator = makeSimulator(config, statistics, readings, 20);
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    ASSERT_TRUE(logger->readStatistics());

    ASSERT_TRUE(logger->readData());
    EXPECT_EQ(logger->recordCount(), 20);
    logger->setIsReadShadowData(true);
    ASSERT_TRUE(logger->readData());
    EXPECT_EQ(logger->recordCount(), 25);  // the list is refilled, not appended to
    EXPECT_EQ(logger->RecordList().back()->date, readings[24].date.toDateTime());
}

// Record indexes go out in 16 bits. A logger holding more readings gives those that can be
// addressed, in order and each once, and the read says why it stops there: a request with the
// index taken modulo 65,536 would fetch earlier readings again.
TEST_F(UsbDeviceTest, ReadingsBeyondSixteenBitIndexesAreLeftOutAndTheReadSaysSo) {
    // A model whose record count comes from the configuration (actualNumber is 32-bit).
    const int count = 65'550;
    config.actualNumber = count;
    const auto readings = series(count, kStart, 10);
    const auto simulator = makeSimulator(config, statistics, readings, 0);
    simulator->setKeepRequests(false);
    const auto logger = connect(simulator, "Nerin-44");
    ASSERT_TRUE(logger->readSetting());
    ASSERT_TRUE(logger->readStatistics());
    ASSERT_EQ(logger->statistics()->RecordCount, count);
    simulator->setKeepRequests(true);

    logger->readData();
    const auto requests = withCommand(simulator->requests(), kRecords);
    // The last chunk that can be addressed starts at 65,532 and brings six readings.
    ASSERT_EQ(requests.size(), 10'923u);
    for (std::size_t i = 0; i < requests.size(); ++i)
        ASSERT_EQ(requests[i].address, static_cast<int>(i * 6)) << i;
    const auto records = logger->RecordList();
    ASSERT_EQ(records.size(), 65'538u);
    for (std::size_t i = 0; i < records.size(); i += 997)
        EXPECT_EQ(records[i]->date, readings[i].date.toDateTime()) << i;
    EXPECT_EQ(records.back()->date, readings[65'537].date.toDateTime());
    const auto failure = logger->readFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->expected, count);
    EXPECT_EQ(failure->read, 65'538);
    EXPECT_EQ(failure->reason, localizedString("记录仪的记录超过可寻址的数量，其余记录无法读取"));
}

TEST_F(UsbDeviceTest, ReadingRulesDropFaultyValuesInCelsiusAndFahrenheit) {
    struct Reading {
        double temperature;
        double humidity;
        uint8_t flags;
        bool faulty;  // temperature dropped and marked
        bool keepsHumidity;
    };
    struct Group {
        QString name;
        uint8_t units;
        std::vector<Reading> readings;
        std::optional<ModelRules> rules;
    };
    const std::vector<Group> groups{
        {"Nerin-8+",
         0,
         {
             {-100.0, 50.0, 0, true, true},
             {-100.9, 101.0, 0, true, false},  // humidity above 100 goes too
             {-101.0, 50.0, 0, false, true},
             {-99.9, 50.0, 0, false, true},
             {25.0, 100.9, 0x80, true, true},  // flagged by the logger; 100.9 counts as 100
             {25.0, -100.0, 0x80, true, false},
             {25.0, 101.0, 0, false, true},  // not faulty: humidity stays whatever it is
         },
         std::nullopt},
        {"Nerin-8+ XL",  // a customised Nerin-8+: the rule is its model's, whatever its name
         1,
         {
             {-100.0, 50.0, 0, true, true},
             {-100.5, 50.0, 0, true, true},
             {-101.0, 50.0, 0, true, true},  // (-101 - 32) / 1.8 = -73.9, counted as -73
             {-99.0, 50.0, 0, false, true},
             {-102.0, 50.0, 0, false, true},
             {60.0, 102.0, 0x80, true, false},
         },
         Nerin8::kTraits.rules},
        {"Wexa477Q",  // no disconnected-probe rule: only the logger's own flag counts
         0,
         {
             {-100.0, 50.0, 0, false, true},
             {-100.0, 101.0, 0x80, true, false},
         },
         std::nullopt},
    };
    for (const auto& group : groups) {
        std::vector<PackedReading> readings;
        for (std::size_t i = 0; i < group.readings.size(); ++i) {
            const auto& r = group.readings[i];
            readings.push_back(PackedReading{kStart.plusSeconds(static_cast<int64_t>(i) * 60),
                                             r.temperature, r.humidity, r.flags});
        }
        config.tempUnits = group.units;
        const auto simulator = makeSimulator(config, statistics, readings);
        const auto logger = connect(simulator, group.name);
        logger->rules = group.rules;
        ASSERT_TRUE(logger->readSetting());
        ASSERT_TRUE(logger->readStatistics());
        ASSERT_TRUE(logger->readData());
        const auto records = logger->RecordList();
        ASSERT_EQ(records.size(), group.readings.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& expected = group.readings[i];
            const std::string where = group.name.toStdString() + " #" + std::to_string(i);
            EXPECT_EQ(records[i]->isLowBattery, expected.faulty) << where;
            EXPECT_EQ(records[i]->Temperature.has_value(), !expected.faulty) << where;
            EXPECT_EQ(records[i]->Humidity.has_value(), expected.keepsHumidity) << where;
            EXPECT_EQ(records[i]->date, readings[i].date.toDateTime()) << where;
        }
    }
}

TEST_F(UsbDeviceTest, UndecodableReadingsAreDatedOneIntervalAfterThePreviousOne) {
    ScopedLocalZone zone{"Europe/Berlin"};  // the series crosses the spring change of 2024
    const LoggerDate start{2024, 3, 31, 1, 50, 0};
    config.intervalSeconds = 300;
    statistics.startRecordTime = start;
    const auto readings = series(8, start, 300);

    const auto check = [&](const UsbStatisticsFields& fields, const QDateTime& firstDate) {
        const auto simulator = makeSimulator(config, fields, readings);
        simulator->setUndecodableReadings({0, 2, 3, 7});
        const auto logger = connect(simulator);
        ASSERT_TRUE(logger->readSetting());
        ASSERT_TRUE(logger->readStatistics());
        ASSERT_TRUE(logger->readData());
        const auto records = logger->RecordList();
        ASSERT_EQ(records.size(), 8u);
        EXPECT_EQ(records[0]->date, firstDate);
        EXPECT_EQ(records[1]->date, readings[1].date.toDateTime());
        EXPECT_EQ(records[2]->date, records[1]->date->addSecs(300));
        EXPECT_EQ(records[3]->date, records[2]->date->addSecs(300));
        EXPECT_EQ(records[7]->date, readings[6].date.toDateTime().addSecs(300));
        for (const std::size_t i : {0u, 2u, 3u, 7u}) {
            EXPECT_FALSE(records[i]->Temperature) << i;
            EXPECT_FALSE(records[i]->Humidity) << i;
            EXPECT_FALSE(records[i]->isLowBattery) << i;
        }
    };
    check(statistics, start.toDateTime());

    // Without a first-reading time the start of the recording stands in.
    UsbStatisticsFields noFirstReading = statistics;
    noFirstReading.startRecordTime.reset();
    noFirstReading.startTime = LoggerDate{2024, 3, 31, 1, 0, 0};
    check(noFirstReading, noFirstReading.startTime->toDateTime());
}

TEST_F(UsbDeviceTest, DownloadFaultsEndItAndKeepWhatWasRead) {
    struct Case {
        Fault fault;
        bool succeeds;
    };
    // A count of 0 ends the download as a logger with fewer readings would; every other fault
    // fails it.
    const std::vector<Case> cases{{Fault::BadChecksum, false},   {Fault::NoReply, false},
                                  {Fault::OverlongReply, false}, {Fault::ExcessCount, false},
                                  {Fault::WriteFails, false},    {Fault::ZeroCount, true}};
    for (const auto& c : cases) {
        const auto simulator = makeSimulator(config, statistics, series(40, kStart, 300));
        const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{20});
        ASSERT_TRUE(logger->readSetting());
        ASSERT_TRUE(logger->readStatistics());
        simulator->addFault({c.fault, kRecords, 3});
        ProgressRecorder progress;
        logger->setDelegate(&progress);
        ReadDataFinishCounter finished;

        EXPECT_EQ(logger->readData(), c.succeeds) << faultName(c.fault);
        logger->setDelegate(nullptr);
        EXPECT_EQ(logger->recordCount(), 18) << faultName(c.fault);
        EXPECT_EQ(progress.calls.size(), 3u) << faultName(c.fault);
        EXPECT_EQ(finished.count(), c.succeeds ? 1 : 0) << faultName(c.fault);
    }
}

TEST_F(UsbDeviceTest, UnplugDuringADownloadFailsItAndKeepsTheReadings) {
    const auto simulator = makeSimulator(config, statistics, series(60, kStart, 300));
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    ASSERT_TRUE(logger->readStatistics());
    ReadDataFinishCounter finished;
    simulator->setUnplugAfterExchanges(4);

    EXPECT_FALSE(logger->readData());
    EXPECT_EQ(logger->recordCount(), 24);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(logger->isUnplugged());

    // Everything after it fails at once, without touching the device.
    simulator->clearRequests();
    EXPECT_FALSE(logger->writeSetting());
    EXPECT_FALSE(logger->readSetting());
    EXPECT_FALSE(logger->stopLogging());
    EXPECT_TRUE(simulator->requests().empty());
    EXPECT_EQ(logger->recordCount(), 24);
}

TEST_F(UsbDeviceTest, UnplugWakesAReadThatWaitsForAReply) {
    // The reply time limit is long; pulling the logger out must not wait for it.
    const auto simulator = makeSimulator(config, statistics, series(60, kStart, 300));
    const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{30'000});
    ASSERT_TRUE(logger->readSetting());
    ASSERT_TRUE(logger->readStatistics());
    simulator->clearRequests();
    simulator->addFault({Fault::NoReply, kRecords, 2});

    std::thread unplugger([simulator] {
        while (simulator->requests().size() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds{1});
        simulator->unplug();
    });
    const auto started = Clock::now();
    const bool ok = logger->readData();
    const auto elapsed = Clock::now() - started;
    unplugger.join();

    EXPECT_FALSE(ok);
    EXPECT_LT(elapsed, std::chrono::seconds{5});
    EXPECT_EQ(logger->recordCount(), 12);
    EXPECT_TRUE(logger->isUnplugged());
}

TEST_F(UsbDeviceTest, AnUnansweredRequestFailsAfterTheTimeLimit) {
    const auto simulator = makeSimulator(config, statistics, {});
    simulator->addFault({Fault::NoReply, kConfigRead, 0});
    const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{60});
    const auto started = Clock::now();
    EXPECT_FALSE(logger->readSetting());
    const auto elapsed = Clock::now() - started;
    EXPECT_GE(elapsed, std::chrono::milliseconds{55});
    EXPECT_LT(elapsed, std::chrono::seconds{3});
}

// ---- configuration write ----

TEST_F(UsbDeviceTest, ConfigurationWriteSendsSixWholeReportsThenApplies) {
    const auto simulator = makeSimulator(config, statistics, {});
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    logger->config()->Interval = 600;
    logger->config()->TravelDesc = QStringLiteral("Pallet 9");
    // A recording period: the screen writes the number of readings to keep as the capacity.
    const int period = logger->config()->Capaticy.value_or(0) / 2;
    ASSERT_GT(period, 0);
    logger->config()->Capaticy = period;
    const std::vector<uint8_t> blockBefore = simulator->configBlock();
    simulator->clearRequests();

    ASSERT_TRUE(logger->writeSetting());

    // What the encoder makes of the configuration, over the block the logger sent: bytes and
    // bits no field covers go back as they were.
    DeviceConfig expectedConfig = *logger->config();
    std::vector<uint8_t> expected(blockBefore.begin(), blockBefore.begin() + 300);
    ASSERT_TRUE(UsbConfigCodec::toBuf(expectedConfig, expected));

    const auto reports = simulator->requests();
    // Six chunks, the apply request, then the configuration read back to check it was taken:
    // twice, since the same chunks were asked for moments before and a late copy of one of
    // those replies would name its chunk as well as the answer now.
    ASSERT_EQ(reports.size(), 25u);
    EXPECT_EQ(withCommand(reports, kConfigRead).size(), 18u);
    EXPECT_EQ(logger->lastWriteOutcome(), UsbDevice::WriteOutcome::Verified);
    for (std::size_t i = 0; i < 6; ++i) {
        const Request r = parse(reports[i]);
        EXPECT_EQ(r.command, kConfigWrite);
        EXPECT_EQ(r.address, static_cast<int>(i * 50));
        EXPECT_EQ(r.length, 50);
        ASSERT_EQ(r.size, 64u);  // the whole report, zeros after the packet included
        EXPECT_EQ(std::vector<uint8_t>(reports[i].begin() + 11, reports[i].begin() + 61),
                  std::vector<uint8_t>(expected.begin() + i * 50, expected.begin() + i * 50 + 50));
        EXPECT_EQ(reports[i][62], 0);
        EXPECT_EQ(reports[i][63], 0);
    }
    const auto apply = HidPacket::applyRequest();
    std::vector<uint8_t> applyReport(64, 0);
    std::copy(apply.begin(), apply.end(), applyReport.begin());
    EXPECT_EQ(reports[6], applyReport);

    EXPECT_EQ(simulator->applyCount(), 1);
    const auto blockAfter = simulator->configBlock();
    // The logger keeps its own fields (firmware, state ...) whatever was written.
    std::vector<uint8_t> kept = expected;
    for (const auto& [from, size] : {std::pair{0x00, 0x10}, {0x1e, 2}, {0x95, 1}})
        std::copy_n(blockBefore.begin() + from, size, kept.begin() + from);
    kept[0x25] = static_cast<uint8_t>((kept[0x25] & 0xF0) | (blockBefore[0x25] & 0x0F));
    EXPECT_EQ(std::vector<uint8_t>(blockAfter.begin(), blockAfter.begin() + 300), kept);
    EXPECT_EQ(std::vector<uint8_t>(blockAfter.begin() + 300, blockAfter.end()),
              std::vector<uint8_t>(blockBefore.begin() + 300, blockBefore.end()));

    const auto reread = connect(simulator);
    ASSERT_TRUE(reread->readSetting());
    EXPECT_EQ(reread->config()->Interval, 600);
    EXPECT_EQ(reread->config()->TravelDesc, QStringLiteral("Pallet 9"));
    EXPECT_EQ(reread->config()->Capaticy, period);
}

TEST_F(UsbDeviceTest, ConfigurationWriteIsReportedAsTheLoggerTookIt) {
    using Outcome = UsbDevice::WriteOutcome;
    struct Case {
        std::string name;
        std::optional<UsbLoggerSimulator::FaultRule> fault;
        std::optional<int> unplugAfter;  // exchanges after which the logger leaves the bus
        bool ok;
        Outcome outcome;
        int applied;
    };
    const std::vector<Case> cases{
        // The logger may end the chunks early; the read-back shows it took the settings.
        {"logger ends the write early",
         UsbLoggerSimulator::FaultRule{Fault::ZeroCount, kConfigWrite, 2}, std::nullopt, true,
         Outcome::Verified, 1},
        {"bad checksum", UsbLoggerSimulator::FaultRule{Fault::BadChecksum, kConfigWrite, 1},
         std::nullopt, false, Outcome::Failed, 0},
        {"no reply to a chunk", UsbLoggerSimulator::FaultRule{Fault::NoReply, kConfigWrite, 5},
         std::nullopt, false, Outcome::Failed, 0},
        // Still on the bus, and the read-back shows the old settings: not taken, and the
        // logger's configuration is what it reported.
        {"apply unanswered and not taken",
         UsbLoggerSimulator::FaultRule{Fault::NoReply, kControl, UsbLoggerSimulator::kAnyChunk},
         std::nullopt, false, Outcome::ReadBackDiffers, 0},
        {"apply not sent",
         UsbLoggerSimulator::FaultRule{Fault::WriteFails, kControl, UsbLoggerSimulator::kAnyChunk},
         std::nullopt, false, Outcome::Failed, 0},
        // An auto-disconnecting logger leaves the bus to apply: sent, to be checked on reconnect.
        {"logger leaves the bus after applying", std::nullopt, 7, true, Outcome::SentLoggerLeft, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto simulator = makeSimulator(config, statistics, {});
        const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{20});
        ASSERT_TRUE(logger->readSetting());
        logger->config()->Interval = 900;
        const auto blockBefore = simulator->configBlock();
        simulator->clearRequests();
        if (c.fault) simulator->addFault(*c.fault);
        if (c.unplugAfter) simulator->setUnplugAfterExchanges(*c.unplugAfter);

        EXPECT_EQ(logger->writeSetting(), c.ok);
        EXPECT_EQ(logger->lastWriteOutcome(), c.outcome);
        EXPECT_EQ(simulator->applyCount(), c.applied);
        if (c.applied == 0) {
            EXPECT_EQ(simulator->configBlock(), blockBefore);
        }
        if (c.outcome == Outcome::SentLoggerLeft) {
            // Unchecked, the record's copy of the block is what was written.
            const std::vector<uint8_t> written = simulator->configBlock();
            const std::vector<uint8_t>& kept = logger->config()->readBlock;
            ASSERT_GE(kept.size(), UsbConfigCodec::kWriteSize);
            EXPECT_TRUE(std::equal(kept.begin(), kept.begin() + UsbConfigCodec::kWriteSize,
                                   written.begin()));
        }
        if (c.outcome == Outcome::ReadBackDiffers) {
            EXPECT_EQ(logger->lastWriteDifferences(), QStringList{"Interval"});
            EXPECT_NE(logger->config()->Interval, 900);
        } else {
            EXPECT_TRUE(logger->lastWriteDifferences().isEmpty());
        }
    }
}

TEST_F(UsbDeviceTest, ApplyKeepsTheLoggersReadOnlyFields) {
    const auto simulator = makeSimulator(config, statistics, {});
    const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{20});
    ASSERT_TRUE(logger->readSetting());
    const auto firmware = logger->config()->FirmwareVer;
    const auto serial = logger->config()->Serial;
    // A configuration that says nothing of the firmware (as a template may).
    logger->config()->FirmwareVer.reset();
    logger->config()->Interval = 1200;
    ASSERT_TRUE(logger->writeSetting());
    const auto reread = connect(simulator);
    ASSERT_TRUE(reread->readSetting());
    EXPECT_EQ(reread->config()->Interval, 1200);
    EXPECT_EQ(reread->config()->FirmwareVer, firmware);
    EXPECT_EQ(reread->config()->Serial, serial);
}

TEST_F(UsbDeviceTest, NothingIsWrittenToALoggerThatIsGone) {
    const auto simulator = makeSimulator(config, statistics, {});
    const auto logger = connect(simulator);
    ASSERT_TRUE(logger->readSetting());
    simulator->clearRequests();
    logger->setLocation(-1);  // what the main window does when the logger goes away
    EXPECT_TRUE(logger->isUnplugged());
    EXPECT_FALSE(logger->writeSetting());
    EXPECT_TRUE(simulator->requests().empty());
}

// ---- stop ----

TEST_F(UsbDeviceTest, StopIsCheckedByTheLoggersStatus) {
    const auto simulator = makeSimulator(config, statistics, {});
    const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{20});
    ASSERT_TRUE(logger->stopLogging());
    const auto stop = HidPacket::stopRequest();
    ASSERT_GE(simulator->requests().size(), 1u);
    EXPECT_EQ(simulator->requests()[0], std::vector<uint8_t>(stop.begin(), stop.end()));
    EXPECT_TRUE(simulator->isStopped());
    // The status read back says stopped, so the tab's rules follow at once.
    EXPECT_EQ(logger->config()->DeviceStatus, UsbDevice::kStatusStopped);
    EXPECT_EQ(logger->lastStopOutcome(), UsbDevice::WriteOutcome::Verified);

    for (const Fault fault : {Fault::NoReply, Fault::WriteFails}) {
        const auto fresh = makeSimulator(config, statistics, {});
        const auto other = connect(fresh, "Wexa477Q", true, std::chrono::milliseconds{20});
        fresh->addFault({fault, kControl});
        EXPECT_FALSE(other->stopLogging()) << faultName(fault);
        EXPECT_EQ(fresh->stopCount(), 0);
        EXPECT_EQ(other->lastStopOutcome(), UsbDevice::WriteOutcome::Failed);
    }
    // Answered, then gone from the bus: the stop was taken.
    const auto leaving = makeSimulator(config, statistics, {});
    const auto gone = connect(leaving, "Wexa477Q", true, std::chrono::milliseconds{20});
    leaving->setUnplugAfterExchanges(1);
    EXPECT_TRUE(gone->stopLogging());
    EXPECT_EQ(gone->lastStopOutcome(), UsbDevice::WriteOutcome::SentLoggerLeft);
}

// A reply is taken only by the request it answers, and a logger counts as gone only when the
// transport saw it leave; a write and a stop follow the same rule. (The test model, like the
// twelve auto-disconnecting ones, leaves the bus by itself after a write.)
TEST_F(UsbDeviceTest, RepliesGoToTheirRequestAndALoggerIsGoneOnlyWhenSeenLeaving) {
    using Outcome = UsbDevice::WriteOutcome;
    enum class Command { Write, Stop };
    struct Case {
        std::string name;
        Command command;
        std::vector<UsbLoggerSimulator::FaultRule> faults;
        std::optional<int> unplugAfter;  // requests taken before the logger leaves the bus
        bool ok;
        Outcome outcome;
    };
    const int any = UsbLoggerSimulator::kAnyChunk;
    const std::vector<Case> cases{
        // The apply reply comes after its time limit, ahead of the read-back's first chunk.
        {"late apply reply",
         Command::Write,
         {{Fault::LateReply, kControl, any, 1}},
         {},
         true,
         Outcome::Verified},
        {"late stop reply",
         Command::Stop,
         {{Fault::LateReply, kControl, any, 1}},
         {},
         true,
         Outcome::Verified},
        // Still on the bus, silent after the apply or the stop: nothing shows it took anything.
        {"write: logger stays and stops answering",
         Command::Write,
         {{Fault::NoReply, kConfigRead, any, -1}},
         {},
         false,
         Outcome::Failed},
        {"stop: logger stays and stops answering",
         Command::Stop,
         {{Fault::NoReply, kConfigRead, any, -1}},
         {},
         false,
         Outcome::Failed},
        {"write: logger ignores the apply and stays",
         Command::Write,
         {{Fault::NoReply, kControl, any, -1}, {Fault::NoReply, kConfigRead, any, -1}},
         {},
         false,
         Outcome::Failed},
        // No reply, then gone: sent, and to be checked on reconnection, for both commands.
        {"write: apply unanswered, then leaves",
         Command::Write,
         {{Fault::NoReply, kControl, any, -1}},
         7,
         true,
         Outcome::SentLoggerLeft},
        {"stop unanswered, then leaves",
         Command::Stop,
         {{Fault::NoReply, kControl, any, -1}},
         1,
         true,
         Outcome::SentLoggerLeft},
        {"stop answered, then leaves", Command::Stop, {}, 1, true, Outcome::SentLoggerLeft},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto simulator = makeSimulator(config, statistics, {});
        const auto logger = connect(simulator, "Wexa477Q", true, std::chrono::milliseconds{40});
        ASSERT_TRUE(logger->isAutoDisconnect());
        ASSERT_TRUE(logger->readSetting());
        logger->config()->Interval = 900;
        for (const auto& fault : c.faults) simulator->addFault(fault);
        if (c.unplugAfter) simulator->setUnplugAfterExchanges(*c.unplugAfter);
        if (c.command == Command::Write) {
            EXPECT_EQ(logger->writeSetting(), c.ok);
            EXPECT_EQ(logger->lastWriteOutcome(), c.outcome);
        } else {
            EXPECT_EQ(logger->stopLogging(), c.ok);
            EXPECT_EQ(logger->lastStopOutcome(), c.outcome);
        }
        EXPECT_EQ(logger->isUnplugged(), c.outcome == Outcome::SentLoggerLeft);
    }
}

// ---- opening ----

namespace {

// Puts the process-wide opening hooks back after a test.
class ScopedUsbHooks {
  public:
    ScopedUsbHooks()
        : opener_(UsbDevice::transportOpener()),
          chooser_(UsbDevice::modelChooser()),
          timing_(UsbDevice::defaultTiming()),
          factories_(Device::transportFactories()) {
        UsbDevice::setTransportOpener(SimulatedHidBus::opener(nullptr));
        UsbDevice::setModelChooser(nullptr);
        UsbDevice::setDefaultTiming(UsbTiming::immediate(std::chrono::milliseconds{20}));
    }
    ~ScopedUsbHooks() {
        SimulatedHidBus::sharedInstance().removeAll();
        UsbDevice::setTransportOpener(opener_);
        UsbDevice::setModelChooser(chooser_);
        UsbDevice::setDefaultTiming(timing_);
        Device::setTransportFactories(factories_.first, factories_.second);
    }

  private:
    HidTransportOpener opener_;
    UsbDevice::ModelChooser chooser_;
    UsbTiming timing_;
    std::pair<Device::HidOpener, Device::ComOpener> factories_;
};

}  // namespace

TEST_F(UsbDeviceTest, OpeningReadsConfigurationAndStatisticsThroughTheModelChooser) {
    ScopedUsbHooks hooks;
    const auto simulator = makeSimulator(config, statistics, series(9, kStart, 300));
    SimulatedHidBus::sharedInstance().plugIn("/dev/hidraw-sim0", simulator);

    // Without a chooser a plain USB logger is opened.
    const auto plain = UsbDevice::createHidDevice(0x3006, 0x0416, 7, "/dev/hidraw-sim0");
    ASSERT_TRUE(plain);
    EXPECT_EQ(typeid(*plain), typeid(UsbDevice));
    EXPECT_EQ(plain->config()->Serial, QString::fromStdString(config.serial));
    EXPECT_TRUE(plain->statistics()->StartRecordTime);

    int seenPid = 0, seenVid = 0;
    UsbDevice::setModelChooser([&](int pid, int vid, uint32_t location, const char* path) {
        seenPid = pid;
        seenVid = vid;
        return UsbDevice::openModel<TestUsbLogger>(pid, vid, location, path);
    });
    const auto chosen = UsbDevice::createHidDevice(0x3006, 0x0416, 7, "/dev/hidraw-sim0");
    ASSERT_TRUE(std::dynamic_pointer_cast<TestUsbLogger>(chosen));
    EXPECT_EQ(seenPid, 0x3006);
    EXPECT_EQ(seenVid, 0x0416);
    EXPECT_EQ(chosen->statistics()->RecordCount, 9);  // "Wexa477Q" counts from the block
    EXPECT_TRUE(chosen->readData());
    EXPECT_EQ(chosen->recordCount(), 9);

    // Device's factory reaches it once registered, and keeps the serial opener it had.
    int serialScans = 0;
    Device::setTransportFactories(nullptr, [&] {
        ++serialScans;
        return std::shared_ptr<Device>();
    });
    UsbDevice::registerWithDeviceFactory();
    const auto made = Device::createDevice(0x3006, 0x0416, 1, 0x00140000u, "/dev/hidraw-sim0");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->vid(), 0x0416);
    EXPECT_EQ(made->location(), 0x00140000);
    EXPECT_FALSE(Device::createDevice(1, 2, 0, 3, nullptr));
    EXPECT_EQ(serialScans, 1);
}

TEST_F(UsbDeviceTest, OpeningFailsOnlyWhenThePathOrTheConfigurationFails) {
    ScopedUsbHooks hooks;
    EXPECT_FALSE(UsbDevice::createHidDevice(1, 2, 3, "/dev/hidraw-nothing"));
    EXPECT_FALSE(UsbDevice::createHidDevice(1, 2, 3, nullptr));

    const auto broken = makeSimulator(config, statistics, {});
    broken->addFault({Fault::BadChecksum, kConfigRead, 6});
    SimulatedHidBus::sharedInstance().plugIn("/dev/hidraw-sim1", broken);
    EXPECT_FALSE(UsbDevice::createHidDevice(1, 2, 3, "/dev/hidraw-sim1"));
    EXPECT_TRUE(withCommand(broken->requests(), kStatistics).empty());

    // A statistics block that cannot be read still gives a logger.
    const auto noSummary = makeSimulator(config, statistics, {});
    noSummary->addFault({Fault::BadChecksum, kStatistics, 0});
    SimulatedHidBus::sharedInstance().plugIn("/dev/hidraw-sim2", noSummary);
    EXPECT_TRUE(UsbDevice::createHidDevice(1, 2, 3, "/dev/hidraw-sim2"));

    // An unplugged simulator cannot be opened.
    const auto gone = makeSimulator(config, statistics, {});
    gone->unplug();
    SimulatedHidBus::sharedInstance().plugIn("/dev/hidraw-sim3", gone);
    EXPECT_FALSE(UsbDevice::createHidDevice(1, 2, 3, "/dev/hidraw-sim3"));
}
