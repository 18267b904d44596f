#include "devices/StatisticsCalculator.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/ReadingStore.h"

namespace {

using Records = std::vector<DeviceDataRecordPtr>;
constexpr float kNone = 888.8f;
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

struct Reading {
    std::optional<float> temp;
    std::optional<float> humi = std::nullopt;
};

// One reading a minute from kStart, in list order.
Records readings(std::initializer_list<Reading> values) {
    Records list;
    int minute = 0;
    for (const Reading& v : values) {
        auto r = std::make_shared<DeviceDataRecord>();
        r->date = kStart.addSecs(60 * minute++);
        r->Temperature = v.temp;
        r->Humidity = v.humi;
        list.push_back(r);
    }
    return list;
}

QDateTime minute(int n) {
    return kStart.addSecs(60 * n);
}

// Limits that no reading of a test crosses unless the test says so.
struct Limits {
    float tempH = 100.0f, tempL = -100.0f, humiH = 100.0f, humiL = -100.0f;
};

DeviceStatistics run(const Records& list, Limits l = {}, bool onlyAlarm = false,
                     bool fahrenheit = false) {
    DeviceStatistics s;
    StatisticsCalculator::fromData(s, list, onlyAlarm, l.tempH, l.tempL, l.humiH, l.humiL,
                                   fahrenheit);
    return s;
}

TEST(StatisticsCalculatorTest, CountsExtremesAverageAndFirstCrossings) {
    const Records list = readings({{20.0f}, {25.0f}, {30.0f}});
    const DeviceStatistics s = run(list, {.tempH = 28.0f, .tempL = 22.0f});
    EXPECT_EQ(s.TH1Count, 1);
    EXPECT_EQ(s.TL1Count, 1);
    EXPECT_EQ(s.HHCount, 0);
    EXPECT_EQ(s.HLCount, 0);
    EXPECT_FLOAT_EQ(*s.MaxTemp, 30.0f);
    EXPECT_FLOAT_EQ(*s.MinTemp, 20.0f);
    EXPECT_FLOAT_EQ(*s.AvgTemp, 25.0f);
    EXPECT_EQ(s.TH1StartTime, minute(2));
    EXPECT_EQ(s.TH1State, 1);
    EXPECT_EQ(s.TL1StartTime, minute(0));
    EXPECT_EQ(s.TL1State, 1);
    EXPECT_EQ(s.tempAlarmRecord, list[0]);  // the earlier of the two crossings
    EXPECT_FALSE(s.HHStartTime);
    EXPECT_FALSE(s.HHState);
    EXPECT_FALSE(s.humiAlarmRecord);
    // No humidity at all.
    EXPECT_FLOAT_EQ(*s.MaxHumi, kNone);
    EXPECT_FLOAT_EQ(*s.MinHumi, kNone);
    EXPECT_FLOAT_EQ(*s.AvgHumi, kNone);
}

TEST(StatisticsCalculatorTest, HumidityZonesAndTheEarliestCrossingByDate) {
    Records list = readings({{5.0f, 50.0f}, {5.0f, 90.0f}, {5.0f, 10.0f}, {5.0f, 95.0f}});
    // The low crossing was logged first although the list has it later.
    list[2]->date = kStart.addSecs(-60);
    const DeviceStatistics s = run(list, {.humiH = 80.0f, .humiL = 20.0f});
    EXPECT_EQ(s.HHCount, 2);
    EXPECT_EQ(s.HLCount, 1);
    EXPECT_EQ(s.HHStartTime, minute(1));
    EXPECT_EQ(s.HLStartTime, kStart.addSecs(-60));
    EXPECT_EQ(s.HHState, 1);
    EXPECT_EQ(s.HLState, 1);
    EXPECT_EQ(s.humiAlarmRecord, list[2]);
    EXPECT_FALSE(s.tempAlarmRecord);
    EXPECT_FLOAT_EQ(*s.MaxHumi, 95.0f);
    EXPECT_FLOAT_EQ(*s.MinHumi, 10.0f);
    EXPECT_FLOAT_EQ(*s.AvgHumi, 61.25f);
}

TEST(StatisticsCalculatorTest, AReadingEqualToALimitIsOnNeitherSide) {
    const DeviceStatistics s =
        run(readings({{28.0f, 80.0f}, {22.0f, 20.0f}}),
            {.tempH = 28.0f, .tempL = 22.0f, .humiH = 80.0f, .humiL = 20.0f});
    for (auto count : {s.TH1Count, s.TL1Count, s.HHCount, s.HLCount}) EXPECT_EQ(count, 0);
    for (const auto& first : {s.TH1StartTime, s.TL1StartTime, s.HHStartTime, s.HLStartTime}) {
        EXPECT_FALSE(first);
    }
    EXPECT_FALSE(s.tempAlarmRecord);
    EXPECT_FALSE(s.humiAlarmRecord);
}

TEST(StatisticsCalculatorTest, ValuesAtTheAlarmOffLimitAreCountedButNotMeasured) {
    // 300.0 is the "no value" mark of the loggers: beyond the limit, but no temperature.
    const Records list = readings({{300.0f, 300.0f}, {299.9f, 299.9f}, {20.0f, 50.0f}});
    const DeviceStatistics s = run(list, {.tempH = 28.0f, .humiH = 80.0f});
    EXPECT_EQ(s.TH1Count, 2);
    EXPECT_EQ(s.HHCount, 2);
    EXPECT_EQ(s.TH1StartTime, minute(1));
    EXPECT_EQ(s.HHStartTime, minute(1));
    EXPECT_EQ(s.tempAlarmRecord, list[1]);
    EXPECT_FLOAT_EQ(*s.MaxTemp, 299.9f);
    EXPECT_FLOAT_EQ(*s.MinTemp, 20.0f);
    EXPECT_FLOAT_EQ(*s.AvgTemp, (299.9f + 20.0f) / 2.0f);
    EXPECT_FLOAT_EQ(*s.MaxHumi, 299.9f);
    EXPECT_FLOAT_EQ(*s.MeanKineticTemp, 278.0f);  // from 299.9 and 20.0 only

    // Only 300.0: nothing measured at all.
    const DeviceStatistics none = run(readings({{300.0f}, {300.5f}}), {.tempH = 28.0f});
    EXPECT_EQ(none.TH1Count, 2);
    EXPECT_FALSE(none.TH1StartTime);
    EXPECT_FALSE(none.tempAlarmRecord);
    EXPECT_FLOAT_EQ(*none.MaxTemp, kNone);
    EXPECT_FLOAT_EQ(*none.MeanKineticTemp, kNone);

    // A record of a later protocol generation marks "no value" with 400.
    DeviceStatistics later;
    later.config = std::make_shared<DeviceConfig>();
    later.config->protolVer = 3;
    StatisticsCalculator::fromData(later, readings({{300.0f}, {400.0f}}), false, 28.0f, -100.0f,
                                   100.0f, -100.0f);
    EXPECT_FLOAT_EQ(*later.MaxTemp, 300.0f);
    EXPECT_EQ(later.TH1StartTime, minute(0));
}

// Every mark a logger sends instead of a measurement stays out of the extremes, the averages,
// the first crossings and the kinetic temperature, as the probe fault does; the alarm counts
// take every present value, as they do for the probe fault. The disconnected-probe mark -100.0
// is a temperature's (either probe's); a humidity of -100.0 is a value.
TEST(StatisticsCalculatorTest, FaultAndDisconnectedMarksAreNeverMeasured) {
    struct Case {
        const char* what;
        float mark;
        bool fahrenheit;
        bool secondIsTemperature;
    };
    const Case cases[] = {
        {"probe fault", 3276.7f, false, false},
        {"negative probe fault", -3276.8f, false, false},
        {"disconnected probe", -100.0f, false, true},
        {"disconnected probe, prints -100.0", -100.04f, false, true},
        {"disconnected probe, Fahrenheit", -100.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Records list =
            readings({{c.mark, c.mark}, {20.0f, 50.0f}, {c.mark, c.mark}, {24.0f, 60.0f}});
        DeviceStatistics s;
        StatisticsCalculator::fromData(s, list, false, 200.0f, -20.0f, 200.0f, -20.0f, c.fahrenheit,
                                       c.secondIsTemperature);
        EXPECT_FLOAT_EQ(*s.MaxTemp, 24.0f);
        EXPECT_FLOAT_EQ(*s.MinTemp, 20.0f);
        EXPECT_FLOAT_EQ(*s.AvgTemp, 22.0f);
        EXPECT_FLOAT_EQ(*s.MaxHumi, 60.0f);
        EXPECT_FLOAT_EQ(*s.MinHumi, 50.0f);
        EXPECT_FLOAT_EQ(*s.AvgHumi, 55.0f);
        DeviceStatistics clean;
        StatisticsCalculator::fromData(clean, readings({{20.0f, 50.0f}, {24.0f, 60.0f}}), false,
                                       200.0f, -20.0f, 200.0f, -20.0f, c.fahrenheit);
        EXPECT_EQ(s.MeanKineticTemp, clean.MeanKineticTemp);
        // A mark beyond a limit is counted there, never taken as the first crossing.
        EXPECT_EQ(s.TL1Count, c.mark < -20.0f ? 2 : 0);
        EXPECT_EQ(s.TH1Count, c.mark > 200.0f ? 2 : 0);
        EXPECT_FALSE(s.TL1StartTime);
        EXPECT_FALSE(s.TH1StartTime);
        EXPECT_FALSE(s.tempAlarmRecord);
        EXPECT_FALSE(s.humiAlarmRecord);
    }
    // A humidity of -100.0 is a measurement, as are temperatures next to the mark.
    const DeviceStatistics humidity =
        run(readings({{20.0f, -100.0f}, {22.0f, 50.0f}}), {.humiL = -200.0f});
    EXPECT_FLOAT_EQ(*humidity.MinHumi, -100.0f);
    for (const float near : {-99.9f, -100.1f}) {
        SCOPED_TRACE(near);
        const DeviceStatistics s = run(readings({{near}, {20.0f}}), {.tempL = -200.0f});
        EXPECT_FLOAT_EQ(*s.MinTemp, near);
    }
}

TEST(StatisticsCalculatorTest, ASwitchedOffLimitCountsNothing) {
    // A logger without humidity has both humidity limits at the off value; a serial logger's
    // unused lower limits are off as well. None of them may turn readings into alarms.
    struct Case {
        float limit;
        bool on;
    };
    const Records list = readings({{-30.0f, -30.0f}, {20.0f, 50.0f}, {350.0f, 350.0f}});
    for (const Case& k : {Case{300.0f, false}, Case{300.9f, false}, Case{-300.0f, false},
                          Case{-450.0f, false}, Case{299.9f, true}, Case{-299.9f, true}}) {
        SCOPED_TRACE(k.limit);
        const DeviceStatistics s =
            run(list, {.tempH = k.limit, .tempL = k.limit, .humiH = k.limit, .humiL = k.limit});
        // With the limit on, each side catches the readings beyond it; 350 is never measured.
        const int above = k.limit > 0 ? 1 : 3;
        const int below = k.limit > 0 ? 2 : 0;
        EXPECT_EQ(s.TH1Count, k.on ? above : 0);
        EXPECT_EQ(s.TL1Count, k.on ? below : 0);
        EXPECT_EQ(s.HHCount, k.on ? above : 0);
        EXPECT_EQ(s.HLCount, k.on ? below : 0);
        EXPECT_EQ(s.TL1StartTime.has_value(), k.on && below > 0);
        EXPECT_EQ(s.HLStartTime.has_value(), k.on && below > 0);
        // 350 is beyond a positive upper limit but is no measurement: no crossing there.
        EXPECT_EQ(s.TH1StartTime.has_value(), k.on && k.limit < 0);
        EXPECT_EQ(s.tempAlarmRecord != nullptr, k.on);
        EXPECT_EQ(s.humiAlarmRecord != nullptr, k.on);
    }

    // Off is relative to the record's generation: 300 is a real limit where 400 means off.
    DeviceStatistics later;
    later.config = std::make_shared<DeviceConfig>();
    later.config->protolVer = 1;
    StatisticsCalculator::fromData(later, list, false, 300.0f, 300.0f, 400.0f, 400.0f);
    EXPECT_EQ(later.TH1Count, 1);
    EXPECT_EQ(later.TL1Count, 2);
    EXPECT_EQ(later.HHCount, 0);
    EXPECT_EQ(later.HLCount, 0);
}

TEST(StatisticsCalculatorTest, ASecondProbeBelowZeroHasItsRealMaximum) {
    const DeviceStatistics s = run(readings({{5.0f, -18.5f}, {5.0f, -20.0f}, {5.0f, -19.0f}}));
    EXPECT_FLOAT_EQ(*s.MaxHumi, -18.5f);
    EXPECT_FLOAT_EQ(*s.MinHumi, -20.0f);
    EXPECT_FLOAT_EQ(*s.AvgHumi, -19.166666f);
}

TEST(StatisticsCalculatorTest, MeanKineticTemperatureInWholeDegrees) {
    struct Case {
        std::vector<float> temps;
        bool fahrenheit;
        float mkt;
    };
    const std::vector<Case> cases = {
        {{25.0f}, false, 25.0f},
        {{20.0f, 30.0f}, false, 26.0f},  // 26.26: the warm reading weighs more
        {{-20.7f}, false, -21.0f},       // halves and beyond round away from zero
        // Below absolute zero: the probe-fault mark, no measured value at all.
        {{-2500.0f}, false, StatisticsCalculator::kNoValue},
        {{77.0f}, true, 77.0f},         // 25.0 C
        {{68.0f, 86.0f}, true, 79.0f},  // 20 and 30 C: 26.26 C is 79.27 F (80 if taken as C)
        {{-5.26f}, true, -5.0f},        // -20.7 C
    };
    for (const Case& k : cases) {
        Records list;
        for (float t : k.temps) list.push_back(readings({{t}})[0]);
        EXPECT_FLOAT_EQ(*run(list, {}, false, k.fahrenheit).MeanKineticTemp, k.mkt)
            << k.temps.front() << (k.fahrenheit ? " F" : " C");
    }
}

TEST(StatisticsCalculatorTest, OnlyAlarmKeepsTheLoggersOwnExtremes) {
    DeviceStatistics s;
    s.MaxTemp = 1.0f, s.MinTemp = 2.0f, s.AvgTemp = 3.0f;
    s.MaxHumi = 4.0f, s.MinHumi = 5.0f, s.AvgHumi = 6.0f;
    s.MeanKineticTemp = 7.0f;
    const Records list = readings({{20.0f, 40.0f}, {30.0f, 90.0f}});
    StatisticsCalculator::fromData(s, list, true, 28.0f, 22.0f, 80.0f, 20.0f);
    EXPECT_FLOAT_EQ(*s.MaxTemp, 1.0f);
    EXPECT_FLOAT_EQ(*s.MinTemp, 2.0f);
    EXPECT_FLOAT_EQ(*s.AvgTemp, 3.0f);
    EXPECT_FLOAT_EQ(*s.MaxHumi, 4.0f);
    EXPECT_FLOAT_EQ(*s.MinHumi, 5.0f);
    EXPECT_FLOAT_EQ(*s.AvgHumi, 6.0f);
    EXPECT_FLOAT_EQ(*s.MeanKineticTemp, 26.0f);
    EXPECT_EQ(s.TH1Count, 1);
    EXPECT_EQ(s.TL1Count, 1);
    EXPECT_EQ(s.HHCount, 1);
    EXPECT_EQ(s.TL1StartTime, minute(0));
    EXPECT_EQ(s.HHStartTime, minute(1));
    EXPECT_EQ(s.tempAlarmRecord, list[0]);
    EXPECT_EQ(s.humiAlarmRecord, list[1]);

    // Nothing to compute from: the kinetic temperature is "none" also in this mode.
    DeviceStatistics empty;
    StatisticsCalculator::fromData(empty, ReadingStore{}, true, 28.0f, 22.0f, 80.0f, 20.0f);
    EXPECT_FLOAT_EQ(*empty.MeanKineticTemp, kNone);
    EXPECT_FALSE(empty.MaxTemp);
}

TEST(StatisticsCalculatorTest, NothingMeasuredLeavesEarlierAlarmReadingsAndMarksNone) {
    for (const Records& list :
         {Records{}, readings({{std::nullopt}, {std::nullopt, std::nullopt}})}) {
        DeviceStatistics s;
        const auto earlier = std::make_shared<DeviceDataRecord>();
        s.tempAlarmRecord = earlier;
        s.humiAlarmRecord = earlier;
        StatisticsCalculator::fromData(s, list, false, 28.0f, 22.0f, 80.0f, 20.0f);
        for (auto count : {s.TH1Count, s.TL1Count, s.HHCount, s.HLCount}) EXPECT_EQ(count, 0);
        for (const auto& first : {s.TH1StartTime, s.TL1StartTime, s.HHStartTime, s.HLStartTime}) {
            EXPECT_FALSE(first);
        }
        for (auto v : {s.MaxTemp, s.MinTemp, s.AvgTemp, s.MaxHumi, s.MinHumi, s.AvgHumi,
                       s.MeanKineticTemp}) {
            ASSERT_TRUE(v);
            EXPECT_FLOAT_EQ(*v, kNone);
        }
        EXPECT_EQ(s.tempAlarmRecord, earlier);
        EXPECT_EQ(s.humiAlarmRecord, earlier);
    }
}

TEST(StatisticsCalculatorTest, AZoneAlreadyMarkedKeepsItsFirstCrossing) {
    DeviceStatistics s;
    const QDateTime earlier = kStart.addDays(-1);
    s.TH1StartTime = earlier;
    s.TH1State = 5;
    const Records list = readings({{30.0f}, {31.0f}});
    StatisticsCalculator::fromData(s, list, false, 28.0f, 22.0f, 80.0f, 20.0f);
    EXPECT_EQ(s.TH1StartTime, earlier);
    EXPECT_EQ(s.TH1State, 5);
    EXPECT_EQ(s.TH1Count, 2);
    EXPECT_FALSE(s.tempAlarmRecord);  // no crossing was marked by this call
    EXPECT_FALSE(s.TL1State);         // untouched zones stay absent
}

TEST(StatisticsCalculatorTest, ReadingsWithOnlyOneValueCountOnlyForThatValue) {
    const Records list = readings({{std::nullopt, 90.0f}, {30.0f, std::nullopt}});
    const DeviceStatistics s = run(list, {.tempH = 28.0f, .humiH = 80.0f});
    EXPECT_EQ(s.TH1Count, 1);
    EXPECT_EQ(s.HHCount, 1);
    EXPECT_FLOAT_EQ(*s.AvgTemp, 30.0f);
    EXPECT_FLOAT_EQ(*s.AvgHumi, 90.0f);
    EXPECT_EQ(s.tempAlarmRecord, list[1]);
    EXPECT_EQ(s.humiAlarmRecord, list[0]);
    EXPECT_FLOAT_EQ(*s.MeanKineticTemp, 30.0f);
}

}  // namespace
