#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "devices/Device.h"
#include "devices/ReadingStore.h"

// The Excel workbook writer of the export and mail commands: one logger read with its summary,
// reading table, chart, signatures and audit entries, or several loggers side by side. Holds no
// state; the main window makes a new one for every export. Each export writes the whole file
// synchronously and answers YES only when the file was written.
class ExcelCreator {
  public:
    ExcelCreator() = default;

    // One logger: `list` is the reading table (the time-filtered readings, in export order);
    // the summary always describes the logger's whole read and stored statistics. The
    // signatures of the logger's logid and the audit entries of this run are read from the
    // database.
    bool exportXls(const QString& filePath, const Device& device, const QString& imgPath,
                   const ReadingStore& list) const;

    // Several loggers (the caller passes two or more), each reading table cut by the bounds:
    // readings before filterStart are skipped, a table ends at its first reading after
    // filterEnd.
    bool exportXlsMulti(const QString& filePath, const std::vector<DevicePtr>& device,
                        const QString& imgPath, std::optional<QDateTime> filterStart,
                        std::optional<QDateTime> filterEnd) const;

    // Whole seconds as "%dD %dH %dM %dS" (truncating division), e.g. 90061 -> "1D 1H 1M 1S".
    static QString formatDelay(int32_t seconds);
};
