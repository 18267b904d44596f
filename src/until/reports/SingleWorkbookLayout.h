#pragma once

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <vector>

#include "devices/ReadingStore.h"
#include "model/DeviceLabel.h"
#include "model/UserLog.h"
#include "until/reports/ReportSummaryContent.h"
#include "until/reports/SummaryFormat.h"
#include "until/reports/WorkbookSheet.h"

// The sheets of the workbook of one logger read, as plain data:
//  "数据表"   the report summary laid out in columns A-E, then one row per exported reading;
//  "曲线"     the chart picture;
//  "签名信息" the read's signatures, only when there are any;
//  "审计信息" this run's audit entries, only when there are any.
class SingleWorkbookLayout {
  public:
    struct Input {
        ReportSummaryInput summary;     // the logger, its whole read and export time
        bool hasTemperature = true;     // the table has a temperature column
        ReadingStore list;              // the readings of the table, in export order
        QString imagePath;              // the chart picture
        QList<DeviceLabel> signatures;  // newest first
        QList<UserLog> auditEntries;    // newest first
        QStringList operationNames;     // audit operation names by `opttype`
        // When set, the date pattern settings.formatDate writes its dates in through
        // DateHelper::formatDate: the reading table then writes its dates straight to UTF-8.
        QString tableDatePattern;
    };

    static std::vector<WorkbookSheet> sheets(const Input& input, const SummarySettings& settings);
    // The same sheets as plans whose cells go straight to a writer; input and settings must
    // outlive them.
    static std::vector<WorkbookSheetPlan> plans(const Input& input,
                                                const SummarySettings& settings);

    static WorkbookSheet dataSheet(const Input& input, const SummarySettings& settings);
    static WorkbookSheet signatureSheet(const QList<DeviceLabel>& signatures,
                                        const SummarySettings& settings);
    static WorkbookSheet auditSheet(const QList<UserLog>& entries,
                                    const QStringList& operationNames,
                                    const SummarySettings& settings);

    // Zero-based rows of the data sheet's landmarks, from what decides them.
    // The alarm block's heading row (the row R of the layout).
    static int alarmRow(bool isUsb, int tagCount);
    // The statistics heading row: right after the alarm rows (or after "无报警").
    static int statisticsRow(int alarmRowIndex, bool noAlarm, int alarmRowCount);
};
