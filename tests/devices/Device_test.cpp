/*
 * Tests Device with GoogleTest. They cover keyed archiving and restore of a logger with its
 * configuration, statistics, readings, tags, signatures and audit entries, the computed capability
 * answers, the factory that opens loggers through replaceable HID and serial openers, and the
 * end-of-download path with its progress delegate, notification and compliance audit entry.
 * TestLogger is registered under its archive class name once per suite, so restored archives come
 * back as that subclass. UnknownLogger stays unregistered so its archives are rejected. Scoped
 * helpers swap global state (transport openers, the shared database, the "fda" setting) for one
 * test and put it back when they go out of scope.
 */
#include "devices/Device.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/ArchiveClassRegistry.h"
#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "support/DeviceConfigFixture.h"
#include "support/RawKeyedArchive.h"
#include "support/ScriptedArchivable.h"
#include "until/audit/Constants.h"

namespace {

using namespace std::chrono_literals;

// A stand-in for a model class: constant capability answers and its own stored class name.
class TestLogger : public Device {
  public:
    QStringList archiveClassHierarchy() const override {
        // The first name is what the archive stores as the class to recreate, and it matches the
        // name registered in SetUpTestSuite; the rest is the chain of names written after it.
        return {"QuillTestLogger", "UsbDevice", "Device", "NSObject"};
    }
    QString deviceName() const override { return QStringLiteral("Test-Logger 9"); }
    bool hasHumidity() const override { return true; }
    int32_t deviceCapaticy() const override { return 32000; }
    int32_t tempMax() const override { return 200; }
    bool isSupportShadowData() const override { return true; }
    int32_t alarmNoMax() const override { return 400; }
    int32_t alarmNoMin() const override { return -400; }
};

// A model class nobody registered: its archives name a class the reader does not know.
class UnknownLogger : public Device {
  public:
    // Because this first name is never registered, Device::unarchive cannot build an object from
    // such an archive and must fail.
    QStringList archiveClassHierarchy() const override {
        return {"QuillUnregisteredLogger", "Device", "NSObject"};
    }
};

class DeviceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Registering once per suite lets every test's unarchive rebuild a TestLogger. Without
        // this, restores would come back null or as another class, and the dynamic_pointer_cast
        // checks would fail.
        ArchiveClassRegistry::sharedInstance().registerClass(
            "QuillTestLogger", [] { return std::make_shared<TestLogger>(); });
    }
};

QDateTime at(int i) {
    // Each step is 600,000 ms, which is ten minutes, so at(0) and at(7) are seventy minutes apart,
    // at(-10) falls a hundred minutes before at(0), and dates grow strictly with i.
    return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL + i * 600'000LL, Qt::UTC);
}

DeviceDataRecordPtr reading(int i) {
    auto r = std::make_shared<DeviceDataRecord>();
    r->date = at(i);
    // Temperature is 20 plus a tenth of i, so reading(7) holds 20.7.
    r->Temperature = 20.0f + static_cast<float>(i) / 10.0f;
    // Humidity is set only when i is not a multiple of 3; reading(3) and reading(42) therefore
    // leave it empty, which tests that an absent value survives archiving.
    if (i % 3) r->Humidity = 50.5f;
    // Every fifth reading, including reading(0), is marked low battery, so both boolean values
    // appear in the list.
    r->isLowBattery = i % 5 == 0;
    // The low byte of i becomes the status bits, so readings 0 to 99 carry 100 different patterns.
    r->setStatusBits(static_cast<uint8_t>(i & 0xFF));
    return r;
}

// A logger as a finished USB read leaves it, with an archive's extras.
std::shared_ptr<TestLogger> filledLogger() {
    auto logger = std::make_shared<TestLogger>();
    auto config = std::make_shared<DeviceConfig>(config_fixture::fullyPopulatedConfig());
    // A known password lets the restore tests prove that it is dropped from a logger archive but
    // kept when the configuration is archived alone.
    config->Password = QStringLiteral("123456");
    logger->setConfig(config);

    auto stats = std::make_shared<DeviceStatistics>();
    stats->StartTime = at(-10);
    stats->StartRecordTime = at(0);
    stats->StopRecordTime = at(99);
    stats->RecordCount = 100;
    stats->MaxTemp = 29.9f;
    stats->TH1State = 1;
    stats->TH3StartTime = at(7);
    stats->TL2Times = 600;
    stats->HLCount = 4;
    stats->tempAlarmRecord = reading(7);
    stats->lastRecord = reading(99);
    // The statistics also point at the configuration, yet a restored logger's statistics have no
    // config, so this link is not archived.
    stats->config = config;
    logger->setStatistics(stats);

    std::vector<DeviceDataRecordPtr> records;
    for (int i = 0; i < 100; ++i) records.push_back(reading(i));
    logger->setRecordList(records);
    // Tags are separate copies of readings 3 and 42, and they must come back in this order.
    logger->appendTagRecord(reading(3));
    logger->appendTagRecord(reading(42));

    auto label = std::make_shared<DeviceLabelModel>();
    label->logid = "LOG-1";
    label->label = "审核";
    label->username = "admin";
    label->name = "管理员";
    label->createTime = at(200);
    logger->setDeviceLabel({label});
    auto entry = std::make_shared<UserLogModel>();
    entry->createTime = at(201);
    entry->detail = "Test-Logger 9读取数据";
    entry->opt = "读取数据";
    entry->opttype = 17;
    entry->type = 1;
    entry->username = "admin";
    // The entry's logid and loginid are set so the restore test can show that neither is archived;
    // both come back empty.
    entry->logid = "not stored";
    entry->loginid = "not stored either";
    logger->setUserLog({entry});

    // Everything from here down describes the live USB connection, and none of it survives an
    // archive round trip.
    logger->setPid(0x3006);
    logger->setVid(0x0416);
    logger->setIsDevice(true);
    logger->setIsConnecting(true);
    logger->setLocation(0x14200000);
    logger->setIdentifier("A-LIVE-ID");
    logger->setLogid("LOG-1");
    return logger;
}

void expectSameReadings(const std::vector<DeviceDataRecordPtr>& a,
                        const std::vector<DeviceDataRecordPtr>& b) {
    // ASSERT ends this helper early on a size mismatch, so the loop below never indexes past the
    // shorter list.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i]->date, b[i]->date);
        EXPECT_EQ(a[i]->Temperature, b[i]->Temperature);
        // Humidity is compared as a possibly empty value, so an empty value on one side only is a
        // mismatch.
        EXPECT_EQ(a[i]->Humidity, b[i]->Humidity);
        EXPECT_EQ(a[i]->isLowBattery, b[i]->isLowBattery);
        EXPECT_EQ(a[i]->statusBits(), b[i]->statusBits());
    }
}

TEST_F(DeviceTest, ANewLoggerIsEmpty) {
    Device d;
    // A fresh Device already owns a configuration and statistics object, so callers can use
    // config() and statistics() without null checks.
    EXPECT_TRUE(d.config());
    EXPECT_TRUE(d.statistics());
    EXPECT_FALSE(d.hasRecords());
    EXPECT_TRUE(d.TagRecordList().empty());
    EXPECT_FALSE(d.isDevice() || d.isConnecting() || d.isReadShadowData() || d.hasHumidity());
    // This checks only that the three values add up to zero.
    EXPECT_EQ(d.pid() + d.vid() + d.location(), 0);
    EXPECT_TRUE(d.identifier().isEmpty());
    EXPECT_FALSE(d.version());
    EXPECT_FALSE(d.delegate());
}

TEST_F(DeviceTest, ArchiveRestoresTheModelClassWithItsData) {
    const auto original = filledLogger();
    // archivedData is taken from the live logger; the end of this test checks that doing so
    // changed neither its password nor its version.
    const QByteArray data = original->archivedData();

    const auto restored = Device::unarchive(data);
    ASSERT_TRUE(restored);
    // The cast succeeds only because the archive's stored class name led the registry to build a
    // TestLogger.
    auto model = std::dynamic_pointer_cast<TestLogger>(restored);
    ASSERT_TRUE(model) << "restored as the model class, not as a bare Device";
    EXPECT_EQ(model->deviceName(), "Test-Logger 9");
    EXPECT_TRUE(model->hasHumidity());
    EXPECT_EQ(model->deviceCapaticy(), 32000);
    EXPECT_EQ(model->alarmNoMax(), 400);
    // The restored object reports the same class chain, so archiving it again would store the same
    // class name.
    EXPECT_EQ(model->archiveClassHierarchy(), original->archiveClassHierarchy());

    // Nothing of the connection travels.
    EXPECT_EQ(restored->version(), 1);
    // Restored loggers start disconnected: no USB ids, location, identifier, logid or delegate,
    // whatever the live logger had.
    EXPECT_FALSE(restored->isDevice());
    EXPECT_FALSE(restored->isConnecting());
    EXPECT_EQ(restored->pid(), 0);
    EXPECT_EQ(restored->vid(), 0);
    EXPECT_EQ(restored->location(), 0);
    EXPECT_TRUE(restored->identifier().isEmpty());
    EXPECT_TRUE(restored->logid().isEmpty());
    EXPECT_FALSE(restored->delegate());

    // Configuration: every archived value but the logger password.
    auto expectedConfig = config_fixture::fieldTexts(*original->config()->copy());
    // fieldTexts turns each configuration field into comparable text; the password is the only
    // field expected to differ, showing as absent after the restore.
    expectedConfig["Password"] = "absent";
    EXPECT_EQ(config_fixture::fieldTexts(*restored->config()), expectedConfig);

    // Statistics, with the recording's start time.
    const auto stats = restored->statistics();
    EXPECT_EQ(stats->StartTime, at(-10));
    EXPECT_EQ(stats->StartRecordTime, at(0));
    EXPECT_EQ(stats->StopRecordTime, at(99));
    EXPECT_EQ(stats->RecordCount, 100);
    EXPECT_EQ(stats->MaxTemp, 29.9f);
    EXPECT_EQ(stats->TH1State, 1);
    EXPECT_EQ(stats->TH3StartTime, at(7));
    EXPECT_EQ(stats->TL2Times, 600);
    EXPECT_EQ(stats->HLCount, 4);
    // The alarm reading is a nested object inside the statistics, so its date proves that nested
    // objects restore too.
    ASSERT_TRUE(stats->tempAlarmRecord);
    EXPECT_EQ(stats->tempAlarmRecord->date, at(7));
    EXPECT_FALSE(stats->config);

    // Readings (with their status bits) and tags, in order.
    expectSameReadings(restored->RecordList(), original->RecordList());
    expectSameReadings(restored->TagRecordList(), original->TagRecordList());

    // Signatures and audit entries.
    const auto labels = restored->deviceLabel();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->logid, "LOG-1");
    EXPECT_EQ(labels[0]->label, "审核");
    EXPECT_EQ(labels[0]->username, "admin");
    EXPECT_EQ(labels[0]->name, "管理员");
    EXPECT_EQ(labels[0]->createTime, at(200));
    const auto log = restored->userLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]->createTime, at(201));
    EXPECT_EQ(log[0]->detail, "Test-Logger 9读取数据");
    EXPECT_EQ(log[0]->opt, "读取数据");
    EXPECT_EQ(log[0]->opttype, 17);
    EXPECT_EQ(log[0]->type, 1);
    EXPECT_EQ(log[0]->username, "admin");
    // These two fields were set on the live entry but are not stored, so they come back empty.
    EXPECT_FALSE(log[0]->logid);
    EXPECT_FALSE(log[0]->loginid);

    // Archiving changed nothing on the live logger.
    EXPECT_EQ(original->config()->Password, "123456");
    // version() stays empty on the live logger even though the archive holds version 1, so
    // archiving writes the number without setting it on the logger.
    EXPECT_FALSE(original->version());
}

TEST_F(DeviceTest, StoredKeysOfALoggerArchive) {
    // rootEntryKinds lists each key at the archive's root with the kind of value it refers to.
    // This checks the stored layout, not just whether a round trip works.
    const auto kinds = raw_archive::rootEntryKinds(filledLogger()->archivedData());
    const QMap<QString, QString> expected{
        {"$class", "uid:dict"},     {"config", "uid:dict"},     {"statistics", "uid:dict"},
        {"RecordList", "uid:dict"}, {"version", "uid:integer"}, {"TagRecordList", "uid:dict"},
        {"label", "uid:dict"},      {"log", "uid:dict"},
    };
    EXPECT_EQ(kinds, expected);

    // A logger without signatures or audit entries leaves those two keys out.
    const auto plain = raw_archive::rootEntryKinds(TestLogger().archivedData());
    // Labels and the audit log are written only when they are non-empty, while the version and
    // record list are always present.
    EXPECT_FALSE(plain.contains("label"));
    EXPECT_FALSE(plain.contains("log"));
    EXPECT_EQ(plain.value("version"), "uid:integer");
    EXPECT_EQ(plain.value("RecordList"), "uid:dict");
}

TEST_F(DeviceTest, AnIncompleteReadSaysSoInItsArchive) {
    TestLogger logger;
    // A logger with no read failure writes no readIncomplete key.
    EXPECT_FALSE(raw_archive::rootEntryKinds(logger.archivedData()).contains("readIncomplete"));

    // The text built from the failure must include 400 and the message, and it travels through the
    // archive unchanged.
    logger.setReadFailure(Device::ReadFailure{1000, 400, "the logger stopped answering"});
    const QString text = logger.readIncompleteText();
    EXPECT_TRUE(text.contains("400") && text.contains("the logger stopped answering"));
    EXPECT_TRUE(raw_archive::rootEntryKinds(logger.archivedData()).contains("readIncomplete"));
    const auto restored = Device::unarchive(logger.archivedData());
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->readIncompleteText(), text);

    // A complete read of the same logger clears the mark.
    logger.setReadFailure(std::nullopt);
    EXPECT_TRUE(logger.readIncompleteText().isEmpty());
}

TEST_F(DeviceTest, PasswordTravelsOnlyInAConfigurationArchivedAlone) {
    const auto logger = filledLogger();
    const auto restoredLogger = Device::unarchive(logger->archivedData());
    ASSERT_TRUE(restoredLogger);
    EXPECT_FALSE(restoredLogger->config()->Password);
    // Only the password value is dropped; the flag that enables it is still archived.
    EXPECT_EQ(restoredLogger->config()->isPasswordEnable, logger->config()->isPasswordEnable);

    // Archiving the configuration as the root object keeps the password, so it is dropped only
    // when the configuration is nested in a logger archive.
    const auto alone = KeyedUnarchiver::unarchive<DeviceConfig>(
        KeyedArchiver::archivedDataWithRootObject(*logger->config()));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->Password, "123456");
}

TEST_F(DeviceTest, ArchiveWithReplacedContentLeavesTheLoggerAlone) {
    const auto logger = filledLogger();
    auto entry = std::make_shared<UserLogModel>();
    entry->detail = "run entry";
    // Each ArchiveContent field that is set replaces the logger's own list in the archive only;
    // fields left unset are taken from the logger.
    Device::ArchiveContent content;
    content.RecordList = std::vector<DeviceDataRecordPtr>{reading(10), reading(11)};
    content.userLog = std::vector<UserLogModelPtr>{entry};
    // An explicitly empty list still counts as a replacement, so the archive has no signatures
    // even though the logger holds one.
    content.deviceLabel = std::vector<DeviceLabelModelPtr>{};

    const auto restored = Device::unarchive(logger->archivedData(content));
    ASSERT_TRUE(restored);
    expectSameReadings(restored->RecordList(), *content.RecordList);
    ASSERT_EQ(restored->userLog().size(), 1u);
    EXPECT_EQ(restored->userLog()[0]->detail, "run entry");
    EXPECT_TRUE(restored->deviceLabel().empty());
    EXPECT_EQ(restored->TagRecordList().size(), 2u);      // not replaced
    // Only the readings are replaced, so the statistics still report 100 recordings while the
    // restored list holds just two.
    EXPECT_EQ(restored->statistics()->RecordCount, 100);  // statistics of all readings

    // The live logger still has all 100 readings, its audit entry and its signature.
    EXPECT_EQ(logger->recordCount(), 100);
    EXPECT_EQ(logger->userLog().size(), 1u);
    EXPECT_EQ(logger->deviceLabel().size(), 1u);
}

TEST_F(DeviceTest, BareDeviceArchiveAndMissingKeys) {
    // "Device" itself is a known class; an archive with only a version restores with empty
    // records in place of the missing ones.
    const ScriptedArchivable sparse({"Device", "NSObject"},
                                    [](KeyedArchiver& c) { c.encodeIntNumber("version", 1); });
    const auto restored = Device::unarchive(KeyedArchiver::archivedDataWithRootObject(sparse));
    ASSERT_TRUE(restored);
    // With "Device" as the stored class, the restore builds a plain Device rather than a
    // registered model.
    EXPECT_EQ(restored->archiveClassHierarchy().first(), "Device");
    EXPECT_EQ(restored->version(), 1);
    ASSERT_TRUE(restored->config());
    ASSERT_TRUE(restored->statistics());
    EXPECT_FALSE(restored->config()->Serial);
    EXPECT_FALSE(restored->statistics()->RecordCount);
    EXPECT_FALSE(restored->hasRecords());
    EXPECT_FALSE(restored->isDoubleTemp());  // capability answers work on it
}

TEST_F(DeviceTest, RejectsUnknownClassesAndWrongValueTypes) {
    QString error;
    // The error text is filled on failure, so callers can report why the archive was rejected.
    EXPECT_FALSE(Device::unarchive(UnknownLogger().archivedData(), &error));
    EXPECT_FALSE(error.isEmpty());

    struct Case {
        const char* name;
        std::function<void(KeyedArchiver&)> encode;
    };
    const Case cases[] = {
        {"version as text", [](KeyedArchiver& c) { c.encodeText("version", QString("1")); }},
        {"config as text", [](KeyedArchiver& c) { c.encodeText("config", QString("x")); }},
        {"statistics of the wrong class",
         [](KeyedArchiver& c) {
             // This is a static local so the capture-free lambda can pass its address to the
             // archiver; a record here is the wrong class for the statistics key.
             static const DeviceDataRecord record;
             c.encodeObject("statistics", &record);
         }},
        {"readings holding configurations",
         [](KeyedArchiver& c) {
             static const auto config = std::make_shared<DeviceConfig>();
             // A list of objects of the wrong class under RecordList has to be rejected, not
             // turned into readings.
             c.encodeObjectList("RecordList", std::vector<std::shared_ptr<DeviceConfig>>{config});
         }},
        {"audit entries as text", [](KeyedArchiver& c) { c.encodeText("log", QString("x")); }},
        {"signatures holding readings",
         [](KeyedArchiver& c) {
             c.encodeObjectList("label", std::vector<DeviceDataRecordPtr>{reading(1)});
         }},
    };
    // Each case builds an otherwise valid Device archive that differs in one key, so the type
    // check for that key alone decides the outcome.
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const ScriptedArchivable bad({"Device", "NSObject"}, tc.encode);
        EXPECT_FALSE(Device::unarchive(KeyedArchiver::archivedDataWithRootObject(bad)));
    }

    // Not an archive at all, and an archive whose root is not a logger.
    EXPECT_FALSE(Device::unarchive(QByteArray("bplist00 but not really")));
    // A well-formed archive whose root is a configuration is not a logger and is rejected.
    EXPECT_FALSE(Device::unarchive(KeyedArchiver::archivedDataWithRootObject(DeviceConfig{})));
}

TEST_F(DeviceTest, ComputedCapabilityAnswers) {
    struct SensorCase {
        std::optional<int> sensorType;
        bool doubleTemp;
    };
    // Of the sensor types tried, only 23 and 21 count as double temperature; 22, 19 and an unset
    // type do not.
    for (const SensorCase& c : {SensorCase{23, true}, SensorCase{21, true}, SensorCase{22, false},
                                SensorCase{19, false}, SensorCase{std::nullopt, false}}) {
        Device d;
        d.config()->sensorType = c.sensorType;
        EXPECT_EQ(d.isDoubleTemp(), c.doubleTemp) << c.sensorType.value_or(-1);
    }

    // Indexed by protocol version: versions 1 to 3 allow alarm numbers up to 400, while 0 and 4
    // allow 300. The minimum is always the negative of the maximum.
    const int expectedMax[] = {300, 400, 400, 400, 300};
    for (uint64_t protocol = 0; protocol <= 4; ++protocol) {
        Device d;
        d.config()->protolVer = protocol;
        EXPECT_EQ(d.alarmNoMax(), expectedMax[protocol]) << protocol;
        EXPECT_EQ(d.alarmNoMin(), -expectedMax[protocol]) << protocol;
    }

    Device d;
    EXPECT_FALSE(d.versionSensor());
    // Setting comProtolVer to 1 is enough to turn versionSensor on for a device that starts with
    // it off.
    d.config()->comProtolVer = 1;
    EXPECT_TRUE(d.versionSensor());

    const QList<DictEntry> options{{19, "a"}, {21, "b"}};
    // With this configuration, filterDict returns both sensor options unchanged and in their
    // original order.
    EXPECT_EQ(d.filterDict("sensor", options), options);
}

// ---- factory ----

// Installs fake transports for one test and puts the previous ones back.
class FakeTransports {
  public:
    // The current openers are saved before the fakes replace them, and the destructor puts them
    // back, so other tests keep whatever transports were installed.
    FakeTransports(Device::HidOpener hid, Device::ComOpener com)
        : saved_(Device::transportFactories()) {
        Device::setTransportFactories(std::move(hid), std::move(com));
    }
    ~FakeTransports() { Device::setTransportFactories(saved_.first, saved_.second); }

  private:
    std::pair<Device::HidOpener, Device::ComOpener> saved_;
};

TEST_F(DeviceTest, FactoryOpensAUsbLoggerThroughTheHidTransport) {
    int hidCalls = 0, comCalls = 0;
    int seenPid = 0, seenVid = 0;
    uint32_t seenLocation = 0;
    std::string seenPath;
    FakeTransports fake(
        [&](int pid, int vid, uint32_t location, const char* path) -> std::shared_ptr<Device> {
            ++hidCalls;
            seenPid = pid;
            seenVid = vid;
            seenLocation = location;
            // A null path is recorded as an empty string so the comparison below stays well
            // defined.
            seenPath = path ? path : "";
            return std::make_shared<TestLogger>();
        },
        [&]() -> std::shared_ptr<Device> {
            ++comCalls;
            return nullptr;
        });

    // The location goes through an unsigned parameter, and the logger's location is read back
    // through a cast to uint32_t, so values above INT32_MAX must keep every bit.
    const uint32_t location = 0x80140000u;  // above INT32_MAX: stored bit for bit
    // A third argument of 1 chooses the HID opener and passes it the ids, location and path; the
    // serial opener must not run.
    const auto logger = Device::createDevice(0x3006, 0x0416, 1, location, "/dev/hidraw3");
    ASSERT_TRUE(logger);
    EXPECT_TRUE(std::dynamic_pointer_cast<TestLogger>(logger));
    EXPECT_EQ(hidCalls, 1);
    EXPECT_EQ(comCalls, 0);
    EXPECT_EQ(seenPid, 0x3006);
    EXPECT_EQ(seenVid, 0x0416);
    EXPECT_EQ(seenLocation, location);
    EXPECT_EQ(seenPath, "/dev/hidraw3");

    // The factory marks the logger as a connected device and gives it the ids it was called with.
    EXPECT_EQ(logger->pid(), 0x3006);
    EXPECT_EQ(logger->vid(), 0x0416);
    EXPECT_TRUE(logger->isDevice());
    EXPECT_TRUE(logger->isConnecting());
    EXPECT_EQ(static_cast<uint32_t>(logger->location()), location);
    static const QRegularExpression uuid(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    // The identifier must be an uppercase UUID; the second call below must produce a different
    // one, so each created logger gets a fresh identifier.
    EXPECT_TRUE(uuid.match(logger->identifier()).hasMatch()) << logger->identifier().toStdString();

    const auto second = Device::createDevice(0x3006, 0x0416, 1, location, "/dev/hidraw3");
    ASSERT_TRUE(second);
    EXPECT_NE(second->identifier(), logger->identifier());
}

TEST_F(DeviceTest, FactoryScansSerialPortsAndKeepsTheBridgeIds) {
    int hidCalls = 0;
    FakeTransports fake(
        [&](int, int, uint32_t, const char*) -> std::shared_ptr<Device> {
            ++hidCalls;
            return nullptr;
        },
        []() -> std::shared_ptr<Device> {
            auto found = std::make_shared<TestLogger>();
            found->setPid(61);  // whatever the transport may have put there
            found->setVid(61);
            return found;
        });
    // A third argument of 0 with a null path goes to the serial opener, which takes no arguments;
    // the HID opener must not run.
    const auto logger = Device::createDevice(0x7523, 0x1A86, 0, 0x00120000u, nullptr);
    ASSERT_TRUE(logger);
    EXPECT_EQ(hidCalls, 0);
    // The factory overwrites the ids the transport set (61) with the ids passed to it, and it also
    // sets the location, the connection flags and an identifier.
    EXPECT_EQ(logger->pid(), 0x7523);
    EXPECT_EQ(logger->vid(), 0x1A86);
    EXPECT_EQ(logger->location(), 0x00120000);
    EXPECT_TRUE(logger->isDevice());
    EXPECT_TRUE(logger->isConnecting());
    EXPECT_FALSE(logger->identifier().isEmpty());
}

TEST_F(DeviceTest, FactoryAnswersNoneWhenTheTransportDoes) {
    {
        FakeTransports fake(
            [](int, int, uint32_t, const char*) { return std::shared_ptr<Device>(); },
            [] { return std::shared_ptr<Device>(); });
        EXPECT_FALSE(Device::createDevice(1, 2, 1, 3, "/dev/hidraw0"));
        EXPECT_FALSE(Device::createDevice(1, 2, 0, 3, nullptr));
    }
    // With no openers installed at all, either path returns null rather than calling an empty
    // function.
    FakeTransports none(nullptr, nullptr);  // transports not installed
    EXPECT_FALSE(Device::createDevice(1, 2, 1, 3, "/dev/hidraw0"));
    EXPECT_FALSE(Device::createDevice(1, 2, 0, 3, nullptr));
}

// ---- download progress and its end ----

class RecordingDelegate : public DeviceDelegate {
  public:
    void readDataProgress(int64_t total, int64_t current) override {
        calls.emplace_back(total, current);
    }
    std::vector<std::pair<int64_t, int64_t>> calls;
};

TEST_F(DeviceTest, ProgressGoesToTheDelegateUntilItIsCleared) {
    TestLogger logger;
    RecordingDelegate delegate;
    // With no delegate, progress reports are dropped, and the earlier report is not queued for a
    // later delegate.
    logger.reportReadDataProgress(10, 1);  // no delegate: nothing happens
    logger.setDelegate(&delegate);
    logger.reportReadDataProgress(10, 6);
    logger.reportReadDataProgress(10, 10);
    // After the delegate is cleared, reports stop reaching it, so only the two calls made while it
    // was set are recorded.
    logger.setDelegate(nullptr);
    logger.reportReadDataProgress(10, 10);
    EXPECT_EQ(delegate.calls, (std::vector<std::pair<int64_t, int64_t>>{{10, 6}, {10, 10}}));
}

TEST_F(DeviceTest, EndOfDownloadPostsTheLoggerOnTheCallingThread) {
    const auto logger = std::make_shared<TestLogger>();
    std::vector<std::shared_ptr<Device>> objects;
    std::vector<std::thread::id> threads;
    // The token is kept in a local until the test ends, so the observer stays registered for both
    // downloads.
    auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::ReadDataFinish, nullptr, [&](const Notification& n) {
            objects.push_back(n.objectAs<std::shared_ptr<Device>>());
            threads.push_back(std::this_thread::get_id());
        });

    bool answer = true;
    std::thread::id worker;
    std::thread download([&] {
        worker = std::this_thread::get_id();
        // readData is called on a worker thread so the test can check which thread posts the
        // notification.
        answer = logger->readData();
    });
    download.join();
    // Called directly on TestLogger, readData returns false, yet it still posts the
    // end-of-download notification.
    EXPECT_FALSE(answer);  // the transports answer for themselves
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0], logger);
    // The observer ran on the worker thread, so the notification is delivered on the thread that
    // posts it, not on the main thread.
    EXPECT_EQ(threads[0], worker);

    logger->readData();  // a second download: a second notification
    // The finish notification is posted on every readData call, not only the first.
    EXPECT_EQ(objects.size(), 2u);
}

// Compliance mode on for one test, with the audit trail in a database of its own.
class ComplianceModeOn {
  public:
    ComplianceModeOn() {
        Database& db = Database::sharedInstance();
        wasOpen_ = db.isOpen();
        previousPath_ = db.path();
        // The shared database is pointed at a file in this object's temporary directory. That
        // directory is a member, so it is created before this constructor body and removed only
        // after the destructor body has restored the previous database.
        opened_ = db.open(dir_.filePath("database.db"));
        // Setting "fda" to true in the default settings is what turns compliance mode on for the
        // code under test.
        QSettings().setValue("fda", true);
    }
    ~ComplianceModeOn() {
        QSettings().remove("fda");
        Database& db = Database::sharedInstance();
        // The earlier state is put back: the previous file is reopened if one was open, and
        // otherwise the database is closed.
        if (wasOpen_) {
            db.open(previousPath_);
        } else {
            db.close();
        }
    }
    bool opened() const { return opened_; }

    // This run's "read data" entries (operation 17).
    QList<UserLog> readDataEntries() const {
        // Writes are flushed first so entries just queued by readData are visible to the query.
        Database::sharedInstance().flush();
        QList<UserLog> result;
        for (const UserLog& row : Database::sharedInstance().fetchWhere<UserLog>(
                 "loginid", Constants::getInstance().loginid())) {
            if (row.opttype == 17) result.append(row);
        }
        return result;
    }

  private:
    QTemporaryDir dir_;
    bool wasOpen_ = false;
    QString previousPath_;
    bool opened_ = false;
};

TEST_F(DeviceTest, EndOfDownloadWritesOneReadDataAuditEntryInComplianceMode) {
    const auto logger = std::make_shared<TestLogger>();
    {
        ComplianceModeOn fda;
        ASSERT_TRUE(fda.opened());
        // Entries already stored under this login are counted first, so the check below measures
        // only what this readData adds.
        const int before = static_cast<int>(fda.readDataEntries().size());
        std::thread download([&] { logger->readData(); });
        download.join();
        const QList<UserLog> entries = fda.readDataEntries();
        ASSERT_EQ(entries.size(), before + 1);
        const UserLog& entry = entries.last();
        EXPECT_EQ(entry.type, 1);
        // The detail is the localized template with its %@ placeholder replaced by the device
        // name, the same text used in the filled logger's audit entry.
        EXPECT_EQ(entry.detail, localizedString("%@读取数据").replace("%@", "Test-Logger 9"));
    }
    // Outside compliance mode the same step records nothing.
    ComplianceModeOn store;
    QSettings().remove("fda");
    const int before = static_cast<int>(store.readDataEntries().size());
    logger->readData();
    // With "fda" removed, readData writes no audit entry even though a database is open.
    EXPECT_EQ(store.readDataEntries().size(), before);
}

// The download thread appends readings, reports progress and replaces the statistics while the
// main thread reads snapshots, moves the location, archives and swaps the delegate. Run under
// ThreadSanitizer (build-tsan) to prove the absence of data races.
TEST_F(DeviceTest, DownloadAndMainThreadShareTheLoggerSafely) {
    const auto logger = std::make_shared<TestLogger>();
    // TempUnits is set before any threads start.
    logger->config()->TempUnits = 0;
    RecordingDelegate first;
    std::atomic<int> secondCalls{0};
    struct CountingDelegate : DeviceDelegate {
        std::atomic<int>* calls;
        void readDataProgress(int64_t, int64_t) override { ++*calls; }
    } second;
    second.calls = &secondCalls;
    logger->setDelegate(&first);

    std::atomic<int> finished{0};
    auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationName::ReadDataFinish, nullptr, [&](const Notification&) { ++finished; });

    // 1,200 readings in chunks of six give 200 appends. With i stepping by 6, the check i % 120 ==
    // 0 holds for i = 0, 120, … 1080, so the statistics are replaced ten times.
    constexpr int kTotal = 1200;
    std::atomic<bool> readerRunning{false};
    std::thread download([&] {
        while (!readerRunning.load()) std::this_thread::yield();
        // The list is cleared before appending so the final count is exactly kTotal, whatever the
        // logger held before.
        logger->clearRecordList();
        for (int i = 0; i < kTotal; i += 6) {
            std::this_thread::sleep_for(20us);  // let the reader interleave with every chunk
            std::vector<DeviceDataRecordPtr> chunk;
            for (int j = i; j < i + 6; ++j) chunk.push_back(reading(j));
            logger->appendRecords(chunk);
            logger->reportReadDataProgress(kTotal, logger->recordCount());
            if (i % 120 == 0) {
                logger->updateStatistics([&](DeviceStatistics& s) { s.RecordCount = i; });
            }
        }
        logger->setTagRecordList({reading(1)});
        // readData posts the finish notification that ends the reader loop, after all readings and
        // tags are in place.
        logger->readData();
    });

    int64_t lastSeen = 0;
    bool ordered = true;
    int rounds = 0;
    readerRunning = true;
    // The counter is atomic because the observer runs on the download thread while this loop reads
    // it.
    while (finished.load() == 0) {
        ++rounds;
        const auto snapshot = logger->RecordList();
        // Each snapshot must be at least as long as the one before, and its dates must rise
        // strictly. A snapshot taken in the middle of an append would break one of these checks.
        if (static_cast<int64_t>(snapshot.size()) < lastSeen) ordered = false;
        lastSeen = static_cast<int64_t>(snapshot.size());
        for (size_t k = 1; k < snapshot.size(); ++k) {
            if (*snapshot[k - 1]->date >= *snapshot[k]->date) ordered = false;
        }
        (void)logger->hasRecords();
        (void)logger->statistics()->RecordCount;
        (void)logger->isDoubleTemp();
        // The location flips between -1 and 7 on each round, so writes to it overlap with the
        // download thread's use of the logger.
        logger->setLocation(logger->location() == -1 ? 7 : -1);
        const QByteArray data = logger->archivedData();
        EXPECT_FALSE(data.isEmpty());
        // The delegate is swapped while progress reports may be arriving; odd snapshot sizes
        // choose the counting delegate.
        logger->setDelegate(lastSeen % 2 ? static_cast<DeviceDelegate*>(&second) : &first);
    }
    download.join();
    logger->setDelegate(nullptr);

    EXPECT_TRUE(ordered);
    // More than one round shows the reader really ran while the download was going on.
    EXPECT_GT(rounds, 1);
    EXPECT_EQ(logger->recordCount(), kTotal);
    EXPECT_EQ(finished.load(), 1);
    const auto restored = Device::unarchive(logger->archivedData());
    ASSERT_TRUE(restored);
    // An archive taken after the download restores all 1,200 readings.
    EXPECT_EQ(restored->recordCount(), kTotal);
}

}  // namespace
