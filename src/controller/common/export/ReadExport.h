#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "devices/DeviceDataRecord.h"
#include "devices/ReadingStore.h"

class Database;
class Device;

// The export of a read (PDF report, Excel workbook, or the program's own ".qvnd" archive of one
// logger) and the import of such an archive, as plain operations the main window's commands call.
class ReadExport {
  public:
    // The formats the export offers, in the order shown: EXCEL always, PDF and QVND for a tab of
    // one logger. Tags: 0 EXCEL, 1 PDF, 2 QVND.
    struct Format {
        QString title;
        int tag = 0;
        QString type;  // the file extension
    };
    static QList<Format> formats(std::size_t loggerCount);
    // The format chosen first: PDF for one logger, EXCEL otherwise.
    static int preselectedTag(std::size_t loggerCount);
    // The file type of a tag: "pdf" for 1, "xlsx" for 0, "qvnd" for any other.
    static QString fileType(int tag);
    // "<Serial>_<TravelNum>".
    static QString proposedFileName(const Device& device);

    // The readings of the window, walking the logger's readings in order: those before `start`
    // are skipped, the first one after `end` ends the walk. Both ends included; no window, all.
    static ReadingStore readingsInWindow(const ReadingStore& readings,
                                         const std::optional<QDateTime>& start,
                                         const std::optional<QDateTime>& end);

    // The archive file of `device` holding `list` as its readings, this run's audit entries
    // (newest first) and the signatures of its saved read (newest first). Where the store has
    // none, the logger's own lists (those an opened archive brought) are kept. The logger is
    // not changed.
    static QByteArray qvndData(const Device& device, const ReadingStore& list,
                               const Database& database, const QString& loginid);
    // qvndData written to `path` in one step (a complete new file or none).
    static bool exportQvnd(const QString& path, const Device& device, const ReadingStore& list,
                           const Database& database, const QString& loginid);

    // The logger a ".qvnd" file holds, with a new identifier; null when the file cannot be read,
    // is not a regular file within the archive size limit, is not a keyed archive or holds no
    // logger. The detailed reason of a refusal goes to the log.
    static std::shared_ptr<Device> importQvnd(const QString& path);
};
