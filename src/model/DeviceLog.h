#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

// One saved read of one logger (table "DeviceLog").
class DeviceLog {
  public:
    qint64 rowId = 0;  // 0 until stored

    std::optional<QString> logid;      // UUID text made at saving; names the read everywhere
    std::optional<QDateTime> logTime;  // when the read was saved
    std::optional<QString> logName;    // "<Serial>_<TravelNum>"
    std::optional<QDateTime> startTime;
    // Number of readings. Held wider than 16 bits: loggers keep up to 100,000 readings.
    qint32 recordCount = 0;
    qint16 tempUnit = 0;
    float maxTemp = 0;
    float minTemp = 0;
    float maxHumi = 0;
    float minHumi = 0;
    qint16 alarmState = 0;
    QByteArray data;  // keyed archive of the whole logger; left out of list fetches
    bool signDisabled = false;
    QByteArray config;      // never written
    QByteArray statistics;  // never written
    qint16 deviceType = 0;  // never written
    qint16 pid = 0;         // never written
    qint16 vid = 0;         // never written

    // A request for this entity, to refine with where()/sorted() for Database::fetch.
    static FetchRequest fetchRequest();

    bool operator==(const DeviceLog&) const = default;
};

template <>
struct EntityTraits<DeviceLog> {
    static const EntityMapping<DeviceLog>& mapping();
};
