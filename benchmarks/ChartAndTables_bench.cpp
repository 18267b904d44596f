// The chart and the record tables at the sizes a history tab can reach: 10 reads of 100,000
// readings each. Goals: chart build + full redraw under 200 ms, a table scroll step under 16 ms.
// Runs offscreen (QT_QPA_PLATFORM=offscreen is set when unset).
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>
#include <cmath>
#include <memory>

#include "BenchLogger.h"
#include "base/MemoryPolicy.h"
#include "controller/common/chart/PlotDataViewController.h"
#include "controller/common/chart/PlotSeriesBuilder.h"
#include "controller/common/tables/DeviceDataTableView.h"
#include "controller/common/tables/DeviceDataViewController.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"

namespace {

constexpr int kLoggers = 10;
constexpr int kReadings = 100'000;

// A logger with a day-long temperature wave, noise, a few missing readings, excursions beyond
// the limits and a tagged reading.
std::shared_ptr<Device> makeLogger(int index) {
    auto device = std::make_shared<BenchLogger>(index);
    device->setIdentifier(QStringLiteral("bench-logger-%1").arg(index));
    auto config = std::make_shared<DeviceConfig>();
    config->TempUnits = 0;
    config->Interval = 60;
    config->Serial = QStringLiteral("SN%1").arg(index);
    config->TempAlarmHigh1 = 28.0f;
    config->TempAlarmLow1 = 2.0f;
    config->HumiAlarmHigh = 80.0f;
    config->HumiAlarmLow = 20.0f;
    device->setConfig(config);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<DeviceDataRecordPtr> records;
    records.reserve(kReadings);
    uint32_t noise = 12345u + uint32_t(index);
    for (int i = 0; i < kReadings; ++i) {
        noise = noise * 1664525u + 1013904223u;
        auto r = std::make_shared<DeviceDataRecord>();
        r->date = start.addSecs(qint64(i) * 60);
        const double wave = std::sin(i * 2.0 * M_PI / 1440.0);
        if (i % 997 != 0) r->Temperature = float(15.0 + 12.0 * wave + (noise % 100) / 50.0 + index);
        if (i % 1499 != 0) r->Humidity = float(50.0 + 25.0 * wave + (noise % 7));
        if (i == 54'321) r->Temperature = 45.0f;  // a single spike that must stay visible
        records.push_back(std::move(r));
    }
    device->setTagRecordList({records[kReadings / 2]});
    device->setRecordList(std::move(records));
    return device;
}

const std::vector<std::shared_ptr<Device>>& loggers() {
    static const std::vector<std::shared_ptr<Device>> list = [] {
        std::vector<std::shared_ptr<Device>> out;
        for (int i = 0; i < kLoggers; ++i) out.push_back(makeLogger(i));
        return out;
    }();
    return list;
}

// The series alone (range computation and one pass per logger), no drawing.
void BM_SeriesBuild(benchmark::State& state) {
    const int count = int(state.range(0));
    PlotState plot;
    plot.deviceList.assign(loggers().begin(), loggers().begin() + count);
    plot.mode = count == 1 ? PlotMode::TemperatureAndHumidity : PlotMode::Temperature;
    std::vector<PlotSeries> series;  // the last build's buffers are refilled, as the chart does
    for (auto _ : state) {
        plot.filterData(std::nullopt, std::nullopt);
        series = PlotSeriesBuilder::getPlotLine(plot, false, std::move(series));
        benchmark::DoNotOptimize(series.data());
    }
    state.SetLabel(QStringLiteral("%1 x %2 readings").arg(count).arg(kReadings).toStdString());
}
BENCHMARK(BM_SeriesBuild)->Arg(1)->Arg(kLoggers)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a set-up or a mode change costs on screen: rebuild every series and axis, hand the data
// to the plot, and draw the whole chart once (into an image, as the chart picture does).
void BM_ChartBuildAndRedraw(benchmark::State& state) {
    const int count = int(state.range(0));
    PlotDataViewController chart;
    chart.resize(1400, 800);
    chart.setDeviceList({loggers().begin(), loggers().begin() + count});
    chart.loadViewIfNeeded();
    for (auto _ : state) {
        chart.setupView();
        chart.finishSeries();  // the series are built on the chart's worker
        QPixmap picture = chart.hostView()->toPixmap(1400, 765, 1.0);
        benchmark::DoNotOptimize(picture.cacheKey());
    }
    state.SetLabel(QStringLiteral("%1 x %2 readings, %3 series")
                       .arg(count)
                       .arg(kReadings)
                       .arg(chart.plotArr().size())
                       .toStdString());
}
BENCHMARK(BM_ChartBuildAndRedraw)
    ->Arg(1)
    ->Arg(kLoggers)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A redraw alone (pan, zoom, resize): the data stay, the chart is drawn again.
void BM_ChartRedrawOnly(benchmark::State& state) {
    PlotDataViewController chart;
    chart.resize(1400, 800);
    chart.setDeviceList(loggers());
    chart.loadViewIfNeeded();
    chart.setupView();
    chart.finishSeries();
    for (auto _ : state) {
        QPixmap picture = chart.hostView()->toPixmap(1400, 765, 1.0);
        benchmark::DoNotOptimize(picture.cacheKey());
    }
}
BENCHMARK(BM_ChartRedrawOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Building the ten record tables (a set-up of the record tab).
void BM_TablesSetup(benchmark::State& state) {
    DeviceDataViewController tables;
    tables.resize(1400, 800);
    tables.setDeviceList(loggers());
    tables.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        tables.setupView();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TablesSetup)->Unit(benchmark::kMillisecond)->UseRealTime();

// One scroll step: a table moves by a page and draws its newly visible rows. Arg 1: one table;
// arg 10: every table of the strip steps at once.
void BM_TableScrollStep(benchmark::State& state) {
    const int stepping = int(state.range(0));
    DeviceDataViewController tables;
    tables.resize(4200, 800);
    tables.setDeviceList(loggers());
    tables.show();
    QCoreApplication::processEvents();
    const auto list = tables.tables();
    int position = 0;
    for (auto _ : state) {
        for (int i = 0; i < stepping && i < list.size(); ++i) {
            QTableView* view = list[i]->tableView();
            QScrollBar* bar = view->verticalScrollBar();
            position = (position + bar->pageStep()) % std::max(1, bar->maximum());
            bar->setValue(position);
            view->viewport()->repaint();
        }
    }
    state.SetLabel(
        QStringLiteral("%1 table(s) of %2 rows, %3 rows visible")
            .arg(stepping)
            .arg(kReadings)
            .arg(list.isEmpty() ? 0 : list.front()->tableView()->verticalScrollBar()->pageStep())
            .toStdString());
}
BENCHMARK(BM_TableScrollStep)->Arg(1)->Arg(kLoggers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
