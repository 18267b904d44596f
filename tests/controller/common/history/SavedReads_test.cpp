/*
 * Tests the saved-reads helpers: the storage check, the thread plan for opening reads, turning a
 * device's statistics into a DeviceLog row, saving rows in the background, and opening saved rows
 * back into devices. The fixture opens the shared Database in a temporary directory, turns the
 * "fda" setting on, clears the current user and replaces the alert presenter with a recorder. A
 * save reports through a completion handler after its background write. Tests therefore count
 * completions and pump the main event loop with waitFor before they read the database.
 */
#include "controller/common/history/SavedReads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include "base/ArchiveClassRegistry.h"
#include "devices/DeviceStatistics.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "support/ChartTestDevice.h"
#include "support/SavedReadFixture.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

using chart_fixture::logger;
using chart_fixture::readings;

// Builds a three-reading KIV-3 logger with the given protocol version and travel number T7, then
// lets the caller overwrite its statistics; T7 shows up in the expected log name SN0001_T7.
std::shared_ptr<ChartTestDevice> loggerWithStatistics(
    bool humidity, uint64_t protolVer, const std::function<void(DeviceStatistics&)>& change) {
    auto device = logger(QStringLiteral("KIV-3"), humidity, readings({20.0, 21.0, 22.0}));
    device->updateConfig([protolVer](DeviceConfig& config) {
        config.protolVer = protolVer;
        config.TravelNum = QStringLiteral("T7");
    });
    device->updateStatistics(change);
    return device;
}

class SavedReadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Turned on for every test and removed in TearDown, so the setting does not leak into
        // other tests.
        QSettings().setValue("fda", true);
        Constants::getInstance().setCurrentUser(std::nullopt);
        ASSERT_TRUE(Database::sharedInstance().open(dir_.filePath("database.db")));
        // Records each alert message instead of showing it and answers with the first button, so a
        // save waiting on its alert carries on.
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_.append(request.message);
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
    }
    void TearDown() override {
        // The presenter is reset and the shared database closed, so the next test opens a fresh
        // file.
        ViewControllerHelper::setAlertPresenter({});
        Database::sharedInstance().close();
        QSettings().remove("fda");
    }
    // Runs the main thread's queue until `answers` completions arrived.
    static void waitFor(const int& answered, int answers) {
        QElapsedTimer timer;
        timer.start();
        while (answered < answers && timer.elapsed() < test_wait::kHangMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(answered, answers);
    }
    // Flushes first so background writes are visible, then counts the audit rows with opttype 18
    // and type 1; the tests expect one such row per successful save and none otherwise.
    static int savedAuditEntries() {
        EXPECT_TRUE(Database::sharedInstance().flush());
        int count = 0;
        for (const UserLog& entry : Database::sharedInstance().fetchAll<UserLog>()) {
            if (entry.opttype == 18 && entry.type == 1) ++count;
        }
        return count;
    }

    QTemporaryDir dir_;
    QStringList alerts_;
};

}  // namespace

TEST(SavedReadsStorage, AReadOnlyPlaceIsNamedWithItsReason) {
    QTemporaryDir dir;
    const QString path = dir.filePath("database.db");
    // A writable directory gives an empty problem string.
    EXPECT_TRUE(SavedReads::storageProblem(path).isEmpty());
    // The owner keeps only read and execute, so no database file can be created in the directory.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString problem = SavedReads::storageProblem(path);
    // Write access is restored before any skip or failed expectation, so QTemporaryDir can still
    // remove the directory.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root ignores the permission bits, so the problem string would be empty and the checks below
    // could not hold.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
    EXPECT_TRUE(problem.startsWith(dir.path())) << problem.toStdString();
    const QString warning = SavedReads::storageWarning(problem);
    EXPECT_TRUE(warning.contains(dir.path()));
    EXPECT_TRUE(warning.contains("permission denied"));
}

// Opening reads takes no more threads than there are free cores: on a busy machine a read is
// decoded on the one thread, as fast and for less CPU than with helpers that only take turns.
TEST(SavedReadsThreads, ThePlanFollowsTheFreeCores) {
    // Columns: reads to open, cores on the machine, free cores, expected reader threads and
    // expected helper threads per reader.
    const struct {
        int reads, cores, free, readers, sharing;
    } cases[] = {
        {1, 8, 8, 1, 3},     // quiet: one read shared out on four cores
        {10, 8, 8, 2, 3},    // two reads at a time, each on four cores
        {1, 8, 3, 1, 2},     // a build on five cores: the three left
        {10, 8, 3, 2, 0},    // two reads on the three left, no sharing
        {1, 8, 1, 1, 0},     // no core free: the read alone, on this thread
        {10, 8, 1, 1, 0},    // the same for several reads
        {10, 32, 32, 4, 3},  // at most four readers and three helpers each
        {3, 2, 2, 1, 1},     // two cores
        {1, 2, 20, 1, 1},    // more free than there are cores: the cores
        {1, 8, 0, 1, 0},     // none: the asking thread runs anyway
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.reads << " reads, " << c.cores << " cores, " << c.free << " free");
        // For example, 10 reads with 8 cores and 3 free give 2 readers and no helpers, while 1
        // read with 20 free on 2 cores is capped at the 2 cores and gives 1 reader and 1 helper.
        const SavedReads::ThreadPlan plan = SavedReads::threadPlan(c.reads, c.cores, c.free);
        EXPECT_EQ(plan.readers, c.readers);
        EXPECT_EQ(plan.sharing, c.sharing);
    }
}

// Values marked as no value, probe fault or disconnected, values over a limit set by the protocol
// version, and humidity below 1 are all stored as 0; missing humidity or no humidity sensor also
// gives 0.
TEST(SavedReadsRow, SummaryValuesKeepOnlyRealReadings) {
    struct Case {
        const char* name;
        uint64_t protolVer;
        bool humidity;
        std::optional<float> maxTemp, minTemp, maxHumi, minHumi;
        float wantMaxTemp, wantMinTemp, wantMaxHumi, wantMinHumi;
    };
    const std::vector<Case> cases{
        {"real values", 0, true, 30.5f, -20.5f, 80.0f, 10.0f, 30.5f, -20.5f, 80.0f, 10.0f},
        {"no-value marks", 0, true, 888.8f, 888.8f, 888.8f, 888.8f, 0, 0, 0, 0},
        {"disconnected probe", 0, false, -100.0f, -100.0f, {}, {}, 0, 0, 0, 0},
        {"350 below the 400 limit", 2, false, 350.0f, 5.0f, {}, {}, 350.0f, 5.0f, 0, 0},
        {"350 above the 300 limit", 4, false, 350.0f, 5.0f, {}, {}, 0, 5.0f, 0, 0},
        {"humidity integer part 0", 0, true, 20.0f, 10.0f, 50.0f, 0.5f, 20.0f, 10.0f, 50.0f, 0},
        {"humidity 1.0", 0, true, 20.0f, 10.0f, 50.0f, 1.0f, 20.0f, 10.0f, 50.0f, 1.0f},
        {"no humidity sensor", 0, false, 20.0f, 10.0f, 50.0f, 30.0f, 20.0f, 10.0f, 0, 0},
        {"absent statistics", 0, true, {}, {}, {}, {}, 0, 0, 0, 0},
        // Every view shows an ultra-low freezer's minimum; the probe-fault marks none.
        {"ultra-low freezer", 0, false, -60.0f, -80.5f, {}, {}, -60.0f, -80.5f, 0, 0},
        {"probe-fault marks", 0, false, 3276.7f, -3276.8f, {}, {}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds a new device and overwrites all four extremes, with std::nullopt
        // standing for absent statistics.
        const auto device = loggerWithStatistics(c.humidity, c.protolVer, [&](DeviceStatistics& s) {
            s.MaxTemp = c.maxTemp;
            s.MinTemp = c.minTemp;
            s.MaxHumi = c.maxHumi;
            s.MinHumi = c.minHumi;
        });
        const DeviceLog log =
            SavedReads::makeDeviceLog(*device, "id", QDateTime::currentDateTime());
        EXPECT_FLOAT_EQ(log.maxTemp, c.wantMaxTemp);
        EXPECT_FLOAT_EQ(log.minTemp, c.wantMinTemp);
        EXPECT_FLOAT_EQ(log.maxHumi, c.wantMaxHumi);
        EXPECT_FLOAT_EQ(log.minHumi, c.wantMinHumi);
    }
}

TEST(SavedReadsRow, AlarmStateStartTimeAndName) {
    auto device = loggerWithStatistics(false, 0, [](DeviceStatistics& s) { s.TH1State = 2; });
    DeviceLog log = SavedReads::makeDeviceLog(*device, "id", QDateTime::currentDateTime());
    // In the second case, HLState 1 gives an alarm.
    EXPECT_EQ(log.alarmState, 0);                         // state 2 is not an alarm
    EXPECT_EQ(log.startTime, chart_fixture::baseTime());  // no StartTime: first reading
    // The fixture serial SN0001 and the travel number T7 set by loggerWithStatistics, joined by an
    // underscore.
    EXPECT_EQ(log.logName, QStringLiteral("SN0001_T7"));
    EXPECT_EQ(log.recordCount, 3);
    EXPECT_EQ(log.logid, QStringLiteral("id"));
    EXPECT_FALSE(log.data.isEmpty());

    // An explicit StartTime replaces the first reading's time.
    const QDateTime started(QDate(2024, 2, 1), QTime(0, 0), Qt::UTC);
    device = loggerWithStatistics(false, 0, [&](DeviceStatistics& s) {
        s.HLState = 1;
        s.StartTime = started;
    });
    log = SavedReads::makeDeviceLog(*device, "id", QDateTime::currentDateTime());
    EXPECT_EQ(log.alarmState, 1);
    EXPECT_EQ(log.startTime, started);
}

TEST_F(SavedReadsTest, SavingTwiceMakesTwoRowsAndTheLoggerNamesTheSecond) {
    const auto device = loggerWithStatistics(false, 0, [](DeviceStatistics&) {});
    int answered = 0;
    bool allSaved = true;
    // Counts completions and ANDs their results, so one failed save leaves allSaved false.
    const auto done = [&](bool saved) {
        ++answered;
        allSaved = allSaved && saved;
    };
    ASSERT_TRUE(SavedReads::saveDeviceLog(device, true, nullptr, Database::sharedInstance(), done));
    const QString first = device->logid();
    ASSERT_TRUE(SavedReads::saveDeviceLog(device, true, nullptr, Database::sharedInstance(), done));
    const QString second = device->logid();
    // Set before the background save: usable at once.
    EXPECT_EQ(second.size(), 36);
    // Each save gives the device a new logid before it writes, so the second row does not
    // overwrite the first.
    EXPECT_NE(first, second);
    waitFor(answered, 2);
    EXPECT_TRUE(allSaved);

    QList<DeviceLog> rows = Database::sharedInstance().fetchAll<DeviceLog>();
    // Sorted by rowId so the rows are compared in insertion order, whatever order fetchAll
    // returns.
    std::sort(rows.begin(), rows.end(),
              [](const DeviceLog& a, const DeviceLog& b) { return a.rowId < b.rowId; });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].logid, first);
    EXPECT_EQ(rows[1].logid, second);
    EXPECT_EQ(savedAuditEntries(), 2);
    // One success alert per save from the recording presenter.
    EXPECT_EQ(alerts_.count(QStringLiteral("数据保存成功")), 2);
}

// The archive is written in the background, but of the read as it was when the save was asked
// for: a configuration edited in place and readings that come afterwards do not reach it.
TEST_F(SavedReadsTest, SaveKeepsTheReadAsItWasWhenAsked) {
    // A type from the archive registry, so Device::unarchive can rebuild the saved row as the same
    // class, as checked by typeid below.
    const auto factory = ArchiveClassRegistry::sharedInstance().factory(QStringLiteral("KIV3"));
    ASSERT_TRUE(factory);
    const auto device = std::dynamic_pointer_cast<Device>(factory());
    ASSERT_TRUE(device);
    device->updateConfig([](DeviceConfig& config) { config.Serial = QStringLiteral("BEFORE"); });
    // 3000 readings one minute apart, with temperatures cycling from 20 to 29.
    for (int i = 0; i < 3000; ++i) {
        ReadingRow reading;
        reading.setUtcMsecs(1'700'000'000'000LL + i * 60'000LL);
        reading.setTemperature(20.0f + float(i % 10));
        device->appendReading(reading);
    }
    int answered = 0;
    ASSERT_TRUE(SavedReads::saveDeviceLog(device, false, nullptr, Database::sharedInstance(),
                                          [&](bool) { ++answered; }));
    // Edited in place after saveDeviceLog has returned but before its completion, so only a copy
    // taken when the save was asked for keeps BEFORE.
    device->config()->Serial = QStringLiteral("AFTER");  // as the configuration screens edit it
    ReadingRow late;
    late.setUtcMsecs(1'800'000'000'000LL);
    device->appendReading(late);
    waitFor(answered, 1);

    const QList<DeviceLog> rows = Database::sharedInstance().fetchAll<DeviceLog>();
    ASSERT_EQ(rows.size(), 1);
    // The late reading is left out of the saved row and archive (3000) but is still on the live
    // device (3001).
    EXPECT_EQ(rows[0].recordCount, 3000);
    const auto saved = Device::unarchive(rows[0].data);
    ASSERT_TRUE(saved);
    EXPECT_EQ(typeid(*saved), typeid(*device));
    EXPECT_EQ(saved->config()->Serial, QStringLiteral("BEFORE"));
    EXPECT_EQ(saved->recordCount(), 3000);
    EXPECT_EQ(device->recordCount(), 3001);
}

TEST_F(SavedReadsTest, FailedSaveShowsAnErrorAndWritesNoAuditEntry) {
    // A Database that is never opened, so the background write fails.
    Database closed(dir_.filePath("never-opened.db"));
    const auto device = loggerWithStatistics(false, 0, [](DeviceStatistics&) {});
    int answered = 0;
    bool result = true;
    // saveDeviceLog still returns true: the failure only shows in the completion result and the
    // alert.
    ASSERT_TRUE(SavedReads::saveDeviceLog(device, true, nullptr, closed, [&](bool saved) {
        ++answered;
        result = saved;
    }));
    waitFor(answered, 1);
    EXPECT_FALSE(result);
    // The only alert is the failure text; no success alert comes before it.
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("数据保存失败")});
    EXPECT_EQ(savedAuditEntries(), 0);
}

TEST_F(SavedReadsTest, LoggerWithoutReadingsIsNotSaved) {
    auto device = logger(QStringLiteral("KIV-3"), false, {});
    // A logger without readings is refused at once: false, no logid assigned, no row and no audit
    // entry.
    EXPECT_FALSE(SavedReads::saveDeviceLog(device, true, nullptr, Database::sharedInstance()));
    EXPECT_TRUE(device->logid().isEmpty());
    EXPECT_TRUE(Database::sharedInstance().flush());
    EXPECT_TRUE(Database::sharedInstance().fetchAll<DeviceLog>().isEmpty());
    EXPECT_EQ(savedAuditEntries(), 0);
}

// Three rows are written with insertAndWait, plus a corrupt one from the fixture. A list fetch
// without archives is then opened in ticked order, and openDeviceLogs must load the archives
// itself, keep that order and leave out the corrupt row.
TEST_F(SavedReadsTest, OpeningKeepsTickOrderAndSkipsACorruptArchive) {
    Database& db = Database::sharedInstance();
    QStringList ids;
    for (const char* serial : {"A", "B", "C"}) {
        auto device = loggerWithStatistics(false, 0, [](DeviceStatistics&) {});
        device->updateConfig([serial](DeviceConfig& c) { c.Serial = QString::fromLatin1(serial); });
        DeviceLog log = SavedReads::makeDeviceLog(*device, serial, QDateTime::currentDateTime());
        ASSERT_TRUE(db.insertAndWait(log).has_value());
    }
    ASSERT_TRUE(db.insertAndWait(saved_read_fixture::corrupt()).has_value());

    // A list fetch, as the picker makes it: no archives loaded.
    const QList<DeviceLog> listed =
        db.fetch<DeviceLog>(DeviceLog::fetchRequest().sorted("logid", true).withoutBulky());
    ASSERT_EQ(listed.size(), 4);
    for (const DeviceLog& row : listed) EXPECT_TRUE(row.data.isEmpty());
    // Indexes follow the ascending logid sort, in which the corrupt row comes last.
    const QList<DeviceLog> ticked{listed[2], listed[3], listed[0], listed[1]};  // C, X, A, B

    QStringList skipped;
    // The listed rows carry no data, so each device is built from an archive fetched here, and the
    // names of rows that fail go into skipped.
    const QList<std::shared_ptr<Device>> devices = SavedReads::openDeviceLogs(ticked, db, &skipped);
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[0]->logid(), QStringLiteral("C"));
    EXPECT_EQ(devices[1]->logid(), QStringLiteral("A"));
    EXPECT_EQ(devices[2]->logid(), QStringLiteral("B"));
    EXPECT_EQ(devices[1]->config()->Serial, QStringLiteral("A"));
    EXPECT_EQ(devices[0]->RecordList().size(), 3u);
    // An opened read is not a live device, and each read gets its own identifier even though all
    // three share the fixture's serial setup.
    EXPECT_FALSE(devices[0]->isDevice());
    EXPECT_NE(devices[0]->identifier(), devices[1]->identifier());
    // The corrupt row is reported by the name broken_1 and not opened.
    EXPECT_EQ(skipped, QStringList{QStringLiteral("broken_1")});
}
