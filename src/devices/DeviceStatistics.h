#pragma once

#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "base/Archivable.h"
#include "devices/DeviceDataRecord.h"

class DeviceConfig;

// The summary of one logger's current recording: times, record count, extremes and averages,
// the seven alarm zones and the notable readings. A logger object holds one; the USB transport
// fills it from the statistics block, the serial transport from its answers and the readings,
// the time filter computes fresh ones from a range of readings. Every field is absent until set.
//
// Integer counts and seconds are int, measured values single precision in the configured unit
// (888.8 = no value). Readings are shared, never changed once handed over.
//
// The filling operations (initWithBuf, initWithBuf13, fromBuf, fromComBuf, fromData) are defined
// in their own source files.
class DeviceStatistics : public Archivable {
  public:
    // The logger's configuration (the same object as the logger's); only the computation over
    // readings reads it. Never archived.
    std::shared_ptr<DeviceConfig> config;

    std::optional<QDateTime> StartTime;        // the logger started the recording
    std::optional<QDateTime> StartRecordTime;  // first reading
    std::optional<QDateTime> StopRecordTime;   // stop, or the last reading
    DeviceDataRecordPtr Record1;               // first tagged reading of the block
    std::optional<int> RecordCount;
    std::optional<float> MeanKineticTemp;  // 888.8 none; 0 when computed out of range
    std::optional<float> MeanKineticHumi;  // second kinetic value of serial loggers; not archived
    std::optional<int> ElapsedTime;        // seconds
    std::optional<float> MaxTemp;
    std::optional<float> MinTemp;
    std::optional<float> AvgTemp;
    std::optional<float> MaxHumi;
    std::optional<float> MinHumi;
    std::optional<float> AvgHumi;
    DeviceDataRecordPtr lastRecord;
    DeviceDataRecordPtr tempAlarmRecord;  // first reading beyond a temperature limit
    DeviceDataRecordPtr humiAlarmRecord;  // first reading beyond a humidity limit

    // Alarm zones: state (0 normal), first time entered, seconds spent in it, readings in it.
    std::optional<int> TH1State;  // above TempAlarmHigh1
    std::optional<QDateTime> TH1StartTime;
    std::optional<int> TH1Times;
    std::optional<int> TH1Count;
    std::optional<int> TH2State;  // above TempAlarmHigh2
    std::optional<QDateTime> TH2StartTime;
    std::optional<int> TH2Times;
    std::optional<int> TH2Count;
    std::optional<int> TH3State;  // above TempAlarmHigh3
    std::optional<QDateTime> TH3StartTime;
    std::optional<int> TH3Times;
    std::optional<int> TH3Count;
    std::optional<int> TL1State;  // below TempAlarmLow1
    std::optional<QDateTime> TL1StartTime;
    std::optional<int> TL1Times;
    std::optional<int> TL1Count;
    std::optional<int> TL2State;  // below TempAlarmLow2
    std::optional<QDateTime> TL2StartTime;
    std::optional<int> TL2Times;
    std::optional<int> TL2Count;
    std::optional<int> HHState;  // above HumiAlarmHigh
    std::optional<QDateTime> HHStartTime;
    std::optional<int> HHTimes;
    std::optional<int> HHCount;
    std::optional<int> HLState;  // below HumiAlarmLow
    std::optional<QDateTime> HLStartTime;
    std::optional<int> HLTimes;
    std::optional<int> HLCount;

    std::optional<int> TempNormal;  // seconds within the temperature limits
    std::optional<int> HumiNormal;  // seconds within the humidity limits

    // The readings the user tagged on a USB logger; they travel in the logger's TagRecordList,
    // not in this record's archive.
    DeviceDataRecordPtr tagRecord1;
    DeviceDataRecordPtr tagRecord2;
    DeviceDataRecordPtr tagRecord3;
    DeviceDataRecordPtr tagRecord4;
    DeviceDataRecordPtr tagRecord5;
    DeviceDataRecordPtr tagRecord6;
    DeviceDataRecordPtr tagRecord7;
    DeviceDataRecordPtr tagRecord8;
    DeviceDataRecordPtr tagRecord9;
    DeviceDataRecordPtr tagRecord10;

    static constexpr int kTagRecordCount = 10;
    // tagRecord1 .. tagRecord10 by number (1-based); a number out of range gives null.
    DeviceDataRecordPtr tagRecord(int number) const;
    void setTagRecord(int number, DeviceDataRecordPtr record);
    // The tagged readings that are present, in the order tagRecord1 .. tagRecord10.
    std::vector<DeviceDataRecordPtr> tagRecords() const;

    // Archivable: class "DeviceStatistics". Writes the 45 stored keys in their fixed order
    // ("TempAlarmRecord"/"HumiAlarmRecord" for the two alarm readings), then "StartTime" when
    // present. Records written before "StartTime" was stored restore with StartTime absent.
    // config, MeanKineticHumi and the tag fields are never archived.
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;

    // The stored keys in encoding order (the 45 keys, then "StartTime").
    static QStringList archiveKeys();
};

using DeviceStatisticsPtr = std::shared_ptr<DeviceStatistics>;
