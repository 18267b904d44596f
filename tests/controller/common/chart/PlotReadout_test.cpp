// The read-out: which reading a press finds, and the box text.
#include "controller/common/chart/PlotReadout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/DateHelper.h"
#include "support/ChartTestDevice.h"
#include "until/UserDateFormat.h"

using namespace chart_fixture;

namespace {

constexpr double N = std::numeric_limits<double>::quiet_NaN();

// One logger with all its readings: filterData with no bounds keeps the whole range, and it runs
// before locate reads the state.
PlotState stateWith(std::vector<DeviceDataRecordPtr> records, PlotAxisType axis) {
    PlotState state;
    state.deviceList = {logger("A", true, std::move(records))};
    state.axis = axis;
    state.filterData(std::nullopt, std::nullopt);
    return state;
}

}  // namespace

// On the time axis the press goes to the nearest reading: between 60 and 120 s a press at 95 is 35
// from 60 and 25 from 120, so reading 2 at 120 wins. Inside the gap 200 still finds 120, but
// beyond the last reading only half a step counts: with readings at 0 and 60, 85 finds 60 and 95
// finds nothing.
TEST(PlotReadout, PressFindsTheReadingUnderThePointer) {
    // Readings at 0, 60, 120 s, then a logging gap, then 3600 and 3660 s.
    auto gap = readings({1, 2, 3});
    gap.push_back(reading(baseTime().addSecs(3600), 4.0f));
    gap.push_back(reading(baseTime().addSecs(3660), 5.0f));
    // Two readings that share one time (a step of 0).
    std::vector<DeviceDataRecordPtr> same = {reading(baseTime(), 1.0f), reading(baseTime(), 2.0f),
                                             reading(baseTime().addSecs(60), 3.0f)};
    // A clock set back while logging: the readings are not in time order.
    std::vector<DeviceDataRecordPtr> back = {reading(baseTime(), 1.0f),
                                             reading(baseTime().addSecs(120), 2.0f),
                                             reading(baseTime().addSecs(60), 3.0f)};
    struct Case {
        const char* name;
        std::vector<DeviceDataRecordPtr> records;
        PlotAxisType axis;
        double x;
        std::optional<PlotReadout::Hit> hit;
    };
    // Each Hit pairs the found reading's position with its x value. On the number axis 1.5 rounds
    // to reading 2, while 2.5 rounds to 3, past the three readings, and -0.2 lies left of 0, so
    // both find nothing. Out of time order, 55 finds the reading at 60 even though it is stored
    // third.
    const Case cases[] = {
        {"time axis, between readings", readings({1, 2, 3, 4}), PlotAxisType::Time, 95,
         PlotReadout::Hit{2, 120}},
        {"time axis, at the first", readings({1, 2, 3}), PlotAxisType::Time, 0,
         PlotReadout::Hit{0, 0}},
        {"time axis, after a logging gap", gap, PlotAxisType::Time, 3610,
         PlotReadout::Hit{3, 3600}},
        {"time axis, inside the gap", gap, PlotAxisType::Time, 200, PlotReadout::Hit{2, 120}},
        {"time axis, step of zero", same, PlotAxisType::Time, 50, PlotReadout::Hit{2, 60}},
        {"time axis, out of time order", back, PlotAxisType::Time, 55, PlotReadout::Hit{2, 60}},
        {"time axis, left of 0", readings({1, 2}), PlotAxisType::Time, -1, std::nullopt},
        {"time axis, beyond the last", readings({1, 2}), PlotAxisType::Time, 95, std::nullopt},
        {"time axis, within half a step after the last", readings({1, 2}), PlotAxisType::Time, 85,
         PlotReadout::Hit{1, 60}},
        {"number axis, halves round away from zero", readings({1, 2, 3}),
         PlotAxisType::SerialNumber, 1.5, PlotReadout::Hit{2, 2}},
        {"number axis, beyond the last", readings({1, 2, 3}), PlotAxisType::SerialNumber, 2.5,
         std::nullopt},
        {"number axis, left of 0", readings({1, 2, 3}), PlotAxisType::SerialNumber, -0.2,
         std::nullopt},
        {"no readings", {}, PlotAxisType::Time, 10, std::nullopt},
        {"not a number", readings({1}), PlotAxisType::Time, N, std::nullopt},
    };
    for (const Case& c : cases) {
        const PlotState state = stateWith(c.records, c.axis);
        // The range of -1e9 to 1e9 never limits these cases; the last two arguments are the shown
        // x range, as the check below shows.
        EXPECT_EQ(PlotReadout::locate(state, c.x, -1e9, 1e9), c.hit) << c.name;
    }
    // A press outside the shown x range finds nothing.
    const PlotState state = stateWith(readings({1, 2, 3}), PlotAxisType::Time);
    // The reading at 60 exists but lies outside the shown range of 70 to 200.
    EXPECT_EQ(PlotReadout::locate(state, 60, 70, 200), std::nullopt);
}

TEST(PlotReadout, SeveralLoggersShowNoReadout) {
    PlotState state;
    // Two loggers give no read-out, even though the press at 0 lies on a reading of each.
    state.deviceList = {logger("A", false, readings({1, 2})), logger("B", false, readings({1, 2}))};
    state.filterData(std::nullopt, std::nullopt);
    EXPECT_EQ(PlotReadout::locate(state, 0, -10, 100), std::nullopt);
}

// text takes the record, the number shown after "ID", the mode, whether the logger has two
// temperature probes and the unit name. Values show one decimal, so 21.34 becomes 21.3. With two
// probes the humidity slot is shown as a second temperature; a missing temperature shows the fault
// text, and -100 shows NC.
TEST(PlotReadout, BoxTextByMode) {
    auto full = reading(baseTime(), 21.34f, 55.0f);
    auto noTemp = reading(baseTime(), std::nullopt, 55.0f);
    auto probe = reading(baseTime(), -100.0f, std::nullopt);
    const QString date = UserDateFormat::format(baseTime());
    struct Case {
        DeviceDataRecordPtr record;
        PlotMode mode;
        bool doubleTemp;
        QString expected;
    };
    const Case cases[] = {
        {full, PlotMode::Temperature, false, "ID 3\n 21.3°C\n" + date},
        {full, PlotMode::Humidity, false, "ID 3\n 55.0%\n" + date},
        {full, PlotMode::TemperatureAndHumidity, false, "ID 3\n 21.3°C & 55.0%\n" + date},
        {full, PlotMode::Temperature, true, "ID 3\n 21.3°C & 55.0°C\n" + date},
        {noTemp, PlotMode::Temperature, false, "ID 3\n 故障\n" + date},
        {probe, PlotMode::Temperature, true, "ID 3\n NC & 故障\n" + date},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlotReadout::text(*c.record, 3, c.mode, c.doubleTemp, QStringLiteral("°C")),
                  c.expected);
    }
}

// Only the symbol inside the parentheses of the unit name is shown, whether the parentheses are
// ASCII or full-width.
TEST(PlotReadout, TemperatureShowsTheSymbolOfTheUnitName) {
    // The chart hands over the unit's name from the unit table, in the interface language.
    const auto full = reading(baseTime(), 30.5f, 55.0f);
    const QString date = UserDateFormat::format(baseTime());
    const std::pair<QString, QString> cases[] = {
        {"Celsius (°C)", "ID 0\n 30.5°C & 55.0%\n"},
        {"Fahrenheit (°F)", "ID 0\n 30.5°F & 55.0%\n"},
        {"摄氏度(℃)", "ID 0\n 30.5℃ & 55.0%\n"},
        {"华氏度(℉)", "ID 0\n 30.5℉ & 55.0%\n"},
    };
    for (const auto& [unitName, expected] : cases) {
        EXPECT_EQ(PlotReadout::text(*full, 0, PlotMode::TemperatureAndHumidity, false, unitName),
                  expected + date)
            << unitName.toStdString();
    }
    // With two probes the second temperature takes the same symbol.
    EXPECT_EQ(PlotReadout::text(*full, 0, PlotMode::Temperature, true, "Celsius (°C)"),
              "ID 0\n 30.5°C & 55.0°C\n" + date);
}
