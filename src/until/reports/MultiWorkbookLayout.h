#pragma once

#include <QDateTime>
#include <optional>
#include <vector>

#include "devices/Device.h"
#include "devices/ShownValues.h"
#include "until/reports/SummaryFormat.h"
#include "until/reports/WorkbookSheet.h"

// The sheets of the workbook of several loggers, as plain data: "概述" (one label/value column
// pair per logger), "数据表" (one three-column reading table per logger, cut by the time filter)
// and "曲线" (the chart picture). Loggers are only read.
class MultiWorkbookLayout {
  public:
    struct Input {
        std::vector<DevicePtr> devices;  // in tab order
        QString imagePath;
        std::optional<QDateTime> filterStart;  // readings before it are left out
        std::optional<QDateTime> filterEnd;    // a table ends at the first reading after it
        QDateTime exportTime;                  // shown in the creation line
        QString auditHeadLine;  // the audit trail's head, printed under the loggers; none if empty
    };

    static std::vector<WorkbookSheet> sheets(const Input& input, const SummarySettings& settings);
    // The same sheets as plans whose cells go straight to a writer; input and settings must
    // outlive them.
    static std::vector<WorkbookSheetPlan> plans(const Input& input,
                                                const SummarySettings& settings);

    // "概述": rows 0-1 the report title and creation line over all pairs, rows 2-79 per logger,
    // row 81 the audit trail's head line over all pairs.
    static WorkbookSheet summarySheet(const Input& input, const SummarySettings& settings);
    // "数据表".
    static WorkbookSheet recordSheet(const Input& input, const SummarySettings& settings);

    // "%@%d:%@%@": "设备名称", the 1-based index, the serial and the trip number.
    static QString loggerTitle(const Device& device, int index, const SummarySettings& settings);
    // The text of one reading cell: the value with "%0.1f", "NC" or "故障".
    static QString readingText(const ShownValues::Value& value, const SummarySettings& settings);
};
