// Restoring one saved read of 100,000 readings from its archive, as opening a saved read does
// on each decoding thread (the store's part and the tab's excluded); and a read of 1,000 to
// 1,000,000 readings on one thread and shared out among helper threads, with the whole
// process's CPU time (the "CPU" column) beside the wall time.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>
#include <QThread>
#include <map>

#include "BenchLogger.h"
#include "base/FreeCores.h"
#include "controller/common/history/SavedReads.h"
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

const QByteArray& readArchive(int readings) {
    static std::map<int, QByteArray> archives;
    QByteArray& archive = archives[readings];
    if (archive.isEmpty()) {
        LoggerModels::registerArchiveClasses();
        archive = BenchLogger::filled(0, readings)->archivedData();
    }
    return archive;
}

// Arguments: the readings, and the helper threads (-1: as many as opening one saved read takes
// now, from the free cores; reported as the helpers counter).
void BM_UnarchiveSharedOut(benchmark::State& state) {
    const int readings = int(state.range(0));
    const QByteArray& archive = readArchive(readings);
    int helpers = int(state.range(1));
    if (helpers < 0)
        helpers = SavedReads::threadPlan(1, QThread::idealThreadCount(), FreeCores::now()).sharing;
    for (auto _ : state) {
        QString error;
        const auto device = Device::unarchive(archive, &error, helpers);
        if (!device || device->recordCount() != readings) {
            state.SkipWithError("the read did not restore");
            break;
        }
        benchmark::DoNotOptimize(device.get());
    }
    state.counters["helpers"] = helpers;
}
BENCHMARK(BM_UnarchiveSharedOut)
    ->ArgsProduct({{1'000, 10'000, 30'000, 100'000, 1'000'000}, {0, 1, 3, 7, -1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
