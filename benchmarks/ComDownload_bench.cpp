// A full record download of 16,000 readings from the simulated serial logger on a
// pseudo-terminal, with the protocol's pauses at zero: what the program itself costs per
// download (framing, the port, decoding, dating, statistics). The counters set it against the
// time the same bytes need on the logger's 115,200-baud line (10 bits per byte, 8N1).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QStandardPaths>
#include <QTime>

#include "base/AuditRecorder.h"
#include "base/MemoryPolicy.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComProtocol.h"

namespace {

constexpr int kReadings = 16000;
constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

class BenchModel : public ComDevice {
  public:
    explicit BenchModel(const ComLoggerSimulator::Model& model) : model_(model) {}
    QString deviceName() const override { return model_.name; }
    bool hasHumidity() const override { return model_.hasHumidity; }
    bool isSupportAdditional() const override { return model_.isSupportAdditional; }
    int getCountPerGroup() const override { return model_.countPerGroup; }
    int32_t deviceCapaticy() const override { return 32000; }

  private:
    ComLoggerSimulator::Model model_;
};

// Arg: the model code (61: 200 four-byte records a group; 40: 100 two-byte records a group).
void BM_ComDownload(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    ComDevice::setModelFactory([](int c) -> std::shared_ptr<ComDevice> {
        return std::make_shared<BenchModel>(ComLoggerSimulator::modelFor(c));
    });
    const auto model = ComLoggerSimulator::modelFor(code);
    ComLoggerSimulator logger(code);
    QString error;
    if (!logger.start(&error)) {
        state.SkipWithError(("no pseudo-terminal: " + error).toStdString().c_str());
        return;
    }
    logger.setReadings(ComLoggerSimulator::sampleReadings(kReadings, model.hasHumidity),
                       QDateTime(QDate(2024, 3, 1), QTime(0, 0, 0)));
    auto device = ComDevice::initWithCom({logger.slavePath()}, ComTiming::immediate());
    if (!device) {
        state.SkipWithError("the simulated logger was not found");
        return;
    }

    for (auto _ : state) {
        if (!device->readData() || device->recordCount() != kReadings) {
            state.SkipWithError("download failed");
            return;
        }
    }

    const int groups = (kReadings + model.countPerGroup - 1) / model.countPerGroup;
    const double bytes =
        static_cast<double>(groups) * (ComProtocol::kQuerySize + 2) +
        static_cast<double>(kReadings) * ComProtocol::recordSize(model.hasHumidity);
    state.counters["readings/s"] =
        benchmark::Counter(static_cast<double>(kReadings) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["groups"] = groups;
    state.counters["line_s"] = bytes / kLineBytesPerSecond;
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    ComDevice::setModelFactory({});
}
BENCHMARK(BM_ComDownload)->Arg(61)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    // Never the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillmereBench"));
    QCoreApplication app(argc, argv);
    // As the program outside compliance mode: the download's audit entry is taken and not kept.
    AuditRecorder::setWriter([](int, int, const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
