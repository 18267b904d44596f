// Decoding a download converts one logger date per reading; these measure that conversion over
// runs of consecutive readings as a download produces them.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <cstdint>
#include <vector>

#include "base/DateHelper.h"
#include "base/MemoryPolicy.h"

namespace {

constexpr int kReadings = 1000000;

struct Fields {
    int year, month, day, hour, minute, second;
};

// Consecutive readings `intervalSeconds` apart from 1 January 2024 00:00 local time.
std::vector<Fields> readings(int intervalSeconds) {
    std::vector<Fields> out;
    out.reserve(kReadings);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);  // fields only
    for (int i = 0; i < kReadings; ++i) {
        const QDateTime t = start.addSecs(int64_t(i) * intervalSeconds);
        out.push_back({t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                       t.time().minute(), t.time().second()});
    }
    return out;
}

void convertAll(benchmark::State& state, int intervalSeconds) {
    const std::vector<Fields> fields = readings(intervalSeconds);
    for (auto _ : state) {
        DateHelper::resetLocalZoneCache();  // every run starts cold, as a new download does
        int64_t sum = 0;
        for (const Fields& f : fields) {
            const auto date =
                DateHelper::fromLocalFields(f.year, f.month, f.day, f.hour, f.minute, f.second);
            sum += date->toMSecsSinceEpoch();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReadings);
}

// 1,000,000 readings a minute apart (almost two years, two clock changes in most zones).
void BM_FromLocalFields_1min(benchmark::State& state) {
    convertAll(state, 60);
}
// 1,000,000 readings an hour apart (114 years, every clock change of the zone).
void BM_FromLocalFields_1h(benchmark::State& state) {
    convertAll(state, 3600);
}

// The packed-reading path: 7-byte device dates a second apart.
void BM_InitWithBytes_1s(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kReadings) * 7);
    const QDateTime start(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < kReadings; ++i) {
        const QDateTime t = start.addSecs(i);
        const uint8_t b[7] = {
            uint8_t(t.date().year() - 2000), uint8_t(t.date().month()), 1,
            uint8_t(t.date().day()),         uint8_t(t.time().hour()),  uint8_t(t.time().minute()),
            uint8_t(t.time().second())};
        bytes.insert(bytes.end(), b, b + 7);
    }
    for (auto _ : state) {
        DateHelper::resetLocalZoneCache();
        int64_t sum = 0;
        for (int i = 0; i < kReadings; ++i) {
            sum += DateHelper::initWithBytes(&bytes[size_t(i) * 7])->toMSecsSinceEpoch();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kReadings);
}

BENCHMARK(BM_FromLocalFields_1min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromLocalFields_1h)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitWithBytes_1s)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
