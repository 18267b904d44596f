/*
 * Lays out the single-logger workbook: a data sheet, a chart sheet given only by an image path,
 * and optional signature and audit sheets. The data sheet is filled from the top down.
 * fillDataSheet builds the ReportSummary once, and writeInformation writes the logger, trip and
 * tag rows and returns the alarm heading row. writeAlarms starts at that row and returns the
 * statistics row, writeStatistics takes six rows from there, and writeReadings writes the reading
 * table directly below. Most values come from the summary through valueOf, and a few are read
 * straight from config and statistics. plans defers each sheet's filling to callbacks that sheets
 * runs through collectSheets.
 */
#include "until/reports/SingleWorkbookLayout.h"

#include <string>

#include "base/DateHelper.h"
#include "base/NumberHelper.h"
#include "base/StringHelper.h"
#include "until/reports/WorkbookNumberText.h"

namespace {

// Written as it stands, without translation.
const QString kNA = QStringLiteral("N/A");
constexpr int kLastCol = 4;  // column E

// A value of the summary content, or the empty text when the line or pair is not there.
QString valueOf(const SummaryBlock& block, size_t line, bool right) {
    // A missing line or right pair gives an empty cell, so a layout row can ask for any line index
    // without a range check.
    if (line >= block.lines.size()) return {};
    const SummaryLine& l = block.lines[line];
    if (!right) return l.left.value;
    return l.right ? l.right->value : QString();
}

// Ideal rows take the normal style, like Plain ones. The return after the switch covers a value
// outside the enum.
CellStyle styleOf(SummaryEmphasis emphasis) {
    switch (emphasis) {
        case SummaryEmphasis::HighAlarm:
            return CellStyle::Red;
        case SummaryEmphasis::LowAlarm:
            return CellStyle::Blue;
        case SummaryEmphasis::Tag:
            return CellStyle::Green;
        case SummaryEmphasis::Title:
            return CellStyle::Title;
        case SummaryEmphasis::Plain:
        case SummaryEmphasis::Ideal:
            return CellStyle::Normal;
    }
    return CellStyle::Normal;
}

// The tag entries with the USB unit table's name alone as unit.
std::vector<QString> tagEntries(const ReportSummaryInput& in, const SummarySettings& settings) {
    // config is dereferenced without a check, so the input needs a config, as fromDevice always
    // provides. The unit is the USB table's name even on serial loggers, whatever unit the summary
    // uses.
    const QString unit = settings.lookup("TempUnits", in.config->TempUnits);
    std::vector<QString> entries;
    // i counts null records too, so a null tag leaves a gap in the numbering, unlike the summary's
    // own tag entries.
    int i = 0;
    for (const DeviceDataRecordPtr& record : in.tagRecords) {
        ++i;
        if (!record) continue;
        const QString temperature =
            ShownValues::withUnit(SummaryFormat::oneDecimal(record->Temperature.value_or(0)), unit);
        QString second;
        if (in.isDoubleTemp) {
            second = QStringLiteral("&") +
                     ShownValues::withUnit(SummaryFormat::oneDecimal(record->Humidity.value_or(0)),
                                           unit);
        } else if (in.hasHumidity) {
            second = QStringLiteral("&") + SummaryFormat::oneDecimal(record->Humidity.value_or(0)) +
                     QStringLiteral("%RH");
        }
        entries.push_back(
            QStringLiteral("%1:%2 %3 %4")
                .arg(QString::number(i), settings.date(record->date), temperature, second));
    }
    return entries;
}

QString firstAlarmText(const DeviceDataRecordPtr& record, bool humidity, int limit,
                       const SummarySettings& settings) {
    // A null record, or a value at or above the alarm-off limit, gives "N/A" instead of a date.
    // The humidity flag chooses which of the two values is checked.
    if (!record) return kNA;
    const float value = (humidity ? record->Humidity : record->Temperature).value_or(0);
    if (SummaryFormat::integerPart(value) >= limit) return kNA;
    return settings.date(record->date);
}

// Writes rows 5-14 (USB) or 5-12 (serial) and the tags; answers the alarm heading row.
int writeInformation(WorkbookSheet& sheet, const ReportSummaryInput& in,
                     const ReportSummary& summary, const SummarySettings& settings) {
    // Dereferenced without a check; see tagEntries.
    const DeviceConfig& c = *in.config;
    // A label and value pair in columns A and B, another in D and E; column C stays empty.
    auto four = [&](int row, const char* a, const QString& b, const char* d, const QString& e) {
        sheet.text(row, 0, settings.tr(a));
        sheet.text(row, 1, b);
        sheet.text(row, 3, settings.tr(d));
        sheet.text(row, 4, e);
    };
    // The value is merged across columns B to E.
    auto wide = [&](int row, const char* label, const QString& value) {
        sheet.text(row, 0, settings.tr(label));
        sheet.merge(row, 1, kLastCol, value, CellStyle::Normal);
    };
    auto section = [&](int row, const char* heading) {
        sheet.merge(row, 0, kLastCol, settings.tr(heading), CellStyle::Section);
    };

    // Rows here are zero-based: row 4 is the sheet's fifth row.
    if (in.isUsb) {
        // The model cell is the model's own name, and the time zone ignores its minutes.
        four(4, translatable("设备型号"), in.deviceName, translatable("探头类型"),
             valueOf(summary.info, 0, true));
        // The firmware text is taken finished from the summary's second information line.
        four(5, translatable("序列号"), c.Serial.value_or(QString()), translatable("固件版本"),
             valueOf(summary.info, 1, true));
        section(6, translatable("行程描述"));
        wide(7, translatable("行程编码"), c.TravelNum.value_or(QString()));
        wide(8, translatable("行程描述"), c.TravelDesc.value_or(QString()));
        section(9, translatable("配置信息"));
        // An absent configuration block becomes an empty one, so its cells come out empty through
        // valueOf.
        const SummaryBlock configuration = summary.configuration.value_or(SummaryBlock{});
        four(10, translatable("启动模式"), valueOf(configuration, 0, false),
             translatable("记录间隔"), valueOf(configuration, 0, true));
        four(11, translatable("启动延时"), valueOf(configuration, 1, false),
             translatable("循环记录:"), valueOf(configuration, 1, true));
        // The time zone is formatted again here without minutes. The stop mode is the right pair
        // of the configuration's third line, and that line's own time-zone text goes unused.
        four(12, translatable("时区"),
             SummaryFormat::timeZone(c.TimeZone.value_or(0), std::nullopt),
             translatable("停止模式"), valueOf(configuration, 2, true));
        section(13, translatable("标记时间"));
        // Each tag entry takes its own row from row 14 on, one entry per row, instead of the
        // summary's three per line.
        const std::vector<QString> entries = tagEntries(in, settings);
        if (entries.empty()) {
            sheet.text(14, 0, kNA);
            // With no tag, "N/A" fills row 14 and the alarm heading follows directly at row 15.
            return SingleWorkbookLayout::alarmRow(true, 0);
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            sheet.text(14 + int(i), 0, entries[i], CellStyle::Green);
        }
        // n entries fill rows 14 to 13 + n; the alarm heading is at 15 + n, so row 14 + n stays
        // empty.
        return SingleWorkbookLayout::alarmRow(true, int(entries.size()));
    }

    // The serial information block's five lines map onto rows 4 to 8 in the summary's order.
    four(4, translatable("设备型号"), valueOf(summary.info, 0, false), translatable("记录间隔"),
         valueOf(summary.info, 0, true));
    four(5, translatable("总空间"), valueOf(summary.info, 1, false), translatable("按键停止"),
         valueOf(summary.info, 1, true));
    four(6, translatable("启动时间"), valueOf(summary.info, 2, false), translatable("温度单位"),
         valueOf(summary.info, 2, true));
    four(7, translatable("存储方式"), valueOf(summary.info, 3, false), translatable("报警音"),
         valueOf(summary.info, 3, true));
    four(8, translatable("提示音设置"), valueOf(summary.info, 4, false), translatable("间隔缩短"),
         valueOf(summary.info, 4, true));
    // The alarm heading at row 12 directly follows the description at row 11.
    section(9, translatable("行程描述"));
    wide(10, translatable("序列号"), c.Serial.value_or(QString()));
    wide(11, translatable("行程描述"), c.TravelDesc.value_or(QString()));
    return SingleWorkbookLayout::alarmRow(false, 0);
}

// Writes the alarm block from row r; answers the statistics heading row.
int writeAlarms(WorkbookSheet& sheet, int r, const ReportSummary& summary,
                const SummarySettings& settings) {
    const SummaryAlarmBlock& alarms = summary.alarms;
    // With alarms off, heading row r stays empty and the text goes in row r + 1, so statistics
    // start at r + 2.
    if (alarms.noAlarm) {
        sheet.text(r + 1, 0, alarms.noAlarmText);
        return SingleWorkbookLayout::statisticsRow(r, true, 0);
    }
    // USB loggers get headings in all five columns; serial loggers get them only in A and E,
    // because their rows have no middle cells.
    if (summary.isUsb) {
        const char* headings[] = {translatable("报警"), translatable("报警延时"),
                                  translatable("超限时长"), translatable("超限次数"),
                                  translatable("报警状态")};
        for (int col = 0; col <= kLastCol; ++col) {
            sheet.text(r, col, settings.tr(headings[col]), CellStyle::Section);
        }
    } else {
        sheet.text(r, 0, settings.tr(translatable("报警")), CellStyle::Section);
        sheet.text(r, 4, settings.tr(translatable("报警状态")), CellStyle::Section);
    }
    int row = r + 1;
    // Each summary row takes exactly one sheet row in the summary's order, which is what
    // statisticsRow counts on.
    for (const SummaryAlarmRow& alarm : alarms.rows) {
        switch (alarm.kind) {
            case SummaryAlarmRow::Kind::LimitOff:
                // A switched-off zone shows only its label, unstyled.
                sheet.text(row, 0, alarm.limit);
                break;
            case SummaryAlarmRow::Kind::Ideal:
                sheet.text(row, 0, alarm.limit);
                sheet.text(row, 1, alarm.delay);
                // The ideal row puts "不限" in column B, and on USB loggers the time within limits
                // in column C.
                if (summary.isUsb) sheet.text(row, 2, alarm.time);
                break;
            case SummaryAlarmRow::Kind::Zone: {
                const CellStyle style = styleOf(alarm.emphasis);
                sheet.text(row, 0, alarm.limit, style);
                if (summary.isUsb) {
                    // Delay and type share one cell.
                    sheet.text(row, 1, QStringLiteral("%1(%2)").arg(alarm.delay, alarm.type),
                               style);
                    // Time beyond the limit and the count take columns C and D in the zone's
                    // style.
                    sheet.text(row, 2, alarm.time, style);
                    sheet.text(row, 3, alarm.count, style);
                }
                // The state goes in column E for both transports, coloured like the rest of the
                // row.
                sheet.text(row, 4, alarm.state, style);
                break;
            }
        }
        ++row;
    }
    // For example, with r at 15 and six alarm rows written to rows 16 to 21, statistics start at
    // 22.
    return SingleWorkbookLayout::statisticsRow(r, false, int(alarms.rows.size()));
}

void writeStatistics(WorkbookSheet& sheet, int t, const ReportSummaryInput& in,
                     const ReportSummary& summary, const SummarySettings& settings) {
    const SummaryBlock& block = summary.statistics;
    const DeviceStatistics& st = *in.statistics;
    const int limit = summary.offLimit;
    // Heading at t and five rows at t + 1 to t + 5, so t + 5 is the last row used.
    sheet.merge(t, 0, kLastCol, settings.tr(translatable("统计信息")), CellStyle::Section);
    auto four = [&](int row, const char* a, const QString& b, const char* d, const QString& e) {
        sheet.text(row, 0, settings.tr(a));
        sheet.text(row, 1, b);
        sheet.text(row, 3, settings.tr(d));
        sheet.text(row, 4, e);
    };
    four(t + 1, translatable("最大值"), valueOf(block, 0, false), translatable("首条记录时间"),
         valueOf(block, 0, true));
    four(t + 2, translatable("最小值"), valueOf(block, 1, false), translatable("末条记录时间"),
         valueOf(block, 1, true));
    four(t + 3, translatable("平均值"), valueOf(block, 2, false), translatable("记录周期"),
         valueOf(block, 2, true));
    sheet.text(t + 4, 0, settings.tr(translatable("平均动力学温度 (MKT)")));
    sheet.text(t + 4, 1, valueOf(block, 3, false));
    sheet.text(t + 4, 3, settings.tr(translatable("当前条数")));
    // The reading count goes in as a number cell, not as the summary's text.
    sheet.number(t + 4, 4, double(in.records.size()));
    sheet.text(t + 5, 0, settings.tr(translatable("首次报警(温度)")));
    // The first-alarm texts are recomputed with the limit check instead of being taken from the
    // summary's fifth line.
    sheet.text(t + 5, 1, firstAlarmText(st.tempAlarmRecord, false, limit, settings));
    if (in.hasHumidity) {
        sheet.text(t + 5, 3,
                   settings.tr(in.isDoubleTemp ? translatable("首次报警(温度2)")
                                               : translatable("首次报警(湿度)")));
        sheet.text(t + 5, 4, firstAlarmText(st.humiAlarmRecord, true, limit, settings));
    }
}

// The fixed texts of the reading table's value cells, in UTF-8.
struct ValueTexts {
    // UTF-8 text for a reading whose channel is not connected.
    std::string notConnected;
    // UTF-8 text for every other non-measured reading.
    std::string fault;
};

// The value cells and dates of the table go to the sheet as UTF-8 texts built in one reused
// buffer: no QString per cell.
void writeValueCell(WorkbookSheet& sheet, int row, int col, const ShownValues::Value& value,
                    bool tagged, const ValueTexts& texts, std::string& buffer) {
    using Kind = ShownValues::Value::Kind;
    // Any non-measured kind other than NotConnected shows the fault text. Tagged readings stay
    // green even then.
    if (value.kind != Kind::Measured) {
        sheet.utf8Text(
            row, col,
            value.kind == Kind::NotConnected ? texts.notConnected.c_str() : texts.fault.c_str(),
            tagged ? CellStyle::Green : CellStyle::Normal);
        return;
    }
    CellStyle style = CellStyle::Normal;
    // A tag wins over the alarm colours: a tagged reading that is beyond a limit is still green.
    if (tagged) {
        style = CellStyle::Green;
    } else if (value.alarm == ShownValues::Alarm::High) {
        style = CellStyle::Red;
    } else if (value.alarm == ShownValues::Alarm::Low) {
        style = CellStyle::Blue;
    }
    // The one-decimal text replaces whatever the date step left in the shared buffer.
    buffer.clear();
    WorkbookNumberText::appendOneDecimal(value.value, buffer);
    sheet.utf8Text(row, col, buffer.c_str(), style);
}

void writeReadings(WorkbookSheet& sheet, int h, const SingleWorkbookLayout::Input& input,
                   const ReportSummary& summary, const SummarySettings& settings) {
    const ReportSummaryInput& in = input.summary;
    const ShownValues shown = in.shownValues();
    // The column headings use the unit's symbol, such as "℃", not the full table name.
    const QString unit = ShownValues::symbolOf(summary.unit);
    using Channel = ShownValues::Channel;
    sheet.text(h, 0, settings.tr(translatable("序号")));
    sheet.text(h, 1, settings.tr(translatable("时间")));
    sheet.text(h, 2, ShownValues::heading(settings.tr(shown.channelName(Channel::First)), unit));
    // The second heading is written for humidity or two-probe loggers and takes the temperature
    // unit only when the second channel is a temperature.
    if (in.hasHumidity || in.isDoubleTemp) {
        sheet.text(
            h, 3,
            ShownValues::heading(settings.tr(shown.channelName(Channel::Second)),
                                 shown.secondIsTemperature() ? unit : QStringLiteral("%RH")));
    }

    // Tags without a valid date are left out and so can mark no row.
    std::vector<qint64> tagTimes;
    for (const DeviceDataRecordPtr& tag : in.tagRecords) {
        if (tag && tag->date && tag->date->isValid())
            tagTimes.push_back(tag->date->toMSecsSinceEpoch());
    }
    // Both fixed texts are converted to UTF-8 once for the whole table.
    const ValueTexts texts{settings.tr("NC").toStdString(),
                           settings.tr(translatable("故障")).toStdString()};
    const QString& datePattern = input.tableDatePattern;
    const bool hasTemperature = input.hasTemperature;
    std::string buffer;
    // 64 bytes leave room for a date or a value, so most rows use the buffer without growing it.
    buffer.reserve(64);
    int row = h + 1;
    // k is the one-based sequence number in column A and runs independently of the sheet row.
    int k = 1;
    for (const ReadingRow& reading : input.list) {
        sheet.number(row, 0, k);
        buffer.clear();
        // When the pattern is empty or appendDateUtf8 fails, the settings' date format replaces
        // the buffer, including any partial text. A reading without a date leaves the cell empty.
        if (reading.hasDate() &&
            (datePattern.isEmpty() ||
             !DateHelper::appendDateUtf8(reading.utcMsecs(), datePattern, buffer))) {
            buffer = settings.date(reading.date()).toStdString();
        }
        sheet.utf8Text(row, 1, buffer.c_str());
        bool tagged = false;
        // A row is tagged only when a tag's time matches its time to the millisecond, and the scan
        // runs over all tags for every row.
        if (reading.hasDate()) {
            const qint64 time = reading.utcMsecs();
            for (qint64 tagTime : tagTimes) tagged = tagged || tagTime == time;
        }
        // The first value column is written only when the input has temperature, and the second
        // only on humidity loggers.
        if (hasTemperature) {
            writeValueCell(sheet, row, 2, shown.first(reading), tagged, texts, buffer);
        }
        if (in.hasHumidity) {
            writeValueCell(sheet, row, 3, shown.second(reading), tagged, texts, buffer);
        }
        ++row;
        ++k;
    }
}

}  // namespace

// For a USB logger with 2 tags, rows 14 and 15 hold the tags, 16 stays empty and the alarm heading
// is at 17.
int SingleWorkbookLayout::alarmRow(bool isUsb, int tagCount) {
    // Spreadsheet row 16 + n after n tag rows (and the empty row that follows them), 13 on a
    // serial logger; zero-based here.
    return isUsb ? 15 + tagCount : 12;
}

int SingleWorkbookLayout::statisticsRow(int alarmRowIndex, bool noAlarm, int alarmRowCount) {
    // For example, alarm heading 15 with 6 rows gives 22; with alarms off, 15 gives 17.
    return noAlarm ? alarmRowIndex + 2 : alarmRowIndex + 1 + alarmRowCount;
}

namespace {

void fillDataSheet(WorkbookSheet& sheet, const SingleWorkbookLayout::Input& input,
                   const SummarySettings& settings) {
    // The summary is built once per data sheet, and every row writer reads from it.
    const ReportSummary summary = ReportSummary::build(input.summary, settings);
    sheet.merge(0, 0, kLastCol, summary.title, CellStyle::Title);
    sheet.merge(1, 0, kLastCol, summary.creationLine, CellStyle::Creation);
    sheet.merge(3, 0, kLastCol, settings.tr(translatable("设备信息")), CellStyle::Section);
    // Row 2 is merged as an empty band in the section style between the creation line and the
    // information heading.
    sheet.merge(2, 0, kLastCol, QString(), CellStyle::Section);
    const int r = writeInformation(sheet, input.summary, summary, settings);
    const int t = writeAlarms(sheet, r, summary, settings);
    writeStatistics(sheet, t, input.summary, summary, settings);
    // The reading table starts below the summary and goes down row by row.
    sheet.rowsInOrderFromHere();
    // The table heading sits at t + 6, directly below the last statistics row at t + 5.
    writeReadings(sheet, t + 6, input, summary, settings);
}

void fillSignatureSheet(WorkbookSheet& sheet, const QList<DeviceLabel>& signatures,
                        const SummarySettings& settings) {
    const char* headings[] = {translatable("序号"), translatable("用户名"),
                              translatable("真实姓名"), translatable("签注"),
                              translatable("签名时间")};
    // Row 0 holds the five headings; each signature then takes one row.
    for (int col = 0; col < 5; ++col) sheet.text(0, col, settings.tr(headings[col]));
    int row = 1;
    for (const DeviceLabel& signature : signatures) {
        // The sheet row doubles as the sequence number, starting at 1.
        sheet.number(row, 0, row);
        sheet.text(row, 1, signature.username.value_or(QString()));
        sheet.text(row, 2, signature.name.value_or(QString()));
        sheet.text(row, 3, signature.label.value_or(QString()));
        sheet.text(row, 4, settings.date(signature.createTime));
        ++row;
    }
}

void fillAuditSheet(WorkbookSheet& sheet, const QList<UserLog>& entries,
                    const QStringList& operationNames, const SummarySettings& settings) {
    const char* headings[] = {translatable("时间"), translatable("用户名"), translatable("操作"),
                              translatable("详情")};
    for (int col = 0; col < 4; ++col) sheet.text(0, col, settings.tr(headings[col]));
    int row = 1;
    for (const UserLog& entry : entries) {
        sheet.text(row, 0, settings.date(entry.createTime));
        sheet.text(row, 1, entry.username.value_or(QString()));
        // An operation number from a newer program version has no name here: leave it blank.
        const int opt = entry.opttype;
        // A negative number or one past the end of operationNames leaves the cell empty instead of
        // reading out of range.
        sheet.text(row, 2,
                   opt >= 0 && opt < operationNames.size() ? operationNames.at(opt) : QString());
        sheet.text(row, 3, entry.detail.value_or(QString()));
        ++row;
    }
}

}  // namespace

WorkbookSheet SingleWorkbookLayout::dataSheet(const Input& input, const SummarySettings& settings) {
    WorkbookSheet sheet(settings.tr(translatable("数据表")));
    fillDataSheet(sheet, input, settings);
    return sheet;
}

WorkbookSheet SingleWorkbookLayout::signatureSheet(const QList<DeviceLabel>& signatures,
                                                   const SummarySettings& settings) {
    WorkbookSheet sheet(settings.tr(translatable("签名信息")));
    fillSignatureSheet(sheet, signatures, settings);
    return sheet;
}

WorkbookSheet SingleWorkbookLayout::auditSheet(const QList<UserLog>& entries,
                                               const QStringList& operationNames,
                                               const SummarySettings& settings) {
    WorkbookSheet sheet(settings.tr(translatable("审计信息")));
    fillAuditSheet(sheet, entries, operationNames, settings);
    return sheet;
}

std::vector<WorkbookSheetPlan> SingleWorkbookLayout::plans(const Input& input,
                                                           const SummarySettings& settings) {
    // The fill callbacks capture input and settings by reference, so the plans must run while both
    // are alive; sheets runs them at once.
    std::vector<WorkbookSheetPlan> result;
    result.push_back(
        {settings.tr(translatable("数据表")), std::nullopt,
         [&input, &settings](WorkbookSheet& s) { fillDataSheet(s, input, settings); }});
    // The chart sheet carries only the image path and no fill callback.
    result.push_back({settings.tr(translatable("曲线")), input.imagePath, {}});
    // The signature and audit sheets are planned only when they have entries; the data and chart
    // sheets always are.
    if (!input.signatures.isEmpty()) {
        result.push_back({settings.tr(translatable("签名信息")), std::nullopt,
                          [&input, &settings](WorkbookSheet& s) {
                              fillSignatureSheet(s, input.signatures, settings);
                          }});
    }
    if (!input.auditEntries.isEmpty()) {
        result.push_back({settings.tr(translatable("审计信息")), std::nullopt,
                          [&input, &settings](WorkbookSheet& s) {
                              fillAuditSheet(s, input.auditEntries, input.operationNames, settings);
                          }});
    }
    return result;
}

std::vector<WorkbookSheet> SingleWorkbookLayout::sheets(const Input& input,
                                                        const SummarySettings& settings) {
    return collectSheets(plans(input, settings));
}
