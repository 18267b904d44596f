#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "model/DeviceLog.h"
#include "model/SystemUser.h"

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
    // A summary value column: "%0.1f" for a stored value below `limit`, else empty.
    static QString valueText(float value, int limit);

    // The limit above which a row's summary values mean "no value": 400 when `config` is an
    // archived DeviceConfig of protocol generation 1-3, else (also empty or unreadable) 300.
    static int alarmOffLimit(const QByteArray& config);

    // The text of a text column ("name", "count", "unit", "tmax", "tmin", "hmax", "hmin",
    // "starttime", "savetime"); empty for any other identifier. `limit` is the row's
    // alarmOffLimit, `dateTimePattern` the settings-language pattern of the two dates
    // (UserDateFormat::pattern() + " HH:mm:ss").
    static QString cellText(const DeviceLog& row, const QString& identifier, int limit,
                            const QString& dateTimePattern);

    // Whether `user` may delete saved reads: everybody outside compliance mode and when nobody
    // is logged in; in compliance mode an ordinary user (type 1) needs the rights bit 8.
    static bool mayDelete(const std::optional<SystemUser>& user, bool complianceMode);
};
