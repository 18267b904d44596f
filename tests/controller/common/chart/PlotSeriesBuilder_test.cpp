// The chart's series as plain data: which series exist, their looks, every point, the gap
// bridges, and the fitted ranges.
#include "controller/common/chart/PlotSeriesBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/ChartTestDevice.h"

using namespace chart_fixture;

namespace {

constexpr double N = std::numeric_limits<double>::quiet_NaN();

// Gives the state a temperature unit, which the series titles show, and keeps every reading
// through unbounded filtering.
PlotState stateFor(std::vector<std::shared_ptr<Device>> list, PlotMode mode,
                   PlotAxisType axis = PlotAxisType::Time) {
    PlotState state;
    state.deviceList = std::move(list);
    state.mode = mode;
    state.axis = axis;
    state.tempUnits = QStringLiteral("°C");
    state.filterData(std::nullopt, std::nullopt);
    return state;
}

// Replaces each logger's identifier with L and its index in the list, so "<identifier>:temp" reads
// "L0:temp"; identifiers without a logger part, such as the tag marks, pass unchanged.
QStringList identifiersWithoutLogger(const std::vector<PlotSeries>& series,
                                     const std::vector<std::shared_ptr<Device>>& list) {
    QStringList out;
    for (const PlotSeries& s : series) {
        QString id = s.identifier;
        for (size_t i = 0; i < list.size(); ++i) {
            id.replace(list[i]->identifier(), QStringLiteral("L%1").arg(i));
        }
        out << id;
    }
    return out;
}

// Returns the first series whose identifier ends with suffix, or nullptr; ":temp" does not match
// the overlay series, whose identifiers end differently.
const PlotSeries* find(const std::vector<PlotSeries>& series, const QString& suffix) {
    for (const PlotSeries& s : series) {
        if (s.identifier.endsWith(suffix)) return &s;
    }
    return nullptr;
}

// y values with NaN as "-" so a table of expectations reads plainly.
std::vector<double> ys(const PlotSeries& s) {
    return s.ys();
}

// NaN never equals NaN, so an expected NaN is checked with isnan; the size assertion ends only
// this helper, not the calling test.
void expectSameValues(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "at " << i;
        } else {
            EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "at " << i;
        }
    }
}

}  // namespace

// The second argument true picks the temperature values, as hasFaultData shows further down. Each
// missing run yields its nearest valued neighbours, with -1 between bridges: in "two separate
// runs" the runs at 1 and 4 give 0, 2, then -1, then 3, 5. A run at an edge has one neighbour,
// listed twice.
TEST(PlotSeriesBuilder, GapBridgeListsJoinTheNeighboursOfEveryRunOfMissingReadings) {
    struct Case {
        const char* name;
        std::vector<double> temps;
        std::vector<int> expected;  // positions, -1 a break
    };
    const Case cases[] = {
        {"run in the middle", {20, N, N, 22}, {0, 3}},
        {"run at the start", {N, 21, 22}, {1, 1}},
        {"run at the end", {20, 21, N}, {1, 1}},
        {"second run shares the neighbour", {20, N, 22, N, 24}, {0, 2, -1, 4}},
        {"runs at both ends", {N, 21, 22, N}, {1, 1, -1, 2, 2}},
        {"all missing", {N, N, N}, {}},
        {"nothing missing", {20, 21, 22}, {}},
        {"no readings", {}, {}},
        {"one value between two edge runs", {N, 21, N}, {1, 1, 1}},
        {"disconnected probe counts as missing", {20, -100, 22}, {0, 2}},
        {"two separate runs", {20, N, 21, 22, N, 23}, {0, 2, -1, 3, 5}},
    };
    for (const Case& c : cases) {
        const auto list = readings(c.temps);
        EXPECT_EQ(PlotSeriesBuilder::numberofFault(list, true), c.expected) << c.name;
    }
}

TEST(PlotSeriesBuilder, GapBridgeListStaysLinearOnLongRuns) {
    // 100,000 readings with every second one missing and a long missing run: quadratic
    // neighbour searches would take minutes here.
    std::vector<double> temps(100000, 20.0);
    // Every odd reading is missing, and 50000 to 89999 then form one long missing run.
    for (size_t i = 1; i < temps.size(); i += 2) temps[i] = N;
    for (size_t i = 50000; i < 90000; ++i) temps[i] = N;
    const auto list = readings(temps);
    const auto bridges = PlotSeriesBuilder::numberofFault(list, true);
    EXPECT_FALSE(bridges.empty());
    // Reading 0 has a value and reading 1 is missing, so the first bridge starts at 0.
    EXPECT_EQ(bridges.front(), 0);
}

// In {N, 21, N, N, 24, N}, left of 3 the nearest value is at 1 and right of 2 it is at 4; index 0
// has nothing to its left and index 5 nothing to its right.
TEST(PlotSeriesBuilder, NeighbourSearchesFindTheNearestReadingWithAValue) {
    const auto list = readings({N, 21, N, N, 24, N});
    EXPECT_EQ(PlotSeriesBuilder::getFaultLeftPoint(list, 3, true), 1);
    EXPECT_EQ(PlotSeriesBuilder::getFaultRightPoint(list, 2, true), 4);
    EXPECT_EQ(PlotSeriesBuilder::getFaultLeftPoint(list, 0, true), std::nullopt);
    EXPECT_EQ(PlotSeriesBuilder::getFaultRightPoint(list, 5, true), std::nullopt);
    EXPECT_EQ(PlotSeriesBuilder::getFaultLeftPoint(list, 1, true), 1);  // at the index itself
}

// The temperatures miss a value but the humidities do not, hence true then false. Filtering from
// 60 s cuts off the missing reading at 0: the bridge series still exists because the whole list
// has a gap, but it holds no points.
TEST(PlotSeriesBuilder, BridgeSeriesFollowsTheWholeRecordListNotOnlyTheRange) {
    auto device = logger("A", true, readings({N, 21, 22, 23}, {50, 51, 52, 53}));
    EXPECT_TRUE(PlotSeriesBuilder::hasFaultData(*device, true));
    EXPECT_FALSE(PlotSeriesBuilder::hasFaultData(*device, false));
    PlotState state;
    state.deviceList = {device};
    state.filterData(baseTime().addSecs(60), std::nullopt);  // the missing reading is outside
    const auto series = PlotSeriesBuilder::getPlotLine(state, false);
    const PlotSeries* bridge = find(series, ":tempfault");
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->size(), 0u);
}

TEST(PlotSeriesBuilder, BridgePointsRunLevelToTheEdgesOnBothAxes) {
    // Readings at 0, 60, 120 and 180 s, the first and last missing: each edge run is bridged level
    // from the kept reading to the missing one's place.
    auto device = logger("A", false, readings({N, 21, 22, N}));
    for (const PlotAxisType axis : {PlotAxisType::Time, PlotAxisType::SerialNumber}) {
        const PlotState state = stateFor({device}, PlotMode::Temperature, axis);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        const PlotSeries* bridge = find(series, ":tempfault");
        ASSERT_NE(bridge, nullptr);
        EXPECT_TRUE(bridge->dashed);
        EXPECT_EQ(bridge->width, 2.0);
        const double step = axis == PlotAxisType::Time ? 60.0 : 1.0;
        // Level from the first reading's place to the second, break, third to the fourth's place.
        expectSameValues(bridge->xs(), {0, step, step, 2 * step, 3 * step});
        expectSameValues(ys(*bridge), {21, 21, N, 22, 22});
        EXPECT_TRUE(bridge->sorted);
    }
}

TEST(PlotSeriesBuilder, SeriesListFollowsLoggersAndModes) {
    auto humid = logger("Wexa477", true, readings({20, N}, {50, 55}));
    // With the lower temperature limit at -300 the overlay is still listed, while the humidity
    // limit of 300 leaves no overlay.
    humid->config()->TempAlarmHigh1 = 30.0f;
    humid->config()->TempAlarmLow1 = -300.0f;  // switched-off lower limit: an overlay, empty
    humid->config()->HumiAlarmHigh = 300.0f;   // off
    humid->config()->HumiAlarmLow = 10.0f;
    humid->setTagRecordList({reading(baseTime(), 20.0f, 50.0f)});
    auto dry = logger("Nerin84", false, readings({19, 20}));
    auto probes = logger("Nerin34", true, readings({1, 2}, {3, 4}), /*doubleTemp=*/true);

    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Device>> list;
        PlotMode mode;
        QStringList expected;
    };
    // One humidity logger in humidity mode has no humidity bridge because both humidities are
    // present, while the missing temperature brings a temperature bridge. The two-probe logger
    // draws its second probe under the humidity identifier. In humidity mode with several loggers,
    // only the logger with humidity is listed.
    const Case cases[] = {
        {"one humidity logger, temperature",
         {humid},
         PlotMode::Temperature,
         {"L0:temp", "L0:tempfault", "L0:alarmtemphigh", "L0:alarmtemplow", "OHLCHUMI"}},
        {"one humidity logger, humidity",
         {humid},
         PlotMode::Humidity,
         {"L0:humi", "L0:alarmhumilow", "OHLCHUMI"}},
        {"one humidity logger, both",
         {humid},
         PlotMode::TemperatureAndHumidity,
         {"L0:temp", "L0:tempfault", "L0:alarmtemphigh", "L0:alarmtemplow", "L0:humi",
          "L0:alarmhumilow", "OHLCHUMI"}},
        {"two-probe logger in temperature mode draws both probes",
         {probes},
         PlotMode::Temperature,
         {"L0:temp", "L0:humi"}},
        {"logger without humidity in humidity mode", {dry}, PlotMode::Humidity, {}},
        {"several loggers: no overlays, no marks",
         {humid, dry},
         PlotMode::Temperature,
         {"L0:temp", "L0:tempfault", "L1:temp"}},
        {"several loggers, humidity", {humid, dry, probes}, PlotMode::Humidity, {"L0:humi"}},
    };
    for (const Case& c : cases) {
        const PlotState state = stateFor(c.list, c.mode);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        EXPECT_EQ(identifiersWithoutLogger(series, c.list), c.expected) << c.name;
    }
}

// Titles carry the temperature unit set by stateFor; a two-probe logger titles its second probe as
// the second temperature.
TEST(PlotSeriesBuilder, TitlesAndLegendEntries) {
    auto a = logger("Wexa477", true, readings({20}, {50}));
    a->setTagRecordList({reading(baseTime(), 20.0f, 50.0f)});
    {
        const auto series =
            PlotSeriesBuilder::getPlotLine(stateFor({a}, PlotMode::TemperatureAndHumidity), false);
        EXPECT_EQ(find(series, ":temp")->title, QStringLiteral("温度(°C)"));
        EXPECT_EQ(find(series, ":humi")->title, QStringLiteral("湿度(%RH)"));
        EXPECT_EQ(find(series, "OHLCHUMI")->title, QStringLiteral("标记记录"));
    }
    {
        auto probes = logger("Nerin34", true, readings({1}, {2}), true);
        const auto series =
            PlotSeriesBuilder::getPlotLine(stateFor({probes}, PlotMode::Temperature), false);
        EXPECT_EQ(find(series, ":humi")->title, QStringLiteral("温度2(°C)"));
    }
    {
        // Several loggers: model names, with the serial number where two share a model.
        auto b = logger("Wexa477", true, readings({21}, {51}));
        b->config()->Serial = QStringLiteral("SN0002");
        auto c = logger("Nerin84", false, readings({22}));
        const auto series =
            PlotSeriesBuilder::getPlotLine(stateFor({a, b, c}, PlotMode::Temperature), false);
        // With several loggers the titles are model names, and the two sharing a model gain their
        // serial numbers in parentheses.
        ASSERT_EQ(series.size(), 3u);
        EXPECT_EQ(series[0].title, QStringLiteral("Wexa477(SN0001)"));
        EXPECT_EQ(series[1].title, QStringLiteral("Wexa477(SN0002)"));
        EXPECT_EQ(series[2].title, QStringLiteral("Nerin84"));
    }
    {
        auto f = logger("A", false, readings({20, N}));
        f->config()->TempAlarmHigh1 = 30.0f;
        const auto series =
            PlotSeriesBuilder::getPlotLine(stateFor({f}, PlotMode::Temperature), false);
        for (const PlotSeries& s : series) {
            // Alarm overlays and gap bridges stay out of the legend; every other series is in it.
            const bool listed = !s.identifier.contains("alarm") && !s.identifier.contains("fault");
            EXPECT_EQ(s.inLegend(), listed) << s.identifier.toStdString();
        }
    }
}

TEST(PlotSeriesBuilder, PaletteColoursInOrderAndReusedBeyondTen) {
    std::vector<std::shared_ptr<Device>> list;
    // Six two-probe loggers: twelve lines, two more than the palette holds.
    for (int i = 0; i < 6; ++i) list.push_back(logger("P", true, readings({1}, {2}), true));
    const auto series =
        PlotSeriesBuilder::getPlotLine(stateFor(list, PlotMode::Temperature), false);
    const QList<QColor> palette = PlotSeriesBuilder::palette(false);
    ASSERT_EQ(series.size(), 12u);
    for (size_t i = 0; i < series.size(); ++i) {
        EXPECT_EQ(series[i].color, palette[qsizetype(i % 10)]) << i;
    }
    EXPECT_EQ(palette[0], QColor(Qt::black));
    // The dark look never draws a black line on its dark background.
    const QColor first = PlotSeriesBuilder::palette(true)[0];
    EXPECT_GT(first.lightness(), 200);
}

TEST(PlotSeriesBuilder, PointValuesOnTheTimeAxisAndTheReadingNumberAxis) {
    // Temperatures 20, missing, 22, -100 and humidities 50, 60, missing, 70, one reading a minute.
    auto device = logger("A", true, readings({20, N, 22, -100}, {50, 60, N, 70}));
    {
        const PlotState state = stateFor({device}, PlotMode::Temperature);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        const PlotSeries* temp = find(series, ":temp");
        // The missing reading and the disconnected probe leave gaps (runs of gaps become one).
        expectSameValues(temp->xs(), {0, 60, 120});
        expectSameValues(temp->ys(), {20, N, 22});
    }
    {
        PlotState state =
            stateFor({device}, PlotMode::TemperatureAndHumidity, PlotAxisType::SerialNumber);
        // Means over 4 readings, missing and disconnected counting 0: humidity 45, temperature
        // 10.5; offset 45 - 10.5 + 5.
        EXPECT_FLOAT_EQ(state.tempHumiDiff, 39.5f);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        const PlotSeries* humi = find(series, ":humi");
        // On the number axis x is the reading's position, and humidity is drawn lowered by the
        // offset: 50 becomes 10.5, and the missing humidity stays NaN.
        expectSameValues(humi->xs(), {0, 1, 2, 3});
        expectSameValues(humi->ys(), {50 - 39.5, 60 - 39.5, N, 70 - 39.5});
    }
}

TEST(PlotSeriesBuilder, AlarmOverlaysHoldOnlyReadingsStrictlyBeyondTheLimits) {
    // Temperatures 25, 30, 30.1, 31, 5, 4.9 against limits 30 and 5; humidities 80, 90, 90.5, 20,
    // 19, 18 against 90 and 19.
    auto device =
        logger("A", true, readings({25, 30, 30.1, 31, 5, 4.9}, {80, 90, 90.5, 20, 19, 18}));
    device->config()->TempAlarmHigh1 = 30.0f;
    device->config()->TempAlarmLow1 = 5.0f;
    device->config()->HumiAlarmHigh = 90.0f;
    device->config()->HumiAlarmLow = 19.0f;
    PlotState state =
        stateFor({device}, PlotMode::TemperatureAndHumidity, PlotAxisType::SerialNumber);
    const double shift = state.tempHumiDiff;
    const auto series = PlotSeriesBuilder::getPlotLine(state, false);
    // A reading equal to the limit leaves no point; gaps before the first point are dropped.
    expectSameValues(find(series, ":alarmtemphigh")->xs(), {2, 3});
    // Readings are stored as float, so 30.1 is compared as double(30.1f).
    expectSameValues(find(series, ":alarmtemphigh")->ys(), {double(30.1f), 31});
    expectSameValues(find(series, ":alarmtemplow")->ys(), {double(4.9f)});
    // Humidity overlays compare the real humidity and draw the shifted one.
    expectSameValues(find(series, ":alarmhumihigh")->ys(), {90.5 - shift});
    // 18 is the only humidity under 19; 19 itself equals the limit and leaves no point.
    expectSameValues(find(series, ":alarmhumilow")->ys(), {18 - shift});
    EXPECT_EQ(find(series, ":alarmtemphigh")->color, QColor(Qt::red));
    EXPECT_EQ(find(series, ":alarmtemplow")->width, 2.0);
}

// Compares identifiers and every point in order, keeping NaN breaks in place.
void expectSameSeries(const std::vector<PlotSeries>& actual,
                      const std::vector<PlotSeries>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(expected[i].identifier.toStdString());
        EXPECT_EQ(actual[i].identifier, expected[i].identifier);
        expectSameValues(actual[i].xs(), expected[i].xs());
        expectSameValues(actual[i].ys(), expected[i].ys());
    }
}

// The third argument to getPlotLine takes the previous series to refill. held is a copy made
// before refilling, so the later check that it still equals whole shows that refilling does not
// change what a copy sees.
TEST(PlotSeriesBuilder, RebuildingIntoTheLastBuildsBuffersGivesWhatAFreshBuildGives) {
    auto device = logger("A", true, readings({25, N, 31, 4, 22, 40}, {50, 95, N, 10, 60, 61}));
    device->config()->TempAlarmHigh1 = 30.0f;
    device->config()->TempAlarmLow1 = 5.0f;
    device->config()->HumiAlarmHigh = 90.0f;
    device->config()->HumiAlarmLow = 19.0f;
    PlotState state = stateFor({device}, PlotMode::TemperatureAndHumidity);
    std::vector<PlotSeries> previous = PlotSeriesBuilder::getPlotLine(state, false);
    // Both temperature and humidity have a missing value and readings beyond each limit, so
    // bridges and all four overlays are built.
    ASSERT_GE(previous.size(), 8u);  // lines, bridges and overlays all take part
    // What the chart was handed still shares the buffers while they are refilled.
    const std::vector<PlotSeries> held = previous;
    const std::vector<PlotSeries> whole = PlotSeriesBuilder::getPlotLine(state, false);

    // A narrower range: fewer points than the buffers hold.
    state.filterData(state.minDate.addSecs(120), std::nullopt);
    // Starting 120 s later leaves fewer points than the moved-in buffers held; the result must
    // match a build from scratch.
    std::vector<PlotSeries> narrower =
        PlotSeriesBuilder::getPlotLine(state, false, std::move(previous));
    expectSameSeries(narrower, PlotSeriesBuilder::getPlotLine(state, false));
    expectSameSeries(held, whole);

    // Back to the whole range from buffers nobody else holds.
    state.filterData(std::nullopt, std::nullopt);
    // Going back to the whole range means the refilled buffers must grow again.
    expectSameSeries(PlotSeriesBuilder::getPlotLine(state, false, std::move(narrower)), whole);
}

TEST(PlotSeriesBuilder, AlarmOffLimitDependsOnTheProtocolVersion) {
    struct Case {
        uint64_t protolVer;
        float high;
        bool overlay;
    };
    // The same limit means different things by protocol version: 300 draws no overlay at version 0
    // but does at version 2, where 400 draws none; at version 4, 350 draws none.
    const Case cases[] = {{0, 300.0f, false},
                          {0, 299.9f, true},
                          {2, 300.0f, true},
                          {2, 400.0f, false},
                          {4, 350.0f, false}};
    for (const Case& c : cases) {
        auto device = logger("A", false, readings({20}));
        device->config()->protolVer = c.protolVer;
        device->config()->TempAlarmHigh1 = c.high;
        const auto series =
            PlotSeriesBuilder::getPlotLine(stateFor({device}, PlotMode::Temperature), false);
        EXPECT_EQ(find(series, ":alarmtemphigh") != nullptr, c.overlay)
            << c.protolVer << " " << c.high;
    }
    // A configuration without limits draws no overlay (an absent limit is not a limit of 0).
    auto plain = logger("A", false, readings({20}));
    // With no limits set and no missing reading, only the temperature line is built.
    EXPECT_EQ(
        PlotSeriesBuilder::getPlotLine(stateFor({plain}, PlotMode::Temperature), false).size(), 1u);
}

TEST(PlotSeriesBuilder, TagMarksByModeAndPosition) {
    // Readings every minute with a logging gap of an hour after the third; the interval set to 0.
    auto records = readings({20, 21, 22});
    for (int i = 0; i < 2; ++i) {
        records.push_back(reading(baseTime().addSecs(3600 + 60 * i), 23.0f + i, 60.0f));
    }
    auto device = logger("A", true, records);
    // The tagged readings at 60 s and 3660 s sit at record positions 1 and 4 on the number axis,
    // after the hour-long gap, even with the interval set to 0.
    device->config()->Interval = 0;
    device->setTagRecordList({reading(baseTime().addSecs(60), 21.0f, 55.0f),
                              reading(baseTime().addSecs(3660), 24.0f, 60.0f)});

    {
        const PlotState state =
            stateFor({device}, PlotMode::Temperature, PlotAxisType::SerialNumber);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        const PlotSeries* marks = find(series, "OHLCHUMI");
        ASSERT_NE(marks, nullptr);
        // Positions of the tagged readings among the kept ones, also after the gap.
        expectSameValues(marks->xs(), {1, 4});
        // In temperature mode each mark spans half a degree either side of the tagged temperature:
        // 21 gives 20.5 and 21.5, 24 gives 23.5 and 24.5.
        expectSameValues(marks->open, {20.5, 23.5});
        expectSameValues(marks->high, {20.5, 23.5});
        expectSameValues(marks->low, {21.5, 24.5});
        expectSameValues(marks->close, {21.5, 24.5});
        EXPECT_TRUE(marks->labels[0].startsWith(QStringLiteral("21.0°C\n")));
    }
    {
        const PlotState state = stateFor({device}, PlotMode::Humidity);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        const PlotSeries* marks = find(series, "OHLCHUMI");
        expectSameValues(marks->xs(), {60, 3660});
        // In humidity mode the mark spans one percent either side, on the time axis: 55 gives 54
        // to 56.
        expectSameValues(marks->high, {56, 61});
        expectSameValues(marks->low, {54, 59});
        EXPECT_TRUE(marks->labels[1].startsWith(QStringLiteral("60.0%\n")));
    }
    {
        const PlotState state = stateFor({device}, PlotMode::TemperatureAndHumidity);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        const PlotSeries* marks = find(series, "OHLCHUMI");
        // With both shown, the mark runs from the temperature down to the humidity lowered by the
        // offset.
        expectSameValues(marks->high, {21, 24});
        expectSameValues(marks->low,
                         {55 - double(state.tempHumiDiff), 60 - double(state.tempHumiDiff)});
        EXPECT_TRUE(marks->labels[0].startsWith(QStringLiteral("21.0°C & 55.0%\n")));
    }
}

TEST(PlotSeriesBuilder, FitRangesHoldTheDataWithAMarginAndNeverCollapse) {
    using Ranges = PlotSeriesBuilder::Ranges;
    // Builds the series for one logger with no humidity and fits the axis ranges to them.
    auto fit = [](std::vector<double> temps, PlotAxisType axis) {
        const PlotState state =
            stateFor({logger("A", false, readings(temps))}, PlotMode::Temperature, axis);
        return PlotSeriesBuilder::fitRanges(PlotSeriesBuilder::getPlotLine(state, false), axis);
    };
    // Readings at 0 and 60 s with values 10 and 30: centres 30 and 20, half-widths 30 and 10
    // divided by 0.98.
    const Ranges normal = fit({10, 30}, PlotAxisType::Time);
    // 0..60 s and 10..30 widened by 1/0.98 about their centres.
    EXPECT_NEAR(normal.xLower, 30 - 30 / 0.98, 1e-9);
    EXPECT_NEAR(normal.xUpper, 30 + 30 / 0.98, 1e-9);
    EXPECT_NEAR(normal.yLower, 20 - 10 / 0.98, 1e-9);
    EXPECT_NEAR(normal.yUpper, 20 + 10 / 0.98, 1e-9);

    const Ranges one = fit({21.5}, PlotAxisType::Time);
    EXPECT_LT(one.xLower, 0.0);
    EXPECT_GT(one.xUpper, 0.0);
    EXPECT_LT(one.yLower, 21.5);
    EXPECT_GT(one.yUpper, 21.5);

    // Equal values still give a y span wider than 1, centred on the value.
    const Ranges equal = fit({5, 5, 5}, PlotAxisType::SerialNumber);
    EXPECT_GT(equal.yUpper - equal.yLower, 1.0);
    EXPECT_NEAR((equal.yUpper + equal.yLower) / 2, 5.0, 1e-9);

    // With no readings, or only missing ones, fitRanges gives the initial ranges.
    EXPECT_EQ(fit({}, PlotAxisType::Time), PlotSeriesBuilder::initialRanges());
    EXPECT_EQ(fit({N, N}, PlotAxisType::Time), PlotSeriesBuilder::initialRanges());
}

// A line through the points draws nothing at a point standing alone between gaps: the chart
// marks such a reading beyond a limit with a dot.
TEST(PlotSeriesBuilder, IsolatedPointsAreFound) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A value is isolated when neither neighbour has a value: in {1, 2, nan, 3} the 3 stands
    // alone, while in {1, 2, nan, 3, 4} it has 4 beside it.
    const struct {
        std::vector<double> values;
        bool isolated;
    } cases[] = {
        {{}, false},
        {{1.0}, true},
        {{1.0, 2.0}, false},
        {{nan, 1.0, nan}, true},
        {{1.0, 2.0, nan, 3.0}, true},
        {{1.0, 2.0, nan, 3.0, 4.0}, false},
        {{nan, nan}, false},
    };
    for (const auto& c : cases) {
        QVector<QCPGraphData> points;
        // Keys are the positions 0, 1, 2 and so on.
        for (size_t i = 0; i < c.values.size(); ++i) points.emplace_back(double(i), c.values[i]);
        EXPECT_EQ(PlotSeriesBuilder::hasIsolatedPoint(points), c.isolated) << c.values.size();
    }
}
