#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "until/reports/SummaryFormat.h"

class Device;

// What the USB logger summary sheet shows for one logger, as texts: the 31 value fields and the
// nine-row alarm-zone table. Every field is written on every build, so a field never keeps the
// text of an earlier read; a value that is not available reads "N/A".
struct UsbSummaryContent {
    // The value fields, named as the sheet's fields.
    QString deviceName, deviceNo, deviceInterval, Status, TripNo, StartDelay, StartMode, TempUnits,
        SoftVer, TripDesc, MultiBoot, AllowPause, TimeZone, TemporaryPDF, Capacity, TotalPoints,
        StartTime, FirstPoint, LastPoint, MeanKineticTemp, ElapsedTime, StopModeActual, StopMode,
        MaxTemp, MinTemp, AvgTEmp, AlarmTemp, MaxHumi, MinHumi, AvgHumi, AlarmHumi;

    // The field names in declaration order, with the member each one reads.
    using Field = QString UsbSummaryContent::*;
    static const std::vector<std::pair<const char*, Field>>& fields();
    // The text of a field by name ("" for an unknown name).
    QString field(const QString& name) const;

    // The alarm table. Column identifiers in display order: zone label, threshold, alarm delay,
    // time spent, alarm events, state, kind.
    static constexpr int kAlarmRows = 9;
    static const QStringList& alarmColumns();
    // Per column identifier, its nine texts as built (AlarmInfo).
    std::array<QStringList, 7> alarmInfo;
    // The protocol version of the logger shown; it decides the off-limit text of the cell rule.
    uint64_t version = 0;
    // Whether the zones are configured; without them the table shows only its labels, disabled.
    bool alarmTableEnabled = false;

    // The text a cell shows: "N/A" in every column of a row whose threshold stands at the off
    // limit, else the column's text. "" for a row or column out of range.
    QString alarmCell(int row, int column) const;
    QString alarmCell(int row, const QString& columnIdentifier) const;
};

// Builds the sheet's content from one logger (its configuration, statistics and readings).
UsbSummaryContent buildUsbSummary(const Device& device, const SummarySettings& settings);
