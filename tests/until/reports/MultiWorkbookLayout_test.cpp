/*
 * Tests MultiWorkbookLayout, which turns an Input of loggers, a chart picture path and an export
 * time into workbook sheets: a summary sheet that gives each logger a label and value column pair,
 * a record sheet of readings, and a chart sheet. Each test builds loggers with workbook_fixture,
 * calls sheets, summarySheet or recordSheet with the summarytest settings, and checks cell text,
 * style, span and kind by row and column. Input fields such as the filter bounds or the audit head
 * line are read on every call, so a test can change one and lay the sheet out again.
 */
#include "until/reports/MultiWorkbookLayout.h"

#include <gtest/gtest.h>

#include "support/SummaryTestLoggers.h"
#include "support/WorkbookTestLoggers.h"

using workbook_fixture::at;
using workbook_fixture::reading;

namespace {

// Fills the fields every test shares; the export time of 09:00 is the one printed as the creation
// time in row 1 of the summary.
MultiWorkbookLayout::Input inputFor(std::vector<DevicePtr> devices) {
    MultiWorkbookLayout::Input input;
    input.devices = std::move(devices);
    input.imagePath = QStringLiteral("/tmp/chart.jpg");
    input.exportTime = at(9, 0);
    return input;
}

// The unit text for TempUnits index 0; expected temperatures are the value, a space, then this
// text.
QString unitC() {
    return summarytest::settings().lookup("TempUnits", 0);
}

}  // namespace

// The serial logger gets its own serial number and no trip number, so its device heading reads C-7
// and its trip row (20) reads "N/A" where the USB logger shows "T-9".
TEST(MultiWorkbookLayout, SummaryPairsStandSideBySideWithTransportRules) {
    auto usb = workbook_fixture::logger<UsbWorkbookLogger>(true);
    auto serial = workbook_fixture::logger<ComWorkbookLogger>(false);
    serial->config()->Serial = QStringLiteral("C-7");
    serial->config()->TravelNum = std::nullopt;
    const auto settings = summarytest::settings();
    const std::vector<WorkbookSheet> sheets =
        MultiWorkbookLayout::sheets(inputFor({usb, serial}), settings);
    // Summary, data table and chart sheets, always in this order; the chart sheet keeps the image
    // path as given.
    ASSERT_EQ(sheets.size(), 3u);
    EXPECT_EQ(sheets[0].name, "概述");
    EXPECT_EQ(sheets[1].name, "数据表");
    EXPECT_EQ(sheets[2].name, "曲线");
    EXPECT_EQ(sheets[2].imagePath, "/tmp/chart.jpg");

    const WorkbookSheet& s = sheets[0];
    // Titles over all four columns.
    EXPECT_EQ(s.cellAt(0, 3)->text, "数据报告");
    // lastCol 3 means the line spans all four columns, one label and value pair per logger.
    EXPECT_EQ(s.cellAt(1, 0)->lastCol, 3);
    EXPECT_EQ(s.textAt(1, 0), "文件创建于:2026-03-01 09:00:00");
    EXPECT_EQ(s.textAt(2, 1), "设备名称1:SN1T-9");
    EXPECT_EQ(s.textAt(2, 3), "设备名称2:C-7");
    EXPECT_EQ(s.cellAt(2, 2)->style, CellStyle::Title);

    // row, USB value (column 1), serial value (column 3).
    const std::vector<std::tuple<int, QString, QString>> rows = {
        {4, "Test-1", "Test-1"},
        {5, "00:10:00", "00:10:00"},
        {8, settings.lookup("StartType", 0), "N/A"},
        {10, "V0.0", "V0.0"},
        {11, "00:00:00", "00:00:00"},
        {13, "UTC +08:00", "N/A"},
        {14, settings.lookup("DeviceSwitch", 1), settings.lookup("ComDeviceSwitch", 0)},
        {15, "N/A", settings.lookup("StoreMode", 0)},
        {20, "T-9", "N/A"},
        {21, "Vaccines", "Vaccines"},
        {23, "31.0 " + unitC() + "/60.0%RH", "31.0 " + unitC()},
        {26, "21.0 " + unitC(), "21.0 " + unitC()},
        {28, "按键停止", "N/A"},
        {30, "2026-03-01 08:00:00", "2026-03-01 08:00:00"},
        {32, "0D 0H 20M 0S", "0D 0H 20M 0S"},
        {33, "N/A", "N/A"},
        // Alarm blocks: limits (36-43), delays (45-52), times (54-61), counts (63-70),
        // states (72-79); zones 1, 2 and 6 exist on USB loggers only.
        {36, "40.0 " + unitC(), "N/A"},
        {38, "30.0 " + unitC(), "30.0 " + unitC()},
        {39, "N/A", "N/A"},
        {42, "80.0%RH", "80.0%RH"},
        {47, "1D 1H 1M 1S", "N/A"},
        {56, "0D 1H 1M 1S", "N/A"},
        {57, "0D 0H 10M 0S", "0D 0H 10M 0S"},
        {65, "2", "2"},
        {63, "0", "N/A"},
        {74, "报警", "报警"},
        {76, "正常", "正常"},
        {77, "正常", "N/A"},
        {75, "N/A", "N/A"},
    };
    // Each listed row checks the first logger's value in column 1 and the second's in column 3,
    // and that both pairs carry the same label.
    for (const auto& [row, usbValue, serialValue] : rows) {
        SCOPED_TRACE(row);
        EXPECT_EQ(s.textAt(row, 1), usbValue);
        EXPECT_EQ(s.textAt(row, 3), serialValue);
        EXPECT_EQ(s.textAt(row, 0), s.textAt(row, 2));  // same labels in both pairs
    }
    // The reading count is written as a Number cell rather than text; 3 comes from the fixture's
    // USB record list.
    EXPECT_EQ(s.textAt(29, 0), "当前条数");
    EXPECT_EQ(s.cellAt(29, 1)->kind, WorkbookCell::Kind::Number);
    EXPECT_EQ(s.cellAt(29, 1)->number, 3);
    EXPECT_EQ(s.textAt(39, 0), "理想区域");
    EXPECT_EQ(s.textAt(79, 0), "低于1:(湿度)");
    // Row 79 is the last humidity state, the end of the alarm state block (72-79), so nothing
    // follows it when there is no audit head line.
    EXPECT_EQ(s.lastRow(), 79);
}

// Two USB loggers: without a head line row 81 is empty; with one it fills row 81 across all four
// columns, and row 80 stays blank between it and the loggers' rows.
TEST(MultiWorkbookLayout, TheAuditTrailHeadStandsUnderTheLoggersWhenThereIsOne) {
    auto usb = workbook_fixture::logger<UsbWorkbookLogger>(true);
    MultiWorkbookLayout::Input input = inputFor({usb, usb});
    EXPECT_EQ(MultiWorkbookLayout::summarySheet(input, summarytest::settings()).cellAt(81, 0),
              nullptr);
    input.auditHeadLine = QStringLiteral("head 17 ab12");
    const WorkbookSheet s = MultiWorkbookLayout::summarySheet(input, summarytest::settings());
    EXPECT_EQ(s.textAt(81, 0), "head 17 ab12");
    EXPECT_EQ(s.cellAt(81, 0)->lastCol, 3);
    // Below every logger's rows.
    for (int col = 0; col < 4; ++col) EXPECT_EQ(s.cellAt(80, col), nullptr) << col;
}

// Whether the TH1 limit, its count and the MKT are printed depends on protocVer and the value.
// With version 4, a limit of 300.0 or 300.5 prints "N/A" while 299.9 prints with count 2; with
// version 2, 300.0 prints and 400.0 does not.
TEST(MultiWorkbookLayout, OffLimitDependsOnTheProtocol) {
    struct Case {
        uint64_t protolVer;
        float limit;
        float mkt;
        const char* limitText;  // TH1 in the limits block
        const char* countText;
        const char* mktText;
    };
    const QString u = unitC();
    const Case cases[] = {
        {4, 300.0f, 299.9f, "N/A", "N/A", "299.9"}, {4, 300.5f, 300.2f, "N/A", "N/A", "N/A"},
        {4, 299.9f, 888.8f, "299.9", "2", "N/A"},   {2, 300.0f, 300.2f, "300.0", "2", "300.2"},
        {2, 400.0f, 400.0f, "N/A", "N/A", "N/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.protolVer) + " " + std::to_string(c.limit));
        auto usb = workbook_fixture::logger<UsbWorkbookLogger>();
        usb->config()->protolVer = c.protolVer;
        usb->config()->TempAlarmHigh1 = c.limit;
        usb->statistics()->MeanKineticTemp = c.mkt;
        const WorkbookSheet s =
            MultiWorkbookLayout::summarySheet(inputFor({usb, usb}), summarytest::settings());
        const QString limitText = QString::fromUtf8(c.limitText);
        // "N/A" is printed without the unit; any other value gets a space and the unit.
        EXPECT_EQ(s.textAt(38, 1), limitText == "N/A" ? limitText : limitText + " " + u);
        EXPECT_EQ(s.textAt(65, 1), c.countText);
        const QString mktText = QString::fromUtf8(c.mktText);
        EXPECT_EQ(s.textAt(26, 1), mktText == "N/A" ? mktText : mktText + " " + u);
    }
}

// A disconnected first probe (-100) prints "NC", 300 prints "故障", and a missing temperature
// flagged as low battery prints "NC" for both values, while a humidity of -100 stays a number. The
// second logger's table starts at column 3.
TEST(MultiWorkbookLayout, RecordTablesShowTheSentinelsAsEveryOutputAndFollowTheFilter) {
    auto first = workbook_fixture::logger<UsbWorkbookLogger>(true);
    first->setRecordList({reading(at(8, 0), -100.0f, -100.0f), reading(at(8, 10), 300.0f, 50.0f),
                          reading(at(8, 20), std::nullopt, 888.8f, true),
                          reading(at(8, 30), 21.5f, 51.0f)});
    auto second = workbook_fixture::logger<ComWorkbookLogger>(false);
    second->doubleTemp = true;
    second->setRecordList({reading(at(7, 0), 5.0f), reading(at(8, 10), 6.0f, 7.0f)});

    MultiWorkbookLayout::Input input = inputFor({first, second});
    WorkbookSheet s = MultiWorkbookLayout::recordSheet(input, summarytest::settings());
    EXPECT_EQ(s.textAt(0, 2), "设备名称1:SN1T-9");
    EXPECT_EQ(s.cellAt(0, 3)->col, 3);
    EXPECT_EQ(s.textAt(1, 0), "时间");
    EXPECT_EQ(s.textAt(1, 1), "温度(℃)");
    EXPECT_EQ(s.textAt(1, 2), "湿度(%RH)");
    EXPECT_EQ(s.textAt(1, 5), "温度2(℃)");  // two probes: the second named apart
    const std::vector<std::array<const char*, 3>> firstRows = {
        // A disconnected first probe is "NC" as in every output; a humidity of -100 a value.
        {"2026-03-01 08:00:00", "NC", "-100.0"},
        {"2026-03-01 08:10:00", "故障", "50.0"},
        {"2026-03-01 08:20:00", "NC", "NC"},
        {"2026-03-01 08:30:00", "21.5", "51.0"},
    };
    for (size_t i = 0; i < firstRows.size(); ++i) {
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(s.textAt(2 + int(i), col), firstRows[i][col]) << i << "," << col;
        }
    }
    // A logger without humidity gets no humidity value cells.
    EXPECT_EQ(s.textAt(2, 4), "5.0");
    EXPECT_EQ(s.cellAt(3, 5), nullptr);

    // Filter 08:05-08:20: the first reading after the end stops the table.
    input.filterStart = at(8, 5);
    input.filterEnd = at(8, 20);
    s = MultiWorkbookLayout::recordSheet(input, summarytest::settings());
    EXPECT_EQ(s.textAt(2, 0), "2026-03-01 08:10:00");
    EXPECT_EQ(s.textAt(3, 0), "2026-03-01 08:20:00");
    EXPECT_EQ(s.cellAt(4, 0), nullptr);
    EXPECT_EQ(s.textAt(2, 3), "2026-03-01 08:10:00");
    EXPECT_EQ(s.cellAt(3, 3), nullptr);
    // The summary still counts every reading.
    const WorkbookSheet summary = MultiWorkbookLayout::summarySheet(input, summarytest::settings());
    // The count still reads 4 because the summary ignores filterStart and filterEnd.
    EXPECT_EQ(summary.cellAt(29, 1)->number, 4);
}
