#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "devices/ModelRules.h"

class DeviceConfig;
class Device;

// What the serial logger's configuration screen needs to know about the connected logger. The
// screen asks the logger, never the configuration it shows, so a template loaded from another
// model still follows the logger in the tab.
struct ComLoggerCapabilities {
    QString deviceName;
    ModelRules rules;                  // the rules of the logger's model
    bool isSupportAdditional = false;  // the additional settings block
    bool isSuportDoubleTemp = false;   // a second temperature probe can be chosen
    bool hasHumidity = false;
    int32_t deviceCapaticy = 0;

    static ComLoggerCapabilities of(const Device& device);
};

// The values the serial configuration controls hold, as the screen reads them back: text fields
// as their texts, selectors as the tag of their checked option (0 when none is checked).
struct ComConfigForm {
    QString stationNO;
    QString travelDesc;
    int intervalH = 0;
    int intervalM = 0;
    int intervalS = 0;
    int keyStop = 0;
    int startDelay = 0;
    int tempUnit = 0;
    int alarm = 0;
    int alarmInterval = 0;
    int showTime = 0;
    int DailyExtremum = 0;
    int IntervalShort = 0;
    int keyTone = 0;
    int storageMode = 0;
    int sensorType = 0;
    QString tempUpLimit;
    QString tempLowLimit;
    QString tempCalibration;
    QString humiUpLimit;
    QString humiLowLimit;
    QString humiCalibration;

    friend bool operator==(const ComConfigForm&, const ComConfigForm&) = default;
};

// What loading one configuration puts into the controls. An absent value leaves its control as
// it is: the clock and the serial number only change when the configuration has them, and a
// selector the logger (or, for the daily extremum, the configuration) does not support is
// disabled instead of set. A disabled selector keeps its earlier value, which the encoding still
// writes.
struct ComConfigLoad {
    std::optional<QDateTime> deviceTime;
    std::optional<QString> serial;
    QString stationNO;
    QString travelDesc;
    int intervalH = 0;
    int intervalM = 0;
    int intervalS = 0;
    int keyStop = 0;
    int startDelay = 0;
    int tempUnit = 0;
    int alarm = 0;
    int keyTone = 0;
    std::optional<int> alarmInterval;  // absent: disable (no additional settings)
    std::optional<int> showTime;       // absent: disable
    std::optional<int> IntervalShort;  // absent: disable
    std::optional<int> storageMode;    // absent: disable
    // The logger has the setting but did not report it (its additional block could not be read):
    // the selector shows no entry rather than a code the logger never sent.
    bool alarmIntervalUnread = false;
    bool showTimeUnread = false;
    std::optional<int> DailyExtremum;  // absent: disable (protocol not 1, no additional block, or
                                       // no code reported)
    std::optional<int> sensorType;     // absent: disable (no second probe)
    QString tempUpLimit;
    QString tempLowLimit;
    QString tempCalibration;
    QString humiUpLimit;
    QString humiLowLimit;
    QString humiCalibration;
};

// Loads configuration `c` for a logger with the given capabilities.
ComConfigLoad loadComConfig(const DeviceConfig& c, const ComLoggerCapabilities& logger);

// Writes the controls into `c`, in place. Every alarm row the screen does not offer is reset
// (types, delays and zone types 0, the second and third limits 300); the identity, the clock and
// the station the logger answers to (oldStation) are left as they are. Texts that are not numbers
// read as 0. The daily extremum is written only when `c` speaks protocol version 1 and the
// selector holds one of its two codes.
void genComConfig(const ComConfigForm& form, DeviceConfig& c);
