// What the serial logger summary sheet shows, from logger fixtures.
#include "controller/com/ComSummaryContent.h"

#include <gtest/gtest.h>

#include "devices/Device.h"
#include "support/SummaryTestLoggers.h"

using namespace summarytest;

namespace {

// The text for any value that is absent or not measured.
const QString NA = QStringLiteral("N/A");

TEST(ComSummaryContent, FullSerialLogger) {
    const auto logger = comLogger();
    const ComSummaryContent c = buildComSummary(*logger, settings());
    EXPECT_EQ(c.deviceName, "Nerin-34");
    EXPECT_EQ(c.serial, "C-7");
    EXPECT_EQ(c.firmwareVer, "2.1");
    // 60 s shown as hours, minutes and seconds.
    EXPECT_EQ(c.interval, "00:01:00");
    EXPECT_EQ(c.deviceStatus, "记录中");
    EXPECT_EQ(c.startDelay, "2.5");
    EXPECT_EQ(c.tempUnits, "摄氏度(℃)");
    EXPECT_EQ(c.sensorType, "温湿度传感器");
    EXPECT_EQ(c.allowPause, "开启");
    EXPECT_EQ(c.keyTone, "关闭");
    EXPECT_EQ(c.alarmTone, "鸣响1分钟");
    EXPECT_EQ(c.storageMode, "循环存储");
    EXPECT_EQ(c.capacity, "100");
    EXPECT_EQ(c.totalPoints, "3");
    EXPECT_EQ(c.startTime, "2026-03-01 10:00:00");
    EXPECT_EQ(c.firstPoint, "2026-03-01 10:00:00");
    EXPECT_EQ(c.lastPoint, "2026-03-01 10:02:00");
    // A full memory: 100 readings at 60 s after the first one.
    EXPECT_EQ(c.stopTime, "2026-03-01 11:40:00");
    // From the first reading to the last: 10:00:00 to 10:02:00.
    EXPECT_EQ(c.elapsedTime, "0D 0H 2M 0S");
    EXPECT_EQ(c.tempMax, "9.5");
    EXPECT_EQ(c.humiAvg, "50.0");
    EXPECT_EQ(c.MKT, "7.0");
    EXPECT_EQ(c.alarmTemp, "2026-03-01 10:01:00");
    EXPECT_EQ(c.alarmHumi, NA);
    EXPECT_EQ(c.humiMaxLabel, "最大值(湿度)");

    // alarmCell takes a row and a column key; "yz" is the caption, "yz1" the threshold with its
    // unit, "zt" the state, and an unknown key gives an empty text.
    EXPECT_EQ(c.alarmCell(0, "yz"), "高于1:");
    EXPECT_EQ(c.alarmCell(0, "yz1"), "8.0 摄氏度(℃)");
    EXPECT_EQ(c.alarmCell(0, "zt"), "报警");
    EXPECT_EQ(c.alarmCell(1, "yz1"), NA);
    EXPECT_EQ(c.alarmCell(2, "zt"), "正常");
    EXPECT_EQ(c.alarmCell(3, "yz1"), "75.0%");
    EXPECT_EQ(c.alarmCell(5, "zt"), "正常");
    EXPECT_EQ(c.alarmCell(0, "other"), "");

    // Empty when the logger has no clock, as the bare-logger test shows.
    const auto clock = comDeviceTimeText(*logger, settings());
    ASSERT_TRUE(clock);
    EXPECT_EQ(*clock, "2026-03-02 09:30:00");
}

TEST(ComSummaryContent, StartDelayCodes) {
    const std::pair<int, const char*> cases[] = {
        {0x21, "2.5"}, {0x20, "2.0"}, {0x0F, "0.5"}, {0xF8, "15.5"}, {0x00, "0.0"}};
    for (const auto& [code, text] : cases) {
        const auto logger = comLogger();
        // Copying the structured binding into the capture is needed because C++17 lambdas cannot
        // capture structured bindings.
        logger->updateConfig([code = code](DeviceConfig& config) { config.StartDelay = code; });
        // Streaming the code names the failing case.
        EXPECT_EQ(buildComSummary(*logger, settings()).startDelay, text) << code;
    }
}

// Serial loggers send their own on/off codes for the alarm tone; a code of the shared tone table
// still reads as before.
TEST(ComSummaryContent, AlarmToneCodes) {
    // 0x13 and 0x31 are the serial codes; 2 comes from the shared tone table.
    const std::pair<int, const char*> cases[] = {{0x13, "开启"}, {0x31, "关闭"}, {2, "鸣响1分钟"}};
    for (const auto& [code, text] : cases) {
        const auto logger = comLogger();
        logger->updateConfig([code = code](DeviceConfig& config) { config.Alarmtone = code; });
        EXPECT_EQ(buildComSummary(*logger, settings()).alarmTone, text) << code;
    }
}

TEST(ComSummaryContent, NoReadingsShowNotAvailableInThePeriodAndStatistics) {
    const auto logger = comLogger();
    logger->clearRecordList();
    const ComSummaryContent c = buildComSummary(*logger, settings());
    EXPECT_EQ(c.totalPoints, "0");
    // Without readings every period and statistics field shows "N/A", while the count read from
    // the logger still shows 0.
    for (const QString& text :
         {c.startTime, c.elapsedTime, c.stopTime, c.firstPoint, c.lastPoint, c.tempMax, c.tempMin,
          c.tempAvg, c.MKT, c.humiMax, c.humiMin, c.humiAvg, c.alarmTemp, c.alarmHumi})
        EXPECT_EQ(text, NA);

    // Without readings and without a count read (the count query failed), the logger's count
    // is not known either: not 0.
    logger->updateStatistics([](DeviceStatistics& s) { s.RecordCount.reset(); });
    // An unknown count shows "N/A".
    EXPECT_EQ(buildComSummary(*logger, settings()).totalPoints, NA);
}

TEST(ComSummaryContent, AFailedReadShowsItsZonesUnread) {
    // A complete read tells its zones; a failed one never checked its readings against them.
    for (const bool failed : {false, true}) {
        SCOPED_TRACE(failed);
        const auto logger = comLogger();
        logger->clearRecordList();
        // Only the failure being set differs between the two passes.
        if (failed) logger->setReadFailure(Device::ReadFailure{250, 0, QStringLiteral("gone")});
        const ComSummaryContent c = buildComSummary(*logger, settings());
        EXPECT_EQ(c.alarmCell(0, "zt"), failed ? "未读取" : "报警");
        // Rows 1 and 4 are not checked here.
        for (const int row : {2, 3, 5})
            EXPECT_EQ(c.alarmCell(row, "zt"), failed ? "未读取" : "正常") << row;
    }
}

TEST(ComSummaryContent, OneReadingAndMissingValues) {
    const auto logger = comLogger();
    logger->setRecordList({reading(at(2026, 3, 1, 10), 3.0f, 40.0f)});
    logger->updateStatistics([](DeviceStatistics& s) {
        s.MaxTemp = 888.8f;   // not measured
        s.MinTemp.reset();    // never reported
        s.AvgTemp = -100.0f;  // a disconnected probe's mark, no measurement
        s.MaxHumi = 888.0f;
        s.tempAlarmRecord.reset();
    });
    const ComSummaryContent c = buildComSummary(*logger, settings());
    // A single reading gives a zero elapsed time, and the first and last points are the same.
    EXPECT_EQ(c.elapsedTime, "0D 0H 0M 0S");
    EXPECT_EQ(c.firstPoint, c.lastPoint);
    EXPECT_EQ(c.tempMax, NA);
    EXPECT_EQ(c.tempMin, NA);
    EXPECT_EQ(c.tempAvg, NA);
    EXPECT_EQ(c.humiMax, NA);
    // With the alarm record removed, the first temperature alarm shows "N/A".
    EXPECT_EQ(c.alarmTemp, NA);
}

TEST(ComSummaryContent, TwoProbeLoggerInFahrenheit) {
    const auto logger = comLogger();
    logger->updateConfig([](DeviceConfig& config) {
        config.sensorType = 23;  // two external probes
        config.TempUnits = 0x13;
        config.HumiAlarmHigh = 30.0f;
    });
    logger->updateStatistics([](DeviceStatistics& s) {
        s.MaxHumi = 25.0f;
        s.MinHumi = 888.8f;  // tested before the conversion
    });
    const ComSummaryContent c = buildComSummary(*logger, settings());
    // The second probe's 25 °C is shown in the readings' unit: 25 × 1.8 + 32 = 77.0.
    EXPECT_EQ(c.humiMax, "77.0");
    EXPECT_EQ(c.humiMin, NA);
    EXPECT_EQ(c.tempMax, "9.5");  // the first probe as reported
    EXPECT_EQ(c.humiMaxLabel, "最大值(温度2)");
    EXPECT_EQ(c.humiAlarmLabel, "首次报警(温度2)");
    // The second probe's limit is stored in Celsius and shown in the readings' unit.
    EXPECT_EQ(c.alarmCell(3, "yz1"), "86.0 华氏度(℉)");

    // The same logger in Celsius shows the second probe as reported.
    logger->updateConfig([](DeviceConfig& config) { config.TempUnits = 0x31; });
    // In Celsius the 25.0 is shown unconverted.
    EXPECT_EQ(buildComSummary(*logger, settings()).humiMax, "25.0");
}

TEST(ComSummaryContent, TemperatureOnlyLogger) {
    const auto logger = comLogger();
    logger->humidity = false;
    logger->updateStatistics(
        [](DeviceStatistics& s) { s.humiAlarmRecord = reading(at(2026, 3, 1, 10), 3, 90); });
    const ComSummaryContent c = buildComSummary(*logger, settings());
    // Without humidity, rows 3 and 5 show "N/A" even though a humidity alarm record is present.
    for (int row : {3, 5}) {
        EXPECT_EQ(c.alarmCell(row, "yz1"), NA) << row;
        EXPECT_EQ(c.alarmCell(row, "zt"), NA) << row;
    }
    EXPECT_EQ(c.alarmHumi, NA);
    EXPECT_EQ(c.humiMax, NA);
}

TEST(ComSummaryContent, BareLoggerAndAbsentClock) {
    // A default logger with no configuration, statistics or readings set by the test.
    SummaryTestLogger logger;
    const ComSummaryContent c = buildComSummary(logger, settings());
    EXPECT_EQ(c.totalPoints, NA);  // no count was read
    EXPECT_EQ(c.serial, NA);
    EXPECT_EQ(c.alarmCell(0, "yz1"), "0.0");  // absent threshold counts as 0, no unit name
    // No clock, so no clock text.
    EXPECT_FALSE(comDeviceTimeText(logger, settings()));
}

TEST(ComSummaryContent, ValuesThatAreTableKeysAreTranslated) {
    const auto logger = comLogger();
    logger->updateConfig([](DeviceConfig& config) { config.TravelDesc = QStringLiteral("正常"); });
    SummarySettings s = settings();
    s.translate = [](const QString& text) {
        return text == QStringLiteral("正常") ? QStringLiteral("Normal") : text;
    };
    // The translator is applied to values that are also table keys, such as the trip description
    // and the state text, but not to the serial number.
    const ComSummaryContent c = buildComSummary(*logger, s);
    EXPECT_EQ(c.tripDesc, "Normal");
    EXPECT_EQ(c.serial, "C-7");
    EXPECT_EQ(c.alarmCell(2, "zt"), "Normal");
}

}  // namespace
