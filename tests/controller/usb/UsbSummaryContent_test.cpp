// What the USB logger summary sheet shows, from logger fixtures.
#include "controller/usb/UsbSummaryContent.h"

#include <gtest/gtest.h>

#include "devices/usb/HidPacket.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "support/SummaryTestLoggers.h"
#include "support/UsbSimulatorFixture.h"

using namespace summarytest;

namespace {

// The text shown for a value the sheet cannot give; the first and last reading use the literal
// "NA" instead, so tests compare against one or the other explicitly.
const QString NA = QStringLiteral("N/A");

TEST(UsbSummaryContent, FullLoggerWithHumidity) {
    // usbLogger(true) is the fixture logger with humidity; buildUsbSummary formats its
    // configuration, statistics and readings into one text per sheet field.
    const auto logger = usbLogger(true);
    const UsbSummaryContent c = buildUsbSummary(*logger, settings());
    EXPECT_EQ(c.deviceName, "Wexa477");
    EXPECT_EQ(c.deviceNo, "SN0001");
    EXPECT_EQ(c.SoftVer, "V1.3");
    // The interval appears as hours:minutes:seconds, here one minute and thirty seconds.
    EXPECT_EQ(c.deviceInterval, "00:01:30");
    EXPECT_EQ(c.Status, "已停止");
    EXPECT_EQ(c.StartMode, "延时启动");
    EXPECT_EQ(c.StartDelay, "01:02:05");
    EXPECT_EQ(c.TempUnits, "摄氏度(℃)");
    EXPECT_EQ(c.MultiBoot, "开启");
    EXPECT_EQ(c.AllowPause, "关闭");
    EXPECT_EQ(c.TimeZone, "UTC -04:30");
    EXPECT_EQ(c.Capacity, "32000");
    EXPECT_EQ(c.TotalPoints, "3");
    EXPECT_EQ(c.StopModeActual, "软件停止");
    EXPECT_EQ(c.StopMode, "按键停止+软件停止");
    EXPECT_EQ(c.StartTime, "2026-03-01 08:00:00");
    EXPECT_EQ(c.FirstPoint, "2026-03-01 08:00:00");
    EXPECT_EQ(c.LastPoint, "2026-03-01 08:20:00");
    // Durations use a day/hour/minute/second form rather than the clock form of the interval and
    // start delay.
    EXPECT_EQ(c.ElapsedTime, "1D 1H 1M 1S");
    EXPECT_EQ(c.MaxTemp, "26.5");
    EXPECT_EQ(c.MinTemp, "18.2");  // "%.1f" of the stored float
    EXPECT_EQ(c.MaxHumi, "61.0");
    EXPECT_EQ(c.MeanKineticTemp, "22.0");
    EXPECT_EQ(c.AlarmTemp, "2026-03-01 08:10:00");
    EXPECT_EQ(c.AlarmHumi, NA);

    // The zone table is read with alarmCell(row, column), where the column is a short key here and
    // an index in later tests; row 0 carries its label whatever the fixture sets.
    EXPECT_TRUE(c.alarmTableEnabled);
    EXPECT_EQ(c.alarmCell(0, "yz"), "高于3:");
    EXPECT_EQ(c.alarmCell(2, "yz1"), "25.0 摄氏度(℃)");
    EXPECT_EQ(c.alarmCell(2, "ys"), "0D 0H 1M 1S");
    EXPECT_EQ(c.alarmCell(2, "sc"), "0D 1H 1M 1S");
    EXPECT_EQ(c.alarmCell(2, "cs"), "2");
    EXPECT_EQ(c.alarmCell(2, "zt"), "报警");
    EXPECT_EQ(c.alarmCell(2, "lx"), "累计型");
    EXPECT_EQ(c.alarmCell(1, "zt"), "正常");
    EXPECT_EQ(c.alarmCell(1, "lx"), "单一");
    // Row 3's threshold shows N/A, yet its sc column still holds a duration and its cs column is
    // empty: each column is filled on its own.
    EXPECT_EQ(c.alarmCell(3, "yz1"), NA);
    EXPECT_EQ(c.alarmCell(3, "sc"), "0D 0H 10M 0S");
    EXPECT_EQ(c.alarmCell(3, "cs"), "");
    // Humidity rows give their thresholds with a percent sign, not the temperature unit.
    EXPECT_EQ(c.alarmCell(6, "yz1"), "80.0%");
    EXPECT_EQ(c.alarmCell(8, "yz"), "低于1:");
    // Row 9 has no label, and an unknown column key gives empty text rather than N/A.
    EXPECT_EQ(c.alarmCell(9, "yz"), "");
    EXPECT_EQ(c.alarmCell(0, "nosuch"), "");
}

TEST(UsbSummaryContent, LoggerWithoutHumidity) {
    const auto logger = usbLogger(false);
    const UsbSummaryContent c = buildUsbSummary(*logger, settings());
    // With no humidity every humidity statistic and the humidity alarm time are N/A, never empty.
    for (const QString& text : {c.MaxHumi, c.MinHumi, c.AvgHumi, c.AlarmHumi}) EXPECT_EQ(text, NA);
    // Its humidity zone rows keep the thresholds but spent no time there.
    EXPECT_EQ(c.alarmCell(6, "yz1"), "80.0%");
    EXPECT_EQ(c.alarmCell(8, "yz1"), "20.0%");
    EXPECT_EQ(c.alarmCell(6, "sc"), "0D 0H 0M 0S");
    // Row 7, between the two humidity rows, has no time cell at all, while rows 6 and 8 show a
    // zero duration.
    EXPECT_EQ(c.alarmCell(7, "sc"), "");
    EXPECT_EQ(c.alarmCell(8, "sc"), "0D 0H 0M 0S");
    EXPECT_EQ(c.MaxTemp, "26.5");
}

TEST(UsbSummaryContent, NoRecordingLeavesTheRecordingFieldsNotAvailable) {
    const auto logger = usbLogger(true);
    // updateStatistics edits the fixture's statistics in place; a count read as 0 shows as "0",
    // while everything drawn from the recording becomes N/A.
    logger->updateStatistics([](DeviceStatistics& s) { s.RecordCount = 0; });
    const UsbSummaryContent c = buildUsbSummary(*logger, settings());
    EXPECT_EQ(c.TotalPoints, "0");
    for (const QString& text :
         {c.StartTime, c.FirstPoint, c.LastPoint, c.ElapsedTime, c.MeanKineticTemp, c.MaxTemp,
          c.MinTemp, c.AvgTEmp, c.MaxHumi, c.MinHumi, c.AvgHumi})
        EXPECT_EQ(text, NA);
    // The zone table is still built from the statistics.
    EXPECT_EQ(c.alarmCell(2, "cs"), "2");

    // A count without downloaded readings: first and last reading are "NA".
    logger->updateStatistics([](DeviceStatistics& s) { s.RecordCount = 5; });
    logger->clearRecordList();
    const UsbSummaryContent d = buildUsbSummary(*logger, settings());
    EXPECT_EQ(d.FirstPoint, "NA");
    EXPECT_EQ(d.LastPoint, "NA");
    // MaxTemp comes from the statistics, not the readings, so clearing the readings leaves it
    // shown.
    EXPECT_EQ(d.MaxTemp, "26.5");
}

TEST(UsbSummaryContent, BareLoggerShowsNotAvailableWithoutFailing) {
    SummaryTestLogger logger;  // no configuration, statistics or readings
    // A default SummaryTestLogger has nothing read, so every field has to fall back to a
    // placeholder.
    const UsbSummaryContent c = buildUsbSummary(logger, settings());
    EXPECT_EQ(c.TotalPoints, NA);  // no count was read
    // Start delay and time zone fall back to zero values rather than N/A.
    EXPECT_EQ(c.StartDelay, "00:00:00");
    EXPECT_EQ(c.deviceNo, NA);
    EXPECT_EQ(c.AlarmTemp, NA);
    EXPECT_EQ(c.TimeZone, "UTC +00:00");
    // fields() pairs each field's name with a pointer to its member, so every text on the sheet is
    // checked to be non-empty and a failure names the field.
    for (const auto& [name, member] : UsbSummaryContent::fields())
        EXPECT_FALSE((c.*member).isEmpty()) << name;
    // Zones off: labels only.
    EXPECT_FALSE(c.alarmTableEnabled);
    EXPECT_EQ(c.alarmCell(0, "yz"), "高于3:");
    // The integer overload of alarmCell covers columns 1 to 6; with zones off only the label
    // column is filled.
    for (int column = 1; column < 7; ++column) EXPECT_EQ(c.alarmCell(0, column), "");
}

// The count is the logger's answer to the last statistics read. When that read failed, the count
// an earlier one left is not shown (nor what depends on it): not available, as the other values
// are, never 0. A count of 0 that was read is 0.
TEST(UsbSummaryContent, CountOfAFailedStatisticsReadIsNotAvailable) {
    const usbfixture::UsbConfigFields config;
    usbfixture::UsbStatisticsFields statistics;
    // The simulator answers from these fields and a series of four readings from the given logger
    // date; statistics stays non-const so its block can be rebuilt below.
    const auto simulator = usbsim::makeSimulator(
        config, statistics, usbsim::series(4, usbfixture::LoggerDate{2024, 3, 15, 10, 30, 0}, 300));
    const auto logger = usbsim::connect(simulator);
    // The settings and then the statistics must be read before the summary has anything to show.
    ASSERT_TRUE(logger->readSetting());
    ASSERT_TRUE(logger->readStatistics());
    const UsbSummaryContent read = buildUsbSummary(*logger, settings());
    EXPECT_EQ(read.TotalPoints, "4");
    EXPECT_NE(read.StartTime, NA);

    // A bad checksum on the statistics packet makes the next statistics read fail.
    simulator->addFault({UsbLoggerSimulator::Fault::BadChecksum, HidPacket::kReadStatistics});
    ASSERT_FALSE(logger->readStatistics());
    const UsbSummaryContent failed = buildUsbSummary(*logger, settings());
    for (const QString& text :
         {failed.TotalPoints, failed.StartTime, failed.ElapsedTime, failed.MaxTemp, failed.MinTemp,
          failed.AvgTEmp, failed.MeanKineticTemp})
        EXPECT_EQ(text, NA);

    // Clearing the fault and rebuilding the statistics block with a count of 0 shows that a
    // successful read of 0 is shown as "0", not N/A.
    simulator->clearFaults();
    statistics.recordCount = 0;
    simulator->setStatisticsBlock(usbfixture::buildUsbStatisticsBlock(statistics));
    ASSERT_TRUE(logger->readStatistics());
    EXPECT_EQ(buildUsbSummary(*logger, settings()).TotalPoints, "0");

    // A logger object whose statistics hold no count (none was ever read) has none to show.
    const auto saved = usbLogger(true);
    // Resetting the optional count leaves it without a value, as a logger whose statistics were
    // never read holds it.
    saved->updateStatistics([](DeviceStatistics& s) { s.RecordCount.reset(); });
    EXPECT_EQ(buildUsbSummary(*saved, settings()).TotalPoints, NA);
}

TEST(UsbSummaryContent, StartDelayIsZeroForAButtonStart) {
    const auto logger = usbLogger(true);
    // Mode 0 hides the fixture's configured delay, which the first test shows as 01:02:05.
    logger->updateConfig([](DeviceConfig& config) { config.StartMode = 0; });
    EXPECT_EQ(buildUsbSummary(*logger, settings()).StartDelay, "00:00:00");
}

// protolVer chooses the off limit: under protocol 4, 300.0 and above is hidden; under protocol 2,
// 300.0 is shown and 400.0 hidden; -300.0 is hidden while -0.5 is shown.
TEST(UsbSummaryContent, StatisticAtTheOffLimitIsHidden) {
    const struct {
        uint64_t version;
        float value;
        const char* shown;
    } cases[] = {
        // At or above the off limit, or below absolute zero: the no-value and probe-fault
        // marks, never shown as a statistic.
        {4, 300.0f, "N/A"},   {4, 300.9f, "N/A"}, {4, 350.0f, "N/A"}, {4, 299.9f, "299.9"},
        {2, 300.0f, "300.0"}, {2, 400.0f, "N/A"}, {4, -0.5f, "-0.5"}, {4, -300.0f, "N/A"},
    };
    for (const auto& c : cases) {
        // A fresh logger per case, so no edit carries over into the next.
        const auto logger = usbLogger(true);
        logger->updateConfig([&](DeviceConfig& config) { config.protolVer = c.version; });
        logger->updateStatistics([&](DeviceStatistics& s) {
            // Both maxima get the same value, so one case checks the temperature and the humidity
            // field.
            s.MaxTemp = c.value;
            s.MaxHumi = c.value;
        });
        const UsbSummaryContent content = buildUsbSummary(*logger, settings());
        EXPECT_EQ(content.MaxTemp, c.shown) << c.version << " " << c.value;
        EXPECT_EQ(content.MaxHumi, c.shown) << c.version << " " << c.value;
    }
}

TEST(UsbSummaryContent, AlarmRowAtTheOffLimitIsNotAvailableInEveryColumn) {
    const struct {
        uint64_t version;
        float threshold;
        bool hidden;
    } cases[] = {{5, 300.0f, true}, {2, 300.0f, false}, {2, 400.0f, true}, {5, 30.0f, false}};
    for (const auto& c : cases) {
        const auto logger = usbLogger(true);
        logger->updateConfig([&](DeviceConfig& config) {
            config.protolVer = c.version;
            config.TempAlarmHigh1 = c.threshold;
            config.HumiAlarmHigh = c.threshold;
        });
        const UsbSummaryContent content = buildUsbSummary(*logger, settings());
        // Rows 2 and 6 hold TempAlarmHigh1 and HumiAlarmHigh; a hidden row shows N/A in all seven
        // columns, its label included.
        for (int row : {2, 6}) {
            for (int column = 0; column < 7; ++column) {
                const QString cell = content.alarmCell(row, column);
                if (c.hidden) {
                    EXPECT_EQ(cell, NA) << c.version << " row " << row << " column " << column;
                } else {
                    EXPECT_NE(cell, NA) << c.version << " row " << row << " column " << column;
                }
            }
        }
        EXPECT_EQ(content.alarmCell(0, "yz"), "高于3:");  // other rows unaffected
    }
}

TEST(UsbSummaryContent, HumidityZonesAloneSwitchTheTableOn) {
    const auto logger = usbLogger(true);
    logger->updateConfig([](DeviceConfig& config) {
        config.TempAlarmType = 0;
        // Humidity zones on with temperature zones off is enough to enable the table.
        config.HumiAlarmType = 1;
    });
    const UsbSummaryContent c = buildUsbSummary(*logger, settings());
    EXPECT_TRUE(c.alarmTableEnabled);
    // The temperature rows still show their thresholds though temperature zones are off.
    EXPECT_EQ(c.alarmCell(0, "yz1"), "40.0 摄氏度(℃)");
}

}  // namespace
