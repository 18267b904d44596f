// The process's memory around the exports of reads of 100,000 readings: what it holds before an
// export (before_MB), its peak during the export above that (peak_above_MB, the kernel's peak
// resident size reset before each export), and what it still holds above that once the export
// has ended (kept_MB after the first, kept_again_MB after a second export of the same tab, above
// what the process held before that one). Argument 1: the tab's pages are viewed first. The
// window has painted itself before the first export in both.
// The exports go the way a user makes them, through the export command of a window holding the
// tab (PDF, workbook, archive; the workbook also of a ten-logger tab); the ten-logger workbook is
// also measured alone, through the workbook writer in a process holding the ten loggers.
// Goals: the ten-logger workbook's peak above the open within 40 MB, and every export giving
// back all but 10 MB. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "BenchTabWindow.h"
#include "ViewController.h"
#include "base/MemoryPolicy.h"
#include "devices/LoggerModels.h"
#include "model/Database.h"
#include "until/reports/ExcelCreator.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

constexpr int kReadings = 100'000;
constexpr int kLoggersInTab = 10;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double statusMB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = field + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Starts the kernel's peak resident size again from the present size.
void resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

struct Memory {
    double before = 0;
    double peakAbove = 0;
    double keptAbove = 0;
};

// Measures `operation` the way the counters above describe it.
template <typename Operation>
Memory measure(Operation&& operation) {
    Memory m;
    m.before = statusMB("VmRSS");
    resetPeak();
    operation();
    m.peakAbove = statusMB("VmHWM") - m.before;
    m.keptAbove = statusMB("VmRSS") - m.before;
    return m;
}

// The export command with the save panel answered with `tag` (0 workbook, 1 PDF, 2 archive),
// twice in a row. With `viewed`, every page of the tab is shown first, so the figures hold the
// export alone; otherwise each export also sets the chart up for its picture, and the chart,
// never shown, lets go of it again once the picture is drawn.
void exportMemory(benchmark::State& state, int loggers, int tag) {
    BenchTabWindow window(loggers, kReadings);
    if (state.range(0) == 1) window.viewEveryPage();
    window.settle();
    const QString path = scratch().filePath(QStringLiteral("export"));
    ViewController::setFilePanels(
        [path, tag](QWidget*, const QString&, const QList<ReadExport::Format>&, int) {
            return std::optional<ViewController::ExportChoice>({path, tag});
        },
        {});
    bool written = true;
    Memory first;
    Memory second;
    for (auto _ : state) {
        first = measure([&] { written = window.controller.exportData() && written; });
        second = measure([&] { written = window.controller.exportData() && written; });
    }
    if (!written) state.SkipWithError("export failed");
    ViewController::setFilePanels({}, {});
    state.counters["before_MB"] = first.before;
    state.counters["peak_above_MB"] = std::max(first.peakAbove, second.peakAbove);
    state.counters["kept_MB"] = first.keptAbove;
    state.counters["kept_again_MB"] = second.keptAbove;
}

void BM_ExportMemoryPdf(benchmark::State& state) {
    exportMemory(state, 1, 1);
}
BENCHMARK(BM_ExportMemoryPdf)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ExportMemoryWorkbook(benchmark::State& state) {
    exportMemory(state, 1, 0);
}
BENCHMARK(BM_ExportMemoryWorkbook)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ExportMemoryArchive(benchmark::State& state) {
    exportMemory(state, 1, 2);
}
BENCHMARK(BM_ExportMemoryArchive)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_ExportMemoryTenLoggerWorkbook(benchmark::State& state) {
    exportMemory(state, kLoggersInTab, 0);
}
BENCHMARK(BM_ExportMemoryTenLoggerWorkbook)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The ten-logger workbook alone: the writer's own peak over the ten open loggers, no window.
void BM_TenLoggerWorkbookWriterMemory(benchmark::State& state) {
    std::vector<DevicePtr> loggers;
    for (int i = 0; i < kLoggersInTab; ++i)
        loggers.push_back(BenchLogger::ofRealModel(i, kReadings));
    const QString path = scratch().filePath(QStringLiteral("ten.xlsx"));
    Memory m;
    bool written = true;
    for (auto _ : state) {
        m = measure([&] {
            written = ExcelCreator().exportXlsMulti(path, loggers, QString(), std::nullopt,
                                                    std::nullopt) &&
                      written;
        });
    }
    if (!written) state.SkipWithError("export failed");
    state.counters["before_MB"] = m.before;
    state.counters["peak_above_MB"] = m.peakAbove;
    state.counters["kept_MB"] = m.keptAbove;
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
}
BENCHMARK(BM_TenLoggerWorkbookWriterMemory)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and the history go to a scratch folder, never to the user's.
    qputenv("XDG_CONFIG_HOME", scratch().filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", scratch().filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", scratch().filePath(QStringLiteral("cache")).toUtf8());
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillmereBench"));
    QCoreApplication::setApplicationName(QStringLiteral("ExportMemory"));
    LoggerModels::registerAll();
    // Alerts (the "saved" sheet) are answered at once.
    ViewControllerHelper::setAlertPresenter(
        [](const ViewControllerHelper::AlertRequest&,
           const ViewControllerHelper::CompletionHandler& respond) {
            if (respond) respond(ViewControllerHelper::FirstButtonReturn);
        });
    if (!Database::sharedInstance().open(scratch().filePath(QStringLiteral("history.db"))))
        return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::sharedInstance().close();
    return 0;
}
