#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "model/DeviceLog.h"
#include "model/SystemUser.h"

class Device;

// What the history picker shows and allows, over plain rows (list fetches without archives).
class DatabaseSelectorRules {
  public:
    // Reads opened together at most.
    static constexpr int kMaxOpened = 10;

    // The rows kept by the filter, in their order: alarm reads only when `alarmOnly`, and a save
    // time (whole seconds) inside [start, end], both ends included.
    static QList<DeviceLog> filtered(const QList<DeviceLog>& rows, bool alarmOnly,
                                     const QDateTime& start, const QDateTime& end);

    // Ticks `row` when it is not ticked, unticks it when it is; the order of ticking is kept.
    static void toggle(QList<DeviceLog>& selection, const DeviceLog& row);

    // The rows a command acts on: the ticked rows; when none is ticked, the highlighted row.
    static QList<DeviceLog> effectiveSelection(const QList<DeviceLog>& ticked,
                                               const std::optional<DeviceLog>& highlighted);

    // The untranslated refusal for opening `selection`, or nothing when it can be opened.
    static std::optional<QString> refusal(const QList<DeviceLog>& selection);

    // The unit column: the USB unit name of the code, else the serial one.
    static QString unitText(int tempUnit);
    // Every text the "unit" column can show (the names of both unit tables), to size it.
    static QStringList unitTexts();
    // A summary value column: "%0.1f" for a stored value below `limit`, else empty.
    static QString valueText(float value, int limit);

    // The limit above which a row's summary values mean "no value": 400 when `config` is an
    // archived DeviceConfig of protocol generation 1-3, else (also empty or unreadable) 300.
    static int alarmOffLimit(const QByteArray& config);

    // Which of a saved read's stored summary values are in Celsius while its readings are in
    // Fahrenheit (a serial logger's own extremes; a second probe's values). The stored values
    // stay as they are; the columns show them in the read's unit, as its summary sheets do.
    struct StoredUnits {
        bool temperatureInCelsius = false;    // tmax, tmin
        bool secondChannelInCelsius = false;  // hmax, hmin
        bool operator==(const StoredUnits&) const = default;
    };
    // Only a serial logger set to Fahrenheit can have such values: the rows worth a look.
    static bool mayHoldCelsius(const DeviceLog& row);
    // The stored units of a saved read, from its logger (the decoded archive).
    static StoredUnits storedUnits(const Device& device);

    // The text of a text column ("name", "count", "unit", "tmax", "tmin", "hmax", "hmin",
    // "starttime", "savetime"); empty for any other identifier. `limit` is the row's
    // alarmOffLimit, `dateTimePattern` the settings-language pattern of the two dates
    // (UserDateFormat::pattern() + " HH:mm:ss"), `units` says which values to convert.
    static QString cellText(const DeviceLog& row, const QString& identifier, int limit,
                            const QString& dateTimePattern, const StoredUnits& units);
    static QString cellText(const DeviceLog& row, const QString& identifier, int limit,
                            const QString& dateTimePattern);

    // Whether `user` may delete saved reads: everybody outside compliance mode and when nobody
    // is logged in; in compliance mode an ordinary user (type 1) needs the rights bit 8.
    static bool mayDelete(const std::optional<SystemUser>& user, bool complianceMode);
};
