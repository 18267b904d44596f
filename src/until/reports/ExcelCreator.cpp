#include "until/reports/ExcelCreator.h"

#include "base/DateHelper.h"
#include "model/Database.h"
#include "until/UserDateFormat.h"
#include "until/audit/AuditTrail.h"
#include "until/audit/Constants.h"
#include "until/reports/MultiWorkbookLayout.h"
#include "until/reports/SingleWorkbookLayout.h"
#include "until/reports/WorkbookFileWriter.h"

namespace {

// The pattern of every date of a workbook: the user's date and the time.
QString exportDatePattern() {
    return UserDateFormat::pattern() + QStringLiteral(" HH:mm:ss");
}

// The program's settings with the user's date pattern read once per export: a workbook formats
// every reading's date, and reading the setting for each of them costs more than the rest of
// the export.
SummarySettings exportSettings(const QString& pattern) {
    SummarySettings settings = SummarySettings::current();
    settings.formatDate = [pattern](const QDateTime& date) {
        return date.isValid() ? DateHelper::formatDate(date, pattern) : QString();
    };
    return settings;
}

}  // namespace

bool ExcelCreator::exportXls(const QString& filePath, const Device& device, const QString& imgPath,
                             const ReadingStore& list) const {
    SingleWorkbookLayout::Input input;
    input.summary = ReportSummaryInput::fromDevice(device, QDateTime::currentDateTimeUtc());
    input.hasTemperature = device.hasTemperature();
    input.list = list;
    input.imagePath = imgPath;

    const Database& db = Database::sharedInstance();
    const QString logid = device.logid();
    if (!logid.isEmpty()) {
        input.signatures = db.fetchWhere<DeviceLabel>("logid", logid, "createTime", false);
    }
    const Constants& constants = Constants::getInstance();
    input.auditEntries =
        db.fetchWhere<UserLog>("loginid", constants.loginid(), "createTime", false);
    if (auto head = AuditTrail::headEntry(db)) input.auditEntries.prepend(*head);
    for (const UserLogOperation& operation : constants.userLogOpt()) {
        input.operationNames.append(operation.name);
    }

    const QString pattern = exportDatePattern();
    input.tableDatePattern = pattern;
    const SummarySettings settings = exportSettings(pattern);
    // The single-logger sheets come in row order past their summaries: written row by row.
    return WorkbookFileWriter::write(filePath, SingleWorkbookLayout::plans(input, settings),
                                     WorkbookFileWriter::Memory::RowByRow);
}

bool ExcelCreator::exportXlsMulti(const QString& filePath, const std::vector<DevicePtr>& device,
                                  const QString& imgPath, std::optional<QDateTime> filterStart,
                                  std::optional<QDateTime> filterEnd) const {
    MultiWorkbookLayout::Input input;
    input.devices = device;
    input.imagePath = imgPath;
    input.filterStart = std::move(filterStart);
    input.filterEnd = std::move(filterEnd);
    input.exportTime = QDateTime::currentDateTimeUtc();
    input.auditHeadLine = AuditTrail::headLine(Database::sharedInstance());
    const SummarySettings settings = exportSettings(exportDatePattern());
    // The reading tables are written across the loggers a row at a time, past the summary.
    return WorkbookFileWriter::write(filePath, MultiWorkbookLayout::plans(input, settings),
                                     WorkbookFileWriter::Memory::RowByRow);
}

QString ExcelCreator::formatDelay(int32_t seconds) {
    const int32_t d = seconds / 86400;
    const int32_t h = (seconds - d * 86400) / 3600;
    const int32_t m = (seconds - d * 86400 - h * 3600) / 60;
    return QString::asprintf("%dD %dH %dM %dS", d, h, m, seconds % 60);
}
