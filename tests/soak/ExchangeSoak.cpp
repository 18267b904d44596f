// The exchange soak: runs the read property (support/SerialExchangeProperty,
// support/UsbExchangeProperty) over many seeds and counts the outcomes.
// Usage: quillmere_exchange_soak [usb] [first-seed] [seeds]
//        quillmere_exchange_soak [usb] slow
// Exits non-zero when any seed ends otherwise than exact or visibly failed with an exact prefix,
// and names each such seed so that it can be replayed.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/SerialExchangeProperty.h"
#include "support/UsbExchangeProperty.h"

namespace {

using Run = std::function<ExchangeRun(uint64_t seed, std::chrono::milliseconds* delay)>;

// Every reply the same time late, in 10 ms steps: the largest delay up to which every step reads
// exactly, for a few recordings.
int slow(const char* name, const Run& run, int upToMs) {
    long long largest = -1;
    int wrong = 0, exactBeyond = 0;
    bool gap = false;
    for (int step = 0; step <= upToMs; step += 10) {
        std::chrono::milliseconds delay(step);
        bool exact = true;
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            const ExchangeRun result = run(seed, &delay);
            exact = exact && result.outcome == ExchangeRun::Outcome::Exact;
            if (result.outcome == ExchangeRun::Outcome::Wrong) {
                ++wrong;
                std::printf("%s\n", result.detail.c_str());
            }
        }
        if (exact && !gap) largest = step;
        if (exact && gap) ++exactBeyond;
        if (!exact) gap = true;
    }
    std::printf(
        "%s: a logger late by the same delay on every reply reads exactly up to %lld ms; "
        "beyond, %d steps of 10 ms read exactly again, %d reads wrong\n",
        name, largest, exactBeyond, wrong);
    return wrong == 0 ? 0 : 1;
}

int soak(const char* name, const Run& run, uint64_t first, uint64_t seeds) {
    int exact = 0, failed = 0, wrong = 0;
    for (uint64_t seed = first; seed < first + seeds; ++seed) {
        const ExchangeRun result = run(seed, nullptr);
        switch (result.outcome) {
            case ExchangeRun::Outcome::Exact:
                ++exact;
                break;
            case ExchangeRun::Outcome::FailedWithExactPrefix:
                ++failed;
                break;
            case ExchangeRun::Outcome::Wrong:
                ++wrong;
                std::printf("%s\n", result.detail.c_str());
                break;
        }
    }
    std::printf(
        "%s: %llu seeds from %llu: %d exact, %d failed visibly with an exact prefix, "
        "%d wrong\n",
        name, static_cast<unsigned long long>(seeds), static_cast<unsigned long long>(first), exact,
        failed, wrong);
    return wrong == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!std::getenv("QUILLMERE_FIFO_TRACE"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int arg = 1;
    const bool usb = argc > arg && std::string(argv[arg]) == "usb";
    if (usb) ++arg;
    const Run run = usb ? Run([](uint64_t seed, std::chrono::milliseconds* delay) {
        if (!delay) return runUsbExchange(seed);
        FifoHidTransport::Faults faults;
        faults.delay = *delay;
        return runUsbExchange(seed, &faults);
    })
                        : Run([](uint64_t seed, std::chrono::milliseconds* delay) {
                              if (!delay) return runSerialExchange(seed);
                              FifoComLine::Faults faults;
                              faults.delay = *delay;
                              return runSerialExchange(seed, &faults);
                          });
    const char* name = usb ? "usb" : "serial";
    if (argc > arg && std::string(argv[arg]) == "slow") return slow(name, run, usb ? 3000 : 8000);
    const uint64_t first = argc > arg ? std::strtoull(argv[arg], nullptr, 10) : 1;
    const uint64_t seeds = argc > arg + 1 ? std::strtoull(argv[arg + 1], nullptr, 10) : 20000;
    return soak(name, run, first, seeds);
}
