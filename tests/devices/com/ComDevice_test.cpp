// The serial transport against the simulated logger on a pseudo-terminal: the real port set-up,
// the scan, the reads, the grouped download with its retry budget and the configuration write.
// Pauses are zero; a reply that never comes costs the short first-byte limit only.
#include "devices/com/ComDevice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "devices/ComConfigCodec.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComModels.h"
#include "devices/com/ComPortDiscovery.h"
#include "devices/com/ComPortScan.h"
#include "devices/com/ComProtocol.h"
#include "support/ComTestModels.h"
#include "support/FifoComLine.h"
#include "support/SimulatorComLine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Reading = ComLoggerSimulator::Reading;
using namespace std::chrono_literals;

const QDateTime kFirst(QDate(2024, 3, 1), QTime(10, 0, 0));

class ProgressRecorder : public DeviceDelegate {
  public:
    void readDataProgress(int64_t total, int64_t current) override {
        ++calls;
        lastTotal = total;
        lastCurrent = current;
    }
    int calls = 0;
    int64_t lastTotal = -1;
    int64_t lastCurrent = -1;
};

// Counts "notification_read_data_finish" while it lives.
class FinishCounter {
  public:
    FinishCounter()
        : token_(NotificationCenter::defaultCenter().addObserver(
              QString::fromLatin1(NotificationName::ReadDataFinish), this,
              [this](const Notification&) { ++count; })) {}
    std::atomic<int> count{0};

  private:
    NotificationObserver token_;
};

// The commands of the requests the logger received, in order.
std::vector<uint8_t> commands(const std::vector<Bytes>& frames) {
    std::vector<uint8_t> out;
    for (const auto& f : frames) out.push_back(f[2]);
    return out;
}

std::vector<int> groupsAsked(const std::vector<Bytes>& frames) {
    std::vector<int> out;
    for (const auto& f : frames) {
        if (f[0] == ComProtocol::kQueryHead && f[2] == ComProtocol::kRecordGroup)
            out.push_back(f[3]);
    }
    return out;
}

std::vector<Reading> numberedReadings(int n) {
    std::vector<Reading> out;
    for (int i = 0; i < n; ++i) out.push_back(Reading{static_cast<int16_t>(i), 500});
    return out;
}

std::vector<Reading> flatReadings(int n, int16_t t = 250, int16_t h = 500) {
    return std::vector<Reading>(static_cast<std::size_t>(n), Reading{t, h});
}

// A logger object of the simulator's model over a line on made-up time that serves its
// requests as the simulator's pseudo-terminal does (SimulatorComLine), its settings and
// statistics read, its requests forgotten. Waits for late or missing replies then cost no
// real time, and no busy machine can stretch them.
ComDevicePtr onMadeUpTime(ComLoggerSimulator& sim, const ComTiming& timing) {
    auto device = std::make_shared<TestComModel>(sim.model());
    device->setTiming(timing);
    device->initWithLine(std::make_unique<SimulatorComLine>(sim), QStringLiteral("/dev/made-up"));
    EXPECT_TRUE(device->readSetting());
    EXPECT_TRUE(device->readStatistics());
    sim.clearReceived();
    return device;
}

class ComDeviceTest : public ::testing::Test {
  protected:
    // A logger that is started; `code` picks the model.
    std::unique_ptr<ComLoggerSimulator> logger(int code = 61) {
        auto sim = std::make_unique<ComLoggerSimulator>(code);
        QString error;
        EXPECT_TRUE(sim->start(&error)) << error.toStdString();
        return sim;
    }

    ComDevicePtr connect(ComLoggerSimulator& sim, ComTiming timing = ComTiming::immediate()) {
        return ComDevice::initWithCom({sim.slavePath()}, timing);
    }

    // A logger object on the simulator with its settings and statistics read, its requests
    // forgotten.
    ComDevicePtr connected(ComLoggerSimulator& sim, ComTiming timing = ComTiming::immediate()) {
        auto device = connect(sim, timing);
        EXPECT_TRUE(device);
        sim.clearReceived();
        return device;
    }

    // For the tests that ask again and again: a reply not begun within 100 ms is missing.
    static ComTiming retrying() { return ComTiming::immediate(100ms); }

    ScopedComModels models_;
};

}  // namespace

TEST_F(ComDeviceTest, PortIsOpenedExclusiveRawAt115200) {
    auto sim = logger();
    QString error;
    ComPort port = ComPort::open(sim->slavePath(), &error);
    ASSERT_TRUE(port.isOpen()) << error.toStdString();
    int exclusive = 0;
    ASSERT_EQ(ioctl(port.handle(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    EXPECT_TRUE(fcntl(port.handle(), F_GETFL) & O_NONBLOCK);
    termios t{};
    ASSERT_EQ(tcgetattr(port.handle(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B115200);
    EXPECT_EQ(cfgetospeed(&t), B115200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_TRUE((t.c_cflag & CREAD) && (t.c_cflag & CLOCAL));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);

    const int fd = port.handle();
    port.close();
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // closed
    EXPECT_FALSE(ComPort::open(QStringLiteral("/nonexistent/tty")).isOpen());
}

TEST_F(ComDeviceTest, ScanFindsAGoodLoggerAndReadsIt) {
    auto sim = logger(61);
    auto settings = sim->settings();
    settings.station = 7;
    settings.serial = "A7031928";
    sim->setSettings(settings);
    sim->setReadings(flatReadings(12), kFirst);

    auto device = connect(*sim);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceName(), QStringLiteral("Nerin-34"));
    EXPECT_EQ(device->fileName(), sim->slavePath());
    EXPECT_GE(device->handle(), 0);
    EXPECT_EQ(device->config()->Serial, QStringLiteral("QZA7031928"));
    EXPECT_EQ(device->config()->station, 7);
    EXPECT_EQ(device->config()->oldStation, 7);
    EXPECT_EQ(device->config()->Interval, 300);
    EXPECT_EQ(device->config()->sensorType, 19);          // from the additional block
    EXPECT_EQ(device->config()->TempAlarmHigh2, 300.0f);  // fields a serial logger lacks
    EXPECT_EQ(device->config()->TH1Type, 0);
    EXPECT_EQ(device->statistics()->RecordCount, 12);
    EXPECT_EQ(device->statistics()->StartRecordTime, kFirst);
    EXPECT_FLOAT_EQ(*device->statistics()->MaxTemp, 25.0f);  // the logger's own summary
    // Handshake, model code (the setting block it comes in is not asked twice), additional,
    // statistics.
    EXPECT_EQ(commands(sim->received()), (std::vector<uint8_t>{0x0A, 0x06, 0x0C, 0x01}));

    EXPECT_TRUE(device->close());
    EXPECT_EQ(device->handle(), -1);
    EXPECT_EQ(device->read(nullptr, 0), -1);
}

// A simulator serving a program in another process lets go of the line's program side (such a
// program leaves alone a port another process holds open); it still answers every opening.
TEST_F(ComDeviceTest, ReleasedLineIsHeldByNobodyAndStillAnswers) {
    auto sim = logger(61);
    sim->releaseSlave();
    const QString slave = sim->slavePath();
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System)) {
        EXPECT_NE(fd.symLinkTarget(), slave) << fd.fileName().toStdString();
    }
    // Opened, closed (the line hangs up meanwhile) and opened again.
    for (int round = 0; round < 2; ++round) {
        auto device = connect(*sim);
        ASSERT_TRUE(device) << round;
        EXPECT_EQ(device->deviceName(), QStringLiteral("Nerin-34"));
        EXPECT_TRUE(device->close());
    }
}

TEST_F(ComDeviceTest, ScanSkipsPortsThatGiveNoLogger) {
    auto silent = logger();
    silent->setFaults({.noHandshake = true});
    auto zero = logger(0);
    auto unknown = logger(7);
    auto truncated = logger();
    truncated->setFaults({.settingReplySize = 3});  // no model code in it
    auto good = logger(40);

    const ComTiming timing = ComTiming::immediate(100ms);
    // Each bad port alone gives nothing, having been asked no more than it could answer.
    // The ports that do answer get a wait no busy machine outlasts, so a slow reply is not
    // retried and the count of requests stays the logger's own.
    for (auto* bad : {silent.get(), truncated.get()}) {
        EXPECT_FALSE(ComDevice::initWithCom({bad->slavePath()}, timing));
    }
    for (auto* bad : {zero.get(), unknown.get()}) {
        EXPECT_FALSE(ComDevice::initWithCom({bad->slavePath()}, ComTiming::immediate(10s)));
    }
    // Silence twice in a row is a port with nothing awake behind it.
    EXPECT_EQ(commands(silent->received()), (std::vector<uint8_t>{0x0A, 0x0A}));
    // A logger that answers the handshake but cuts its setting block short may have been
    // disturbed: asked again, from the handshake on, a bounded number of rounds, then named.
    std::vector<uint8_t> rounds;
    for (int round = 0; round < ComDevice::kIdentifyRounds; ++round) {
        rounds.push_back(0x0A);
        for (int attempt = 0; attempt < ComDevice::kQueryAttempts; ++attempt)
            rounds.push_back(0x06);
    }
    EXPECT_EQ(commands(truncated->received()), rounds);
    // Each is named for the window, with what it was.
    const auto kindOf = [](const QString& path) {
        for (const ComPortScan::Unidentified& port : ComPortScan::unidentified())
            if (port.path == path) return std::optional(port.kind);
        return std::optional<ComPortScan::Unidentified::Kind>();
    };
    using Kind = ComPortScan::Unidentified::Kind;
    EXPECT_EQ(kindOf(truncated->slavePath()), Kind::Logger);
    EXPECT_EQ(kindOf(silent->slavePath()), Kind::Silent);
    EXPECT_EQ(kindOf(zero->slavePath()), Kind::NotALogger);
    EXPECT_EQ(kindOf(unknown->slavePath()), Kind::NotALogger);
    EXPECT_EQ(commands(zero->received()), (std::vector<uint8_t>{0x0A, 0x06}));
    EXPECT_EQ(commands(unknown->received()), (std::vector<uint8_t>{0x0A, 0x06}));

    // Followed by a good one, they are passed over; an unknown code does not end the scan.
    auto device = ComDevice::initWithCom(
        {QStringLiteral("/nonexistent/tty"), silent->slavePath(), zero->slavePath(),
         unknown->slavePath(), truncated->slavePath(), good->slavePath()},
        timing);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceName(), QStringLiteral("Nerin-2"));
    EXPECT_EQ(device->fileName(), good->slavePath());

    // Without a model factory no code names a model.
    ComDevice::setModelFactory({});
    EXPECT_FALSE(ComDevice::initWithCom({good->slavePath()}, timing));
}

TEST_F(ComDeviceTest, ShortSettingReplyIsAFailedRead) {
    auto sim = logger(40);
    auto device = connected(*sim, retrying());
    ASSERT_TRUE(device);
    const auto before = device->config();
    ASSERT_EQ(before->Interval, 300);

    sim->setFaults({.settingReplySize = ComConfigCodec::kSettingBlockSize - 1});
    auto s = sim->settings();
    s.intervalSeconds = 60;
    sim->setSettings(s);
    EXPECT_FALSE(device->readSetting());
    EXPECT_EQ(device->config()->Interval, 300);  // nothing decoded from a buffer never received

    sim->setFaults({});
    EXPECT_TRUE(device->readSetting());
    EXPECT_EQ(device->config()->Interval, 60);
}

TEST_F(ComDeviceTest, FactoryScansForSerialLoggersWithTheBridgeIds) {
    auto sim = logger(42);
    const auto saved = Device::transportFactories();
    const QByteArray oldPorts = qgetenv(ComPortDiscovery::kEnvironmentVariable);
    const ComTiming oldTiming = ComDevice::defaultTiming();
    // Found through the environment list, as a simulated logger of the running program is.
    qputenv(ComPortDiscovery::kEnvironmentVariable,
            ("/nonexistent/tty:" + sim->slavePath()).toLocal8Bit());
    ComDevice::setDefaultTiming(ComTiming::immediate());
    ComDevice::registerTransport();

    auto device = Device::createDevice(0x7523, 0x1A86, 0, 0x1234, nullptr);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceName(), QStringLiteral("Nerin-2QK"));
    EXPECT_EQ(device->pid(), 0x7523);
    EXPECT_EQ(device->vid(), 0x1A86);
    EXPECT_EQ(device->location(), 0x1234);
    EXPECT_TRUE(device->isDevice());
    EXPECT_FALSE(device->identifier().isEmpty());
    EXPECT_TRUE(saved.first == nullptr || Device::transportFactories().first != nullptr);

    Device::setTransportFactories(saved.first, saved.second);
    ComDevice::setDefaultTiming(oldTiming);
    if (oldPorts.isNull()) {
        qunsetenv(ComPortDiscovery::kEnvironmentVariable);
    } else {
        qputenv(ComPortDiscovery::kEnvironmentVariable, oldPorts);
    }
}

TEST_F(ComDeviceTest, DownloadReadsEveryGroupAndComputesTheStatistics) {
    struct Case {
        int code;
        int readings;
        std::vector<int> groups;
    };
    const Case cases[] = {
        {42, 250, {0, 1, 2}},   // 100 a group, 4-byte records: the third group takes 50
        {50, 1200, {0, 1, 2}},  // 500 a group, 2-byte records
        {61, 400, {0, 1}},      // 200 a group, exactly full
        {40, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto sim = logger(c.code);
        const bool humidity = ComLoggerSimulator::modelFor(c.code).hasHumidity;
        auto readings = ComLoggerSimulator::sampleReadings(c.readings, humidity);
        readings.back().temperature = 350;  // beyond the 30.0 upper limit
        sim->setReadings(readings, kFirst);
        auto device = connected(*sim);
        ASSERT_TRUE(device);
        ProgressRecorder progress;
        FinishCounter finished;
        device->setDelegate(&progress);

        ASSERT_TRUE(device->readData());
        EXPECT_EQ(groupsAsked(sim->received()), c.groups);
        const auto records = device->RecordList();
        ASSERT_EQ(records.size(), readings.size());
        for (std::size_t i = 0; i < records.size(); i += 97) {
            EXPECT_FLOAT_EQ(*records[i]->Temperature, readings[i].temperature / 10.0f);
            EXPECT_EQ(records[i]->Humidity.has_value(), humidity);
            EXPECT_EQ(records[i]->date, kFirst.addSecs(300 * static_cast<qint64>(i)));
        }
        EXPECT_EQ(progress.calls, c.readings);
        EXPECT_EQ(progress.lastTotal, c.readings);
        EXPECT_EQ(progress.lastCurrent, c.readings);
        EXPECT_EQ(finished.count, 1);
        EXPECT_EQ(device->statistics()->TH1Count,
                  1 + static_cast<int>(
                          std::count_if(readings.begin(), readings.end() - 1,
                                        [](const Reading& r) { return r.temperature > 300; })));
        EXPECT_EQ(device->statistics()->TH1StartTime.has_value(), true);
        device->setDelegate(nullptr);
    }
}

TEST_F(ComDeviceTest, EmptyRecordingStillEndsTheDownload) {
    auto sim = logger(40);
    sim->setReadings({}, std::nullopt);
    auto device = connected(*sim);
    ASSERT_TRUE(device);
    FinishCounter finished;
    ASSERT_TRUE(device->readData());
    EXPECT_TRUE(groupsAsked(sim->received()).empty());
    EXPECT_TRUE(device->RecordList().empty());
    EXPECT_EQ(finished.count, 1);
    EXPECT_FLOAT_EQ(*device->statistics()->MaxTemp, 888.8f);
    EXPECT_EQ(device->statistics()->TH1Count, 0);
}

TEST_F(ComDeviceTest, ReadingsWithoutAFirstRecordTimeHaveNoDate) {
    auto sim = logger(40);
    sim->setReadings(flatReadings(3), std::nullopt);
    auto device = connected(*sim);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->readData());
    ASSERT_EQ(device->RecordList().size(), 3u);
    for (const auto& r : device->RecordList()) EXPECT_FALSE(r->date);
}

TEST_F(ComDeviceTest, FahrenheitLoggerConvertsReadingsAndDatesBeyondTheLimit) {
    auto sim = logger(61);
    auto s = sim->settings();
    s.tempUnits = 0x13;
    s.sensorType = 21;  // two probes: the humidity word is a second temperature
    s.intervalShortened = 0x13;
    s.tempHighTenths = 300;  // 86.0 F
    s.tempLowTenths = -100;  // 14.0 F
    sim->setSettings(s);
    sim->setReadings({{250, 100}, {301, 8888}, {8888, 250}, {300, 0}}, kFirst);
    auto device = connected(*sim);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->config()->TempAlarmHigh1, 86.0f);
    ASSERT_TRUE(device->readData());

    const auto r = device->RecordList();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_FLOAT_EQ(*r[0]->Temperature, 77.0f);
    EXPECT_FLOAT_EQ(*r[0]->Humidity, 50.0f);
    EXPECT_NEAR(*r[1]->Temperature, 86.18f, 1e-4);
    EXPECT_FALSE(r[1]->Humidity);
    EXPECT_FALSE(r[2]->Temperature);
    EXPECT_FLOAT_EQ(*r[2]->Humidity, 77.0f);
    EXPECT_FLOAT_EQ(*r[3]->Temperature, 86.0f);
    // The second probe's limits (20.0 to 80.0 C) are compared in Fahrenheit with its readings:
    // 50 F is below 68 F. The configuration keeps them as the logger has them.
    EXPECT_FLOAT_EQ(*device->config()->HumiAlarmLow, 20.0f);
    EXPECT_EQ(r[1]->date, kFirst.addSecs(60));
    EXPECT_EQ(r[2]->date, kFirst.addSecs(120));  // 86.18 F was beyond 86.0 F
    EXPECT_EQ(r[3]->date, kFirst.addSecs(420));  // 77 F on the second probe is in range
}

TEST_F(ComDeviceTest, RetryBudgetIsSharedByTheWholeDownload) {
    struct Case {
        const char* name;
        ComLoggerSimulator::Faults faults;
        bool ok;
        std::size_t groupQueries;
    };
    const Case cases[] = {
        // Each unanswered request waits the whole time limit: a second in a row is a logger
        // that stopped answering.
        {"an empty read is retried", {.silentGroups = {{0, 1}}}, true, 4},
        {"a second empty read in a row ends it", {.silentGroups = {{0, 2}}}, false, 2},
        {"empty reads of every group are retried",
         {.silentGroups = {{0, 1}, {1, 1}, {2, 1}}},
         true,
         6},
        {"six bad checksums are retried", {.badChecksumGroups = 6}, true, 9},
        {"the seventh bad checksum ends it", {.badChecksumGroups = 7}, false, 7},
        {"earlier failures count against the same budget",
         {.silentGroups = {{0, 1}, {1, 1}, {2, 1}}, .badChecksumGroups = 3},
         false,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComLoggerSimulator sim(42);
        sim.setReadings(numberedReadings(250), kFirst);
        auto device = onMadeUpTime(sim, retrying());
        sim.setFaults(c.faults);
        FinishCounter finished;
        EXPECT_EQ(device->readData(), c.ok);
        EXPECT_EQ(groupsAsked(sim.received()).size(), c.groupQueries);
        EXPECT_EQ(finished.count, c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_EQ(device->RecordList().size(), 250u);
        }
    }
}

// A logger that answers a group's request with another group's reply, every time it is asked
// (a whole group of other readings, with a right checksum): never taken for that group, neither
// when the group is a middle one nor when it is the last, shorter one; the read fails with the
// readings before it. A run of identical readings across two groups is read as it is.
TEST_F(ComDeviceTest, AGroupAnsweredWithAnotherGroupsReplyIsNeverTaken) {
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        int asked;  // the group whose requests get another group's reply
        bool ok;
        int held;
    };
    const Case cases[] = {
        {"a middle group", numberedReadings(450), 2, false, 200},
        {"the last, shorter group", numberedReadings(350), 3, false, 300},
        {"alike readings throughout", flatReadings(300), 2, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComLoggerSimulator sim(42);
        sim.setReadings(c.readings, kFirst);
        const auto answer = [&sim, &c](const std::vector<uint8_t>& request) {
            if (request.size() == 5 && request[2] == ComProtocol::kRecordGroup &&
                request[3] == c.asked) {
                const auto other = ComProtocol::groupQuery(c.asked - 1);
                return sim.replyTo({other.begin(), other.end()});
            }
            return sim.replyTo(request);
        };
        auto device = std::make_shared<TestComModel>(sim.model());
        device->setTiming(ComTiming::standard());
        device->initWithLine(std::make_unique<FifoComLine>(answer, FifoComLine::Faults{}, 1),
                             QStringLiteral("/dev/made-up"));
        ASSERT_TRUE(device->readSetting());
        ASSERT_TRUE(device->readStatistics());
        EXPECT_EQ(device->readData(), c.ok);
        const auto records = device->RecordList();
        ASSERT_EQ(records.size(), static_cast<std::size_t>(c.held));
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(*records[i]->Temperature, c.readings[i].temperature / 10.0f) << i;
        if (!c.ok) {
            ASSERT_TRUE(device->readFailure());
            EXPECT_FALSE(device->readFailure()->reason.isEmpty());
        }
    }
}

TEST_F(ComDeviceTest, FailedDownloadKeepsWhatItReadAndInventsNothing) {
    auto sim = logger(42);
    sim->setReadings(numberedReadings(250), kFirst);
    auto device = connected(*sim, retrying());
    ASSERT_TRUE(device);

    // Group 1 never answers: group 0's readings stay, no end of download.
    sim->setFaults({.silentGroups = {{1, -1}}});
    FinishCounter finished;
    EXPECT_FALSE(device->readData());
    EXPECT_EQ(device->RecordList().size(), 100u);
    EXPECT_EQ(finished.count, 0);

    // Every group a record short, with a right checksum: asked again within the budget, then
    // refused; no reading is made up from bytes that never came.
    sim->clearReceived();
    sim->setFaults({.shortGroupBy = 1});
    EXPECT_FALSE(device->readData());
    EXPECT_TRUE(device->RecordList().empty());
    EXPECT_EQ(groupsAsked(sim->received()).size(), 7u);

    // Whole replies again: the whole recording.
    sim->setFaults({});
    EXPECT_TRUE(device->readData());
    EXPECT_EQ(device->RecordList().size(), 250u);
}

TEST_F(ComDeviceTest, WriteSendsUserInfoClockAndSettingInOrder) {
    auto sim = logger(61);
    auto s = sim->settings();
    s.station = 3;
    sim->setSettings(s);
    auto device = connected(*sim);
    ASSERT_TRUE(device);

    device->updateConfig([](DeviceConfig& c) {
        c.station = 9;
        c.Interval = 3723;
        c.TravelDesc = QStringLiteral("Cold chain 42");
        c.sensorType = 49;
    });
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(device->writeSetting());

    const auto frames = sim->received();
    ASSERT_EQ(commands(frames), (std::vector<uint8_t>{0x09, 0x07, 0x05}));
    for (const auto& f : frames) EXPECT_EQ(f[1], 3);  // all to the station it had when read
    EXPECT_EQ(frames[2].size(), 31u);                 // with the addition, protocol 1
    const auto after = sim->settings();
    EXPECT_EQ(after.station, 9);
    EXPECT_EQ(after.intervalSeconds, 3723);
    EXPECT_EQ(after.travelDesc, QByteArray("Cold chain 42"));
    EXPECT_EQ(after.sensorType, 49);
    EXPECT_LE(std::abs(sim->clock().secsTo(before)), 2);
}

TEST_F(ComDeviceTest, WriteRetriesUserInfoAndClockOnceAndTheSettingNever) {
    struct Case {
        const char* name;
        std::map<uint8_t, int> silent;
        bool ok;
        std::vector<uint8_t> sent;
    };
    const Case cases[] = {
        {"user info once unanswered", {{0x09, 1}}, true, {0x09, 0x09, 0x07, 0x05}},
        {"user info twice unanswered", {{0x09, 2}}, false, {0x09, 0x09}},
        {"clock once unanswered", {{0x07, 1}}, true, {0x09, 0x07, 0x07, 0x05}},
        {"clock twice unanswered", {{0x07, 2}}, false, {0x09, 0x07, 0x07}},
        {"setting unanswered", {{0x05, 1}}, false, {0x09, 0x07, 0x05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = logger(40);
        auto device = connected(*sim, ComTiming::immediate(100ms));
        ASSERT_TRUE(device);
        sim->setFaults({.silent = c.silent});
        EXPECT_EQ(device->writeSetting(), c.ok);
        EXPECT_EQ(commands(sim->received()), c.sent);
        if (c.ok) {
            EXPECT_EQ(sim->received().back().size(), 25u);  // the setting packet, last
        }
    }
}

TEST_F(ComDeviceTest, StationFramesReachOnlyTheAddressedStation) {
    auto sim = logger(40);
    auto s = sim->settings();
    s.station = 5;
    sim->setSettings(s);
    auto device = connected(*sim, ComTiming::immediate(100ms));
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->stopLogging());
    EXPECT_EQ(sim->stopCount(), 1);
    EXPECT_EQ(sim->received().back(), ComProtocol::stopFrame(5));

    // The stop goes to the configured station: one the logger does not have goes unanswered.
    device->updateConfig([](DeviceConfig& c) { c.station = 6; });
    EXPECT_FALSE(device->stopLogging());
    EXPECT_EQ(sim->stopCount(), 1);
    // Once written (to the old station), the logger answers to the new one.
    ASSERT_TRUE(device->writeSetting());
    EXPECT_EQ(sim->settings().station, 6);
    EXPECT_TRUE(device->stopLogging());
    EXPECT_EQ(sim->stopCount(), 2);

    // A logger that answers to another station than it reports confirms nothing.
    auto other = logger(40);
    auto lost = connected(*other, ComTiming::immediate(100ms));
    ASSERT_TRUE(lost);
    other->setFaults({.wrongStation = true});
    EXPECT_FALSE(lost->stopLogging());
    EXPECT_FALSE(lost->syncDeviceClock());
    EXPECT_FALSE(lost->writeSetting());
    EXPECT_EQ(other->stopCount(), 0);
}

TEST_F(ComDeviceTest, FahrenheitLimitsSurviveAReadAndWriteBack) {
    auto sim = logger(40);
    auto device = connected(*sim);
    ASSERT_TRUE(device);
    for (const int16_t tenths : {300, -100, -123, 1, 299, -401, 777, 0}) {
        auto s = sim->settings();
        s.tempUnits = 0x13;
        s.tempHighTenths = tenths;
        s.tempLowTenths = static_cast<int16_t>(-tenths - 7);
        sim->setSettings(s);
        ASSERT_TRUE(device->readSetting());
        ASSERT_TRUE(device->writeSetting());
        EXPECT_EQ(sim->settings().tempHighTenths, tenths);
        EXPECT_EQ(sim->settings().tempLowTenths, -tenths - 7);
    }
}

TEST_F(ComDeviceTest, TravelDescriptionIsWrittenWholeCharactersOnly) {
    auto sim = logger(40);
    auto device = connected(*sim);
    ASSERT_TRUE(device);
    const QString text = QString::fromUtf8("冷链运输").repeated(10);  // 120 bytes
    device->updateConfig([&](DeviceConfig& c) { c.TravelDesc = text; });
    ASSERT_TRUE(device->writeUserinfo());
    const QByteArray stored = sim->settings().travelDesc;
    EXPECT_EQ(stored.size(), 99);
    EXPECT_EQ(QString::fromUtf8(stored), text.left(33));
}

TEST_F(ComDeviceTest, SimulatorIgnoresCorruptOrForeignRequests) {
    auto sim = logger(40);
    ComPort port = ComPort::open(sim->slavePath());
    ASSERT_TRUE(port.isOpen());
    const ComTiming timing = ComTiming::immediate(100ms);

    // A query with a wrong checksum, then line noise before a good one.
    Bytes bad{0xCC, 0x00, 0x0A, 0x00, 0xD7};
    auto reply = port.exchange(bad, 0ms, 10, timing);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->empty());
    Bytes noisy{0x00, 0x17};
    const auto hs = ComProtocol::query(ComProtocol::kHandshake);
    noisy.insert(noisy.end(), hs.begin(), hs.end());
    reply = port.exchange(noisy, 0ms, 10, timing);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(ComProtocol::isAck(*reply, ComProtocol::kHandshakeAck));
    EXPECT_EQ(sim->rejectedCount(), 1);

    // A model without the additional block does not answer its query.
    reply = port.exchange(ComProtocol::query(ComProtocol::kAdditional), 0ms, 512, timing);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->empty());

    // A stop frame for station 2 is not for station 1.
    reply = port.exchange(ComProtocol::stopFrame(2), 0ms, 10, timing);
    EXPECT_TRUE(reply && reply->empty());
    EXPECT_EQ(sim->stopCount(), 0);

    sim->stop();
    EXPECT_FALSE(sim->isRunning());
    sim->stop();  // twice is harmless
}

TEST_F(ComDeviceTest, LoggerThatGoesAwayFailsEveryExchangeWithoutHanging) {
    auto sim = logger(42);
    sim->setReadings(flatReadings(250), kFirst);
    auto device = connected(*sim);
    ASSERT_TRUE(device);
    sim->stop();  // the line hangs up

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device->readData());
    EXPECT_FALSE(device->readSetting());
    EXPECT_FALSE(device->readStatistics());
    EXPECT_FALSE(device->writeSetting());
    EXPECT_FALSE(device->stopLogging());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(device->RecordList().empty());
    EXPECT_EQ(device->statistics()->RecordCount, 250);  // what was read before stays
}

namespace {

// Readings that differ from each other, so a reading taken from the wrong group shows.

}  // namespace

TEST_F(ComDeviceTest, EveryReadIsExactOrSaysWhatItGot) {
    using Faults = ComLoggerSimulator::Faults;
    struct Case {
        const char* name;
        int model;
        Faults faults;
        int readings;
        bool ok;
        int held;  // readings kept, always the logger's first ones in order
    };
    // 100 ms for a reply to begin; a late reply comes 250 ms after its query, a slow logger's
    // every reply 80 ms after.
    const auto late = 250ms;
    const Case cases[] = {
        // The retry must not take the late reply for the next group's.
        {"one reply later than the limit",
         42,
         {.lateGroupDelay = late, .lateGroupReplies = 1},
         300,
         true,
         300},
        {"a later group unanswered once", 42, {.silentGroups = {{1, 1}}}, 300, true, 300},
        // A logger slow throughout, within the limit, is read at its own pace.
        {"every reply slow but within the limit",
         42,
         {.lateGroupDelay = 80ms, .lateGroupReplies = -1},
         300,
         true,
         300},
        {"every reply later than the program can wait",
         42,
         {.lateGroupDelay = 900ms, .lateGroupReplies = -1},
         300,
         false,
         0},
        {"logger stops answering mid-read", 42, {.silentGroups = {{2, -1}}}, 300, false, 200},
        {"one damaged reply", 42, {.badChecksumGroups = 1}, 300, true, 300},
        // A humidity layout on a temperature logger: twice the records, refused.
        {"replies in another layout", 40, {.otherLayoutGroups = -1}, 150, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComLoggerSimulator sim(c.model);
        const auto readings = numberedReadings(c.readings);
        sim.setReadings(readings, kFirst);
        auto device = onMadeUpTime(sim, ComTiming::immediate(100ms));
        sim.setFaults(c.faults);
        FinishCounter finished;
        EXPECT_EQ(device->readData(), c.ok);
        const auto records = device->RecordList();
        ASSERT_EQ(records.size(), static_cast<std::size_t>(c.held));
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_TRUE(records[i]->Temperature);
            ASSERT_FLOAT_EQ(*records[i]->Temperature, static_cast<float>(i) / 10.0f)
                << "reading " << i;
        }
        EXPECT_EQ(finished.count, c.ok ? 1 : 0);
        const auto failure = device->readFailure();
        EXPECT_EQ(failure.has_value(), !c.ok);
        if (failure) {
            EXPECT_EQ(failure->expected, c.readings);
            EXPECT_EQ(failure->read, c.held);
            EXPECT_FALSE(failure->reason.isEmpty());
        }
    }
}

// A logger whose setting block never comes whole cannot be identified: its port is named, and
// the user's re-read finds it once the block comes. A setting block that stops coming on a
// logger already found leaves it without a decoded configuration.
TEST_F(ComDeviceTest, UnreadableSettingsLeaveTheLoggerWithoutADecodedConfiguration) {
    auto sim = logger(61);
    sim->setFaults({.settingReplySize = 40});
    EXPECT_FALSE(connect(*sim, retrying()));
    const auto named = ComPortScan::unidentified();
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.back().path, sim->slavePath());
    EXPECT_FALSE(ComPortScan::mayProbe(sim->slavePath()));
    EXPECT_TRUE(ComPortScan::hasPortsToProbeAgain());

    sim->setFaults({});
    ComPortScan::forgetAll();  // the user's re-read
    auto device = connect(*sim, retrying());
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isConfigDecoded());
    EXPECT_TRUE(device->isOwnSummaryRead());

    sim->setFaults({.settingReplySize = 40});
    EXPECT_FALSE(device->readSetting());
    EXPECT_FALSE(device->isConfigDecoded());
    sim->setFaults({});
    EXPECT_TRUE(device->readSetting());
    EXPECT_TRUE(device->isConfigDecoded());
    // The additional block missing: the read may go on, but its summary is not the logger's.
    sim->setFaults({.silent = {{ComProtocol::kAdditional, -1}}});
    EXPECT_TRUE(device->readSetting());
    EXPECT_FALSE(device->isOwnSummaryRead());
}

TEST_F(ComDeviceTest, APortIsNeverOpenedTwiceOrTakenFromItsHolder) {
    auto sim = logger(61);
    QString error;
    ComPort first = ComPort::open(sim->slavePath(), &error);
    ASSERT_TRUE(first.isOpen()) << error.toStdString();
    EXPECT_TRUE(ComPort::isInUse(sim->slavePath()));
    // What a process running as root would get past the kernel's exclusive lock.
    ComPort second = ComPort::open(sim->slavePath(), &error);
    EXPECT_FALSE(second.isOpen());
    EXPECT_TRUE(error.contains(QLatin1String("in use"))) << error.toStdString();
    // The scan skips the held port instead of talking to the first logger's line again.
    EXPECT_FALSE(ComDevice::initWithCom({sim->slavePath()}, ComTiming::immediate(100ms)));
    first.close();
    EXPECT_FALSE(ComPort::isInUse(sim->slavePath()));

    // A lock file of a live process keeps the program off the port; a stale one does not.
    QTemporaryDir locks;
    ComPort::setLockDirectory(locks.path());
    QString name = sim->slavePath().mid(5);
    name.replace(u'/', u'_');
    QFile lock(locks.filePath(QStringLiteral("LCK..") + name));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(static_cast<qlonglong>(::getppid())).rightJustified(10) + "\n");
    lock.close();
    ComPort locked = ComPort::open(sim->slavePath(), &error);
    EXPECT_FALSE(locked.isOpen());
    EXPECT_TRUE(error.contains(QLatin1String("lock file"))) << error.toStdString();
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write("  999999999\n");
    lock.close();
    EXPECT_TRUE(ComPort::open(sim->slavePath(), &error).isOpen()) << error.toStdString();
    ComPort::setLockDirectory(QString());
}

namespace {

// The logger's pace scaled down tenfold: 60 ms before a group reply is believed, a 20 ms
// margin, and at most 450 ms of waiting for a reply to begin.
ComTiming tenfoldFaster() {
    ComTiming t;
    t.replyPause = 50ms;
    t.groupPause = 60ms;
    t.stepPause = 0ms;
    t.latencyLimit = 450ms;
    t.byteGapLimit = 100ms;
    t.quietGap = 20ms;
    t.quietMargin = 20ms;
    t.drainLimit = 1500ms;
    return t;
}

struct LateCase {
    std::string name;
    ComLoggerSimulator::Faults faults;
    int readings;
};

struct LateOutcome {
    bool started = false;  // the logger was found and its count read
    bool ok = false;       // readData's answer
    bool failureNamed = false;
    std::size_t held = 0;
    std::size_t firstWrong = SIZE_MAX;  // the first reading that is not the logger's own
};

// One download of `count` numbered readings (groups of 100) from its own simulated logger.
LateOutcome readThrough(const ComLoggerSimulator::Faults& faults, int count) {
    LateOutcome out;
    ComLoggerSimulator sim(42);
    sim.setReadings(numberedReadings(count), kFirst);
    // Connected at an easy pace; read at the scaled one.
    auto device = onMadeUpTime(sim, ComTiming::immediate(2000ms));
    if (!device->isStatisticsRead()) return out;
    out.started = true;
    device->setTiming(tenfoldFaster());
    sim.setFaults(faults);
    out.ok = device->readData();
    const auto failure = device->readFailure();
    out.failureNamed = failure && !failure->reason.isEmpty() && failure->expected == count;
    const auto records = device->RecordList();
    out.held = records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i]->Temperature ||
            *records[i]->Temperature != static_cast<float>(static_cast<int16_t>(i)) / 10.0f) {
            out.firstWrong = i;
            break;
        }
    }
    device->close();
    return out;
}

}  // namespace

// Whatever the logger's pace, and however its replies straggle, a download ends with exactly
// the logger's readings or as a named failure; it never takes one group's reply for another's.
// Each case has its own simulated logger on made-up time, so they run side by side.
TEST_F(ComDeviceTest, NoReplyDelayShiftsTheReadings) {
    const ComTiming t = tenfoldFaster();
    const auto limit = t.latencyLimit;  // the longest wait for a reply to begin
    std::vector<LateCase> cases;
    // Every reply as late as this, in steps of 5 ms (50 ms at the logger's pace) up to and a
    // little beyond the limit (a logger slower than that cannot be read).
    for (auto delay = 0ms; delay <= limit + limit / 4; delay += 5ms) {
        cases.push_back({"every reply " + std::to_string(delay.count()) + " ms late",
                         {.lateGroupDelay = delay, .lateGroupReplies = -1},
                         200});
    }
    // An otherwise quick logger whose replies straggle in the middle of the read: one late
    // reply, the two replies of one group, one reply each of two groups in a row.
    for (const auto delay : {limit + limit / 4, 2 * limit, 3 * limit + limit / 2}) {
        const std::string late = std::to_string(delay.count()) + " ms";
        cases.push_back({"one reply of group 1 " + late + " late",
                         {.lateGroupDelay = delay, .lateGroups = {{1, 1}}},
                         300});
        cases.push_back({"both replies of group 1 " + late + " late",
                         {.lateGroupDelay = delay, .lateGroups = {{1, 2}}},
                         300});
        cases.push_back({"groups 1 and 2 " + late + " late",
                         {.lateGroupDelay = delay, .lateGroups = {{1, 1}, {2, 1}}},
                         300});
    }

    std::vector<LateOutcome> outcomes(cases.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&] {
            for (std::size_t i = next++; i < cases.size(); i = next++)
                outcomes[i] = readThrough(cases[i].faults, cases[i].readings);
        });
    }
    for (auto& worker : workers) worker.join();

    int exact = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const LateOutcome& o = outcomes[i];
        ASSERT_TRUE(o.started);
        EXPECT_EQ(o.firstWrong, SIZE_MAX) << "reading " << o.firstWrong << " is another's";
        const auto all = static_cast<std::size_t>(cases[i].readings);
        if (o.ok) {
            EXPECT_EQ(o.held, all);
            ++exact;
        } else {
            EXPECT_TRUE(o.failureNamed);
            EXPECT_LT(o.held, all);
        }
    }
    // Not a pace check: only that the sweep reads loggers at all.
    EXPECT_GT(exact, 0);
}

// A read that cannot know what the logger holds, or whose line goes away, fails and says why;
// one whose replies come a byte at a time is read whole.
TEST_F(ComDeviceTest, UnreadableCountOrLostLineFailsAndSaysWhy) {
    using Faults = ComLoggerSimulator::Faults;
    struct Case {
        const char* name;
        Faults faults;
        const char* reason;  // none: an exact read of all 250
        int held;
    };
    const char* unreadCount = "无法读取记录仪的记录数";
    const Case cases[] = {
        {"count reply cut short", {.statisticsReplySize = 5}, unreadCount, 0},
        {"count reply garbled", {.garbleStatistics = true}, unreadCount, 0},
        // One missing reply is asked again; a logger that never answers it fails.
        {"one count reply missing", {.silent = {{ComProtocol::kStatistics, 1}}}, nullptr, 250},
        {"count reply always missing",
         {.silent = {{ComProtocol::kStatistics, -1}}},
         unreadCount,
         0},
        {"every reply in one-byte writes", {.oneByteWrites = true, .byteGap = 1ms}, nullptr, 250},
        {"bridge unplugged mid-read", {.hangUpAtGroup = 1}, "记录仪已断开", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComLoggerSimulator sim(42);
        sim.setReadings(numberedReadings(250), kFirst);
        auto device = onMadeUpTime(sim, ComTiming::immediate(300ms));
        ASSERT_TRUE(device->readData());  // an earlier good read
        sim.setFaults(c.faults);
        FinishCounter finished;
        EXPECT_EQ(device->readStatistics(), c.reason != unreadCount);
        EXPECT_EQ(device->readData(), c.reason == nullptr);
        const auto records = device->RecordList();
        ASSERT_EQ(records.size(), static_cast<std::size_t>(c.held));
        for (std::size_t i = 0; i < records.size(); ++i)
            ASSERT_FLOAT_EQ(*records[i]->Temperature, static_cast<float>(i) / 10.0f);
        // A failed read ends without the end-of-download step: nothing is saved.
        EXPECT_EQ(finished.count, c.reason ? 0 : 1);
        const auto failure = device->readFailure();
        ASSERT_EQ(failure.has_value(), c.reason != nullptr);
        if (failure) {
            EXPECT_EQ(failure->reason, localizedString(c.reason));
            EXPECT_EQ(Device::describeReadFailure(*failure).contains(localizedString(c.reason)),
                      true);
        }
    }
}

// A logger whose clock and first reading lie far in the future (year 9999) is read, and its
// saved form reads back whole.
TEST_F(ComDeviceTest, FarFutureDatesReadAndReadBackFromTheArchive) {
    auto sim = logger(61);
    const QDateTime start(QDate(9999, 12, 31), QTime(23, 55, 0));
    sim->setReadings(numberedReadings(3), start);
    sim->setClock(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 0)));
    QString error;
    ComPort port = ComPort::open(sim->slavePath(), &error);
    ASSERT_TRUE(port.isOpen()) << error.toStdString();
    auto device = std::make_shared<Nerin34>();  // archived under its own class
    device->setTiming(ComTiming::immediate());
    device->initWithHandle(std::move(port), sim->slavePath());
    ASSERT_TRUE(device->readSetting());
    ASSERT_TRUE(device->readStatistics());
    ASSERT_TRUE(device->readData());
    ASSERT_EQ(device->statistics()->StartRecordTime, start);
    ASSERT_TRUE(device->config()->deviceTime);
    ASSERT_GE(device->config()->deviceTime->date().year(), 9999);

    const auto restored = Device::unarchive(device->archivedData(), &error);
    ASSERT_TRUE(restored) << error.toStdString();
    EXPECT_EQ(restored->statistics()->StartRecordTime, start);
    const auto records = restored->RecordList();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2]->date, start.addSecs(600));  // into year 10000
}

// A port that answered as no logger is probed once, and a silent one is not probed again by the
// scans soon after, until it arrives again or the user asks for a re-read; a port another process
// has open is never probed; each skipped port is named on standard error once per cause.
TEST_F(ComDeviceTest, ScansProbeAPortOnceAndSayEachSkipOnce) {
    struct Holder {  // another process with the port open, as long as this lives
        pid_t pid = -1;
        int release = -1;
        ~Holder() {
            if (release >= 0) ::close(release);
            if (pid > 0) ::waitpid(pid, nullptr, 0);
        }
    };
    struct Case {
        std::string name;
        ComLoggerSimulator::Faults faults;
        int code;
        bool held;                                 // another process has the port open
        std::function<void(const QString&)> then;  // between the first and the later scans
        int handshakes;
        int lines;
        QString cause;
    };
    const auto nothing = [](const QString&) {};
    const std::vector<Case> cases{
        // A silent port is asked twice by a scan, and not again by scans soon after.
        {"no answer to the handshake",
         {.noHandshake = true},
         61,
         false,
         nothing,
         2,
         1,
         "no answer in time"},
        {"no model code", {}, 0, false, nothing, 1, 1, "no model code"},
        {"unknown model code", {}, 7, false, nothing, 1, 1, "model code 7 names no known logger"},
        {"held by another process", {}, 61, true, nothing, 0, 1, "held open by process"},
        {"the port arrives again",
         {.noHandshake = true},
         61,
         false,
         [](const QString& path) { ComPortScan::portArrived(path); },
         4,
         2,
         "no answer in time"},
        {"the user asks for a re-read",
         {.noHandshake = true},
         61,
         false,
         [](const QString&) { ComPortScan::forgetAll(); },
         4,
         2,
         "no answer in time"},
    };
    QStringList lines;
    ComPortScan::setLineSink([&lines](const QString& line) { lines << line; });
    ComPort::setCheckOtherHolders(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        // Each case is a port of its own; a new pseudo-terminal may reuse the number of the last
        // case's, which the scan could take for the port it already knows.
        ComPortScan::forgetAll();
        auto sim = logger(c.code);
        sim->setFaults(c.faults);
        const QString path = sim->slavePath();
        Holder holder;
        if (c.held) {
            int pipeEnds[2];
            ASSERT_EQ(::pipe(pipeEnds), 0);
            const int node = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
            ASSERT_GE(node, 0);
            holder.pid = ::fork();
            if (holder.pid == 0) {
                // Holds the node until the test closes its end of the pipe.
                char byte;
                ::close(pipeEnds[1]);
                // Only the node: whatever else the test holds (other simulated ports) is not this
                // process's to hold.
                for (int fd = 3; fd < 1024; ++fd) {
                    if (fd != node && fd != pipeEnds[0]) ::close(fd);
                }
                while (::read(pipeEnds[0], &byte, 1) > 0) {
                }
                ::_exit(0);
            }
            ::close(node);
            ::close(pipeEnds[0]);
            holder.release = pipeEnds[1];
        }
        for (int scan = 0; scan < 3; ++scan) {
            EXPECT_FALSE(ComDevice::initWithCom({path}, ComTiming::immediate(100ms)));
            if (scan == 0) c.then(path);
        }
        const auto received = commands(sim->received());
        EXPECT_EQ(std::count(received.begin(), received.end(), ComProtocol::kHandshake),
                  c.handshakes);
        ASSERT_EQ(lines.size(), c.lines) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(
            QStringLiteral("quillmere: serial port %1 skipped: %2").arg(path, c.cause)))
            << lines[0].toStdString();
        if (c.held) {
            EXPECT_TRUE(lines[0].contains(QString::number(holder.pid)));
        }
    }
    ComPort::setCheckOtherHolders(std::nullopt);
    ComPortScan::setLineSink({});
}
