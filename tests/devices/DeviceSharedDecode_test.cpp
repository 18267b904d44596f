// The readings of a long saved read may be shared out among helper threads while its archive is
// decoded. Whatever the number of threads, the logger must come back the same to the bit, the
// statistics' alarm reading must still be the very record the store shares, and a damaged
// reading must refuse the archive with the same reason.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>
#include <memory>

#include "base/ArchiveClassRegistry.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/LoggerModels.h"
#include "devices/ReadingStore.h"
#include "devices/UserLogModel.h"

namespace {

constexpr int kReadings = 70'000;
constexpr int kAlarmRow = 47'321;
constexpr int kDamagedRow = 53'456;
constexpr float kDamagedValue = 123.25f;  // held by that reading alone

// A serial logger of 70,000 readings written in several layouts: every fifth with status bits,
// every seventh on a low battery, every 97th without humidity, one without a temperature; the
// statistics' temperature alarm is one of the readings, archived once and referred to twice.
std::shared_ptr<Device> longRead() {
    LoggerModels::registerArchiveClasses();
    const auto device = std::dynamic_pointer_cast<Device>(
        ArchiveClassRegistry::sharedInstance().factory(QStringLiteral("KIV3"))());
    auto config = std::make_shared<DeviceConfig>();
    config->Serial = QStringLiteral("SN000042");
    config->Interval = 60;
    device->setConfig(config);
    const qint64 start = QDateTime(QDate(2025, 3, 30), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    ReadingStore rows;
    for (int i = 0; i < kReadings; ++i) {
        ReadingRow row;
        row.setUtcMsecs(start + qint64(i) * 60'000);
        row.setTemperature(i == 9'999 ? std::nullopt : std::optional<float>(float(i % 400) / 10));
        if (i == kDamagedRow) row.setTemperature(kDamagedValue);
        if (i % 97 != 0) row.setHumidity(float(i % 1000) / 10);
        if (i % 5 == 0) row.setStatusBits(uint8_t(i % 256));
        row.setLowBattery(i % 7 == 0);
        rows.push_back(row);
    }
    auto alarm = rows[kAlarmRow].toRecord();
    rows.shareRecord(kAlarmRow, alarm);
    auto statistics = std::make_shared<DeviceStatistics>();
    statistics->tempAlarmRecord = alarm;
    device->setStatistics(statistics);
    device->setReadings(std::move(rows));
    return device;
}

// The archive with the damaged reading's real (held by that reading alone) made an object of a
// type no property list has.
QByteArray withDamagedReading(QByteArray archive) {
    uchar real[9] = {0x23};
    qToBigEndian(double(kDamagedValue), real + 1);
    const qsizetype at = archive.indexOf(QByteArray(reinterpret_cast<const char*>(real), 9));
    if (at >= 0) archive[at] = char(0x73);
    return archive;
}

// The long read with an audit entry, archived after the readings: its class is described last,
// in the stretch the last helper looks through.
QByteArray longReadWithAuditEntry() {
    const auto device = longRead();
    auto entry = std::make_shared<UserLogModel>();
    entry->createTime = QDateTime(QDate(2025, 4, 2), QTime(9, 30), Qt::UTC);
    entry->detail = QStringLiteral("read checked");
    entry->username = QStringLiteral("ann");
    device->setUserLog({entry});
    return device->archivedData();
}

QByteArray storeBytes(const ReadingStore& store) {
    return QByteArray(reinterpret_cast<const char*>(store.rows().data()),
                      qsizetype(store.rows().size_bytes()));
}

TEST(DeviceSharedDecode, TheSameLoggerWithAnyNumberOfThreads) {
    const QByteArray archive = longRead()->archivedData();
    QByteArray firstRows;
    for (const int helpers : {0, 1, 3, 7}) {
        SCOPED_TRACE(helpers);
        QString error;
        const auto device = Device::unarchive(archive, &error, helpers);
        ASSERT_TRUE(device) << error.toStdString();
        const auto readings = device->readings();
        ASSERT_EQ(readings->size(), size_t(kReadings));
        if (firstRows.isEmpty()) firstRows = storeBytes(*readings);
        EXPECT_EQ(storeBytes(*readings), firstRows);
        EXPECT_EQ(readings->sharedRecord(kAlarmRow), device->statistics()->tempAlarmRecord);
        ASSERT_TRUE(readings->sharedRecord(kAlarmRow));
        EXPECT_EQ(device->archivedData(), archive);
    }
}

TEST(DeviceSharedDecode, ADamagedReadingRefusesTheArchiveWithTheSameReason) {
    QByteArray archive = longRead()->archivedData();
    // The reading's temperature is a real of its own; made a text of eight ASCII letters, it is
    // of another type where a number is expected.
    uchar real[9] = {0x23};
    qToBigEndian(double(kDamagedValue), real + 1);
    const qsizetype at = archive.indexOf(QByteArray(reinterpret_cast<const char*>(real), 9));
    ASSERT_GE(at, 0);
    ASSERT_EQ(archive.indexOf(QByteArray(reinterpret_cast<const char*>(real), 9), at + 1), -1);
    archive.replace(at, 9,
                    QByteArray("\x58"
                               "ABCDEFGH",
                               9));
    QString alone;
    EXPECT_FALSE(Device::unarchive(archive, &alone, 0));
    EXPECT_FALSE(alone.isEmpty());
    for (const int helpers : {1, 3}) {
        QString shared;
        EXPECT_FALSE(Device::unarchive(archive, &shared, helpers));
        EXPECT_EQ(shared, alone);
    }
}

// Every class the archive names is checked, on as many threads as the decoding has; the first
// fault in the archive is the one reported, whatever stretch of it each thread looked through.
TEST(DeviceSharedDecode, AnArchiveRefusedForItsObjectsGivesTheSameReasonOnAnyThreads) {
    const QByteArray archive = longRead()->archivedData();
    // The record class's name made one no program knows (its description comes early).
    QByteArray unknownClass = archive;
    const qsizetype name = unknownClass.indexOf("DeviceDataRecord");
    ASSERT_GE(name, 0);
    unknownClass[name + 15] = 'X';
    // A reading's real made an object of a type no property list has (late in the archive).
    const QByteArray damagedLate = withDamagedReading(archive);
    ASSERT_NE(damagedLate, archive);
    QByteArray both = damagedLate;
    both[name + 15] = 'X';

    // A class described last, in the stretch the last helper looks through.
    const QByteArray withAudit = longReadWithAuditEntry();
    ASSERT_TRUE(Device::unarchive(withAudit, nullptr, 3));
    const qsizetype lateName = withAudit.lastIndexOf("UserLogModel");
    ASSERT_GT(lateName, withAudit.size() / 2);
    QByteArray unknownLate = withAudit;
    unknownLate[lateName + 11] = 'X';
    // The same with the audit list's key renamed: nothing the decoding reaches refers to the
    // class any more, and only the check of every class finds it.
    QByteArray unreachedLate = unknownLate;
    const qsizetype key = unreachedLate.indexOf(QByteArray("\x53log", 4));
    ASSERT_GE(key, 0);
    ASSERT_EQ(unreachedLate.indexOf(QByteArray("\x53log", 4), key + 1), -1);
    unreachedLate[key + 3] = 'x';
    // The damaged reading comes before that class description: it is the fault reported.
    const QByteArray damagedBeforeLate = withDamagedReading(unknownLate);
    ASSERT_NE(damagedBeforeLate, unknownLate);

    const struct {
        const char* name;
        QByteArray archive;
        QString reason;
    } cases[] = {
        {"unknown class", unknownClass, QStringLiteral("unknown class DeviceDataRecorX")},
        {"damaged late", damagedLate, QStringLiteral("the property list holds a damaged object")},
        {"both", both, QStringLiteral("unknown class DeviceDataRecorX")},
        {"unknown class late", unknownLate, QStringLiteral("unknown class UserLogModeX")},
        {"unknown class late, never reached", unreachedLate,
         QStringLiteral("unknown class UserLogModeX")},
        {"damaged before a late unknown class", damagedBeforeLate,
         QStringLiteral("the property list holds a damaged object")},
    };
    for (const auto& c : cases) {
        for (const int helpers : {0, 1, 3, 7}) {
            SCOPED_TRACE(testing::Message() << c.name << ", helpers " << helpers);
            QString error;
            EXPECT_FALSE(Device::unarchive(c.archive, &error, helpers));
            EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        }
    }
}

// What a decoding answers: the logger archived again, or the reason it was refused.
QByteArray outcome(const QByteArray& archive, int helpers) {
    QString error;
    const auto device = Device::unarchive(archive, &error, helpers);
    return device ? device->archivedData() : ("refused: " + error).toUtf8();
}

// Bytes changed anywhere (objects, references, the offset table): with helper threads the
// archive decodes to the same logger, or is refused for the same reason, as on one thread.
TEST(DeviceSharedDecode, ChangedBytesGiveTheSameOutcomeOnAnyThreads) {
    const QByteArray archive = longReadWithAuditEntry();
    QRandomGenerator random(20261215);
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        QByteArray changed = archive;
        const int changes = 1 + int(random.bounded(3));
        for (int c = 0; c < changes; ++c)
            changed[qsizetype(random.bounded(quint32(changed.size())))] = char(random.bounded(256));
        const QByteArray alone = outcome(changed, 0);
        if (alone.startsWith("refused: ")) ++refused;
        for (const int helpers : {1, 3, 7}) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", helpers " << helpers);
            EXPECT_EQ(outcome(changed, helpers), alone);
        }
    }
    // Both kinds of outcome were compared.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 40);
}

}  // namespace
