/*
 * Checks how DeviceStatistics archives against key tables written down in this file. A full record
 * must keep its stored fields and lose its configuration, MeanKineticHumi and tag records, while
 * an empty one archives to its class entry alone. Archives without StartTime, holding numbers of
 * either kind, must still read, values of the wrong kind must be refused, and tag records are
 * reached by number. The tables drive fullRecord, the field comparisons and the expected value
 * kinds, so a newly stored field is covered by adding it to one table.
 */
#include "devices/DeviceStatistics.h"

#include <gtest/gtest.h>

#include <QMap>
#include <limits>

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "devices/DeviceConfig.h"
#include "support/ArchiveFingerprint.h"
#include "support/RawKeyedArchive.h"
#include "support/ScriptedArchivable.h"

namespace {

using S = DeviceStatistics;
using IntField = std::optional<int> S::*;
using RealField = std::optional<float> S::*;
using DateField = std::optional<QDateTime> S::*;
using RecordField = DeviceDataRecordPtr S::*;

// The stored keys of a statistics record and the fields behind them, written down here from
// the file format rather than taken from the class, so a renamed key or a field read into the
// wrong member shows up.
const QList<QPair<const char*, IntField>> kIntKeys = {
    {"RecordCount", &S::RecordCount}, {"ElapsedTime", &S::ElapsedTime},
    {"TH1State", &S::TH1State},       {"TH1Times", &S::TH1Times},
    {"TH1Count", &S::TH1Count},       {"TH2State", &S::TH2State},
    {"TH2Times", &S::TH2Times},       {"TH2Count", &S::TH2Count},
    {"TH3State", &S::TH3State},       {"TH3Times", &S::TH3Times},
    {"TH3Count", &S::TH3Count},       {"TL1State", &S::TL1State},
    {"TL1Times", &S::TL1Times},       {"TL1Count", &S::TL1Count},
    {"TL2State", &S::TL2State},       {"TL2Times", &S::TL2Times},
    {"TL2Count", &S::TL2Count},       {"HHState", &S::HHState},
    {"HHTimes", &S::HHTimes},         {"HHCount", &S::HHCount},
    {"HLState", &S::HLState},         {"HLTimes", &S::HLTimes},
    {"HLCount", &S::HLCount},         {"TempNormal", &S::TempNormal},
    {"HumiNormal", &S::HumiNormal},
};
// Each real is held as a float; ReadsArchivesWithoutStartTime and RejectsValuesOfTheWrongKind
// check that an integer is accepted here and a real beyond a float is not.
const QList<QPair<const char*, RealField>> kRealKeys = {
    {"MeanKineticTemp", &S::MeanKineticTemp},
    {"MaxTemp", &S::MaxTemp},
    {"MinTemp", &S::MinTemp},
    {"AvgTemp", &S::AvgTemp},
    {"MaxHumi", &S::MaxHumi},
    {"MinHumi", &S::MinHumi},
    {"AvgHumi", &S::AvgHumi},
};
// StartTime is listed last, the same place archiveKeys gives it in StoredKeysAndValueKinds.
const QList<QPair<const char*, DateField>> kDateKeys = {
    {"StartRecordTime", &S::StartRecordTime},
    {"StopRecordTime", &S::StopRecordTime},
    {"TH1StartTime", &S::TH1StartTime},
    {"TH2StartTime", &S::TH2StartTime},
    {"TH3StartTime", &S::TH3StartTime},
    {"TL1StartTime", &S::TL1StartTime},
    {"TL2StartTime", &S::TL2StartTime},
    {"HHStartTime", &S::HHStartTime},
    {"HLStartTime", &S::HLStartTime},
    {"StartTime", &S::StartTime},  // stored since recordings lost their start on the way
};
// expectSameReading compares these field by field, because decoding makes new record objects.
const QList<QPair<const char*, RecordField>> kRecordKeys = {
    {"Record1", &S::Record1},
    {"lastRecord", &S::lastRecord},
    {"TempAlarmRecord", &S::tempAlarmRecord},
    {"HumiAlarmRecord", &S::humiAlarmRecord},
};

// Whole hours after a fixed UTC instant, so each index gives its own date that a round trip in
// milliseconds keeps exactly; at(2) lies 7,200,000 ms after at(0).
QDateTime at(int i) {
    return QDateTime::fromMSecsSinceEpoch(1'650'000'000'000LL + i * 3'600'000LL, Qt::UTC);
}

// Dates start at index 100, apart from the statistics' own dates. For example reading(3) gives
// -7.5 degrees, 43.25 humidity, a low battery and status bits 0x83; the 0x80 bit keeps the bits
// non-zero even for i = 0.
DeviceDataRecordPtr reading(int i) {
    auto r = std::make_shared<DeviceDataRecord>();
    r->date = at(100 + i);
    r->Temperature = -10.5f + static_cast<float>(i);
    r->Humidity = 40.25f + static_cast<float>(i);
    r->isLowBattery = i % 2 == 1;
    r->setStatusBits(static_cast<uint8_t>(0x80 | i));
    return r;
}

// A record with every field set, each to a value of its own.
S fullRecord() {
    // One counter runs through all four tables, so no two fields share a value. The ints are
    // -1007, 2007, -3007 and so on up to i = 25, the reals start at 888.8 - 26 * 1.1, about 860.2,
    // the dates are at(33) to at(42) and the records reading(43) to reading(46).
    S s;
    int i = 0;
    for (const auto& [key, field] : kIntKeys) {
        ++i;
        s.*field = (i % 2 ? -1 : 1) * (i * 1000 + 7);
    }
    for (const auto& [key, field] : kRealKeys) s.*field = 888.8f - static_cast<float>(++i) * 1.1f;
    for (const auto& [key, field] : kDateKeys) s.*field = at(++i);
    for (const auto& [key, field] : kRecordKeys) s.*field = reading(++i);
    // Fields outside the tables are set as well, so the round trip can show that they are dropped.
    s.MeanKineticHumi = 12.5f;
    for (int n = 1; n <= S::kTagRecordCount; ++n) s.setTagRecord(n, reading(50 + n));
    s.config = std::make_shared<DeviceConfig>();
    return s;
}

QByteArray archive(const Archivable& root) {
    return KeyedArchiver::archivedDataWithRootObject(root);
}

std::shared_ptr<S> restore(const QByteArray& data) {
    return KeyedUnarchiver::unarchive<S>(data);
}

// The ASSERT requires both sides to be null or both set. A mismatch returns from this helper only,
// and the checks for the other keys still run.
void expectSameReading(const DeviceDataRecordPtr& a, const DeviceDataRecordPtr& b,
                       const char* key) {
    SCOPED_TRACE(key);
    ASSERT_EQ(!a, !b);
    if (!a) return;
    EXPECT_EQ(a->date, b->date);
    EXPECT_EQ(a->Temperature, b->Temperature);
    EXPECT_EQ(a->Humidity, b->Humidity);
    EXPECT_EQ(a->isLowBattery, b->isLowBattery);
    EXPECT_EQ(a->statusBits(), b->statusBits());
}

// Only the fields in the tables are compared; fields that are never archived are checked by the
// tests that expect them dropped.
void expectSameArchivedFields(const S& a, const S& b) {
    for (const auto& [key, field] : kIntKeys) EXPECT_EQ(a.*field, b.*field) << key;
    for (const auto& [key, field] : kRealKeys) EXPECT_EQ(a.*field, b.*field) << key;
    for (const auto& [key, field] : kDateKeys) EXPECT_EQ(a.*field, b.*field) << key;
    for (const auto& [key, field] : kRecordKeys) expectSameReading(a.*field, b.*field, key);
}

TEST(DeviceStatisticsTest, RoundTripKeepsTheStoredFieldsAndDropsTheOthers) {
    const S original = fullRecord();
    const auto restored = restore(archive(original));
    ASSERT_TRUE(restored);

    expectSameArchivedFields(original, *restored);
    ASSERT_TRUE(restored->StartTime);  // every zone and the start time survive
    EXPECT_EQ(*restored->StartTime, *original.StartTime);

    // Never archived: the configuration link, the second kinetic value and the tag fields
    // (those travel in the logger's TagRecordList).
    EXPECT_FALSE(restored->config);
    EXPECT_FALSE(restored->MeanKineticHumi);
    EXPECT_TRUE(restored->tagRecords().empty());
}

TEST(DeviceStatisticsTest, EmptyRecordStaysEmpty) {
    const auto restored = restore(archive(S{}));
    ASSERT_TRUE(restored);
    expectSameArchivedFields(S{}, *restored);
    // Unset optionals and null records write no key at all, so the root holds nothing but its
    // class reference.
    EXPECT_TRUE(raw_archive::rootEntryKinds(archive(S{})).keys() == QStringList{"$class"});
}

TEST(DeviceStatisticsTest, StoredKeysAndValueKinds) {
    const QMap<QString, QString> kinds = raw_archive::rootEntryKinds(archive(fullRecord()));

    // Every stored value sits behind a reference. Numbers are integer or real objects, while dates
    // and records are both dictionaries, so the kinds alone do not tell those two apart.
    QMap<QString, QString> expected{{"$class", "uid:dict"}};
    for (const auto& [key, field] : kIntKeys) expected.insert(key, "uid:integer");
    for (const auto& [key, field] : kRealKeys) expected.insert(key, "uid:real");
    for (const auto& [key, field] : kDateKeys) expected.insert(key, "uid:dict");  // NSDate
    for (const auto& [key, field] : kRecordKeys) expected.insert(key, "uid:dict");
    EXPECT_EQ(kinds, expected);
    // 45 stored keys of the original format plus the start time.
    EXPECT_EQ(expected.size() - 1, 46);

    // Only the first key, the two alarm positions and the last key are pinned here; the rest of
    // the order is held by the byte fingerprints.
    QStringList order = DeviceStatistics::archiveKeys();
    EXPECT_EQ(order.size(), 46);
    EXPECT_EQ(order.first(), "StartRecordTime");
    EXPECT_EQ(order.at(43), "TempAlarmRecord");
    EXPECT_EQ(order.at(44), "HumiAlarmRecord");
    EXPECT_EQ(order.last(), "StartTime");
}

// What an archive made before the start time was stored looks like: the 45 keys only, numbers
// of either kind, as other writers of the format produce them.
TEST(DeviceStatisticsTest, ReadsArchivesWithoutStartTime) {
    const QDateTime first = at(1);
    // Writes exactly the keys in the lambda and nothing else, so every other field must come back
    // unset.
    const ScriptedArchivable legacy({"DeviceStatistics", "NSObject"}, [&](KeyedArchiver& c) {
        c.encodeDate("StartRecordTime", first);
        c.encodeIntNumber("RecordCount", 1200);
        c.encodeRealNumber("ElapsedTime", 7200.0);  // an integral real is an integer value
        c.encodeRealNumber("MaxTemp", 25.5);
        c.encodeIntNumber("MinTemp", -3);  // an integer is a fine real value
        c.encodeDate("HHStartTime", at(2));
        DeviceDataRecord alarm;
        alarm.date = at(3);
        alarm.Temperature = 30.1f;
        c.encodeObject("TempAlarmRecord", &alarm);
    });
    const auto restored = restore(archive(legacy));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->StartRecordTime, first);
    // StartTime was not written, so it stays unset rather than being taken from StartRecordTime.
    EXPECT_FALSE(restored->StartTime);
    EXPECT_EQ(restored->RecordCount, 1200);
    EXPECT_EQ(restored->ElapsedTime, 7200);
    EXPECT_EQ(restored->MaxTemp, 25.5f);
    EXPECT_EQ(restored->MinTemp, -3.0f);
    EXPECT_EQ(restored->HHStartTime, at(2));
    ASSERT_TRUE(restored->tempAlarmRecord);
    EXPECT_EQ(restored->tempAlarmRecord->Temperature, 30.1f);
    EXPECT_FALSE(restored->humiAlarmRecord);
    EXPECT_FALSE(restored->TH1State);
}

TEST(DeviceStatisticsTest, RejectsValuesOfTheWrongKind) {
    struct Case {
        const char* name;
        std::function<void(KeyedArchiver&)> encode;
    };
    const Case cases[] = {
        {"count as text", [](KeyedArchiver& c) { c.encodeText("RecordCount", QString("12")); }},
        {"count beyond int",
         [](KeyedArchiver& c) {
             // One past the largest int, written as a 64-bit integer, which the int field cannot
             // hold.
             c.encodeIntNumber("TH1Times", int64_t{std::numeric_limits<int>::max()} + 1);
         }},
        {"count with a fraction", [](KeyedArchiver& c) { c.encodeRealNumber("HLCount", 1.5); }},
        {"real as a date", [](KeyedArchiver& c) { c.encodeDate("MaxTemp", at(1)); }},
        {"real beyond float", [](KeyedArchiver& c) { c.encodeRealNumber("AvgHumi", 1e300); }},
        {"date as a number", [](KeyedArchiver& c) { c.encodeIntNumber("StartTime", 5); }},
        {"reading of another class",
         [](KeyedArchiver& c) {
             // Static, so the pointer given to encodeObject stays valid; it is a DeviceStatistics
             // where a reading is expected.
             static const S nested;
             c.encodeObject("lastRecord", &nested);
         }},
        {"reading as text",
         [](KeyedArchiver& c) { c.encodeText("HumiAlarmRecord", QString("r")); }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const ScriptedArchivable bad({"DeviceStatistics", "NSObject"}, tc.encode);
        QString error;
        EXPECT_FALSE(KeyedUnarchiver::unarchive<S>(archive(bad), &error));
        // Only that some reason is given is checked, not its wording.
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DeviceStatisticsTest, TagRecordsByNumber) {
    S s;
    s.setTagRecord(3, reading(3));
    s.setTagRecord(1, reading(1));
    s.setTagRecord(10, reading(10));
    s.setTagRecord(0, reading(0));  // out of range: ignored
    s.setTagRecord(11, reading(11));
    EXPECT_EQ(s.tagRecord1, s.tagRecord(1));
    EXPECT_EQ(s.tagRecord10, s.tagRecord(10));
    EXPECT_FALSE(s.tagRecord(0));
    EXPECT_FALSE(s.tagRecord(11));
    // The tags were set in the order 3, 1, 10, and 0 and 11 were dropped, so the list must come
    // back as tags 1, 3 and 10.
    const auto tags = s.tagRecords();
    ASSERT_EQ(tags.size(), 3u);  // present ones, in tag order
    EXPECT_EQ(tags[0], s.tagRecord1);
    EXPECT_EQ(tags[1], s.tagRecord3);
    EXPECT_EQ(tags[2], s.tagRecord10);
}

// The exact bytes a statistics record archives to, with every stored field set and with none:
// saved reads written by one version must be written the same by the next.
TEST(DeviceStatisticsTest, ArchiveBytesStayTheSame) {
    // Both the full and the empty record are pinned, so a change in what unset fields write shows
    // up as well as a change in the set ones.
    EXPECT_EQ(archiveFingerprint(archive(fullRecord())), "2044:8f619459b06503f1ef35e13648fcfb76");
    EXPECT_EQ(archiveFingerprint(archive(S{})), "235:2a3a24387afd4d6ac8038f70d2263dbd");
}

}  // namespace
