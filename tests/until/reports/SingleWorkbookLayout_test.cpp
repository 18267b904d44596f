/*
 * Tests the workbook layout for one logger: a data sheet whose zero-based cells carry text or
 * numbers, a style and merges, followed by chart, signature and audit sheets. inputFor fills the
 * layout input from a fixture device, and dataSheet builds the sheet with the test settings; rowOf
 * then finds blocks whose position moves. The cases check how tag rows, alarm rows, transport and
 * humidity shift the rows below them, how readings are coloured against limits and tags, and that
 * dates written from a pattern match the formatter cell for cell.
 */
#include "until/reports/SingleWorkbookLayout.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "base/DateHelper.h"
#include "support/SummaryTestLoggers.h"
#include "support/WorkbookTestLoggers.h"

using workbook_fixture::at;
using workbook_fixture::reading;

namespace {

// An explicit list replaces only the reading table; the summary, and with it the statistics, still
// comes from the device.
SingleWorkbookLayout::Input inputFor(const Device& device, std::optional<ReadingStore> list = {}) {
    SingleWorkbookLayout::Input input;
    // at(9, 0) is the creation time that the sheet's second row prints.
    input.summary = ReportSummaryInput::fromDevice(device, at(9, 0));
    input.hasTemperature = device.hasTemperature();
    input.list = list ? *list : *device.readings();
    input.imagePath = QStringLiteral("/tmp/chart.jpg");
    return input;
}

WorkbookSheet dataSheet(const Device& device, std::optional<ReadingStore> list = {}) {
    return SingleWorkbookLayout::dataSheet(inputFor(device, std::move(list)),
                                           summarytest::settings());
}

// Zero-based row of the first cell in column A holding `text`, -1 when none.
int rowOf(const WorkbookSheet& sheet, const QString& text) {
    // Cells are searched in stored order, so the result is the first match in that order.
    for (const WorkbookCell& cell : sheet.cells) {
        if (cell.col == 0 && cell.text == text) return cell.row;
    }
    return -1;
}

QString unitC() {
    // Index 0 of the TempUnits table is the Celsius text, so expectations follow whatever the
    // fixture's table holds.
    return summarytest::settings().lookup("TempUnits", 0);
}

}  // namespace

TEST(SingleWorkbookLayout, UsbHeaderBlocksAndTagRowsDecideWhereTheAlarmBlockStarts) {
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>();
    WorkbookSheet sheet = dataSheet(*logger);
    EXPECT_EQ(sheet.name, "数据表");
    // textAt at column 4 finds the title, so a merged cell answers for every column it spans.
    EXPECT_EQ(sheet.textAt(0, 4), "数据报告");  // A1:E1 merged
    EXPECT_EQ(sheet.cellAt(0, 0)->style, CellStyle::Title);
    EXPECT_EQ(sheet.cellAt(1, 0)->style, CellStyle::Creation);
    EXPECT_EQ(sheet.textAt(1, 0), "文件创建于:2026-03-01 09:00:00");
    EXPECT_EQ(sheet.textAt(3, 0), "设备信息");
    EXPECT_EQ(sheet.textAt(4, 0), "设备型号");
    EXPECT_EQ(sheet.textAt(4, 1), "Test-1");
    EXPECT_EQ(sheet.textAt(5, 1), "SN1");
    EXPECT_EQ(sheet.textAt(7, 4), "T-9");  // B8:E8
    EXPECT_EQ(sheet.textAt(8, 1), "Vaccines");
    EXPECT_EQ(sheet.textAt(12, 1), "UTC +08:00");  // minutes ignored
    EXPECT_EQ(sheet.textAt(13, 0), "标记时间");
    // No tags: "N/A" in A15 (normal), alarm headings in row 16.
    EXPECT_EQ(sheet.textAt(14, 0), "N/A");
    EXPECT_EQ(sheet.cellAt(14, 0)->style, CellStyle::Normal);
    EXPECT_EQ(sheet.textAt(15, 0), "报警");
    EXPECT_EQ(sheet.textAt(15, 4), "报警状态");
    EXPECT_EQ(sheet.cellAt(15, 2)->style, CellStyle::Section);

    // Three tags: rows 15 to 17 in green, row 18 empty, headings in row 19.
    logger->setTagRecordList(
        {reading(at(8, 0), 20.0f), reading(at(8, 10), 31.0f), reading(at(8, 20), 1.5f)});
    sheet = dataSheet(*logger);
    // The trailing space is where a humidity part would go; this fixture logger has no humidity.
    EXPECT_EQ(sheet.textAt(14, 0), "1:2026-03-01 08:00:00 20.0 " + unitC() + " ");
    EXPECT_EQ(sheet.cellAt(16, 0)->style, CellStyle::Green);
    // Row 18 stays empty as a gap between the last tag and the alarm headings.
    EXPECT_EQ(sheet.cellAt(17, 0), nullptr);
    EXPECT_EQ(sheet.textAt(18, 0), "报警");
}

// Each case's rows are 1-based. Humidity adds three alarm rows (20 vs 17), and USB adds six more
// rows than serial (26 vs 20). Turning alarms off drops the rows for one no-alarm line (18 vs 23).
// The reading header always follows the statistics by six rows.
TEST(SingleWorkbookLayout, StatisticsAndReadingHeaderFollowTheAlarmRows) {
    struct Case {
        const char* what;
        bool usb;
        bool humidity;
        int alarmType;
        int statisticsRow;  // spreadsheet rows
        int headerRow;
    };
    const Case cases[] = {
        {"serial with humidity", false, true, 1, 20, 26},
        {"serial without humidity", false, false, 1, 17, 23},
        {"USB with humidity", true, true, 1, 26, 32},
        {"USB without humidity", true, false, 1, 23, 29},
        {"alarms off", true, false, 0, 18, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Device> logger;
        if (c.usb) {
            logger = workbook_fixture::logger<UsbWorkbookLogger>(c.humidity);
        } else {
            logger = workbook_fixture::logger<ComWorkbookLogger>(c.humidity);
        }
        logger->config()->TempAlarmType = c.alarmType;
        const WorkbookSheet sheet = dataSheet(*logger);
        EXPECT_EQ(rowOf(sheet, "统计信息") + 1, c.statisticsRow);
        EXPECT_EQ(rowOf(sheet, "序号") + 1, c.headerRow);
        // headerRow is 1-based, so used as a zero-based index it names the row right under the
        // header, where reading 1 sits.
        EXPECT_EQ(sheet.textAt(c.headerRow, 0), "1");  // first reading right below
        if (c.alarmType == 0) {
            // Zero-based row statisticsRow - 3 is where the headings stood in the first test; with
            // alarms off it stays empty, and 无报警 takes the next row.
            EXPECT_EQ(sheet.cellAt(c.statisticsRow - 3, 0), nullptr);  // row R stays empty
            EXPECT_EQ(sheet.textAt(c.statisticsRow - 2, 0), "无报警");
        }
    }
    // Serial: the alarm headings stand in row 13, "报警" in A and "报警状态" in E only.
    const WorkbookSheet serial = dataSheet(*workbook_fixture::logger<ComWorkbookLogger>(true));
    EXPECT_EQ(serial.textAt(12, 0), "报警");
    EXPECT_EQ(serial.cellAt(12, 1), nullptr);
    EXPECT_EQ(serial.textAt(12, 4), "报警状态");
    EXPECT_EQ(serial.textAt(10, 1), "SN1");
}

TEST(SingleWorkbookLayout, AlarmRowsColourWholeRowsAndShowTheIdealZone) {
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>();
    // TH3 300.5 is off, so its row shows only the label and no B cell; the remaining rows follow
    // the fixed zone order.
    logger->config()->TempAlarmHigh3 = 300.5f;  // whole-number part 300: switched off
    const WorkbookSheet sheet = dataSheet(*logger);
    // Rows from 17 (spreadsheet): TH3 off, TH2, TH1 (state 1), ideal, TL1, TL2.
    EXPECT_EQ(sheet.textAt(16, 0), "高于3:");
    EXPECT_EQ(sheet.cellAt(16, 1), nullptr);
    EXPECT_EQ(sheet.cellAt(17, 0)->style, CellStyle::Normal);
    // A zone in alarm colours all five cells of its row red, not only the state cell.
    for (int col = 0; col < 5; ++col) EXPECT_EQ(sheet.cellAt(18, col)->style, CellStyle::Red);
    EXPECT_EQ(sheet.textAt(18, 0), "高于1:  30.0 " + unitC());
    // Unlike the summary, the sheet puts the delay and its type in one cell, with the type in
    // parentheses.
    EXPECT_EQ(sheet.textAt(18, 1), "1D 1H 1M 1S(单一)");
    EXPECT_EQ(sheet.textAt(18, 2), "0D 1H 1M 1S");
    EXPECT_EQ(sheet.textAt(18, 3), "2");
    EXPECT_EQ(sheet.textAt(18, 4), "报警");
    EXPECT_EQ(sheet.textAt(19, 0), "理想区域:");
    EXPECT_EQ(sheet.textAt(19, 1), "不限");
    EXPECT_EQ(sheet.textAt(19, 2), "0D 0H 10M 0S");
    EXPECT_EQ(sheet.cellAt(19, 0)->style, CellStyle::Normal);
    EXPECT_EQ(sheet.textAt(20, 4), "正常");

    // A low zone in alarm is blue.
    logger->statistics()->TL1State = 1;
    // Only the state cell is checked here; a low zone in alarm is blue.
    EXPECT_EQ(dataSheet(*logger).cellAt(20, 4)->style, CellStyle::Blue);
}

// The statistics come from all three readings even though the table gets one. An average at the
// off limit, 888.8 maxima and an alarm reading at 300 become N/A, while the humidity alarm's date
// still shows.
TEST(SingleWorkbookLayout, StatisticsUseTheWholeReadAndTheOffLimit) {
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>(true);
    auto statistics = logger->statistics();
    statistics->MeanKineticTemp = 299.9f;
    statistics->MaxTemp = 888.8f;
    statistics->tempAlarmRecord = reading(at(8, 10), 300.0f, 50.0f);  // at L: not shown
    statistics->humiAlarmRecord = reading(at(8, 20), 20.0f, 90.0f);
    // The table gets the filtered list only; the statistics still describe all three readings.
    const WorkbookSheet sheet = dataSheet(*logger, logger->readings()->slice(1, 2));
    const int t = rowOf(sheet, "统计信息");
    EXPECT_EQ(sheet.textAt(t + 1, 1), "N/A/60.0%RH");
    EXPECT_EQ(sheet.textAt(t + 1, 4), "2026-03-01 08:00:00");
    EXPECT_EQ(sheet.textAt(t + 2, 4), "2026-03-01 08:20:00");
    EXPECT_EQ(sheet.textAt(t + 3, 4), "0D 0H 20M 0S");
    EXPECT_EQ(sheet.textAt(t + 4, 1), "299.9 " + unitC());
    ASSERT_EQ(sheet.cellAt(t + 4, 4)->kind, WorkbookCell::Kind::Number);
    // The reading count is a number cell, not text.
    EXPECT_EQ(sheet.cellAt(t + 4, 4)->number, 3);
    EXPECT_EQ(sheet.textAt(t + 5, 1), "N/A");
    EXPECT_EQ(sheet.textAt(t + 5, 4), "2026-03-01 08:20:00");
    EXPECT_EQ(sheet.textAt(t + 7, 0), "1");
    EXPECT_EQ(sheet.textAt(t + 7, 2), "31.0");
    EXPECT_EQ(sheet.cellAt(t + 8, 0), nullptr);  // one reading in the table

    statistics->MeanKineticTemp = 300.2f;
    // 300.2 has whole-number part 300, the off value, so the mean kinetic temperature turns to
    // N/A.
    EXPECT_EQ(dataSheet(*logger).textAt(t + 4, 1), "N/A");
    // Without humidity there is no humidity first-alarm pair.
    logger->humidity = false;
    const WorkbookSheet plain = dataSheet(*logger);
    const int plainT = rowOf(plain, "统计信息");
    EXPECT_EQ(plain.textAt(plainT + 5, 0), "首次报警(温度)");
    // Without humidity the first-alarm row keeps only its temperature pair, leaving column 3
    // empty.
    EXPECT_EQ(plain.cellAt(plainT + 5, 3), nullptr);
}

// Each case puts one reading in the table; column 2 holds temperature and column 3 humidity.
// Limits are strict (30.0 is not red, 30.1 is), and the low-battery flag turns a missing or off
// value into NC.
TEST(SingleWorkbookLayout, ReadingCellsFollowTheSentinelLimitAndTagRules) {
    struct Case {
        const char* what;
        std::optional<float> temperature;
        std::optional<float> humidity;
        bool lowBattery;
        bool tagged;
        const char* temperatureText;
        CellStyle temperatureStyle;
        const char* humidityText;
        CellStyle humidityStyle;
    };
    const Case cases[] = {
        // A disconnected probe is "NC" and no reading, so no alarm colour, as in every output;
        // a humidity of -100 is a value.
        {"-100 is not connected", -100.0f, -100.0f, false, false, "NC", CellStyle::Normal, "-100.0",
         CellStyle::Blue},
        {"-100.7 is a reading", -100.7f, 50.0f, false, false, "-100.7", CellStyle::Blue, "50.0",
         CellStyle::Normal},
        {"at the off limit: fault", 300.0f, 888.8f, false, false, "故障", CellStyle::Normal, "故障",
         CellStyle::Normal},
        {"off limit on a flagged record", 300.0f, std::nullopt, true, false, "NC",
         CellStyle::Normal, "NC", CellStyle::Normal},
        {"missing value", std::nullopt, 50.0f, false, false, "故障", CellStyle::Normal, "50.0",
         CellStyle::Normal},
        {"at the high limit", 30.0f, 80.0f, false, false, "30.0", CellStyle::Normal, "80.0",
         CellStyle::Normal},
        {"above the high limit", 30.1f, 80.5f, false, false, "30.1", CellStyle::Red, "80.5",
         CellStyle::Red},
        {"below the low limit", 1.9f, 19.9f, false, false, "1.9", CellStyle::Blue, "19.9",
         CellStyle::Blue},
        {"tagged wins over the limit", 35.0f, 90.0f, false, true, "35.0", CellStyle::Green, "90.0",
         CellStyle::Green},
        {"tagged fault", std::nullopt, std::nullopt, false, true, "故障", CellStyle::Green, "故障",
         CellStyle::Green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto logger = workbook_fixture::logger<UsbWorkbookLogger>(true);
        const auto record = reading(at(9, 0), c.temperature, c.humidity, c.lowBattery);
        // The tag sits at the reading's time, 09:00, with a different value, and its green
        // overrides both limit colours.
        if (c.tagged) logger->setTagRecordList({reading(at(9, 0), 1.0f)});
        const WorkbookSheet sheet = dataSheet(*logger, ReadingStore::fromRecords({record}));
        const int row = rowOf(sheet, "序号") + 1;
        EXPECT_EQ(sheet.textAt(row, 2), c.temperatureText);
        EXPECT_EQ(sheet.cellAt(row, 2)->style, c.temperatureStyle);
        EXPECT_EQ(sheet.textAt(row, 3), c.humidityText);
        EXPECT_EQ(sheet.cellAt(row, 3)->style, c.humidityStyle);
    }
}

// A limit the configuration lacks paints nothing (it is not a limit of 0), as in the PDF.
TEST(SingleWorkbookLayout, MissingLimitsPaintNothing) {
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>(true);
    logger->config()->HumiAlarmHigh.reset();
    logger->config()->TempAlarmLow1.reset();
    const WorkbookSheet sheet =
        dataSheet(*logger, ReadingStore::fromRecords({reading(at(9, 0), -5.0f, 99.0f),
                                                      reading(at(9, 10), 31.0f, 10.0f)}));
    const int row = rowOf(sheet, "序号") + 1;
    EXPECT_EQ(sheet.cellAt(row, 2)->style, CellStyle::Normal);   // no low limit
    EXPECT_EQ(sheet.cellAt(row, 3)->style, CellStyle::Normal);   // no high limit
    EXPECT_EQ(sheet.cellAt(row + 1, 2)->style, CellStyle::Red);  // the limits that are set
    EXPECT_EQ(sheet.cellAt(row + 1, 3)->style, CellStyle::Blue);
}

// Without humidity the table has no column 3 at all. With two temperature probes, column 3 is
// named as the second temperature in the chosen unit, here ℉ for unit code 1.
TEST(SingleWorkbookLayout, ColumnsOfTheReadingTableFollowTheSensors) {
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>(false);
    logger->config()->TempAlarmHigh1 = 300.0f;  // off: no colouring above it
    WorkbookSheet sheet = dataSheet(*logger);
    int h = rowOf(sheet, "序号");
    EXPECT_EQ(sheet.textAt(h, 2), "温度(℃)");
    EXPECT_EQ(sheet.cellAt(h, 3), nullptr);
    EXPECT_EQ(sheet.cellAt(h + 2, 3), nullptr);
    EXPECT_EQ(sheet.cellAt(h + 2, 2)->style, CellStyle::Normal);  // 31.0, limit off

    logger->humidity = true;
    logger->doubleTemp = true;
    logger->config()->TempUnits = 1;
    sheet = dataSheet(*logger);
    h = rowOf(sheet, "序号");
    EXPECT_EQ(sheet.textAt(h, 2), "温度(℉)");
    EXPECT_EQ(sheet.textAt(h, 3), "温度2(℉)");  // the second probe named apart
    EXPECT_EQ(sheet.textAt(h + 1, 3), "50.0");  // second probe shown as stored
}

// Only the data and chart sheets appear until there are signatures or audit entries; each list
// adds its sheet in the order data, chart, signatures, audit.
TEST(SingleWorkbookLayout, SignatureAndAuditSheetsOnlyWithRows) {
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>();
    SingleWorkbookLayout::Input input = inputFor(*logger);
    const SummarySettings settings = summarytest::settings();
    auto names = [](const std::vector<WorkbookSheet>& sheets) {
        QStringList out;
        for (const WorkbookSheet& sheet : sheets) out << sheet.name;
        return out;
    };
    EXPECT_EQ(names(SingleWorkbookLayout::sheets(input, settings)),
              (QStringList{"数据表", "曲线"}));

    DeviceLabel signature;
    signature.username = "anna";
    signature.name = "Anna Berg";
    signature.label = "批准";
    signature.createTime = at(10, 0);
    input.signatures = {signature, signature};
    UserLog entry;
    entry.username = "anna";
    entry.opttype = 1;
    entry.detail = "导出数据";
    entry.createTime = at(10, 5);
    UserLog unknown = entry;
    unknown.opttype = 99;
    input.auditEntries = {entry, unknown};
    input.operationNames = {"登录", "退出"};
    const std::vector<WorkbookSheet> sheets = SingleWorkbookLayout::sheets(input, settings);
    ASSERT_EQ(names(sheets), (QStringList{"数据表", "曲线", "签名信息", "审计信息"}));
    EXPECT_EQ(sheets[1].imagePath, "/tmp/chart.jpg");

    const WorkbookSheet& signatures = sheets[2];
    EXPECT_EQ(signatures.textAt(0, 3), "签注");
    // The first column of the signature sheet numbers the rows as number cells, so the second
    // signature reads 2.
    EXPECT_EQ(signatures.cellAt(2, 0)->kind, WorkbookCell::Kind::Number);
    EXPECT_EQ(signatures.cellAt(2, 0)->number, 2);
    EXPECT_EQ(signatures.textAt(1, 2), "Anna Berg");
    EXPECT_EQ(signatures.textAt(1, 4), "2026-03-01 10:00:00");

    const WorkbookSheet& audit = sheets[3];
    EXPECT_EQ(audit.textAt(0, 2), "操作");
    EXPECT_EQ(audit.textAt(1, 0), "2026-03-01 10:05:00");
    // opttype indexes operationNames from zero, so 1 gives 退出; 99 is past the list and leaves the
    // cell empty.
    EXPECT_EQ(audit.textAt(1, 2), "退出");
    EXPECT_EQ(audit.textAt(2, 2), "");  // unknown operation number: blank, no crash
    EXPECT_EQ(audit.textAt(2, 3), "导出数据");
}

// The table's dates written straight from the pattern are the texts the settings' formatter
// writes, cell for cell, also where the pattern needs the locale's words (it then falls back) and
// for readings without a date.
TEST(SingleWorkbookLayout, TableDatesFromThePatternMatchTheFormatter) {
    const QLocale previous;
    // The English US default locale makes day names, month names and AM/PM texts fixed for the
    // patterns that use them; the previous locale is put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto logger = workbook_fixture::logger<UsbWorkbookLogger>(true);
    logger->setTagRecordList({reading(at(8, 10), 1.0f)});
    auto undated = reading(at(8, 30), 20.0f, 50.0f);
    undated->date.reset();
    // The list covers a normal reading, a -100 reading at a tagged time, a low-battery reading
    // without a temperature, an undated reading and a late reading with half-way decimals.
    const ReadingStore list = ReadingStore::fromRecords(
        {reading(at(8, 0), 20.0f, 50.0f), reading(at(8, 10), -100.0f, 40.0f),
         reading(at(8, 20), std::nullopt, 300.0f, true), undated,
         reading(at(23, 59), 30.25f, 19.95f)});
    for (const char* pattern : {"yyyy-MM-dd HH:mm:ss", "dd.MM.yy H:m:s", "yyyy年MM月dd日 HH:mm:ss",
                                "EEE, MMM d, yyyy hh:mm:ss a"}) {
        SCOPED_TRACE(pattern);
        SingleWorkbookLayout::Input input = inputFor(*logger, list);
        SummarySettings settings = summarytest::settings();
        const QString qPattern = QString::fromUtf8(pattern);
        // The formatter path formats each date through the settings; the direct path below sets
        // tableDatePattern so the layout writes dates from the pattern itself.
        settings.formatDate = [qPattern](const QDateTime& date) {
            return DateHelper::formatDate(date, qPattern);
        };
        const WorkbookSheet viaFormatter = SingleWorkbookLayout::dataSheet(input, settings);
        input.tableDatePattern = qPattern;
        const WorkbookSheet direct = SingleWorkbookLayout::dataSheet(input, settings);
        // Both sheets must have the same cells in the same order, as the comparison pairs them by
        // index.
        ASSERT_EQ(direct.cells.size(), viaFormatter.cells.size());
        for (size_t i = 0; i < direct.cells.size(); ++i) {
            const WorkbookCell& a = direct.cells[i];
            const WorkbookCell& b = viaFormatter.cells[i];
            EXPECT_TRUE(a.kind == b.kind && a.row == b.row && a.col == b.col &&
                        a.lastCol == b.lastCol && a.text == b.text && a.number == b.number &&
                        a.style == b.style)
                << "cell " << i << ": " << a.text.toStdString() << " vs " << b.text.toStdString();
        }
        const int row = rowOf(direct, "序号") + 1;
        EXPECT_EQ(direct.textAt(row, 1), DateHelper::formatDate(at(8, 0), qPattern));
        EXPECT_EQ(direct.textAt(row + 3, 1), "");  // no date
        EXPECT_EQ(direct.textAt(row + 1, 2), "NC");
        EXPECT_EQ(direct.textAt(row + 2, 2), "NC");  // low battery, no value
        // 30.25 is displayed as 30.2 on both paths.
        EXPECT_EQ(direct.textAt(row + 4, 2), "30.2");
    }
    QLocale::setDefault(previous);
}
