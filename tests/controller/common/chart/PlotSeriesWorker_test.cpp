// The chart's builds on the worker it owns: a build there gives what the same build gives on the
// calling thread, also while the chart keeps reading the series the build refills from, and the
// worker waits for its builds when it goes.
#include "controller/common/chart/PlotSeriesWorker.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

#include "support/ChartTestDevice.h"

using namespace chart_fixture;
using Step = PlotSeriesWorker::Step;

namespace {

// Two loggers with humidity, `count` readings each, with gaps.
PlotState::DeviceList loggers(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> value(-20.0, 40.0);
    PlotState::DeviceList list;
    for (int l = 0; l < 2; ++l) {
        std::vector<double> temps;
        std::vector<double> humis;
        for (int i = 0; i < count; ++i) {
            temps.push_back(i % 97 == 5 ? std::nan("") : value(random));
            humis.push_back(i % 89 == 3 ? std::nan("") : value(random) + 40.0);
        }
        list.push_back(logger(QStringLiteral("L%1").arg(l), true, readings(temps, humis)));
    }
    return list;
}

Step redraw(const PlotState::DeviceList& list, PlotMode mode) {
    Step step;
    step.kind = Step::Kind::Redraw;
    step.deviceList = list;
    step.mode = mode;
    step.axis = PlotAxisType::Time;
    step.tempUnits = QStringLiteral("°C");
    return step;
}

// Every point of every series, as one list to compare.
std::vector<double> flatten(const std::vector<PlotSeries>& series) {
    std::vector<double> out;
    for (const PlotSeries& s : series) {
        out.push_back(static_cast<double>(s.points.size()));
        for (const QCPGraphData& p : s.points) {
            out.push_back(p.key);
            out.push_back(std::isnan(p.value) ? -1e300 : p.value);
        }
    }
    return out;
}

}  // namespace

// Builds one after another, each refilling the series the chart still holds from the one
// before, while the chart's thread reads those series: every build's result is the one the same
// build gives on the calling thread.
TEST(PlotSeriesWorker, AWorkerBuildGivesWhatABuildHereGives) {
    const PlotState::DeviceList list = loggers(3000, 42);
    const PlotMode modes[] = {PlotMode::Temperature, PlotMode::TemperatureAndHumidity,
                              PlotMode::Humidity, PlotMode::Temperature};
    PlotSeriesWorker worker;
    PlotState state;
    std::vector<PlotSeries> shown;  // what the plot holds
    std::atomic<int> told{0};
    std::atomic<bool> toldHere{false};
    int started = 0;
    for (const PlotMode mode : modes) {
        const std::vector<Step> steps{redraw(list, mode)};
        const PlotSeriesWorker::Built expected =
            PlotSeriesWorker::buildSeries(state, steps, false, true);
        const auto build = worker.start(state, steps, false, true, shown,
                                        [caller = QThread::currentThreadId(), &told, &toldHere](
                                            const std::shared_ptr<PlotSeriesWorker::Build>&) {
                                            if (QThread::currentThreadId() == caller)
                                                toldHere = true;
                                            ++told;
                                        });
        ++started;
        // The plot goes on drawing what it holds while the build runs.
        double drawn = 0.0;
        for (const PlotSeries& s : shown)
            for (const QCPGraphData& p : s.points) drawn += p.key;
        build->wait();
        PlotSeriesWorker::Built& built = build->result();
        ASSERT_TRUE(built.drawn);
        EXPECT_EQ(flatten(built.series), flatten(expected.series));
        EXPECT_EQ(built.state.mode, mode);
        state = std::move(built.state);
        shown = std::move(built.series);
        EXPECT_GE(drawn, 0.0);
        // The end is told after the result, from the worker: wait for that, not for a time.
        while (told.load() < started) QThread::yieldCurrentThread();
    }
    EXPECT_FALSE(toldHere.load());
}

// A chart that goes while its builds run: the worker waits for every one, the newest skipped
// or finished, and each build has told its end before the worker is gone.
TEST(PlotSeriesWorker, TheWorkerWaitsForItsBuildsWhenItGoes) {
    const PlotState::DeviceList list = loggers(20000, 7);
    std::atomic<int> finished{0};
    std::vector<std::shared_ptr<PlotSeriesWorker::Build>> builds;
    {
        PlotSeriesWorker worker;
        for (const PlotMode mode :
             {PlotMode::Temperature, PlotMode::Humidity, PlotMode::TemperatureAndHumidity}) {
            builds.push_back(worker.start(PlotState(), {redraw(list, mode)}, true, true, {},
                                          [&finished](const auto&) { ++finished; }));
        }
    }
    EXPECT_EQ(finished.load(), 3);
    for (const auto& build : builds) build->wait();  // returns at once: each has finished
}
