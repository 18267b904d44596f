// The in-order USB soak: the property of UsbInOrderProperty over many seeds, each session an
// independent in-order logger (InOrderUsbLogger) read, written, stopped and flashed through the
// program's own UsbDevice on made-up time.
//
//   quillmere_usb_inorder_soak [first-seed] [count] [threads]
//   quillmere_usb_inorder_soak --story <seed>     one session told event by event
//
// Prints the sessions by logger kind x fault rate x outcome (the worst of their operations),
// the operations by step x outcome, the census by fault kind (drawn, happened, received by the
// program, how the sessions and the steps that drew it ended), the made-up time each step took,
// and the first sessions that ended wrong or silent. Exits 1 when any did.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/AuditRecorder.h"
#include "support/QuietMessages.h"
#include "support/UsbInOrderProperty.h"

using namespace usbinorder;

namespace {

// Every array indexed by an Outcome's integer value has one slot per outcome, in the order this
// comment gives. printReport prints slots 0 to 3 as exact/visible/SILENT/WRONG and slot 4 as
// not-run, so the headers depend on that order.
constexpr int kOutcomes = 5;  // Exact, VisiblyFailed, Silent, Wrong, NotRun
// The style index comes from HeaderStyle's integer value and the rate index from rateIndex. Both
// index fixed arrays, so these counts must cover every style and every entry of faultRates().
constexpr int kStyles = 3;
constexpr int kRates = 3;
// kKeptFailures caps the failure descriptions printed once they are sorted by seed; kExamples caps
// the seeds kept for each step-and-outcome key.
constexpr std::size_t kKeptFailures = 25;
constexpr std::size_t kExamples = 8;

// Rates are matched within 1e-9 rather than compared exactly. A rate that matches no entry falls
// into slot 0 and is counted with the first rate.
int rateIndex(double rate) {
    const auto& rates = faultRates();
    for (std::size_t i = 0; i < rates.size(); ++i) {
        if (std::abs(rates[i] - rate) < 1e-9) return static_cast<int>(i);
    }
    return 0;
}

// StepTime is kept per step and logger style. cleanSum over cleanCount gives the mean over
// fault-free sessions only, while max and maxSeed cover every session, so the report can name the
// seed of the slowest run.
struct StepTime {
    double cleanSum = 0;  // sessions that drew no fault at all
    int64_t cleanCount = 0;
    double cleanMax = 0;
    double max = 0;
    uint64_t maxSeed = 0;
};

// All counts are per drawn fault except sessions and sessionEnd, which count a session once for a
// kind however often it drew that kind.
struct FaultTally {
    int64_t drawn = 0;
    int64_t happened = 0;
    int64_t received = 0;
    int64_t sessions = 0;                         // sessions that drew it
    std::array<int64_t, kOutcomes> sessionEnd{};  // by the session's worst outcome
    // By the outcome of the step it was drawn in; [0] not received, [1] received.
    std::array<std::array<int64_t, kOutcomes>, 2> stepEnd{};
};

// Each worker fills its own Tally through add without locking; merge folds it into the shared one
// under the caller's mutex.
struct Tally {
    std::array<std::array<std::array<int64_t, kOutcomes>, kRates>, kStyles> sessions{};
    std::map<std::string, std::array<int64_t, kOutcomes>> steps;
    std::map<Fault, FaultTally> faults;
    std::map<std::string, std::array<StepTime, kStyles>> times;
    int64_t runaway = 0;
    int64_t spins = 0;
    int64_t requests = 0;
    std::vector<std::pair<uint64_t, std::string>> failures;  // the first few, by seed
    int64_t failureCount = 0;
    // Seeds of wrong and silent operations, by "step outcome" (a few of each).
    std::map<std::string, std::vector<uint64_t>> examples;

    // A session counts as clean only when its census drew no fault at all, and only clean sessions
    // feed the mean and cleanMax times. The session table is keyed by style, rate and the
    // session's worst outcome.
    void add(const SessionResult& r) {
        const int style = static_cast<int>(r.plan.logger.style);
        const int rate = rateIndex(r.plan.logger.rate);
        sessions[style][rate][static_cast<int>(r.worst)]++;
        const bool clean = r.census.faults.empty();
        for (const auto& op : r.operations) {
            steps[op.step][static_cast<int>(op.outcome)]++;
            // Each worker takes seeds in rising order, so the seeds it keeps here are the lowest
            // it saw for that key.
            if (op.outcome == Outcome::Wrong || op.outcome == Outcome::Silent) {
                auto& seeds = examples[op.step + " " + outcomeName(op.outcome)];
                if (seeds.size() < kExamples) seeds.push_back(r.plan.logger.seed);
            }
            // A step that did not run has no time to count, so it is skipped only after it has
            // been counted in steps.
            if (op.outcome == Outcome::NotRun) continue;
            StepTime& t = times[op.step][style];
            if (clean) {
                t.cleanSum += op.seconds;
                ++t.cleanCount;
                t.cleanMax = std::max(t.cleanMax, op.seconds);
            }
            if (op.seconds > t.max) {
                t.max = op.seconds;
                t.maxSeed = r.plan.logger.seed;
            }
        }
        // drew holds each kind once. If a session draws kind A twice, A's drawn rises by 2 but its
        // sessions and sessionEnd rise by 1.
        std::map<Fault, bool> drew;
        for (const auto& f : r.census.faults) {
            FaultTally& ft = faults[f.kind];
            ++ft.drawn;
            if (f.happened) ++ft.happened;
            if (f.received) ++ft.received;
            drew[f.kind] = true;
            // A fault tied to the whole session rather than to one step is scored by the session's
            // worst outcome.
            const Outcome stepOutcome = f.step == "session" ? r.worst : r.outcomeOf(f.step);
            ft.stepEnd[f.received ? 1 : 0][static_cast<int>(stepOutcome)]++;
        }
        for (const auto& [kind, yes] : drew) {
            FaultTally& ft = faults[kind];
            ++ft.sessions;
            ft.sessionEnd[static_cast<int>(r.worst)]++;
        }
        if (r.census.runaway) ++runaway;
        spins += r.census.spins;
        requests += r.census.requests;
        // Every wrong or silent session's description is kept here; the list is trimmed only in
        // main, after sorting.
        if (r.worst == Outcome::Wrong || r.worst == Outcome::Silent) {
            ++failureCount;
            failures.emplace_back(r.plan.logger.seed, r.describe());
        }
    }

    // Counts are summed and cleanMax takes the larger value. max and maxSeed are replaced only
    // when strictly larger, so on a tie the seed already held stays.
    void merge(Tally& o) {
        for (int s = 0; s < kStyles; ++s)
            for (int q = 0; q < kRates; ++q)
                for (int k = 0; k < kOutcomes; ++k) sessions[s][q][k] += o.sessions[s][q][k];
        for (auto& [step, counts] : o.steps)
            for (int k = 0; k < kOutcomes; ++k) steps[step][k] += counts[k];
        for (auto& [kind, ft] : o.faults) {
            FaultTally& t = faults[kind];
            t.drawn += ft.drawn;
            t.happened += ft.happened;
            t.received += ft.received;
            t.sessions += ft.sessions;
            for (int k = 0; k < kOutcomes; ++k) {
                t.sessionEnd[k] += ft.sessionEnd[k];
                t.stepEnd[0][k] += ft.stepEnd[0][k];
                t.stepEnd[1][k] += ft.stepEnd[1][k];
            }
        }
        for (auto& [step, byStyle] : o.times) {
            for (int s = 0; s < kStyles; ++s) {
                StepTime& t = times[step][s];
                const StepTime& u = byStyle[s];
                t.cleanSum += u.cleanSum;
                t.cleanCount += u.cleanCount;
                t.cleanMax = std::max(t.cleanMax, u.cleanMax);
                if (u.max > t.max) {
                    t.max = u.max;
                    t.maxSeed = u.maxSeed;
                }
            }
        }
        runaway += o.runaway;
        spins += o.spins;
        requests += o.requests;
        failureCount += o.failureCount;
        // Failures are appended unsorted; main sorts them by seed and then cuts them to
        // kKeptFailures.
        failures.insert(failures.end(), o.failures.begin(), o.failures.end());
        // Sorting and cutting after each union keeps the lowest seeds overall. For example, if one
        // worker kept 3 and 9 and another kept 4, the key then holds 3, 4, 9, and only the lowest
        // kExamples survive.
        for (auto& [key, seeds] : o.examples) {
            auto& mine = examples[key];
            mine.insert(mine.end(), seeds.begin(), seeds.end());
            std::sort(mine.begin(), mine.end());
            if (mine.size() > kExamples) mine.resize(kExamples);
        }
    }
};

void printReport(const Tally& t, uint64_t first, uint64_t count, double wall) {
    std::printf("In-order USB soak: seeds %llu..%llu (%llu sessions), %.1f s\n",
                static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + count - 1),
                static_cast<unsigned long long>(count), wall);
    // The session table prints outcome slots 0 to 3 only; the "all" row still sums every slot,
    // including not-run.
    std::printf("\nSessions by logger kind x fault rate (worst operation of the session):\n");
    std::printf("  %-14s %-6s %9s %9s %9s %9s\n", "kind", "rate", "exact", "visible", "SILENT",
                "WRONG");
    std::array<int64_t, kOutcomes> total{};
    for (int s = 0; s < kStyles; ++s) {
        for (int q = 0; q < kRates; ++q) {
            const auto& c = t.sessions[s][q];
            std::printf("  %-14s %-6.3f %9lld %9lld %9lld %9lld\n",
                        headerStyleName(static_cast<HeaderStyle>(s)), faultRates()[q],
                        static_cast<long long>(c[0]), static_cast<long long>(c[1]),
                        static_cast<long long>(c[2]), static_cast<long long>(c[3]));
            for (int k = 0; k < kOutcomes; ++k) total[k] += c[k];
        }
    }
    std::printf("  %-21s %9lld %9lld %9lld %9lld\n", "all", static_cast<long long>(total[0]),
                static_cast<long long>(total[1]), static_cast<long long>(total[2]),
                static_cast<long long>(total[3]));

    std::printf("\nOperations by step:\n");
    std::printf("  %-18s %9s %9s %9s %9s %9s\n", "step", "exact", "visible", "SILENT", "WRONG",
                "not-run");
    // Steps are printed in sessionSteps() order, and any step no session reported is left out.
    for (const auto& step : sessionSteps()) {
        const auto it = t.steps.find(step);
        if (it == t.steps.end()) continue;
        const auto& c = it->second;
        std::printf("  %-18s %9lld %9lld %9lld %9lld %9lld\n", step.c_str(),
                    static_cast<long long>(c[0]), static_cast<long long>(c[1]),
                    static_cast<long long>(c[2]), static_cast<long long>(c[3]),
                    static_cast<long long>(c[4]));
    }

    std::printf(
        "\nCensus by fault kind: what the logger drew, what the program received, and how"
        " it ended\n");
    std::printf(
        "  (received: the program read the report the fault made; for a drop, it was"
        " waiting on the line when the reply would have come; for slow, any reply; for"
        " an unplug, a read or write failed on it)\n");
    std::printf("  %-10s %9s %9s %9s | %9s: %s\n", "fault", "drawn", "happened", "received",
                "sessions", "session ended exact/visible/SILENT/WRONG");
    for (const Fault f : allFaults()) {
        const auto it = t.faults.find(f);
        // A fault kind that was never drawn still gets a row showing zero.
        if (it == t.faults.end()) {
            std::printf("  %-10s %9d\n", faultName(f), 0);
            continue;
        }
        const FaultTally& ft = it->second;
        std::printf(
            "  %-10s %9lld %9lld %9lld | %9lld: %lld/%lld/%lld/%lld\n", faultName(f),
            static_cast<long long>(ft.drawn), static_cast<long long>(ft.happened),
            static_cast<long long>(ft.received), static_cast<long long>(ft.sessions),
            static_cast<long long>(ft.sessionEnd[0]), static_cast<long long>(ft.sessionEnd[1]),
            static_cast<long long>(ft.sessionEnd[2]), static_cast<long long>(ft.sessionEnd[3]));
    }
    std::printf(
        "\n  The step each fault was drawn in ended (exact/visible/SILENT/WRONG/not-run),"
        " by whether the program received the fault:\n");
    for (const Fault f : allFaults()) {
        const auto it = t.faults.find(f);
        if (it == t.faults.end()) continue;
        const FaultTally& ft = it->second;
        // For each fault, the received row is printed before the not-received row.
        for (int rec = 1; rec >= 0; --rec) {
            const auto& c = ft.stepEnd[rec];
            std::printf("  %-10s %-13s %9lld %9lld %9lld %9lld %9lld\n", faultName(f),
                        rec ? "received" : "not received", static_cast<long long>(c[0]),
                        static_cast<long long>(c[1]), static_cast<long long>(c[2]),
                        static_cast<long long>(c[3]), static_cast<long long>(c[4]));
        }
    }

    std::printf(
        "\nMade-up time per step (s): mean and max over sessions that drew no fault; max"
        " over all sessions (its seed)\n");
    std::printf("  %-18s", "step");
    for (int s = 0; s < kStyles; ++s)
        std::printf(" | %-30s", headerStyleName(static_cast<HeaderStyle>(s)));
    std::printf("\n");
    for (const auto& step : sessionSteps()) {
        const auto it = t.times.find(step);
        if (it == t.times.end()) continue;
        std::printf("  %-18s", step.c_str());
        for (int s = 0; s < kStyles; ++s) {
            const StepTime& st = it->second[s];
            // When no clean session ran the step the mean prints as 0, so a 0 here can also mean
            // there was no data.
            const double mean =
                st.cleanCount ? st.cleanSum / static_cast<double>(st.cleanCount) : 0;
            // The cell is formatted into a fixed buffer first, so that it can be padded to 30
            // characters and the style columns line up; snprintf cuts anything beyond 63
            // characters.
            char cell[64];
            std::snprintf(cell, sizeof cell, "%6.2f %6.2f %7.1f (%llu)", mean, st.cleanMax, st.max,
                          static_cast<unsigned long long>(st.maxSeed));
            std::printf(" | %-30s", cell);
        }
        std::printf("\n");
    }

    std::printf("\nRequests in all %lld; runaway sessions %lld; zero-time polls moved on %lld\n",
                static_cast<long long>(t.requests), static_cast<long long>(t.runaway),
                static_cast<long long>(t.spins));
    std::printf("\nWrong and silent operations, a few seeds of each (--story <seed> tells one):\n");
    for (const auto& [key, seeds] : t.examples) {
        std::printf("  %-26s", key.c_str());
        for (const uint64_t seed : seeds)
            std::printf(" %llu", static_cast<unsigned long long>(seed));
        std::printf("\n");
    }
    std::printf("\nSessions wrong or silent: %lld\n", static_cast<long long>(t.failureCount));
    for (const auto& [seed, text] : t.failures) std::printf("\n%s", text.c_str());
}

}  // namespace

// Qt messages are quieted and audit records are thrown away, so that only the report is printed.
// All sessions share a single temporary folder.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QuietMessages quiet;
    AuditRecorder::setWriter([](int, int, const QString&) {});
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }

    // Story mode runs one seed with its story kept, prints the description and every event, and
    // exits 0 whatever the outcome.
    if (argc >= 3 && std::string(argv[1]) == "--story") {
        SessionPlan plan = drawSession(std::strtoull(argv[2], nullptr, 10));
        plan.logger.keepStory = true;
        const SessionResult r = runSession(plan, work.path());
        std::printf("%s\n", r.describe().c_str());
        for (const auto& line : r.story) std::printf("%s\n", qPrintable(line));
        return 0;
    }

    // By default the soak starts at seed 1 and runs 100,000 sessions. An unparsable number reads
    // as 0, and a thread count of 0, given or reported by hardware_concurrency, is raised to 1.
    const uint64_t first = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
    const uint64_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100'000;
    unsigned threads = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10))
                                : std::max(1u, std::thread::hardware_concurrency());
    threads = std::max(1u, threads);

    // fetch_add hands each index to exactly one worker, so each seed from first to first+count-1
    // runs once. done counts finished sessions so that a progress line can go to stderr every
    // 5000.
    std::atomic<uint64_t> next{0};
    std::atomic<uint64_t> done{0};
    std::mutex merge;
    Tally all;
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w) {
        workers.emplace_back([&] {
            Tally mine;
            for (;;) {
                const uint64_t i = next.fetch_add(1);
                if (i >= count) break;
                mine.add(runSession(drawSession(first + i), work.path()));
                const uint64_t n = done.fetch_add(1) + 1;
                if (n % 5000 == 0) {
                    const double s =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                            .count();
                    std::fprintf(stderr, "%llu sessions, %.0f s\n",
                                 static_cast<unsigned long long>(n), s);
                }
            }
            // Each worker merges once, after its loop ends, so the lock is taken only once per
            // thread.
            std::lock_guard lock(merge);
            all.merge(mine);
        });
    }
    for (auto& w : workers) w.join();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Sorting by seed before cutting makes the kept failures the lowest seeds whatever the thread
    // timing. failureCount still counts every one of them.
    std::sort(all.failures.begin(), all.failures.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    if (all.failures.size() > kKeptFailures) all.failures.resize(kKeptFailures);
    printReport(all, first, count, wall);
    // The soak exits 1 when any session ended wrong or silent and 0 otherwise.
    return all.failureCount == 0 ? 0 : 1;
}
