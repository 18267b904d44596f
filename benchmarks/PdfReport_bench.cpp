// Writing the PDF report of a long read: 100,000 readings (235 record pages) of a humidity
// logger, with alarm limits set so that the readings take all three colours.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>

#include "base/MemoryPolicy.h"
#include "devices/usb/UsbDevice.h"
#include "until/reports/PDFCreator.h"

namespace {

class BenchUsbLogger : public UsbDevice {
  public:
    QString deviceName() const override { return QStringLiteral("Wexa477"); }
    bool hasHumidity() const override { return true; }
    int32_t deviceCapaticy() const override { return 100000; }
};

std::shared_ptr<BenchUsbLogger> makeLogger(int readings) {
    auto logger = std::make_shared<BenchUsbLogger>();
    auto config = std::make_shared<DeviceConfig>();
    config->protolVer = 4;
    config->TempUnits = 0;
    config->Serial = QStringLiteral("SN0001");
    config->TravelDesc = QStringLiteral("Benchmark read");
    config->TempAlarmType = 1;
    config->TempAlarmHigh1 = 25.0f;
    config->TempAlarmLow1 = 5.0f;
    config->HumiAlarmHigh = 80.0f;
    config->HumiAlarmLow = 20.0f;
    logger->setConfig(config);
    logger->setStatistics(std::make_shared<DeviceStatistics>());
    std::vector<DeviceDataRecordPtr> records;
    records.reserve(size_t(readings));
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < readings; ++i) {
        auto r = std::make_shared<DeviceDataRecord>();
        r->date = start.addSecs(60LL * i);
        r->Temperature = float(i % 400) / 10.0f;  // 0.0 .. 39.9
        r->Humidity = float(i % 1000) / 10.0f;
        records.push_back(r);
    }
    logger->setRecordList(records);
    return logger;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Writes the report of `readings` readings once per iteration; `workers` caps the drawing
// threads (0: as many as the machine has cores).
void writeReports(benchmark::State& state, int readings, int workers) {
    const auto logger = makeLogger(readings);
    const ReadingStorePtr list = logger->readings();
    QTemporaryDir dir;
    // PDF_BENCH_KEEP names a file to keep the report in (to compare documents between builds).
    const QString kept = qEnvironmentVariable("PDF_BENCH_KEEP");
    const QString file = kept.isEmpty() ? dir.filePath(QStringLiteral("bench.pdf")) : kept;
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        PDFCreator creator;
        if (workers > 0) creator.setWorkerCount(workers);
        const bool ok = creator.exportPDF(file, *logger, QString(), *list);
        if (!ok) state.SkipWithError("the report was not written");
        benchmark::DoNotOptimize(ok);
    }
    // Memory the heap gave back and took again shows as page faults (system time).
    state.counters["page_faults"] =
        double(minorFaults() - faultsBefore) / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["readings"] = double(list->size());
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}

void BM_PdfReport100k(benchmark::State& state) {
    writeReports(state, int(state.range(0)), 0);
}
BENCHMARK(BM_PdfReport100k)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same drawn by one thread: what the report costs on a machine with a single core, and how
// much of the speed comes from drawing the record pages side by side.
void BM_PdfReport100kOneThread(benchmark::State& state) {
    writeReports(state, int(state.range(0)), 1);
}
BENCHMARK(BM_PdfReport100kOneThread)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same split between 2, 3 and 6 drawing threads: what the threads gain in wall time against
// what their own documents and the joining cost in CPU time.
void BM_PdfReport100kThreads(benchmark::State& state) {
    writeReports(state, 100000, int(state.range(0)));
}
BENCHMARK(BM_PdfReport100kThreads)
    ->Arg(2)
    ->Arg(3)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

// One report, for the side-by-side comparison with the Python peer (compare_with_peers.sh); the
// CPU time is the whole process's, drawing threads included.
void BM_PdfReportOnce(benchmark::State& state) {
    writeReports(state, 100000, 0);
}
BENCHMARK(BM_PdfReportOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

void BM_PdfReportOnceOneThread(benchmark::State& state) {
    writeReports(state, 100000, 1);
}
BENCHMARK(BM_PdfReportOnceOneThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// The process's peak resident size (VmHWM) in MB; resetPeak() starts it again from the
// present size.
double peakMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
double residentMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}
void resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

// The report at sizes from 1,000 to 1,000,000 readings, drawn by the threads the writer chooses
// (second argument 0), by one (1) or by two (2): process CPU time, wall time and the peak resident
// size above what the process held before the report (peak_above_MB). Threads pay for themselves
// when, at every size, they cost at most 1.25x the CPU time and 1.2x the peak of one thread.
void BM_PdfReportBySize(benchmark::State& state) {
    const int readings = int(state.range(0));
    const int workers = int(state.range(1));
    const auto logger = makeLogger(readings);
    const ReadingStorePtr list = logger->readings();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.pdf"));
    {
        // Fonts and the painter's first-time set-up, outside the figures.
        PDFCreator warm;
        warm.setWorkerCount(1);
        warm.exportPDF(file, *logger, QString(), ReadingStore::fromRecords({}));
    }
    double peakAbove = 0;
    for (auto _ : state) {
        const double before = residentMB();
        resetPeak();
        PDFCreator creator;
        if (workers > 0) creator.setWorkerCount(workers);
        const bool ok = creator.exportPDF(file, *logger, QString(), *list);
        if (!ok) state.SkipWithError("the report was not written");
        peakAbove = std::max(peakAbove, peakMB() - before);
    }
    state.counters["peak_above_MB"] = peakAbove;
    state.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}
BENCHMARK(BM_PdfReportBySize)
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
