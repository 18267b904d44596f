/*
 * Maps the statistics fields to stored archive keys, and tag numbers to tag members, through
 * tables of member pointers, so neither archiving nor numbered tag access needs code per field.
 * kArchivedFields feeds kFieldTable, which supplies the key list and does all encoding and
 * decoding. kTagFields turns a 1-based tag number into the matching tagRecord member.
 */
#include "devices/DeviceStatistics.h"

#include "devices/ArchivedFieldTable.h"
#include "devices/DeviceConfig.h"

namespace {

using S = DeviceStatistics;
using FieldTable = ArchivedFieldTable<S>;
using RecordField = FieldTable::RecordField;

// The stored vocabulary, in encoding order. "StartTime" comes last: it was added after the
// other 45 keys, and readers that do not know it simply skip it.
const FieldTable::Field kArchivedFields[] = {
    {"StartRecordTime", &S::StartRecordTime},
    {"StopRecordTime", &S::StopRecordTime},
    {"Record1", &S::Record1},
    {"RecordCount", &S::RecordCount},
    {"MeanKineticTemp", &S::MeanKineticTemp},
    {"ElapsedTime", &S::ElapsedTime},
    {"MaxTemp", &S::MaxTemp},
    {"MinTemp", &S::MinTemp},
    {"AvgTemp", &S::AvgTemp},
    {"MaxHumi", &S::MaxHumi},
    {"MinHumi", &S::MinHumi},
    {"AvgHumi", &S::AvgHumi},
    {"lastRecord", &S::lastRecord},
    {"TH1State", &S::TH1State},
    {"TH1StartTime", &S::TH1StartTime},
    {"TH1Times", &S::TH1Times},
    {"TH1Count", &S::TH1Count},
    {"TH2State", &S::TH2State},
    {"TH2StartTime", &S::TH2StartTime},
    {"TH2Times", &S::TH2Times},
    {"TH2Count", &S::TH2Count},
    {"TH3State", &S::TH3State},
    {"TH3StartTime", &S::TH3StartTime},
    {"TH3Times", &S::TH3Times},
    {"TH3Count", &S::TH3Count},
    {"TL1State", &S::TL1State},
    {"TL1StartTime", &S::TL1StartTime},
    {"TL1Times", &S::TL1Times},
    {"TL1Count", &S::TL1Count},
    {"TL2State", &S::TL2State},
    {"TL2StartTime", &S::TL2StartTime},
    {"TL2Times", &S::TL2Times},
    {"TL2Count", &S::TL2Count},
    {"HHState", &S::HHState},
    {"HHStartTime", &S::HHStartTime},
    {"HHTimes", &S::HHTimes},
    {"HHCount", &S::HHCount},
    {"HLState", &S::HLState},
    {"HLStartTime", &S::HLStartTime},
    {"HLTimes", &S::HLTimes},
    {"HLCount", &S::HLCount},
    {"TempNormal", &S::TempNormal},
    {"HumiNormal", &S::HumiNormal},
    {"TempAlarmRecord", &S::tempAlarmRecord},
    {"HumiAlarmRecord", &S::humiAlarmRecord},
    {"StartTime", &S::StartTime},
};
// Built at compile time from the array above; archiveKeys, encodeWithCoder and initWithCoder all
// go through it.
constexpr FieldTable kFieldTable{kArchivedFields};

// Index i holds tag number i+1, so number 3 reads index 2, tagRecord3.
constexpr RecordField kTagFields[DeviceStatistics::kTagRecordCount] = {
    &S::tagRecord1, &S::tagRecord2, &S::tagRecord3, &S::tagRecord4, &S::tagRecord5,
    &S::tagRecord6, &S::tagRecord7, &S::tagRecord8, &S::tagRecord9, &S::tagRecord10,
};

}  // namespace

DeviceDataRecordPtr DeviceStatistics::tagRecord(int number) const {
    if (number < 1 || number > kTagRecordCount) return nullptr;
    // The accepted range is 1..10, so 0 and 11 both give null before any indexing.
    return this->*kTagFields[number - 1];
}

void DeviceStatistics::setTagRecord(int number, DeviceDataRecordPtr record) {
    if (number < 1 || number > kTagRecordCount) return;
    // A number out of range is ignored without notice.
    this->*kTagFields[number - 1] = std::move(record);
}

std::vector<DeviceDataRecordPtr> DeviceStatistics::tagRecords() const {
    std::vector<DeviceDataRecordPtr> result;
    for (RecordField field : kTagFields) {
        // Absent tags are skipped, so positions in the result do not match tag numbers. With only
        // tags 3 and 7 set, the vector has two entries: tagRecord3, then tagRecord7.
        if (this->*field) result.push_back(this->*field);
    }
    return result;
}

QStringList DeviceStatistics::archiveClassHierarchy() const {
    // Built once on the first call; each call then returns it by value.
    static const QStringList hierarchy{QStringLiteral("DeviceStatistics"),
                                       QStringLiteral("NSObject")};
    return hierarchy;
}

QStringList DeviceStatistics::archiveKeys() {
    return kFieldTable.keys();
}

void DeviceStatistics::encodeWithCoder(KeyedArchiver& coder) const {
    kFieldTable.encode(*this, coder);
}

void DeviceStatistics::initWithCoder(KeyedUnarchiver& coder) {
    kFieldTable.decode(*this, coder);
}
