/*
 * Supplies DeviceLog's fetch request and its column mapping. The request names the table, so
 * EntityTable refuses it for any other entity. The mapping is a function-local static, built once
 * on first use.
 */
#include "model/DeviceLog.h"

FetchRequest DeviceLog::fetchRequest() {
    FetchRequest request;
    request.entity = QStringLiteral("DeviceLog");
    return request;
}

const EntityMapping<DeviceLog>& EntityTraits<DeviceLog>::mapping() {
    // Binding order fixes the order of StoredRow values and of INSERT/UPDATE columns. Only logid
    // and logTime get indexes. data is flagged bulky, so list fetches skip it and a new table puts
    // it last.
    static const EntityMapping<DeviceLog> mapping(
        "DeviceLog", {
                         {"logid", &DeviceLog::logid, IndexedAttribute},
                         {"logTime", &DeviceLog::logTime, IndexedAttribute},
                         {"logName", &DeviceLog::logName},
                         {"startTime", &DeviceLog::startTime},
                         {"recordCount", &DeviceLog::recordCount},
                         {"tempUnit", &DeviceLog::tempUnit},
                         {"maxTemp", &DeviceLog::maxTemp},
                         {"minTemp", &DeviceLog::minTemp},
                         {"maxHumi", &DeviceLog::maxHumi},
                         {"minHumi", &DeviceLog::minHumi},
                         {"alarmState", &DeviceLog::alarmState},
                         {"data", &DeviceLog::data, BulkyAttribute},
                         {"signDisabled", &DeviceLog::signDisabled},
                         {"config", &DeviceLog::config},
                         {"statistics", &DeviceLog::statistics},
                         {"deviceType", &DeviceLog::deviceType},
                         {"pid", &DeviceLog::pid},
                         {"vid", &DeviceLog::vid},
                     });
    return mapping;
}
