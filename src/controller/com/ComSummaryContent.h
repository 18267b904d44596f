#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "until/reports/SummaryFormat.h"

class Device;

// What the serial logger summary sheet shows for one logger, as texts: the value fields, the
// captions of the second channel (humidity, or the second temperature probe) and the six-row
// alarm table. Every field is written on every build; a value that is not available reads "N/A".
// The logger clock field is not part of it: the sheet writes it on each clock tick
// (comDeviceTimeText).
struct ComSummaryContent {
    QString deviceName, interval, startTime, allowPause, deviceStatus, stopTime, keyTone, serial,
        startDelay, elapsedTime, alarmTone, firmwareVer, tempUnits, storageMode, capacity, tripDesc,
        intervalShortened, totalPoints, tempMax, humiMax, firstPoint, tempMin, humiMin, lastPoint,
        tempAvg, humiAvg, MKT, alarmTemp, alarmHumi, sensorType;

    // Captions of the second channel's maximum, minimum, average and first-alarm fields.
    QString humiMaxLabel, humiMinLabel, humiAvgLabel, humiAlarmLabel;

    using Field = QString ComSummaryContent::*;
    // The value fields in declaration order (the clock field excluded).
    static const std::vector<std::pair<const char*, Field>>& fields();
    // The four caption fields.
    static const std::vector<std::pair<const char*, Field>>& captionFields();
    QString field(const QString& name) const;

    // The alarm table: column identifiers "yz" (label), "yz1" (threshold), "zt" (state).
    static constexpr int kAlarmRows = 6;
    static const QStringList& alarmColumns();
    std::array<QStringList, 3> alarm;
    // "" for a row or column out of range or an unknown column identifier.
    QString alarmCell(int row, int column) const;
    QString alarmCell(int row, const QString& columnIdentifier) const;
};

// Builds the sheet's content from one serial logger.
ComSummaryContent buildComSummary(const Device& device, const SummarySettings& settings);

// The text of the logger's running clock (its configuration's deviceTime), or none when the
// logger has no clock value (the field then keeps its text).
std::optional<QString> comDeviceTimeText(const Device& device, const SummarySettings& settings);
