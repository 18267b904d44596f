// The columns of the several-logger summary sheets and the recompute over a time range.
#include "controller/common/summary/MultiSummaryContent.h"

#include <gtest/gtest.h>

#include "controller/com/ComSummaryContent.h"
#include "devices/DeviceStatistics.h"
#include "support/FahrenheitTwoProbeLogger.h"
#include "support/SummaryTestLoggers.h"
#include "support/WorkbookTestLoggers.h"
#include "until/reports/MultiWorkbookLayout.h"
#include "until/reports/ReportSummaryContent.h"

using namespace summarytest;
using M = MultiSummaryContent;

namespace {

const QString NA = QStringLiteral("N/A");

QStringList columnOf(const SummaryTestLogger& logger) {
    const auto statistics = logger.statistics();
    return M::column(logger, statistics.get(), logger.RecordList(), settings());
}

QStringList rangeColumn(const SummaryTestLogger& logger, std::optional<QDateTime> start,
                        std::optional<QDateTime> end) {
    const auto shown = M::readingsInRange(logger.RecordList(), start, end);
    const auto statistics = M::statisticsOver(logger, shown);
    return M::column(logger, statistics.get(), shown, settings());
}

TEST(MultiSummaryContent, ColumnOfAUsbLogger) {
    const auto logger = usbLogger(true);
    logger->updateConfig([](DeviceConfig& config) {
        config.TimeZone = 19;
        config.TimeZoneMin = 30;
        config.StartDelay = 5400;
        config.Interval = 3600;
    });
    const QStringList c = columnOf(*logger);
    ASSERT_EQ(c.size(), M::kRows);
    EXPECT_EQ(M::labels(settings()).size(), M::kRows);
    EXPECT_EQ(c[M::ProbeType], "内置");
    EXPECT_EQ(c[M::Serial], "SN0001");
    EXPECT_EQ(c[2], "延时启动");
    EXPECT_EQ(c[M::Interval], "01:00:00");
    EXPECT_EQ(c[M::StartDelay], "01:30:00");
    EXPECT_EQ(c[5], "开启");
    EXPECT_EQ(c[M::TimeZone], "UTC -05:00");
    EXPECT_EQ(c[7], "软件停止");
    EXPECT_EQ(c[8], NA);
    // (The alarm tone row is checked against the other summaries below, with loggers of both
    // transports.)
    EXPECT_EQ(c[12], "T-42");
    EXPECT_EQ(c[13], "Cold chain");
    // Every value with its unit.
    EXPECT_EQ(c[M::MaxTemp], "26.5℃");
    EXPECT_EQ(c[M::MaxHumi], "61.0%RH");
    EXPECT_EQ(c[M::MeanKineticTemp], "22.0℃");
    EXPECT_EQ(c[M::FirstReading], "2026-03-01 08:00:00");
    EXPECT_EQ(c[M::LastReading], "2026-03-01 08:20:00");
    EXPECT_EQ(c[M::ReadingCount], "3");
    EXPECT_EQ(c[M::Period], "0D 0H 20M 0S");
    EXPECT_EQ(c[M::TempAlarmHigh3], "40.0℃");
    EXPECT_EQ(c[28], "2.0℃");
    EXPECT_EQ(c[M::HumiAlarmLow], "20.0%RH");

    // A logger that reports its probe type from its configuration.
    logger->probeSet = true;
    logger->updateConfig([](DeviceConfig& config) { config.TProbeType = 1; });
    EXPECT_EQ(columnOf(*logger)[M::ProbeType], "外置");
}

TEST(MultiSummaryContent, StatisticsAndThresholdsAgainstTheOffLimit) {
    const struct {
        uint64_t version;
        float value;
        const char* stat;       // shown below the limit only
        const char* threshold;  // shown unless exactly at the limit
    } cases[] = {
        {4, 299.9f, "299.9℃", "299.9℃"}, {4, 300.0f, "N/A", "N/A"},
        {4, 350.0f, "N/A", "350.0℃"},    {1, 350.0f, "350.0℃", "350.0℃"},
        {2, 300.0f, "300.0℃", "300.0℃"}, {2, 400.0f, "N/A", "N/A"},
        {4, -0.5f, "-0.5℃", "-0.5℃"},
    };
    for (const auto& c : cases) {
        const auto logger = usbLogger(true);
        logger->updateConfig([&](DeviceConfig& config) {
            config.protolVer = c.version;
            config.TempAlarmHigh1 = c.value;
        });
        logger->updateStatistics([&](DeviceStatistics& s) { s.MaxTemp = c.value; });
        const QStringList column = columnOf(*logger);
        EXPECT_EQ(column[M::MaxTemp], c.stat) << c.version << " " << c.value;
        EXPECT_EQ(column[27], c.threshold) << c.version << " " << c.value;
    }
}

TEST(MultiSummaryContent, HumidityThresholdsAndAlarmType) {
    auto logger = usbLogger(true);
    logger->updateConfig([](DeviceConfig& config) { config.HumiAlarmLow = 300.0f; });
    QStringList c = columnOf(*logger);
    EXPECT_EQ(c[30], "80.0%RH");
    EXPECT_EQ(c[31], NA);
    logger->updateConfig([](DeviceConfig& config) {
        config.HumiAlarmHigh = 300.0f;
        config.HumiAlarmLow = 10.0f;
    });
    c = columnOf(*logger);
    EXPECT_EQ(c[30], NA);
    EXPECT_EQ(c[31], "10.0%RH");

    // Type 0: the thresholds still show; absent: no thresholds at all.
    logger->updateConfig([](DeviceConfig& config) { config.TempAlarmType = 0; });
    c = columnOf(*logger);
    EXPECT_EQ(c[M::TempAlarmHigh3], "40.0℃");
    logger->updateConfig([](DeviceConfig& config) { config.TempAlarmType.reset(); });
    c = columnOf(*logger);
    for (int row = M::TempAlarmHigh3; row <= M::HumiAlarmLow; ++row) EXPECT_EQ(c[row], NA) << row;
}

TEST(MultiSummaryContent, MissingStatisticsReadNotAvailable) {
    const auto logger = usbLogger(false);
    QStringList c = M::column(*logger, nullptr, ReadingStore{}, settings());
    for (int row = M::MaxTemp; row <= M::MeanKineticTemp; ++row) EXPECT_EQ(c[row], NA) << row;
    EXPECT_EQ(c[M::ReadingCount], "0");
    EXPECT_EQ(c[M::Period], NA);

    // A statistics record whose values are absent does not print them as 0.0.
    const DeviceStatistics empty;
    c = M::column(*logger, &empty, logger->RecordList(), settings());
    EXPECT_EQ(c[M::MaxTemp], NA);
    EXPECT_EQ(c[M::MeanKineticTemp], NA);
    // Without humidity the humidity rows are N/A whatever the statistics hold.
    EXPECT_EQ(columnOf(*logger)[M::MaxHumi], NA);

    // Missing texts of the configuration.
    SummaryTestLogger bare;
    c = columnOf(bare);
    EXPECT_EQ(c[M::Serial], NA);
    EXPECT_EQ(c[13], NA);
    // Nor was its count read: without readings it has no count to show, where a logger whose
    // count was read shows the 0 readings it holds.
    EXPECT_EQ(c[M::ReadingCount], NA);
}

TEST(MultiSummaryContent, RangeKeepsReadingsBetweenBothEndsIncluded) {
    const auto logger = usbLogger(true);
    logger->setRecordList(series(at(2026, 3, 1, 9), at(2026, 3, 1, 12), 10));
    const QStringList c = rangeColumn(*logger, at(2026, 3, 1, 10), at(2026, 3, 1, 11));
    EXPECT_EQ(c[M::ReadingCount], "7");
    EXPECT_EQ(c[M::FirstReading], "2026-03-01 10:00:00");
    EXPECT_EQ(c[M::LastReading], "2026-03-01 11:00:00");
    EXPECT_EQ(c[M::Period], "0D 1H 0M 0S");
    // Temperatures 26 .. 32 in the range: the statistics are those of the range alone.
    EXPECT_EQ(c[M::MaxTemp], "32.0℃");
    EXPECT_EQ(c[15], "26.0℃");
    EXPECT_EQ(c[16], "29.0℃");

    // Open ends.
    EXPECT_EQ(rangeColumn(*logger, std::nullopt, at(2026, 3, 1, 9, 30))[M::ReadingCount], "4");
    EXPECT_EQ(rangeColumn(*logger, at(2026, 3, 1, 11, 30), std::nullopt)[M::ReadingCount], "4");
    EXPECT_EQ(rangeColumn(*logger, std::nullopt, std::nullopt)[M::ReadingCount], "19");
    // Start equal to end: the readings stamped with exactly that time.
    EXPECT_EQ(rangeColumn(*logger, at(2026, 3, 1, 10), at(2026, 3, 1, 10))[M::ReadingCount], "1");
}

TEST(MultiSummaryContent, RangeWalkEndsAtTheFirstReadingAfterTheEnd) {
    const std::vector<DeviceDataRecordPtr> readings = {
        reading(at(2026, 3, 1, 10), 1), reading(at(2026, 3, 1, 12), 2),
        reading(at(2026, 3, 1, 10, 30), 3), reading(QDateTime(), 4)};
    const auto kept = M::readingsInRange(readings, at(2026, 3, 1, 10), at(2026, 3, 1, 11));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->Temperature, 1.0f);
    // A reading without a date is no part of a range.
    const std::vector<DeviceDataRecordPtr> undated = {reading(QDateTime(), 4),
                                                      reading(at(2026, 3, 1, 10), 5)};
    EXPECT_EQ(M::readingsInRange(undated, at(2026, 3, 1, 9), std::nullopt).size(), 1u);
    EXPECT_EQ(M::readingsInRange(undated, std::nullopt, std::nullopt).size(), 2u);
}

TEST(MultiSummaryContent, EmptyRangeAndSingleReading) {
    const auto logger = usbLogger(true);
    QStringList c = rangeColumn(*logger, at(2027, 1, 1, 0), at(2027, 1, 2, 0));
    EXPECT_EQ(c[M::ReadingCount], "0");
    for (int row : {int(M::FirstReading), int(M::LastReading), int(M::Period)})
        EXPECT_EQ(c[row], NA) << row;
    // Nothing to compute from: every statistic is the no-value mark, shown as N/A.
    for (int row = M::MaxTemp; row <= M::MeanKineticTemp; ++row) EXPECT_EQ(c[row], NA) << row;

    c = rangeColumn(*logger, at(2026, 3, 1, 8, 10), at(2026, 3, 1, 8, 15));
    EXPECT_EQ(c[M::ReadingCount], "1");
    EXPECT_EQ(c[M::FirstReading], c[M::LastReading]);
    EXPECT_EQ(c[M::Period], NA);
}

TEST(MultiSummaryContent, RecomputeUsesTheFirstLimitsAndTheLoggersOwnOffLimit) {
    const auto logger = usbLogger(true);
    logger->updateConfig([](DeviceConfig& config) {
        config.TempAlarmHigh1 = 28.0f;
        config.TempAlarmLow1 = 22.0f;
    });
    logger->setRecordList({reading(at(2026, 3, 1, 8), 20.0f, 50.0f),
                           reading(at(2026, 3, 1, 8, 10), 25.0f, 50.0f),
                           reading(at(2026, 3, 1, 8, 20), 30.0f, 50.0f)});
    const auto statistics = M::statisticsOver(*logger, logger->RecordList());
    EXPECT_EQ(statistics->TH1Count, 1);
    EXPECT_EQ(statistics->TL1Count, 1);
    ASSERT_TRUE(statistics->tempAlarmRecord);
    EXPECT_EQ(statistics->tempAlarmRecord->Temperature, 20.0f);
    EXPECT_EQ(statistics->AvgTemp, 25.0f);

    // A disconnected probe's -100 is no measurement: the sheet shows it as "NC", and the
    // extremes leave it out, as they leave out a probe fault.
    logger->appendRecord(reading(at(2026, 3, 1, 8, 30), -100.0f, 50.0f));
    EXPECT_EQ(rangeColumn(*logger, std::nullopt, std::nullopt)[15], "20.0℃");

    // On a protocol-2 logger (off limit 400) a reading of 350 is a real value.
    logger->updateConfig([](DeviceConfig& config) { config.protolVer = 2; });
    logger->setRecordList({reading(at(2026, 3, 1, 8), 350.0f, 50.0f)});
    EXPECT_EQ(rangeColumn(*logger, std::nullopt, std::nullopt)[M::MaxTemp], "350.0℃");
}

TEST(MultiSummaryContent, ColumnKeys) {
    SummaryTestLogger a, b;
    EXPECT_NE(M::columnIdentifier(a), M::columnIdentifier(b));
    a.setIdentifier("X");
    EXPECT_EQ(M::columnIdentifier(a), "X");
}

}  // namespace

// One tone text for a logger wherever it is shown: the several-logger sheet, the several-logger
// workbook, the serial summary sheet, and the PDF report / single workbook summary.
TEST(MultiSummaryContent, AlarmToneAgreesWithEveryOtherSummary) {
    const SummarySettings s = settings();
    const struct {
        bool usb;
        std::optional<int> code;
        QString expected;
    } cases[] = {
        {false, 0x13, s.lookup("ComAlarmTone", 0x13)},  // the serial on/off codes
        {false, 0x31, s.lookup("ComAlarmTone", 0x31)},
        {false, 2, s.lookup("AlarmTone", 2)},  // an older serial logger's shared tone code
        {false, 77, QString()},                // a code neither table names
        {true, 2, NA},                         // USB summaries carry no tone
        {true, std::nullopt, NA},
    };
    ASSERT_FALSE(cases[0].expected.isEmpty());
    ASSERT_NE(cases[0].expected, cases[1].expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::number(c.code.value_or(-1)).toStdString() +
                     (c.usb ? " usb" : " serial"));
        DevicePtr device;
        if (c.usb) {
            device = workbook_fixture::logger<UsbWorkbookLogger>(true);
        } else {
            device = workbook_fixture::logger<ComWorkbookLogger>(true);
        }
        device->config()->Alarmtone = c.code;
        EXPECT_EQ(s.alarmTone(c.usb, c.code), c.expected);

        // The sheet and the workbook write "N/A" for a tone without a name.
        const QString shown = c.expected.isEmpty() ? NA : c.expected;
        const auto statistics = device->statistics();
        EXPECT_EQ(M::column(*device, statistics.get(), device->RecordList(), s)[M::AlarmTone],
                  shown);
        MultiWorkbookLayout::Input input;
        input.devices = {device, device};
        input.exportTime = workbook_fixture::at(9, 0);
        const auto sheets = MultiWorkbookLayout::sheets(input, s);
        EXPECT_EQ(sheets.at(0).textAt(16, 1), c.expected.isEmpty() ? QString() : c.expected);
        if (c.usb) continue;

        // The serial views print the tone setting itself; the summary sheet fills an empty
        // text with "N/A" as it does every field.
        EXPECT_EQ(buildComSummary(*device, s).alarmTone, shown);
        const ReportSummary report = ReportSummary::build(
            ReportSummaryInput::fromDevice(*device, workbook_fixture::at(9, 0)), s);
        ASSERT_GE(report.info.lines.size(), 4u);
        ASSERT_TRUE(report.info.lines[3].right);
        EXPECT_EQ(report.info.lines[3].right->value, c.expected);
    }
}

// A Fahrenheit two-probe logger's second-probe limits are converted only when the logger holds
// them: an absent limit counts as 0, as the first probe's does, and is never turned into 32 °F.
TEST(MultiSummaryContentStatistics, AMissingSecondProbeLimitIsNotConvertedIntoOne) {
    struct Case {
        const char* name;
        std::optional<float> high;  // as stored, in °C
        std::optional<float> low;
        int belowLow;  // second-probe readings below the low limit
    };
    const Case cases[] = {
        {"both limits held", 25.0f, 2.0f, 1},  // 20.0 °F is below 35.6 °F
        {"low limit absent", 25.0f, std::nullopt, 0},
        {"both limits absent", std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto logger = fahrenheit_two_probe::logger();
        logger->config()->HumiAlarmHigh = c.high;
        logger->config()->HumiAlarmLow = c.low;
        auto records = logger->RecordList();
        records.push_back(reading(at(2026, 3, 1, 10, 3), 70.0f, 20.0f));
        logger->setRecordList(records);
        const auto statistics = M::statisticsOver(*logger, *logger->readings());
        EXPECT_EQ(statistics->HLCount.value_or(0), c.belowLow);
    }
}
