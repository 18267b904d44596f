// The exact bytes of logger archives: saved reads and qvnd files written by one version of the
// program must be written the same by the next, whatever the readings are held in.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "base/ArchiveClassRegistry.h"
#include "devices/Device.h"
#include "devices/StatisticsCalculator.h"
#include "devices/com/ComProtocol.h"
#include "support/DeviceConfigFixture.h"
#include "support/ScopedLocalZone.h"

namespace {

// Its class hierarchy begins with a name that the suite registers, so Device::unarchive can
// rebuild the archived USB read as this type.
class GoldenUsbLogger : public Device {
  public:
    QStringList archiveClassHierarchy() const override {
        return {"QuillGoldenUsbLogger", "UsbDevice", "Device", "NSObject"};
    }
};

class GoldenComLogger : public Device {
  public:
    QStringList archiveClassHierarchy() const override {
        return {"QuillGoldenComLogger", "ComDevice", "Device", "NSObject"};
    }
};

// SetUpTestSuite registers both logger names once for the suite, before any test runs; without
// that, Device::unarchive in the round-trip test could not create the right class from an archive.
class DeviceArchiveBytesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto& registry = ArchiveClassRegistry::sharedInstance();
        registry.registerClass("QuillGoldenUsbLogger",
                               [] { return std::make_shared<GoldenUsbLogger>(); });
        registry.registerClass("QuillGoldenComLogger",
                               [] { return std::make_shared<GoldenComLogger>(); });
    }
    // USB readings carry local civil times.
    ScopedLocalZone zone_{"UTC"};
};

// Minutes are widened to long long before scaling, so at(-5) is simply 300000 ms before the fixed
// base instant.
QDateTime at(int minutes) {
    return QDateTime::fromMSecsSinceEpoch(1'710'000'000'000LL + minutes * 60'000LL, Qt::UTC);
}

// A packed USB record at 2024-03-0d hh:mm:ss with the given status byte and raw magnitudes.
std::array<uint8_t, 8> packed(uint8_t status, int day, int hour, int minute, int second,
                              int temperature, int humidity) {
    const int year = 24;
    const int month = 3;
    // Packing trace for temperature 215 and humidity 455: b[4] takes hour | (7 << 5), b[5] = 215
    // >> 3 = 26, b[6] takes minute | (3 << 6), and b[7] = 455 >> 2 = 113; month 3 puts its low bit
    // at bit 7 of b[2] (24 | 0x80 = 152) and the rest, 1, in the low bits of b[3] under day << 3.
    std::array<uint8_t, 8> b{};
    b[0] = status;
    b[1] = static_cast<uint8_t>(second << 2);
    b[2] = static_cast<uint8_t>(year | ((month & 1) << 7));
    b[3] = static_cast<uint8_t>((month >> 1) | (day << 3));
    b[4] = static_cast<uint8_t>(hour | ((temperature & 0x07) << 5));
    b[5] = static_cast<uint8_t>(temperature >> 3);
    b[6] = static_cast<uint8_t>(minute | ((humidity & 0x03) << 6));
    b[7] = static_cast<uint8_t>(humidity >> 2);
    return b;
}

// A USB read: readings with every status bit pattern of interest, a reading whose faulty
// temperature was removed (isLowBattery), one that did not decode, tagged readings, and alarm
// readings of the logger's own statistics (objects of their own).
std::shared_ptr<Device> usbRead() {
    auto logger = std::make_shared<GoldenUsbLogger>();
    auto config = std::make_shared<DeviceConfig>(config_fixture::fullyPopulatedConfig());
    logger->setConfig(config);
    std::vector<DeviceDataRecordPtr> records;
    // Eleven statuses, three readings each, give 33 readings; n runs 0 to 32, so the days are 10
    // and 11, temperatures run 215 to 311 and humidity runs 455 down to 423.
    const uint8_t statuses[] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0xFF, 0x49};
    int n = 0;
    for (uint8_t status : statuses) {
        for (int k = 0; k < 3; ++k, ++n) {
            const auto bytes = packed(status, 10 + n / 24, n % 24, (n * 7) % 60, (n * 13) % 60,
                                      215 + n * 3, 455 - n);
            records.push_back(DeviceDataRecord::initWithByte(bytes.data()));
        }
    }
    // Readings 4 and 7 lose their values after decoding, covering one reading with only humidity
    // and one with neither value.
    records[4]->isLowBattery = true;
    records[4]->Temperature.reset();
    records[7]->isLowBattery = true;
    records[7]->Temperature.reset();
    records[7]->Humidity.reset();
    // The undecoded reading is dated one minute after reading 32, the last decoded one; the
    // reading added next has no date, for 35 readings in all.
    auto undecoded = std::make_shared<DeviceDataRecord>();
    undecoded->date = records.back()->date->addSecs(60);
    records.push_back(undecoded);
    records.push_back(std::make_shared<DeviceDataRecord>());  // no date at all
    logger->setRecordList(records);

    auto stats = std::make_shared<DeviceStatistics>();
    stats->StartTime = at(-5);
    stats->StartRecordTime = records.front()->date;
    // size() - 3 is index 32, the last decoded reading, which skips the two readings added last.
    stats->StopRecordTime = records[records.size() - 3]->date;
    stats->RecordCount = static_cast<int>(records.size());
    stats->MaxTemp = 31.5f;
    stats->tempAlarmRecord =
        DeviceDataRecord::initWithByte(packed(0x00, 10, 3, 4, 5, 315, 400).data());
    stats->lastRecord = DeviceDataRecord::initWithByte(packed(0x04, 11, 9, 0, 0, 222, 333).data());
    stats->setTagRecord(1,
                        DeviceDataRecord::initWithByte(packed(0x01, 10, 1, 2, 3, 200, 300).data()));
    // Record1 holds the very object stored as tag record 1, so the archive carries one shared
    // object rather than a copy.
    stats->Record1 = stats->tagRecord(1);
    logger->setStatistics(stats);
    logger->setTagRecordList(stats->tagRecords());
    return logger;
}

// A serial read: readings decoded as the serial download does (absent values, a Fahrenheit
// conversion, a reading without a date), statistics computed from the readings themselves (the
// alarm readings are readings of the list), an incomplete read.
std::shared_ptr<Device> comRead() {
    auto logger = std::make_shared<GoldenComLogger>();
    auto config = std::make_shared<DeviceConfig>(config_fixture::fullyPopulatedConfig());
    logger->setConfig(config);
    ComProtocol::RecordRules rules;
    rules.recordSize = 4;
    rules.hasHumidity = true;
    rules.interval = 300;
    rules.tempHigh = 30.0f;
    rules.tempLow = -10.0f;
    rules.humiHigh = 80.0f;
    rules.humiLow = 20.0f;
    std::vector<DeviceDataRecordPtr> records;
    // Each pair is split below into high byte then low byte, so -1 becomes 0xFF 0xFF and 8888
    // becomes 0x22 0xB8.
    const int16_t words[][2] = {{215, 455}, {8888, 460}, {220, 8888}, {8888, 8888}, {-125, 100},
                                {305, 810}, {0, 0},      {-1, -1},    {312, 150},   {250, 500}};
    std::optional<QDateTime> time = at(0);
    for (int i = 0; i < 10; ++i) {
        const uint8_t bytes[4] = {
            static_cast<uint8_t>(words[i][0] >> 8), static_cast<uint8_t>(words[i][0] & 0xFF),
            static_cast<uint8_t>(words[i][1] >> 8), static_cast<uint8_t>(words[i][1] & 0xFF)};
        // Only the tenth reading (i == 9) is decoded without a time, giving the dateless reading.
        auto record = ComProtocol::decodeRecord(bytes, i == 9 ? std::nullopt : time, rules);
        records.push_back(record);
        // The running time advances by whatever step decodeRecord's result yields, so the dates of
        // later readings depend on how earlier ones decoded.
        time = time->addSecs(ComProtocol::stepSeconds(*record, rules));
    }
    logger->setRecordList(records);
    auto stats = std::make_shared<DeviceStatistics>();
    stats->StartRecordTime = at(0);
    // RecordCount 12 is more than the ten readings, and the ReadFailure below carries the same 12
    // and 10, so this read is incomplete.
    stats->RecordCount = 12;
    const auto alarms =
        StatisticsCalculator::fromData(*stats, *logger->readings(), false, rules.tempHigh,
                                       rules.tempLow, rules.humiHigh, rules.humiLow);
    logger->setStatistics(stats);
    EXPECT_TRUE(alarms.temp && alarms.humi);
    // shareReading makes each alarm field refer to the returned reading of the list instead of a
    // separate object, unlike the USB read.
    if (alarms.temp) logger->shareReading(*alarms.temp, stats->tempAlarmRecord);
    if (alarms.humi) logger->shareReading(*alarms.humi, stats->humiAlarmRecord);
    logger->setReadFailure(Device::ReadFailure{12, 10, QStringLiteral("记录仪停止响应")});
    return logger;
}

QByteArray windowExport(const Device& logger) {
    const auto all = logger.readings();
    Device::ArchiveContent content;
    // The first two readings are dropped and size() - 3 is passed as the slice's second argument;
    // userLog is set to an empty list.
    content.readings = all->slice(2, all->size() - 3);
    content.userLog = std::vector<UserLogModelPtr>{};
    return logger.archivedData(content);
}

// A fingerprint is the byte count plus the first 32 hex digits of the SHA-256, so a change in size
// shows at a glance.
QString fingerprint(const QByteArray& bytes) {
    return QString::number(bytes.size()) + QLatin1Char(':') +
           QString::fromLatin1(
               QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32));
}

void expectBytes(const QByteArray& bytes, const char* expected, const char* name) {
    const QString actual = fingerprint(bytes);
    if (actual != QLatin1String(expected)) {
        // Kept for comparing with an archive of the version that wrote the expected bytes.
        QFile out(QDir::temp().filePath(QStringLiteral("quillmere-%1.archive").arg(name)));
        // The test still fails through the EXPECT_EQ below; the file only keeps the new bytes for
        // inspection.
        if (out.open(QIODevice::WriteOnly)) out.write(bytes);
    }
    EXPECT_EQ(actual.toStdString(), expected) << name;
}

TEST_F(DeviceArchiveBytesTest, ArchivesOfReadsKeepTheirBytes) {
    // Any change to the archive encoding, the readings above or the registered names alters these
    // fingerprints.
    expectBytes(usbRead()->archivedData(), "6924:6b78ebf24d2ea96afc2b1fa63a02048d", "usb");
    expectBytes(comRead()->archivedData(), "4672:95682fce8188d51dcfb57b2f5948489e", "serial");
    expectBytes(windowExport(*comRead()), "4293:9a316e948122dbd1a6196d197c51328e", "serial-window");
}

TEST_F(DeviceArchiveBytesTest, RestoredReadsArchiveToTheSameBytes) {
    for (const auto& logger : {usbRead(), comRead()}) {
        const QByteArray original = logger->archivedData();
        // Unarchiving twice and comparing window exports checks that two restorations of the same
        // bytes agree, as well as that a restored read writes its original bytes again.
        const auto restored = Device::unarchive(original);
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->archivedData(), original);
        const auto again = Device::unarchive(original);
        EXPECT_EQ(windowExport(*again), windowExport(*restored));
    }
    // A restored serial read must also give the same window export as one built fresh.
    const auto restored = Device::unarchive(comRead()->archivedData());
    EXPECT_EQ(windowExport(*restored), windowExport(*comRead()));
}

}  // namespace
