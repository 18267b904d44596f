// How long the program takes to read a serial logger, set against what the line and the logger
// allow. A logger answers a request only after a pause, so a read's length is set by how the
// program waits, not by how fast it decodes (ComDownload_bench measures that).
//
// The reads run on made-up line time (PacedLoggerLine.h): the logger answers each request a set
// latency after it, its bytes follow at 115,200 baud, and time moves only when the reader waits.
// The program runs with its real pauses (ComTiming::standard()), which cost nothing in real time
// here, and each benchmark's time is line time, not the computer's.
//
//  - BM_PromptRead: a logger that answers every request 20 ms after it. The program's whole read
//    (the scan's first request to readData's return: identification, setting, additional block,
//    statistics and every group) next to a host that writes each request, waits a fixed pause
//    (0.5 s; 0.6 s for a group) and reads once, on an identical logger and line.
//  - BM_LateGroupRead: every group reply comes 2 s late. The program's read next to the logger's
//    own pace (each reply's latency plus its bytes' time); the fixed-pause host cannot read it.
//  - BM_SilentAfterGroup: the logger answers nothing more after one group. The time from its last
//    reply's last byte to readData's return, and the reason readFailure gives.
//  - BM_ArrivalScan (real time, pseudo-terminals): USB-serial bridges with nothing behind them
//    plugged in first, each arrival scanned as the window does; then a logger arrives. The time
//    of the logger's arrival scan, against the same scan with no silent bridge.
//
// A table of the figures and their goals follows the benchmark output. Run by hand:
//   build/benchmarks/ComPace_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTime>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PacedLoggerLine.h"
#include "base/AuditRecorder.h"
#include "base/MemoryPolicy.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComModelCodes.h"
#include "devices/com/ComPortScan.h"
#include "devices/com/ComTiming.h"

namespace {

using Clock = ComLine::Clock;
using ms = std::chrono::milliseconds;
using Seconds = std::chrono::duration<double>;

const QDateTime kFirstRecord(QDate(2024, 3, 1), QTime(0, 0, 0));
// The name the made-up line is listed under; the scan opens it through the line opener.
const QString kPacedPort = QStringLiteral("/dev/ttyUSB-paced");

double seconds(Clock::duration d) {
    return std::chrono::duration_cast<Seconds>(d).count();
}

std::string text(const QString& s) {
    return s.toStdString();
}

// ---- the figures, gathered for the table at the end ----

struct Figure {
    std::string name;
    double program = 0;     // seconds
    double reference = -1;  // seconds; negative when there is none
    std::string referenceName;
    double goal = 0;
    bool goalIsRatio = true;  // else an absolute limit in seconds on `program`
    std::string note;
};

std::vector<Figure>& figures() {
    static std::vector<Figure> all;
    return all;
}

// Mean real times of the arrival scan by number of silent bridges (BM_ArrivalScan), the baseline
// being 0.
std::map<int, double>& arrivalScanMeans() {
    static std::map<int, double> means;
    return means;
}

std::string modelLabel(int code) {
    const ComLoggerSimulator::Model model = ComLoggerSimulator::modelFor(code);
    return text(model.name) + " (" + std::to_string(code) + ", " +
           std::to_string(model.countPerGroup) + "x" + (model.hasHumidity ? "4" : "2") +
           "-byte records a group)";
}

// ---- the fixed-pause host ----

// Reads as a host that trusts the protocol's fixed pauses: each exchange writes the request,
// waits 0.5 s (0.6 s for a record group) and reads once, whatever has come by then. Record
// groups are asked again under one retry budget for the whole download: an empty read while
// fewer than five retries were made, a bad checksum while no more than five were.
struct HostRead {
    bool ok = false;
    double seconds = 0;
    std::string outcome;
};

std::vector<uint8_t> query(uint8_t command, uint8_t n) {
    std::vector<uint8_t> q{0xCC, 0x00, command, n, 0};
    q[4] = static_cast<uint8_t>(0xCC + command + n);
    return q;
}

bool checksumHolds(const std::vector<uint8_t>& reply) {
    if (reply.size() < 2) return false;
    uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < reply.size(); ++i) sum = static_cast<uint8_t>(sum + reply[i]);
    return sum == reply.back();
}

HostRead fixedPauseHost(int code, int readings, PacedLogger::Pace pace) {
    constexpr uint8_t kHandshake = 0x0A, kSetting = 0x06, kAdditional = 0x0C, kStatistics = 0x01,
                      kGroup = 0x02;
    constexpr ms kPause{500}, kGroupPause{600};
    constexpr int kRetryBudget = 5;

    auto logger = std::make_shared<PacedLogger>(code, readings, kFirstRecord, pace);
    PacedLoggerLine line(logger);
    const auto exchange = [&line](const std::vector<uint8_t>& request, ms pause, int maxLen) {
        std::vector<uint8_t> reply;
        const auto size = static_cast<int32_t>(request.size());
        if (line.writeAll(request.data(), size, ms{1000}) < size) return reply;
        line.sleepUntil(line.now() + pause);
        reply.resize(static_cast<std::size_t>(maxLen));
        const int32_t got = line.readOnce(reply.data(), maxLen);
        reply.resize(static_cast<std::size_t>(std::max(got, 0)));
        return reply;
    };
    HostRead result;
    const auto finish = [&](bool ok, std::string outcome) {
        result.ok = ok;
        result.outcome = std::move(outcome);
        if (const auto first = logger->firstRequestAt())
            result.seconds = seconds(logger->now() - *first);
        return result;
    };

    const auto hello = exchange(query(kHandshake, 0), kPause, 10);
    if (hello.size() < 2 || hello[1] != 0xA5) return finish(false, "no handshake");
    const auto identity = exchange(query(kSetting, 0), kPause, 512);
    if (identity.size() < 4 || identity[0] != 0x55) return finish(false, "no model code");
    const ComLoggerSimulator::Model model = ComLoggerSimulator::modelFor(identity[3]);
    if (const auto setting = exchange(query(kSetting, 0), kPause, 512);
        setting.empty() || setting[0] != 0x55)
        return finish(false, "no setting block");
    if (model.isSupportAdditional) exchange(query(kAdditional, 0), kPause, 512);
    const auto statistics = exchange(query(kStatistics, 0), kPause, 20);
    if (statistics.size() < 3 || statistics[0] != 0x55) return finish(false, "no statistics");
    const int count = static_cast<int16_t>((statistics[1] << 8) | statistics[2]);

    // What each group holds, to tell a group read right from another group's reply taken for it.
    ComLoggerSimulator truth(code);
    truth.setReadings(ComLoggerSimulator::sampleReadings(readings, model.hasHumidity),
                      kFirstRecord);
    const int groups = (count + model.countPerGroup - 1) / model.countPerGroup;
    int retries = 0;
    for (int g = 0; g < groups;) {
        const auto request = query(kGroup, static_cast<uint8_t>(g));
        const auto reply = exchange(request, kGroupPause, 10000);
        if (reply.empty()) {
            if (retries >= kRetryBudget)
                return finish(false, "retry budget spent at group " + std::to_string(g));
            ++retries;
            continue;
        }
        if (!checksumHolds(reply)) {
            if (retries > kRetryBudget)
                return finish(false, "retry budget spent at group " + std::to_string(g));
            ++retries;
            continue;
        }
        if (reply != truth.replyTo(request))
            return finish(false, "took another reply for group " + std::to_string(g));
        ++g;
    }
    return finish(true, "read " + std::to_string(count) + " readings");
}

// The logger's own pace: each reply of one read (handshake, model code, setting, additional
// block where the model has one, statistics, every group once) begins its latency after its
// request and takes its bytes' time on the line. No reader can be faster.
double ownPace(int code, int readings, PacedLogger::Pace pace) {
    const ComLoggerSimulator::Model model = ComLoggerSimulator::modelFor(code);
    ComLoggerSimulator logger(code);
    logger.setReadings(ComLoggerSimulator::sampleReadings(readings, model.hasHumidity),
                       kFirstRecord);
    Clock::duration total{};
    const auto reply = [&](const std::vector<uint8_t>& request, ms latency) {
        total +=
            latency + PacedLogger::kByteTime * static_cast<int64_t>(logger.replyTo(request).size());
    };
    reply(query(0x0A, 0), pace.replyLatency);
    reply(query(0x06, 0), pace.replyLatency);
    reply(query(0x06, 0), pace.replyLatency);
    if (model.isSupportAdditional) reply(query(0x0C, 0), pace.replyLatency);
    reply(query(0x01, 0), pace.replyLatency);
    const int groups = (readings + model.countPerGroup - 1) / model.countPerGroup;
    for (int g = 0; g < groups; ++g) reply(query(0x02, static_cast<uint8_t>(g)), pace.groupLatency);
    return seconds(total);
}

// ---- the program's read on made-up time ----

struct ProgramRead {
    bool found = false;
    bool ok = false;
    int64_t records = 0;
    double seconds = 0;         // the scan's first request to readData's return
    double sinceLastReply = 0;  // the logger's last reply byte to readData's return
    std::optional<Device::ReadFailure> failure;
};

// The program scans for the logger as on its port's arrival, then downloads every reading.
ProgramRead programRead(int code, int readings, PacedLogger::Pace pace) {
    auto logger = std::make_shared<PacedLogger>(code, readings, kFirstRecord, pace);
    ComDevice::setCandidateProvider([] { return QStringList{kPacedPort}; });
    ComDevice::setLineOpener([logger](const QString&, QString*) -> std::unique_ptr<ComLine> {
        return std::make_unique<PacedLoggerLine>(logger);
    });
    ComPortScan::forgetAll();
    ComPortScan::portArrived(kPacedPort);

    ProgramRead result;
    std::shared_ptr<ComDevice> device = ComDevice::initWithCom();
    result.found = device != nullptr;
    if (device) {
        result.ok = device->readData();
        result.records = device->recordCount();
        result.failure = device->readFailure();
    }
    const auto end = logger->now();
    if (const auto first = logger->firstRequestAt()) result.seconds = seconds(end - *first);
    if (const auto last = logger->lastReplyEnd()) result.sinceLastReply = seconds(end - *last);
    device.reset();
    ComDevice::setLineOpener({});
    ComDevice::setCandidateProvider({});
    return result;
}

// ---- 1. a prompt logger ----

void BM_PromptRead(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const int readings = static_cast<int>(state.range(1));
    const PacedLogger::Pace pace;  // every reply 20 ms after its request
    ProgramRead read;
    for (auto _ : state) {
        read = programRead(code, readings, pace);
        state.SetIterationTime(read.seconds);
    }
    if (!read.found || !read.ok || read.records != readings) {
        state.SkipWithError(read.found ? "the read failed" : "the logger was not found");
        return;
    }
    const HostRead host = fixedPauseHost(code, readings, pace);
    if (!host.ok) {
        state.SkipWithError(("the fixed-pause host failed: " + host.outcome).c_str());
        return;
    }
    state.counters["program_s"] = read.seconds;
    state.counters["host_s"] = host.seconds;
    state.counters["pace_s"] = ownPace(code, readings, pace);
    state.counters["ratio"] = read.seconds / host.seconds;
    figures().push_back(
        {"1  prompt logger, " + modelLabel(code) + ", " + std::to_string(readings) + " readings",
         read.seconds, host.seconds, "fixed-pause host", 1.0, true, ""});
}
BENCHMARK(BM_PromptRead)
    ->ArgNames({"model", "readings"})
    ->Args({61, 600})
    ->Args({61, 16000})
    ->Args({40, 600})
    ->Args({40, 16000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// ---- 2. group replies 2 s late ----

void BM_LateGroupRead(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const int readings = static_cast<int>(state.range(1));
    PacedLogger::Pace pace;
    pace.groupLatency = ms{2000};
    ProgramRead read;
    for (auto _ : state) {
        read = programRead(code, readings, pace);
        state.SetIterationTime(read.seconds);
    }
    if (!read.found || !read.ok || read.records != readings) {
        const std::string why = read.failure ? text(read.failure->reason) : std::string("-");
        state.SkipWithError(read.found ? ("the read failed: " + why).c_str()
                                       : "the logger was not found");
        return;
    }
    const double loggerPace = ownPace(code, readings, pace);
    const HostRead host = fixedPauseHost(code, readings, pace);
    state.counters["program_s"] = read.seconds;
    state.counters["pace_s"] = loggerPace;
    state.counters["ratio"] = read.seconds / loggerPace;
    state.counters["host_reads_it"] = host.ok ? 1 : 0;
    figures().push_back({"2  group replies 2 s late, " + modelLabel(code) + ", " +
                             std::to_string(readings) + " readings",
                         read.seconds, loggerPace, "logger's own pace", 1.25, true,
                         host.ok ? "the fixed-pause host read it too (" + host.outcome + ")"
                                 : "the fixed-pause host cannot read it: " + host.outcome});
}
BENCHMARK(BM_LateGroupRead)
    ->ArgNames({"model", "readings"})
    ->Args({61, 600})
    ->Args({61, 16000})
    ->Args({40, 600})
    ->Args({40, 16000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// ---- 3. a logger that stops answering ----

void BM_SilentAfterGroup(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    const int readings = static_cast<int>(state.range(1));
    const int lastGroup = static_cast<int>(state.range(2));
    PacedLogger::Pace pace;
    pace.silentAfterGroup = lastGroup;
    ProgramRead read;
    for (auto _ : state) {
        read = programRead(code, readings, pace);
        state.SetIterationTime(read.sinceLastReply);
    }
    if (!read.found) {
        state.SkipWithError("the logger was not found");
        return;
    }
    if (read.ok) {
        state.SkipWithError("the read succeeded although the logger fell silent");
        return;
    }
    const int per = ComLoggerSimulator::modelFor(code).countPerGroup;
    const int sent = std::min(readings, (lastGroup + 1) * per);
    std::string note = "kept " + std::to_string(read.records) + " of " + std::to_string(readings) +
                       " readings (the logger sent " + std::to_string(sent) + "); ";
    note += read.failure && !read.failure->reason.isEmpty()
                ? "readFailure: \"" + text(read.failure->reason) + "\""
                : "readFailure names NO reason";
    state.counters["since_last_reply_s"] = read.sinceLastReply;
    state.counters["records"] = static_cast<double>(read.records);
    state.counters["reason_named"] = read.failure && !read.failure->reason.isEmpty() ? 1 : 0;
    figures().push_back({"3  silent after group " + std::to_string(lastGroup) + ", " +
                             modelLabel(code) + ", " + std::to_string(readings) + " readings",
                         read.sinceLastReply, -1, "last reply byte to readData's return", 12.0,
                         false, note});
}
BENCHMARK(BM_SilentAfterGroup)
    ->ArgNames({"model", "readings", "last_group"})
    ->Args({61, 16000, 0})
    ->Args({61, 16000, 39})
    ->Args({61, 16000, 78})
    ->Args({40, 16000, 158})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// ---- 4. silent bridges, then a logger (real time) ----

// A USB-serial bridge with nothing behind it: a pseudo-terminal whose other side nobody reads or
// writes.
class SilentBridge {
  public:
    SilentBridge() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        char name[128] = {};
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 &&
            ::ptsname_r(master_, name, sizeof name) == 0)
            path_ = QString::fromLocal8Bit(name);
    }
    ~SilentBridge() {
        if (master_ >= 0) ::close(master_);
    }
    SilentBridge(const SilentBridge&) = delete;
    SilentBridge& operator=(const SilentBridge&) = delete;

    QString path() const { return path_; }

  private:
    int master_ = -1;
    QString path_;
};

// One hot-plug arrival as the program meets it: the port is forgotten and the ports plugged so
// far are scanned, in the order they were plugged (the logger's port comes last, as the newest
// bridge's name usually does).
std::shared_ptr<ComDevice> arrive(const QString& port, QStringList& plugged) {
    plugged << port;
    ComPortScan::portArrived(port);
    ComDevice::setCandidateProvider([list = plugged] { return list; });
    return ComDevice::initWithCom();
}

void BM_ArrivalScan(benchmark::State& state) {
    const int silentBridges = static_cast<int>(state.range(0));
    double total = 0;
    double arrivalsTotal = 0;
    for (auto _ : state) {
        ComPortScan::forgetAll();
        QStringList plugged;
        std::vector<std::unique_ptr<SilentBridge>> bridges;
        const auto arrivalsStart = Clock::now();
        for (int i = 0; i < silentBridges; ++i) {
            bridges.push_back(std::make_unique<SilentBridge>());
            if (bridges.back()->path().isEmpty()) {
                state.SkipWithError("no pseudo-terminal for a silent bridge");
                return;
            }
            if (arrive(bridges.back()->path(), plugged)) {
                state.SkipWithError("a logger was found on a silent bridge");
                return;
            }
        }
        arrivalsTotal += seconds(Clock::now() - arrivalsStart);

        ComLoggerSimulator logger(61);
        logger.setReadings(ComLoggerSimulator::sampleReadings(600, true), kFirstRecord);
        QString error;
        if (!logger.start(&error)) {
            state.SkipWithError(("no pseudo-terminal: " + text(error)).c_str());
            return;
        }
        const auto start = Clock::now();
        std::shared_ptr<ComDevice> device = arrive(logger.slavePath(), plugged);
        const double scan = seconds(Clock::now() - start);
        if (!device || device->fileName() != logger.slavePath()) {
            state.SkipWithError("the logger was not found");
            return;
        }
        state.SetIterationTime(scan);
        total += scan;
        device.reset();
    }
    ComDevice::setCandidateProvider({});
    const double mean = total / static_cast<double>(state.iterations());
    arrivalScanMeans()[silentBridges] = mean;
    state.counters["silent_bridges"] = silentBridges;
    state.counters["scan_s"] = mean;
    state.counters["bridge_arrival_scans_s"] =
        arrivalsTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ArrivalScan)
    ->ArgName("silent_bridges")
    ->Arg(0)
    ->Arg(3)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void printFigures() {
    for (const auto& [bridges, mean] : arrivalScanMeans()) {
        if (bridges == 0) continue;
        const auto base = arrivalScanMeans().find(0);
        figures().push_back({"4  logger's arrival scan after " + std::to_string(bridges) +
                                 " silent bridges (real time, mean of 3)",
                             mean, base == arrivalScanMeans().end() ? -1 : base->second,
                             "the same scan, no silent bridge", 1.1, true, ""});
    }
    std::printf("\nFigures (1-3 in made-up line time, 4 in real time):\n");
    for (const Figure& f : figures()) {
        std::printf("%s\n", f.name.c_str());
        if (f.goalIsRatio && f.reference > 0) {
            const double ratio = f.program / f.reference;
            std::printf("     program %.3f s, %s %.3f s: ratio %.3f, goal <= %.2f: %s\n", f.program,
                        f.referenceName.c_str(), f.reference, ratio, f.goal,
                        ratio <= f.goal ? "met" : "NOT MET");
        } else if (f.goalIsRatio) {
            std::printf("     program %.3f s, no %s measured\n", f.program,
                        f.referenceName.c_str());
        } else {
            std::printf("     %s: %.3f s, goal <= %.1f s: %s\n", f.referenceName.c_str(), f.program,
                        f.goal, f.program <= f.goal ? "met" : "NOT MET");
        }
        if (!f.note.empty()) std::printf("     %s\n", f.note.c_str());
    }
}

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
    // The program's models and its real pauses.
    ComDevice::setModelFactory(&ComModelCodes::create);
    ComDevice::setDefaultTiming(ComTiming::standard());
    // Each scan names the logger it found and the ports it skipped; not wanted among the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("default.info=false"));
    ComPortScan::setLineSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printFigures();
    ComPortScan::setLineSink({});
    return 0;
}
