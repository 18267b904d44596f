// Restoring one saved read of 100,000 readings from its archive, as opening a saved read does
// on each decoding thread (the store's part and the tab's excluded).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "BenchLogger.h"
#include "devices/Device.h"
#include "devices/LoggerModels.h"

namespace {

const QByteArray& fullReadArchive() {
    static const QByteArray archive = [] {
        LoggerModels::registerArchiveClasses();
        return BenchLogger::filled(0, 100'000)->archivedData();
    }();
    return archive;
}

void BM_UnarchiveFullRead(benchmark::State& state) {
    const QByteArray& archive = fullReadArchive();
    for (auto _ : state) {
        QString error;
        const auto device = Device::unarchive(archive, &error);
        if (!device || device->recordCount() != 100'000) {
            state.SkipWithError("the read did not restore");
            break;
        }
        benchmark::DoNotOptimize(device.get());
    }
    state.counters["MB"] = double(archive.size()) / 1e6;
}
BENCHMARK(BM_UnarchiveFullRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
