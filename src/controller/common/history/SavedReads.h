#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "model/DeviceLog.h"

class Database;
class Device;
class QWidget;

// Saved reads: one DeviceLog row per save of a logger that holds readings, and the way back from
// rows to logger objects for a several-logger tab.
class SavedReads {
  public:
    // The row one save of `device` makes, with `logid` and the save time `now`. Summary values
    // that are a logger's "no value" marks (888.8 and the like above the alarm-off limit, -100 of
    // a disconnected probe) are left at 0, the empty value of the list.
    static DeviceLog makeDeviceLog(const Device& device, const QString& logid,
                                   const QDateTime& now);

    // The limit above which a summary value means "no value": 400 for protocol 1-3, else 300.
    static int alarmOffLimit(uint64_t protolVer);
    // Why reads could not be stored in the database file at `path`: "path: reason" (the file or
    // its folder cannot be written), or empty when nothing stands in the way.
    static QString storageProblem(const QString& path);
    // The message of the start-up warning for such a problem.
    static QString storageWarning(const QString& problem);

    // Stores one saved read of `device` in `database` without waiting. Nothing happens (false)
    // when the logger has no reading. Otherwise the new logid is set on the logger before the
    // background save is queued, so signing and export always find it, and true is answered.
    // The row (with the logger's archive) is made on the calling thread, so the saved read is
    // the logger as it was at this call even when its configuration changes right after.
    // Once the store has answered (main thread): committed - the "saved" audit entry, and, with
    // `alert`, the success sheet on `window`; failed - an error sheet on `window` and no audit
    // entry. `done` (may be empty) then gets the answer.
    static bool saveDeviceLog(const std::shared_ptr<Device>& device, bool alert, QWidget* window,
                              Database& database, std::function<void(bool saved)> done = {});

    // The loggers of `rows` (rows of a list fetch: their archives are fetched one by one), in the
    // order given, each with its row's logid and a new identifier. A row whose archive is missing
    // or does not decode to a logger is skipped and its name goes to `skipped`. `progress` (may be
    // empty) hears after each row how many of the rows are done; several rows are decoded at
    // once on threads of their own, so it may be called from any of them (never two at a time).
    // Touches no widget: it may run off the main thread.
    using Progress = std::function<void(int done, int total)>;
    static QList<std::shared_ptr<Device>> openDeviceLogs(const QList<DeviceLog>& rows,
                                                         const Database& database,
                                                         QStringList* skipped = nullptr,
                                                         const Progress& progress = {});

    // How openDeviceLogs shares its work out: `readers` threads each decode whole reads, and
    // each of them shares the readings of a long one with `sharing` more threads. Decided from
    // the reads asked for, the cores the process may run on and those of them the rest of the
    // machine leaves free (FreeCores): threads beyond the free cores would only take turns
    // with the other programs' and cost CPU of their own for no gain.
    struct ThreadPlan {
        int readers = 1;
        int sharing = 0;
    };
    static ThreadPlan threadPlan(int reads, int cores, int freeCores);
};
