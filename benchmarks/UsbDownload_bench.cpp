// Host time of a USB record download against the in-process logger simulator, with the
// protocol's pauses at zero: what the program itself spends per exchange and per reading.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>
#include <memory>
#include <vector>

#include "base/AuditRecorder.h"
#include "base/MemoryPolicy.h"
#include "devices/usb/HidPacket.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbLoggerSimulator.h"

namespace {

constexpr int kReadings = 32'000;
constexpr int kPerExchange = 6;

// `count` packed readings every `interval` seconds from 1 March 2024 00:00:00.
std::vector<UsbLoggerSimulator::Reading> makeReadings(int count, int interval) {
    std::vector<UsbLoggerSimulator::Reading> out;
    out.reserve(static_cast<std::size_t>(count));
    QDateTime t(QDate(2024, 3, 1), QTime(0, 0), Qt::LocalTime);
    for (int i = 0; i < count; ++i) {
        const QDate d = t.date();
        const QTime tm = t.time();
        const int temp = (i * 7) % 2048;
        const int humi = (i * 3) % 1000;
        UsbLoggerSimulator::Reading b{};
        b[0] = static_cast<uint8_t>(i % 5 == 0 ? 0x08 : 0);
        b[1] = static_cast<uint8_t>(tm.second() << 2);
        b[2] = static_cast<uint8_t>(((d.year() - 2000) & 0x7F) | ((d.month() & 1) << 7));
        b[3] = static_cast<uint8_t>(((d.month() >> 1) & 7) | (d.day() << 3));
        b[4] = static_cast<uint8_t>(tm.hour() | ((temp & 7) << 5));
        b[5] = static_cast<uint8_t>(temp >> 3);
        b[6] = static_cast<uint8_t>(tm.minute() | ((humi & 3) << 6));
        b[7] = static_cast<uint8_t>(humi >> 2);
        out.push_back(b);
        t = t.addSecs(interval);
    }
    return out;
}

// A logger that takes its record count from the statistics block.
class BenchLogger : public UsbDevice {
  public:
    QString deviceName() const override { return QStringLiteral("Wexa477Q"); }
    bool hasHumidity() const override { return true; }
};

std::shared_ptr<UsbLoggerSimulator> makeSimulator() {
    std::vector<uint8_t> config(450, 0);
    config[0x4c] = 0x00;
    config[0x4d] = 0x06;  // 60-second interval
    std::vector<uint8_t> statistics(560, 0);
    statistics[0x84] = static_cast<uint8_t>(kReadings >> 8);
    statistics[0x85] = static_cast<uint8_t>(kReadings & 0xFF);
    auto simulator =
        std::make_shared<UsbLoggerSimulator>(config, statistics, makeReadings(kReadings, 60));
    simulator->setKeepRequests(false);
    return simulator;
}

std::shared_ptr<BenchLogger> connectLogger(const std::shared_ptr<UsbLoggerSimulator>& simulator) {
    auto logger = std::make_shared<BenchLogger>();
    logger->setTiming(UsbTiming::immediate());
    logger->attachTransport(simulator->connect());
    return logger;
}

// The whole download: requests, reply checks, decoding, reading rules, progress, end step.
void BM_DownloadReadings(benchmark::State& state) {
    const auto simulator = makeSimulator();
    const auto logger = connectLogger(simulator);
    if (!logger->readSetting() || !logger->readStatistics() ||
        logger->statistics()->RecordCount != kReadings) {
        state.SkipWithError("the simulated logger could not be read");
        return;
    }
    const int64_t exchanges = (kReadings + kPerExchange - 1) / kPerExchange;
    for (auto _ : state) {
        if (!logger->readData()) {
            state.SkipWithError("download failed");
            break;
        }
        benchmark::DoNotOptimize(logger->recordCount());
    }
    state.SetItemsProcessed(state.iterations() * kReadings);
    state.counters["exchanges"] = static_cast<double>(exchanges);
    // Seconds per exchange and per reading (printed with an SI prefix, e.g. "900n").
    state.counters["per_exchange"] = benchmark::Counter(
        static_cast<double>(exchanges),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_reading"] = benchmark::Counter(
        static_cast<double>(kReadings),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DownloadReadings)->Unit(benchmark::kMillisecond)->UseRealTime();

// One record exchange alone: build the request, send it, wait for and check the reply.
void BM_RecordExchange(benchmark::State& state) {
    const auto simulator = makeSimulator();
    const auto logger = connectLogger(simulator);
    UsbDevice::ReportBuffer request{};
    UsbDevice::ReportBuffer reply{};
    uint32_t index = 0;
    for (auto _ : state) {
        const std::size_t length =
            HidPacket::initializeReadDataPacket(request, index, kPerExchange);
        const auto result = logger->exchange(std::span(request.data(), length), reply,
                                             HidPacket::Limits{8, kPerExchange});
        if (!result.ok()) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(result.reply.payload.data());
        index = (index + kPerExchange) % (kReadings - kPerExchange);
    }
}
BENCHMARK(BM_RecordExchange)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    QCoreApplication app(argc, argv);
    // As the program outside compliance mode: the download's audit entry is taken and not kept.
    AuditRecorder::setWriter([](int, int, const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
