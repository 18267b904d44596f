// Statistics over a download's readings: the serial download and the time-filtered summary run
// it on every read, so it must stay a matter of milliseconds for a million readings. 32,000
// readings are a full logger.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <cmath>
#include <memory>
#include <vector>

#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/StatisticsCalculator.h"

namespace {

// A day-and-night temperature curve in tenths, with humidity, one reading a minute; a few
// readings beyond each limit and a few not measured, as a real download has.
std::vector<std::shared_ptr<DeviceDataRecord>> makeReadings(int count, bool fahrenheit) {
    std::vector<std::shared_ptr<DeviceDataRecord>> readings;
    readings.reserve(static_cast<std::size_t>(count));
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        auto r = std::make_shared<DeviceDataRecord>();
        r->date = start.addSecs(60LL * i);
        if (i % 997 != 0) {
            const int tenths = 200 + static_cast<int>(std::lround(80.0 * std::sin(i / 720.0)));
            float t = static_cast<float>(tenths) / 10.0f;
            if (fahrenheit) t = static_cast<float>(static_cast<double>(t) * 1.8 + 32.0);
            r->Temperature = t;
            r->Humidity = static_cast<float>(500 + (i * 7) % 400) / 10.0f;
        }
        readings.push_back(std::move(r));
    }
    return readings;
}

void runFromData(benchmark::State& state, bool onlyAlarm, bool fahrenheit) {
    const auto readings = makeReadings(static_cast<int>(state.range(0)), fahrenheit);
    const float high = fahrenheit ? 80.6f : 27.0f;
    const float low = fahrenheit ? 55.4f : 13.0f;
    for (auto _ : state) {
        DeviceStatistics statistics;
        StatisticsCalculator::fromData(statistics, readings, onlyAlarm, high, low, 85.0f, 55.0f,
                                       fahrenheit);
        benchmark::DoNotOptimize(statistics.MeanKineticTemp);
        benchmark::DoNotOptimize(statistics.AvgTemp);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FromData(benchmark::State& state) {
    runFromData(state, false, false);
}
void BM_FromDataOnlyAlarm(benchmark::State& state) {
    runFromData(state, true, false);
}
void BM_FromDataFahrenheit(benchmark::State& state) {
    runFromData(state, false, true);
}

BENCHMARK(BM_FromData)->Arg(32'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromDataOnlyAlarm)->Arg(32'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromDataFahrenheit)->Arg(32'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
