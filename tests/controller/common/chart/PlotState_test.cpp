// The chart's range computation: which readings each logger keeps, the time origin, the
// both-values offset and the tagged readings.
#include "controller/common/chart/PlotState.h"

#include <gtest/gtest.h>

#include "support/ChartTestDevice.h"

using namespace chart_fixture;

namespace {

std::vector<double> temperaturesOf(const PlotState::Records& records) {
    std::vector<double> out;
    for (const auto& r : records) out.push_back(r.temperature().value_or(-999));
    return out;
}

std::vector<double> temperaturesOf(const PlotState::TagRecords& records) {
    std::vector<double> out;
    for (const auto& r : records) out.push_back(r->Temperature.value_or(-999));
    return out;
}

const QDateTime kNow = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC);

}  // namespace

TEST(PlotState, RangeKeepsReadingsWithinBothBoundsInclusive) {
    auto device = logger("A", false, readings({1, 2, 3, 4, 5}));
    PlotState state;
    state.deviceList = {device};
    struct Case {
        std::optional<QDateTime> start, end;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {baseTime().addSecs(60), baseTime().addSecs(180), {2, 3, 4}},
        {std::nullopt, baseTime().addSecs(60), {1, 2}},
        {baseTime().addSecs(200), std::nullopt, {5}},
        {std::nullopt, std::nullopt, {1, 2, 3, 4, 5}},
        {baseTime().addSecs(10), baseTime().addSecs(20), {}},
    };
    for (const Case& c : cases) {
        state.filterData(c.start, c.end, kNow);
        EXPECT_EQ(temperaturesOf(state.kept(0)), c.kept);
        EXPECT_EQ(state.startTime, c.start);
        EXPECT_EQ(state.endTime, c.end);
    }
    // An empty range: the origin is the moment of the computation.
    EXPECT_EQ(state.minDate, kNow);
}

TEST(PlotState, OriginIsTheEarliestFirstReadingOfAnyLogger) {
    auto late = logger("A", false, readings({1, 2}));
    auto early = logger("B", false, {reading(baseTime().addSecs(-600), 9.0f)});
    auto empty = logger("C", false, {});
    PlotState state;
    state.deviceList = {late, empty, early};
    state.filterData(std::nullopt, std::nullopt, kNow);
    EXPECT_EQ(state.minDate, baseTime().addSecs(-600));
    EXPECT_TRUE(state.kept(1).empty());
    EXPECT_TRUE(state.kept(7).empty());  // no such logger: no readings, no crash

    // Readings far in the future (a logger clock decades ahead) stay on the chart and give the
    // origin; they are not cut off by a bound nobody set.
    auto future =
        logger("D", false, {reading(QDateTime(QDate(2090, 1, 1), QTime(0, 0), Qt::UTC), 5.0f)});
    state.deviceList = {future};
    state.filterData(std::nullopt, std::nullopt, kNow);
    ASSERT_EQ(state.kept(0).size(), 1u);
    EXPECT_EQ(state.minDate, QDateTime(QDate(2090, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(PlotState, ReadingsWithoutADateAreLeftOut) {
    auto device = logger(
        "A", false,
        {reading(std::nullopt, 1.0f), reading(baseTime(), 2.0f), reading(QDateTime(), 3.0f)});
    PlotState state;
    state.deviceList = {device};
    state.filterData(std::nullopt, std::nullopt, kNow);
    EXPECT_EQ(temperaturesOf(state.kept(0)), std::vector<double>{2});
    EXPECT_EQ(state.minDate, baseTime());
    state.filterData(baseTime().addSecs(-1), std::nullopt, kNow);
    EXPECT_TRUE(state.cancelFilter(false, kNow));
    EXPECT_EQ(temperaturesOf(state.kept(0)), std::vector<double>{2});
}

TEST(PlotState, BothValuesOffsetIsComputedOnlyInThatMode) {
    auto device = logger("A", true, readings({20, 22}, {60, 70}));
    PlotState state;
    state.deviceList = {device};
    state.mode = PlotMode::TemperatureAndHumidity;
    state.filterData(std::nullopt, std::nullopt, kNow);
    EXPECT_FLOAT_EQ(state.tempHumiDiff, 65.0f - 21.0f + 5.0f);
    // A mode change alone does not compute it again; the next range computation does.
    state.mode = PlotMode::Temperature;
    state.filterData(std::nullopt, std::nullopt, kNow);
    EXPECT_FLOAT_EQ(state.tempHumiDiff, 0.0f);
    // With no kept reading there is nothing to average.
    state.mode = PlotMode::TemperatureAndHumidity;
    state.filterData(baseTime().addDays(1), std::nullopt, kNow);
    EXPECT_FLOAT_EQ(state.tempHumiDiff, 0.0f);
}

TEST(PlotState, TaggedReadingsOfTheFirstLoggerInsideTheRange) {
    auto first = logger("A", false, readings({1, 2, 3}));
    first->setTagRecordList({reading(baseTime(), 1.0f), reading(baseTime().addSecs(120), 3.0f),
                             reading(std::nullopt, 9.0f)});
    auto second = logger("B", false, readings({4}));
    second->setTagRecordList({reading(baseTime(), 4.0f)});
    PlotState state;
    state.deviceList = {first, second};
    state.filterData(baseTime().addSecs(60), std::nullopt, kNow);
    EXPECT_EQ(temperaturesOf(state.filterTagData), std::vector<double>{3});
    state.cancelFilter(false, kNow);
    EXPECT_EQ(temperaturesOf(state.filterTagData), (std::vector<double>{1, 3}));
}

TEST(PlotState, CancelFilter) {
    auto device = logger("A", true, readings({1, 2, 3}, {5, 5, 5}));
    PlotState state;
    state.deviceList = {device};
    // Nothing stored and the flag NO: nothing changes.
    EXPECT_FALSE(state.cancelFilter(false, kNow));
    // An end-only range is a range too.
    state.filterData(std::nullopt, baseTime(), kNow);
    ASSERT_EQ(state.kept(0).size(), 1u);
    EXPECT_TRUE(state.cancelFilter(false, kNow));
    EXPECT_EQ(state.kept(0).size(), 3u);
    EXPECT_FALSE(state.endTime.has_value());
    // The flag YES turns the both-values mode on for one logger with humidity.
    EXPECT_TRUE(state.cancelFilter(true, kNow));
    EXPECT_EQ(state.mode, PlotMode::TemperatureAndHumidity);
}

TEST(PlotState, TicksShowTheUnitSignNotItsName) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QString::fromUtf8("摄氏度(℃)"), QString::fromUtf8(" °C")},
        {QString::fromUtf8("Fahrenheit (℉)"), QString::fromUtf8(" °F")},
        {QString::fromUtf8("Celsius (°C)"), QString::fromUtf8(" °C")},
        {QStringLiteral("%"), QStringLiteral(" %")},
        {QString(), QString()},  // an unknown unit code: nothing to sign
        {QStringLiteral("Kelvin"), QStringLiteral("Kelvin")},  // kept as it is
    };
    for (const auto& [unit, sign] : cases)
        EXPECT_EQ(PlotState::tickUnit(unit), sign) << unit.toStdString();
}
