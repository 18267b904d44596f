// The window while a read of 100,000 readings is exported the way a user does it: the export
// command with the save panel answered (PDF, workbook, archive; a workbook of a ten-logger tab),
// and the report mail with both attachments. Reported as freeze_ms: the longest time the
// window's thread did not get to its events (freeze_cpu_ms: what that thread worked of it). The
// time is the whole command's. Goal: every
// freeze under 100 ms. Runs offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>

#include "BenchTabWindow.h"
#include "FreezeMeter.h"
#include "ViewController.h"
#include "base/MemoryPolicy.h"
#include "controller/common/export/ReadMail.h"
#include "devices/LoggerModels.h"
#include "model/Database.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

constexpr int kReadings = 100'000;
constexpr int kLoggersInTab = 10;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The export command with the save panel answered with `tag` (0 workbook, 1 PDF, 2 archive).
void exportFreeze(benchmark::State& state, int loggers, int tag) {
    BenchTabWindow window(loggers, kReadings);
    const QString path = scratch().filePath(QStringLiteral("export"));
    ViewController::setFilePanels(
        [path, tag](QWidget*, const QString&, const QList<ReadExport::Format>&, int) {
            return std::optional<ViewController::ExportChoice>({path, tag});
        },
        {});
    // Each export also sets the chart up for its picture (it is never shown here, so it lets go
    // of its series after each picture); the first also sets up what Qt does once per process.
    std::vector<double> freezes;
    double worstCpu = 0;
    bool written = true;
    for (auto _ : state) {
        const Freeze freeze =
            longestFreeze([&] { written = window.controller.exportData(); }, [] { return true; });
        freezes.push_back(freeze.wallMs);
        worstCpu = std::max(worstCpu, freeze.cpuMs);
        if (!written) state.SkipWithError("export failed");
    }
    ViewController::setFilePanels({}, {});
    state.counters["freeze_ms"] = *std::max_element(freezes.begin(), freezes.end());
    state.counters["freeze_cpu_ms"] = worstCpu;
    if (freezes.size() > 1)
        state.counters["later_freeze_ms"] = *std::max_element(freezes.begin() + 1, freezes.end());
}

void BM_FreezeExportPdf(benchmark::State& state) {
    exportFreeze(state, 1, 1);
}
BENCHMARK(BM_FreezeExportPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FreezeExportWorkbook(benchmark::State& state) {
    exportFreeze(state, 1, 0);
}
BENCHMARK(BM_FreezeExportWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FreezeExportArchive(benchmark::State& state) {
    exportFreeze(state, 1, 2);
}
BENCHMARK(BM_FreezeExportArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FreezeExportTenLoggerWorkbook(benchmark::State& state) {
    exportFreeze(state, kLoggersInTab, 0);
}
BENCHMARK(BM_FreezeExportTenLoggerWorkbook)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Always sent, nothing run.
class NoMail : public MailSending {
  public:
    bool send(const MailMessage&) override { return true; }
};

// The report mail with a PDF and a workbook attached, from the moment it is asked for until the
// result is shown.
void BM_FreezeMailReport(benchmark::State& state) {
    BenchTabWindow window(1, kReadings);
    MailSending::setDefaultSender(std::make_shared<NoMail>());
    QSettings settings;
    settings.setValue("smtp", "smtp.example.com");
    settings.setValue("mail", "cold.chain@example.com");
    settings.setValue("password", "pw");
    settings.setValue("emailList", QStringList{"a@example.org"});
    settings.setValue("pdf", 1);
    settings.setValue("excel", 1);
    settings.sync();
    std::vector<double> freezes;
    double worstCpu = 0;
    for (auto _ : state) {
        int shown = 0;
        ViewControllerHelper::setAlertPresenter(
            [&shown](const ViewControllerHelper::AlertRequest&,
                     const ViewControllerHelper::CompletionHandler& respond) {
                ++shown;
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
        const Freeze freeze =
            longestFreeze([&] { window.controller.sendMail(); }, [&shown] { return shown > 0; });
        freezes.push_back(freeze.wallMs);
        worstCpu = std::max(worstCpu, freeze.cpuMs);
    }
    ViewControllerHelper::setAlertPresenter(
        [](const ViewControllerHelper::AlertRequest&,
           const ViewControllerHelper::CompletionHandler& respond) {
            if (respond) respond(ViewControllerHelper::FirstButtonReturn);
        });
    MailSending::setDefaultSender(nullptr);
    state.counters["freeze_ms"] = *std::max_element(freezes.begin(), freezes.end());
    state.counters["freeze_cpu_ms"] = worstCpu;
    if (freezes.size() > 1)
        state.counters["later_freeze_ms"] = *std::max_element(freezes.begin() + 1, freezes.end());
}
BENCHMARK(BM_FreezeMailReport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    QCoreApplication::setApplicationName(QStringLiteral("ExportFreeze"));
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
