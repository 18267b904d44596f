// What the reply checks of the USB exchange cost on the real clock, with the protocol's own
// timing: the same operation against two loggers that differ only in how they word their
// replies, and the ratio of the two. A logger that names none of its replies (a header of zeros),
// one that acknowledges every firmware block, and one whose apply and stop replies leave the
// sub-command 0 should cost about what an echoing logger costs; each pair's ratio is printed
// at the end, beside the bound it is held to.
//
// Every reply comes kReplyLatency after its request, the least a full-speed HID exchange takes
// (one 1 ms frame each way, the logger answering at once): the shorter the line's own time, the
// larger the share of what the checks add.
//
// Options besides Google Benchmark's: --firmware_kb=N, the size of the firmware image (48);
// --show_warnings, the program's warnings printed as they come (else only counted).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/AuditRecorder.h"
#include "base/MemoryPolicy.h"
#include "devices/ReadingStore.h"
#include "devices/usb/FirmwareImage.h"
#include "devices/usb/HidPacket.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbLoggerSimulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using Simulator = UsbLoggerSimulator;

constexpr std::chrono::microseconds kReplyLatency{1'000};
constexpr int kIntervalSeconds = 60;
constexpr double kBound = 1.1;
const usbfixture::LoggerDate kFirstReading{2024, 3, 1, 0, 0, 0};

// Warnings the program logged during the runs (dropped replies, failed checks, requests asked
// again): counted beside each run, and printed only when asked for, so the figures stay readable.
std::atomic<int> warnings{0};
bool showWarnings = false;

// ---- loggers ----

// A logger object whose record count comes from the configuration (its actualNumber holds 32
// bits; the statistics block's count holds 16 and would cap the large download).
class BenchUsbLogger : public UsbDevice {
  public:
    explicit BenchUsbLogger(QString name) : name_(std::move(name)) {}
    QString deviceName() const override { return name_; }
    bool hasHumidity() const override { return true; }
    ModelRules modelRules() const override { return ModelRules{}; }

  private:
    QString name_;
};

// Readings every kIntervalSeconds from kFirstReading, built once per size and shared by the
// loggers of all runs; with the UTC milliseconds each must decode to.
struct Recording {
    std::vector<Simulator::Reading> packed;
    std::vector<int64_t> utcMsecs;
};

const Recording& recording(int count) {
    static std::map<int, Recording> made;
    Recording& r = made[count];
    if (r.packed.size() == static_cast<std::size_t>(count)) return r;
    const int64_t first = kFirstReading.toDateTime().toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        usbfixture::PackedReading reading;
        reading.date = kFirstReading.plusSeconds(int64_t{i} * kIntervalSeconds);
        reading.temperature = ((i * 7) % 400 - 150) / 10.0;
        reading.humidity = ((i * 3) % 900) / 10.0;
        r.packed.push_back(usbfixture::packReading(reading));
        r.utcMsecs.push_back(first + int64_t{i} * kIntervalSeconds * 1000);
    }
    return r;
}

enum class Headers { Echoed, Zero };

// A fresh simulated logger holding `readings` readings.
std::shared_ptr<Simulator> makeSimulator(int readings, Headers headers) {
    usbfixture::UsbConfigFields config;
    config.actualNumber = readings;
    config.intervalSeconds = kIntervalSeconds;
    // The statistics say when the first reading was taken, as a logger's do.
    usbfixture::UsbStatisticsFields statistics;
    statistics.startRecordTime = kFirstReading;
    auto simulator = std::make_shared<Simulator>(
        usbfixture::buildUsbConfigBlock(config), usbfixture::buildUsbStatisticsBlock(statistics),
        readings > 0 ? recording(readings).packed : std::vector<Simulator::Reading>{});
    simulator->setKeepRequests(false);
    simulator->setReplyDelay(kReplyLatency);
    if (headers == Headers::Zero) {
        simulator->addFault(Simulator::FaultRule{Simulator::Fault::AnonymousHeader,
                                                 Simulator::kAnyCommand, Simulator::kAnyChunk, -1});
    }
    return simulator;
}

// The connection as it is, or with every control reply (apply, stop) made to carry
// sub-command 0, summed again: the simulator applies and stops as always, only the reply's
// wording changes on its way to the host.
class ControlRepliesWithoutSubCommand : public HidTransport {
  public:
    explicit ControlRepliesWithoutSubCommand(std::unique_ptr<HidTransport> line)
        : line_(std::move(line)) {}
    int32_t write(const uint8_t* data, std::size_t length) override {
        return line_->write(data, length);
    }
    int32_t read(uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        const int32_t count = line_->read(buffer, capacity, timeoutMs);
        const std::span<const uint8_t> bytes(buffer, count > 0 ? std::size_t(count) : 0);
        const HidPacket::Reply framed = HidPacket::parseReply(bytes, HidPacket::Limits{0, 0xFFFF});
        if (framed.ok() && framed.command == HidPacket::kControl) {
            const std::size_t total = (std::size_t{buffer[2]} << 8) | buffer[3];
            buffer[5] = 0;
            buffer[total - 1] = HidPacket::checksum(bytes.first(total - 1));
        }
        return count;
    }
    void close() override { line_->close(); }
    bool isOpen() const override { return line_->isOpen(); }
    bool isUnplugged() const override { return line_->isUnplugged(); }
    void markUnplugged() override { line_->markUnplugged(); }
    Clock::time_point now() const override { return line_->now(); }
    void sleepUntil(Clock::time_point until) override { line_->sleepUntil(until); }

  private:
    std::unique_ptr<HidTransport> line_;
};

std::shared_ptr<BenchUsbLogger> connect(const std::shared_ptr<Simulator>& simulator,
                                        const QString& name = QStringLiteral("Wexa477Q"),
                                        bool controlSubCommandZero = false) {
    auto logger = std::make_shared<BenchUsbLogger>(name);
    logger->setTiming(UsbTiming::standard());
    std::unique_ptr<HidTransport> line = simulator->connect();
    if (controlSubCommandZero)
        line = std::make_unique<ControlRepliesWithoutSubCommand>(std::move(line));
    logger->attachTransport(std::move(line));
    return logger;
}

// ---- results and ratios ----

std::map<std::string, double> secondsPerRun;  // by benchmark name

struct Pair {
    std::string what;
    std::string baseline;
    std::string variant;
};
std::vector<Pair> pairs;

// Times `run` once per iteration on a logger `prepare` made fresh (untimed); `run` answers
// an error text, empty when the run did what it should.
template <class Prepare, class Run>
void timeRuns(benchmark::State& state, const std::string& name, Prepare prepare, Run run) {
    double total = 0;
    const int warningsBefore = warnings.load();
    for (auto _ : state) {
        auto subject = prepare();
        if (!subject) {
            state.SkipWithError("the logger could not be prepared");
            return;
        }
        const auto start = Clock::now();
        const std::string error = run(subject);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double mean = total / static_cast<double>(state.iterations());
    secondsPerRun[name] = mean;
    state.counters["warnings"] = warnings.load() - warningsBefore;
    for (const Pair& pair : pairs) {
        if (pair.variant != name) continue;
        if (const auto found = secondsPerRun.find(pair.baseline); found != secondsPerRun.end())
            state.counters["ratio"] = mean / found->second;
    }
}

// ---- download: settings, statistics and readings ----

std::string checkWhole(const UsbDevice& logger, int readings) {
    if (logger.readFailure()) return "the download reported a failure";
    const auto store = logger.readings();
    const auto rows = store->rows();
    if (rows.size() != static_cast<std::size_t>(readings))
        return "the download kept " + std::to_string(rows.size()) + " readings";
    const std::vector<int64_t>& expected = recording(readings).utcMsecs;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].hasDate() || rows[i].utcMsecs() != expected[i])
            return "reading " + std::to_string(i) + " is not the logger's";
    }
    return {};
}

void registerDownload(int readings) {
    const std::string suffix = "/" + std::to_string(readings);
    const std::string echoed = "Download/echoed" + suffix;
    const std::string zero = "Download/zero_header" + suffix;
    pairs.push_back({"download of " + std::to_string(readings) + " readings", echoed, zero});
    const std::pair<std::string, Headers> sides[] = {{echoed, Headers::Echoed},
                                                     {zero, Headers::Zero}};
    for (const auto& side : sides) {
        const std::string name = side.first;
        const Headers headers = side.second;
        benchmark::RegisterBenchmark(
            name.c_str(),
            [name, headers, readings](benchmark::State& state) {
                timeRuns(
                    state, name, [&] { return connect(makeSimulator(readings, headers)); },
                    [&](const std::shared_ptr<BenchUsbLogger>& logger) -> std::string {
                        if (!logger->readSetting()) return "the settings could not be read";
                        if (!logger->readStatistics()) return "the statistics could not be read";
                        if (!logger->readData()) return "the download failed";
                        return checkWhole(*logger, readings);
                    });
            })
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    }
}

// The download step alone: the readings of a logger whose settings and statistics are read
// (untimed), as the Read data command of a plugged logger downloads them.
void registerDownloadStep(int readings) {
    const std::string suffix = "/" + std::to_string(readings);
    const std::string echoed = "DownloadStep/echoed" + suffix;
    const std::string zero = "DownloadStep/zero_header" + suffix;
    pairs.push_back(
        {"readings download alone, " + std::to_string(readings) + " readings", echoed, zero});
    const std::pair<std::string, Headers> sides[] = {{echoed, Headers::Echoed},
                                                     {zero, Headers::Zero}};
    for (const auto& side : sides) {
        const std::string name = side.first;
        const Headers headers = side.second;
        benchmark::RegisterBenchmark(
            name.c_str(),
            [name, headers, readings](benchmark::State& state) {
                timeRuns(
                    state, name,
                    [&]() -> std::shared_ptr<BenchUsbLogger> {
                        auto logger = connect(makeSimulator(readings, headers));
                        if (!logger || !logger->readSetting() || !logger->readStatistics())
                            return nullptr;
                        return logger;
                    },
                    [&](const std::shared_ptr<BenchUsbLogger>& logger) -> std::string {
                        if (!logger->readData()) return "the download failed";
                        return checkWhole(*logger, readings);
                    });
            })
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    }
}

// ---- firmware upload ----

// Answers the firmware commands: the announcement with nothing, each block with one
// acknowledgement when `acknowledge`, the end packet with a reply; worded as the logger words
// its replies.
Simulator::CommandHandler firmwareSide(Headers headers, bool acknowledge) {
    return
        [headers, acknowledge](const Simulator::Report& request) -> std::vector<Simulator::Report> {
            if (request.size() < 6) return {};
            const uint8_t sub = request[5];
            const bool answered =
                sub == FirmwareImage::kEnd || (sub == FirmwareImage::kBlock && acknowledge);
            if (!answered) return {};
            if (headers == Headers::Zero) return {Simulator::makeReply(0, 0, 0, 0)};
            return {Simulator::makeReply(FirmwareImage::kCommand, sub, 0, 0)};
        };
}

int firmwareKb = 48;

const QString& firmwareFile() {
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty() && dir.isValid()) {
        path = dir.filePath(QStringLiteral("image.bin"));
        QByteArray bytes(firmwareKb * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + 17) & 0xFF);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) path.clear();
    }
    return path;
}

void registerFirmware(Headers headers) {
    const std::string logger = headers == Headers::Zero ? "zero_header" : "echoed";
    const std::string plain = "Firmware/" + logger + "/end_reply_only";
    const std::string acked = "Firmware/" + logger + "/block_acks";
    pairs.push_back({"firmware of " + std::to_string(firmwareKb) + " KB, " +
                         (headers == Headers::Zero ? "zero-header" : "echoing") +
                         " logger: block acknowledgements against none",
                     plain, acked});
    const std::pair<std::string, bool> sides[] = {{plain, false}, {acked, true}};
    for (const auto& side : sides) {
        const std::string name = side.first;
        const bool acknowledge = side.second;
        benchmark::RegisterBenchmark(
            name.c_str(),
            [name, headers, acknowledge](benchmark::State& state) {
                timeRuns(
                    state, name,
                    [&]() -> std::shared_ptr<BenchUsbLogger> {
                        const auto simulator = makeSimulator(0, headers);
                        simulator->setCommandHandler(FirmwareImage::kCommand,
                                                     firmwareSide(headers, acknowledge));
                        // As the program has it before an upload: opened, settings read. The
                        // model paces its blocks at the short pause.
                        auto logger = connect(simulator, QStringLiteral("Nerin-88"));
                        if (!logger->readSetting()) return nullptr;
                        return logger;
                    },
                    [&](const std::shared_ptr<BenchUsbLogger>& logger) -> std::string {
                        const FirmwareUploadResult result =
                            logger->FWDownLoader(firmwareFile(), {});
                        if (result.status != FirmwareUploadResult::Status::Completed)
                            return "the upload did not complete: " + result.detail.toStdString();
                        return {};
                    });
            })
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    }
}

// ---- settings write and stop ----

void registerControl(bool stop) {
    const std::string what = stop ? "Stop" : "Write";
    const std::string reply = stop ? "/stop_reply" : "/apply_reply";
    const std::string echoed = what + reply + "_echoed";
    const std::string zero = what + reply + "_sub_command_0";
    pairs.push_back({std::string(stop ? "stop" : "settings write") +
                         ", echoing logger: control reply with sub-command 0 against echoed",
                     echoed, zero});
    const std::pair<std::string, bool> sides[] = {{echoed, false}, {zero, true}};
    for (const auto& side : sides) {
        const std::string name = side.first;
        const bool subZero = side.second;
        benchmark::RegisterBenchmark(
            name.c_str(),
            [name, stop, subZero](benchmark::State& state) {
                timeRuns(
                    state, name,
                    [&]() -> std::shared_ptr<BenchUsbLogger> {
                        auto logger = connect(makeSimulator(0, Headers::Echoed),
                                              QStringLiteral("Wexa477Q"), subZero);
                        // The settings are read first, as the program does: the logger has
                        // then shown that it echoes its requests.
                        if (!logger->readSetting()) return nullptr;
                        return logger;
                    },
                    [&](const std::shared_ptr<BenchUsbLogger>& logger) -> std::string {
                        if (stop) {
                            if (!logger->stopLogging() ||
                                logger->lastStopOutcome() != UsbDevice::WriteOutcome::Verified)
                                return "the stop was not verified";
                        } else if (!logger->writeSetting() ||
                                   logger->lastWriteOutcome() !=
                                       UsbDevice::WriteOutcome::Verified) {
                            return "the settings write was not verified";
                        }
                        return {};
                    });
            })
            ->UseManualTime()
            ->Unit(benchmark::kSecond)
            ->Iterations(3);
    }
}

void printRatios() {
    std::printf("\nReply cost, variant against baseline (bound %.2fx, reply latency %lld us):\n",
                kBound, static_cast<long long>(kReplyLatency.count()));
    for (const Pair& pair : pairs) {
        const auto base = secondsPerRun.find(pair.baseline);
        const auto variant = secondsPerRun.find(pair.variant);
        if (base == secondsPerRun.end() || variant == secondsPerRun.end()) continue;
        const double ratio = variant->second / base->second;
        std::printf("  %-80s %8.3f s / %8.3f s = %6.2fx  %s\n", pair.what.c_str(), variant->second,
                    base->second, ratio, ratio <= kBound ? "within" : "BEYOND");
    }
}

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    // The bench's own option, taken out before Google Benchmark reads the rest.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        constexpr const char* kFirmwareKb = "--firmware_kb=";
        if (std::strncmp(argv[i], kFirmwareKb, std::strlen(kFirmwareKb)) == 0) {
            firmwareKb = std::max(1, std::atoi(argv[i] + std::strlen(kFirmwareKb)));
        } else if (std::strcmp(argv[i], "--show_warnings") == 0) {
            showWarnings = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtDebugMsg || type == QtInfoMsg) return;
        ++warnings;
        if (showWarnings) std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    // As the program outside compliance mode: the download's audit entry is taken and not kept.
    AuditRecorder::setWriter([](int, int, const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    registerDownload(16'000);
    registerDownload(65'000);
    registerDownloadStep(16'000);
    registerDownloadStep(65'000);
    registerFirmware(Headers::Zero);
    registerFirmware(Headers::Echoed);
    registerControl(false);
    registerControl(true);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    return 0;
}
