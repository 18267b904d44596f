// The report summary as content: which lines each transport shows, how values become texts, and
// the emphasis of alarm rows.
#include "until/reports/ReportSummaryContent.h"

#include <gtest/gtest.h>

#include "controller/com/ComSummaryContent.h"
#include "devices/LoggerModels.h"
#include "support/SummaryTestLoggers.h"

using namespace summarytest;

namespace {

// Translation that marks what it touched, so a test sees which texts went through it.
SummarySettings markedSettings() {
    SummarySettings s = settings();
    s.translate = [](const QString& text) { return QStringLiteral("<") + text + ">"; };
    return s;
}

ReportSummaryInput usbInput(bool humidity = true) {
    auto logger = usbLogger(humidity);
    ReportSummaryInput in = ReportSummaryInput::fromDevice(*logger, at(2026, 3, 5, 12));
    in.isUsb = true;  // the fixture logger is no UsbDevice
    return in;
}

ReportSummaryInput comInput() {
    auto logger = comLogger();
    return ReportSummaryInput::fromDevice(*logger, at(2026, 3, 5, 12));
}

std::vector<QString> rowLimits(const ReportSummary& r) {
    std::vector<QString> out;
    for (const auto& row : r.alarms.rows) out.push_back(row.limit);
    return out;
}

}  // namespace

// Builds a USB input with humidity and checks each block line by line, including the alarm zone
// order and the statistics cells that come from the fixture's readings.
TEST(ReportSummaryContent, UsbLoggerBlocksAndValues) {
    ReportSummaryInput in = usbInput();
    in.config->ConfigureCode = QStringLiteral("CFG9");
    in.config->LoopWhenFull = 1;
    // The emphasis, state and texts of alarm rows below depend on the fixture's per-zone states,
    // times and counts together; changing one of those moves several expectations at once.
    const ReportSummary r = ReportSummary::build(in, settings());

    EXPECT_EQ(r.title, "数据报告");
    EXPECT_EQ(r.creationLine, "文件创建于:2026-03-05 12:00:00");
    EXPECT_EQ(r.unit, "摄氏度(℃)");

    // The info block for USB has two lines of two cells each: the model with the probe type, then
    // the serial number with the version.
    ASSERT_EQ(r.info.lines.size(), 2u);
    EXPECT_EQ(r.info.lines[0].left.value, "Wexa477");
    EXPECT_EQ(r.info.lines[0].right->label, "探头类型:");
    EXPECT_EQ(r.info.lines[0].right->value, "温度&湿度(内置)");
    EXPECT_EQ(r.info.lines[1].left.value, "SN0001");
    EXPECT_EQ(r.info.lines[1].right->value, "V1.3");

    ASSERT_EQ(r.trip.lines.size(), 2u);
    EXPECT_EQ(r.trip.lines[0].left.value, "T-42");
    EXPECT_EQ(r.trip.lines[0].right->value, "CFG9");
    EXPECT_EQ(r.trip.lines[1].left.label, "行程描述:");
    EXPECT_EQ(r.trip.lines[1].left.value, "Cold chain");
    // A line's right cell is optional; the trip description line has none, so tests check it for
    // absence before reading it.
    EXPECT_FALSE(r.trip.lines[1].right);

    // The configuration block is present for USB inputs; the serial test below expects it to be
    // absent.
    ASSERT_TRUE(r.configuration);
    ASSERT_EQ(r.configuration->lines.size(), 3u);
    EXPECT_EQ(r.configuration->lines[0].right->value, "00:01:30");
    EXPECT_EQ(r.configuration->lines[1].left.value, "01:02:05");
    EXPECT_EQ(r.configuration->lines[2].left.value, "UTC -04:30");
    EXPECT_EQ(r.configuration->lines[2].right->value, "按键停止+软件停止");

    // Zones in their fixed order, humidity zones after the temperature ones.
    EXPECT_EQ(rowLimits(r),
              (std::vector<QString>{"高于3:  40.0 摄氏度(℃)", "高于2:  30.0 摄氏度(℃)",
                                    "高于1:  25.0 摄氏度(℃)", "理想区域:", "低于1:  2.0 摄氏度(℃)",
                                    "低于2:  -5.0 摄氏度(℃)", "高于1:  80.0%RH",
                                    "理想区域:", "低于1:  20.0%RH"}));
    // Index 2 is high zone 1 in the fixed order above; HighAlarm emphasis and the state text 报警
    // appear together on it.
    const SummaryAlarmRow& th1 = r.alarms.rows[2];
    EXPECT_EQ(th1.emphasis, SummaryEmphasis::HighAlarm);
    // The delay goes through formatDelay: 61 seconds gives 0D 0H 1M 1S.
    EXPECT_EQ(th1.delay, "0D 0H 1M 1S");
    EXPECT_EQ(th1.type, "累计");
    EXPECT_EQ(th1.time, "0D 1H 1M 1S");
    EXPECT_EQ(th1.count, "2");
    EXPECT_EQ(th1.state, "报警");
    const SummaryAlarmRow& ideal = r.alarms.rows[3];
    // The ideal zone has no delay of its own and shows 不限 in that cell instead of a time.
    EXPECT_EQ(ideal.emphasis, SummaryEmphasis::Ideal);
    EXPECT_EQ(ideal.delay, "不限");
    EXPECT_EQ(ideal.time, "0D 0H 10M 0S");
    // High zone 3 is not in alarm, so it keeps plain emphasis and the state 正常.
    EXPECT_EQ(r.alarms.rows[0].emphasis, SummaryEmphasis::Plain);
    EXPECT_EQ(r.alarms.rows[0].type, "单一");
    EXPECT_EQ(r.alarms.rows[0].state, "正常");
    EXPECT_EQ(r.alarms.stateHeading, "报警状态");

    ASSERT_EQ(r.statistics.lines.size(), 5u);
    // Temperature and humidity values share one cell, joined by "/" with the unit after each
    // number.
    EXPECT_EQ(r.statistics.lines[0].left.value, "26.5 摄氏度(℃)/61.0%RH");
    EXPECT_EQ(r.statistics.lines[0].right->value, "2026-03-01 08:00:00");
    EXPECT_EQ(r.statistics.lines[1].right->value, "2026-03-01 08:20:00");
    EXPECT_EQ(r.statistics.lines[2].right->value, "0D 0H 20M 0S");
    EXPECT_EQ(r.statistics.lines[3].left.value, "22.0 摄氏度(℃)");
    EXPECT_EQ(r.statistics.lines[3].right->value, "3");
    EXPECT_EQ(r.statistics.lines[4].left.value, "2026-03-01 08:10:00");
    EXPECT_EQ(r.statistics.lines[4].right->value, "N/A");  // no humidity alarm reading
}

// Uses the marking translation to show which texts pass through translate: headings, each probe
// word separately, the whole creation line with its date, and alarm states; N/A and numbers do
// not.
TEST(ReportSummaryContent, LabelsAreTranslatedButNotAvailableAndNumbersAreNot) {
    ReportSummaryInput in = usbInput();
    // 888.8 is the not-measured value, so both halves of the maximum become N/A.
    in.statistics->MaxTemp = 888.8f;
    in.statistics->MaxHumi = 888.8f;
    const ReportSummary r = ReportSummary::build(in, markedSettings());
    EXPECT_EQ(r.info.heading, "<设备信息>");
    EXPECT_EQ(r.info.lines[0].right->value, "<温度>&<湿度>(<内置>)");
    EXPECT_EQ(r.creationLine, "<文件创建于:2026-03-05 12:00:00>");
    // Neither N/A is wrapped in angle brackets, so N/A does not go through translation.
    EXPECT_EQ(r.statistics.lines[0].left.value, "N/A/N/A");
    EXPECT_EQ(r.alarms.rows[2].state, "<报警>");
}

// Builds a serial input and checks that the USB-only parts (configuration block, probe type, delay
// heading, type and count cells) are left out.
TEST(ReportSummaryContent, SerialLoggerHasNoConfigurationBlockAndNoUsbCells) {
    const ReportSummary r = ReportSummary::build(comInput(), settings());
    EXPECT_FALSE(r.isUsb);
    EXPECT_FALSE(r.configuration);
    EXPECT_EQ(r.unit, "摄氏度(℃)");  // from the serial unit table

    // Serial info has five lines, and none carries a probe-type cell.
    ASSERT_EQ(r.info.lines.size(), 5u);
    EXPECT_EQ(r.info.lines[0].left.value, "Nerin-34");
    EXPECT_EQ(r.info.lines[0].right->value, "00:01:00");
    EXPECT_EQ(r.info.lines[1].left.value, "100");
    EXPECT_EQ(r.info.lines[2].left.value, "2026-03-01 10:00:00");
    // The loop reads right without checking it, so it relies on every serial info line having a
    // right cell.
    for (const auto& l : r.info.lines) EXPECT_NE(l.right->label, "探头类型:");
    EXPECT_EQ(r.info.lines[2].right->value, "摄氏度(℃)");
    // A layout whose font lacks the letter-like signs gets the unit line spelled with "°".
    ReportSummaryInput spelled = comInput();
    // With spellDegreeSigns set, ℃ in the unit line becomes °C; spelledDegreeSigns also turns ℉
    // into °F.
    spelled.spellDegreeSigns = true;
    EXPECT_EQ(ReportSummary::build(spelled, settings()).info.lines[2].right->value, "摄氏度(°C)");
    EXPECT_EQ(ReportSummary::spelledDegreeSigns(QStringLiteral("华氏度(℉)")), "华氏度(°F)");

    ASSERT_EQ(r.trip.lines.size(), 2u);
    EXPECT_EQ(r.trip.lines[0].left.label, "序列号:");
    EXPECT_EQ(r.trip.lines[0].left.value, "C-7");
    EXPECT_FALSE(r.trip.lines[0].right);

    // An empty delay heading tells the layout that serial alarm tables have no delay column.
    EXPECT_TRUE(r.alarms.delayHeading.isEmpty());
    EXPECT_TRUE(r.alarms.noAlarm);  // the fixture sets no alarm type
    ReportSummaryInput in = comInput();
    // Alarm type 1 turns the rows on; serial limits give only high 1, ideal and low 1 for each
    // quantity, six rows in all.
    in.config->TempAlarmType = 1;
    const ReportSummary on = ReportSummary::build(in, settings());
    EXPECT_EQ(rowLimits(on),
              (std::vector<QString>{"高于1:  8.0 摄氏度(℃)", "理想区域:", "低于1:  2.0 摄氏度(℃)",
                                    "高于1:  75.0%RH", "理想区域:", "低于1:  30.0%RH"}));
    // Serial rows leave type and count empty; zone rows also leave the delay empty and always read
    // 正常.
    for (const auto& row : on.alarms.rows) {
        EXPECT_TRUE(row.type.isEmpty());
        EXPECT_TRUE(row.count.isEmpty());
        if (row.kind == SummaryAlarmRow::Kind::Zone) {
            EXPECT_TRUE(row.delay.isEmpty());
            EXPECT_EQ(row.state, "正常");
        }
    }
}

// Model text: deviceProperties 1 appends "T" to the model, 2 uses the customized model. Probe
// text: internal by default, external when isProbeTypeSet with TProbeType 1, or when the model
// rules say so.
TEST(ReportSummaryContent, ModelAndProbeTexts) {
    ReportSummaryInput in = usbInput(false);
    in.config->customizedProductModel = QStringLiteral("Custom-X");
    in.config->deviceProperties = 1;
    EXPECT_EQ(ReportSummary::build(in, settings()).info.lines[0].left.value, "Wexa477T");
    in.config->deviceProperties = 2;
    EXPECT_EQ(ReportSummary::build(in, settings()).info.lines[0].left.value, "Custom-X");

    EXPECT_EQ(ReportSummary::build(in, settings()).info.lines[0].right->value, "温度(内置)");
    in.isProbeTypeSet = true;
    in.config->TProbeType = 1;
    EXPECT_EQ(ReportSummary::build(in, settings()).info.lines[0].right->value, "温度(外置)");
    in.isProbeTypeSet = false;
    in.deviceName = QStringLiteral("DavOn 3WVX");
    // The rules are looked up again for the new name; setting only deviceName would leave in.rules
    // as before.
    in.rules = LoggerModels::rulesForDisplayName(in.deviceName);
    EXPECT_EQ(ReportSummary::build(in, settings()).info.lines[0].right->value, "温度(外置)");
}

// Hours above 12 count back from 24: 20:30 gives -04:30 and 13:00 gives -11:00, while 12:00 stays
// +12:00. Minutes are written as given, so 8:05 yields "+08:5".
TEST(ReportSummaryContent, TimeZoneTexts) {
    const struct {
        int h, m;
        const char* text;
    } cases[] = {{20, 30, "UTC -04:30"}, {5, 45, "UTC +05:45"}, {8, 0, "UTC +08:00"},
                 {13, 0, "UTC -11:00"},  {8, 5, "UTC +08:5"},   {12, 0, "UTC +12:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReportSummary::timeZoneText(c.h, c.m), c.text) << c.h << ":" << c.m;
}

// Each part is taken from the seconds on its own and keeps the sign: 90061 = 86400 + 3600 + 60 + 1
// gives 1D 1H 1M 1S, and -61 gives 0D 0H -1M -1S.
TEST(ReportSummaryContent, FormatDelay) {
    const struct {
        int32_t s;
        const char* text;
    } cases[] = {{0, "0D 0H 0M 0S"},     {61, "0D 0H 1M 1S"},    {3600, "0D 1H 0M 0S"},
                 {86400, "1D 0H 0M 0S"}, {-61, "0D 0H -1M -1S"}, {90061, "1D 1H 1M 1S"}};
    for (const auto& c : cases) EXPECT_EQ(ReportSummary::formatDelay(c.s), c.text) << c.s;
}

// The symbol is the text inside ASCII or full-width parentheses. A name without parentheses is
// returned whole. "()" stays "()", and an empty name stays empty.
TEST(ReportSummaryContent, UnitSymbol) {
    const struct {
        const char* name;
        const char* symbol;
    } cases[] = {{"摄氏度(℃)", "℃"}, {"Celsius (°C)", "°C"}, {"华氏度（℉）", "℉"},
                 {"℃", "℃"},         {"()", "()"},           {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ReportSummary::unitSymbol(QString::fromUtf8(c.name)), QString::fromUtf8(c.symbol))
            << c.name;

    ReportSummaryInput in = usbInput();
    // With a bare symbol as the unit, the limit text has no space before it: "25.0°C", against
    // "25.0 摄氏度(℃)" for the full name.
    in.unit = QStringLiteral("°C");
    const ReportSummary r = ReportSummary::build(in, settings());
    EXPECT_EQ(r.unit, "°C");
    EXPECT_EQ(r.alarms.rows[2].limit, "高于1:  25.0°C");
}

TEST(ReportSummaryContent, StopModeBitZero) {
    ReportSummaryInput in = usbInput();
    // 2 has bit zero clear, so only the software-stop text remains, where the fixture's
    // configuration shows both stop texts.
    in.config->StopMode = 2;
    EXPECT_EQ(ReportSummary::build(in, settings()).configuration->lines[2].right->value,
              "软件停止");
}

// A limit whose whole-number part equals the off value shows only its label, an empty state and
// plain emphasis, even when its zone state is set.
TEST(ReportSummaryContent, LimitAtTheAlarmOffValueShowsTheLabelAlone) {
    ReportSummaryInput in = usbInput();
    in.config->TempAlarmHigh3 = 300.0f;
    in.config->TempAlarmLow2 = 300.5f;  // integer part decides
    in.statistics->TL2State = 1;
    ReportSummary r = ReportSummary::build(in, settings());
    EXPECT_EQ(r.alarms.rows[0].kind, SummaryAlarmRow::Kind::LimitOff);
    EXPECT_EQ(r.alarms.rows[0].limit, "高于3:");
    EXPECT_TRUE(r.alarms.rows[0].state.isEmpty());
    EXPECT_EQ(r.alarms.rows[5].kind, SummaryAlarmRow::Kind::LimitOff);
    EXPECT_EQ(r.alarms.rows[5].emphasis, SummaryEmphasis::Plain);

    // Protocol versions 1 to 3 switch off at 400, so 300 is an ordinary limit there.
    in.config->protolVer = 2;
    in.config->TempAlarmHigh2 = 400.0f;
    r = ReportSummary::build(in, settings());
    EXPECT_EQ(r.alarms.rows[0].limit, "高于3:  300.0 摄氏度(℃)");
    EXPECT_EQ(r.alarms.rows[1].limit, "高于2:");
    EXPECT_EQ(r.alarms.rows[5].emphasis, SummaryEmphasis::LowAlarm);
    EXPECT_EQ(r.alarms.rows[5].state, "报警");
}

// Alarm type 0 replaces the table with the no-alarm text even though the fixture's limits are set.
TEST(ReportSummaryContent, AlarmTypeZeroGivesNoAlarmRowWhateverTheLimits) {
    ReportSummaryInput in = usbInput();
    in.config->TempAlarmType = 0;
    const ReportSummary r = ReportSummary::build(in, settings());
    EXPECT_TRUE(r.alarms.noAlarm);
    EXPECT_EQ(r.alarms.noAlarmText, "无报警");
    EXPECT_TRUE(r.alarms.rows.empty());
}

TEST(ReportSummaryContent, DoubleTemperatureLogger) {
    ReportSummaryInput in = comInput();
    in.isDoubleTemp = true;
    // Temperature unit code 19 selects Fahrenheit for this serial logger.
    in.config->TempUnits = 19;  // Fahrenheit
    in.config->TempAlarmType = 1;
    in.statistics->MaxHumi = 20.0f;
    in.tagRecords = {reading(at(2026, 3, 1, 10, 1), 9.5f, 4.0f)};
    const ReportSummary r = ReportSummary::build(in, settings());
    EXPECT_EQ(r.unit, "华氏度(℉)");
    // MaxHumi 20 belongs to the second probe and is converted: 20 × 9/5 + 32 = 68.0.
    EXPECT_EQ(r.statistics.lines[0].left.value, "9.5 华氏度(℉)/68.0 华氏度(℉)");
    // The second probe's limit is stored in Celsius and printed in the readings' unit (75 °C).
    EXPECT_EQ(r.alarms.rows[3].limit, "高于1:  167.0 华氏度(℉)");
    ASSERT_EQ(r.tags.entries.size(), 1u);
    // Tag entries show the stored readings unchanged (9.5 and 4.0), each followed by the
    // Fahrenheit unit.
    EXPECT_EQ(r.tags.entries[0], "1:2026-03-01 10:01:00 9.5 华氏度(℉) &4.0 华氏度(℉)");
}

// A serial two-probe logger set to Fahrenheit reports its own extremes and averages in Celsius;
// the report prints them in Fahrenheit, as the summary sheet does, and both agree.
TEST(ReportSummaryContent, FahrenheitTwoProbeLoggerAgreesWithTheSummarySheet) {
    const auto logger = comLogger();
    logger->ownSummary = true;
    logger->doubleTemp = true;
    logger->updateConfig([](DeviceConfig& c) { c.TempUnits = 0x13; });
    logger->updateStatistics([](DeviceStatistics& st) {
        st.MaxTemp = 25.0f;   // 77.0 °F
        st.MinTemp = -10.0f;  // 14.0 °F
        st.AvgTemp = 888.8f;  // not measured
        st.MaxHumi = 30.5f;   // second probe: 86.9 °F
        st.MinHumi = 0.0f;    // 32.0 °F
        st.AvgHumi = 12.3f;   // 54.1 °F
    });
    // The summary is built from the logger itself, with ownSummary set so the logger's own
    // extremes are used.
    ReportSummaryInput in = ReportSummaryInput::fromDevice(*logger, at(2026, 3, 5, 12));
    in.unit = QStringLiteral("°F");
    const ReportSummary r = ReportSummary::build(in, settings());
    // Each value is converted with × 9/5 + 32: 25 → 77.0, 30.5 → 86.9. The bare unit "°F" is
    // appended with no space.
    EXPECT_EQ(r.statistics.lines[0].left.value, "77.0°F/86.9°F");
    EXPECT_EQ(r.statistics.lines[1].left.value, "14.0°F/32.0°F");
    // The 888.8 average stays N/A; the second probe's 12.3 gives 54.14, shown as 54.1.
    EXPECT_EQ(r.statistics.lines[2].left.value, "N/A/54.1°F");

    // The serial summary sheet is built from the same logger; its numbers must match the report's,
    // without units.
    const ComSummaryContent sheet = buildComSummary(*logger, settings());
    const QStringList sheetValues{sheet.tempMax, sheet.humiMax, sheet.tempMin, sheet.humiMin};
    EXPECT_EQ(sheetValues, (QStringList{"77.0", "86.9", "14.0", "32.0"}));
    EXPECT_EQ(sheet.humiAvg, "54.1");

    // Without its own summary the extremes are the readings' (already in Fahrenheit): kept.
    logger->ownSummary = false;
    in = ReportSummaryInput::fromDevice(*logger, at(2026, 3, 5, 12));
    in.unit = QStringLiteral("°F");
    // Only the first probe's maximum is taken as it stands; the second probe's 30.5 is still
    // converted to 86.9.
    EXPECT_EQ(ReportSummary::build(in, settings()).statistics.lines[0].left.value, "25.0°F/86.9°F");
}

// Without tags the entry list is empty and the layout uses emptyText. Each entry is "index:date
// value unit &humidity%RH", and lines() groups entries by three, so four tags make lines of 3 and
// 1.
TEST(ReportSummaryContent, TaggedReadings) {
    ReportSummaryInput in = usbInput();
    EXPECT_TRUE(ReportSummary::build(in, settings()).tags.entries.empty());
    EXPECT_EQ(ReportSummary::build(in, settings()).tags.emptyText, "N/A");

    for (int i = 0; i < 4; ++i)
        in.tagRecords.push_back(reading(at(2026, 3, 1, 8, i), 20.0f + i, 50.0f));
    const ReportSummary r = ReportSummary::build(in, settings());
    EXPECT_EQ(r.tags.entries[0], "1:2026-03-01 08:00:00 20.0 摄氏度(℃) &50.0%RH");
    const auto lines = r.tags.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 3u);
    EXPECT_EQ(lines[1].size(), 1u);
    EXPECT_EQ(lines[1][0].left(2), "4:");

    // Without humidity the humidity part is dropped but the space before "&" stays at the end.
    in.hasHumidity = false;
    EXPECT_EQ(ReportSummary::build(in, settings()).tags.entries[0],
              "1:2026-03-01 08:00:00 20.0 摄氏度(℃) ");
}

// The period spans the first to the last of the whole read: 2026-03-01 10:00:00 to 2026-03-02
// 11:01:02 is 1D 1H 1M 2S, over 3 readings.
TEST(ReportSummaryContent, RecordingPeriodAndCountComeFromTheWholeRead) {
    ReportSummaryInput in = usbInput(false);
    in.records = ReadingStore::fromRecords({reading(at(2026, 3, 1, 10), 1.0f),
                                            reading(at(2026, 3, 1, 12), 2.0f),
                                            reading(at(2026, 3, 2, 11, 1, 2), 3.0f)});
    const ReportSummary r = ReportSummary::build(in, settings());
    EXPECT_EQ(r.statistics.lines[2].right->value, "1D 1H 1M 2S");
    EXPECT_EQ(r.statistics.lines[3].right->value, "3");
    EXPECT_EQ(r.statistics.lines[0].left.value, "26.5 摄氏度(℃)");  // no humidity part
    EXPECT_FALSE(r.statistics.lines[4].right);                      // no humidity alarm pair
}

TEST(ReportSummaryContent, ReadWithoutReadingsStillBuilds) {
    ReportSummaryInput in = comInput();
    in.records.clear();
    in.statistics = std::make_shared<DeviceStatistics>();
    const ReportSummary r = ReportSummary::build(in, settings());
    EXPECT_TRUE(r.info.lines[2].left.value.isEmpty());
    EXPECT_EQ(r.statistics.lines[2].right->value, "0D 0H 0M 0S");
    EXPECT_EQ(r.statistics.lines[3].right->value, "0");
    EXPECT_EQ(r.statistics.lines[4].left.value, "N/A");
}
