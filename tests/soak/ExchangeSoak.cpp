// The exchange soak: runs the read property (support/SerialExchangeProperty) over many seeds and
// counts the outcomes. Usage: quillmere_exchange_soak [first-seed] [seeds]
// Exits non-zero when any seed ends otherwise than exact or visibly failed with an exact prefix,
// and names each such seed so that it can be replayed.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "support/SerialExchangeProperty.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!std::getenv("QUILLMERE_FIFO_TRACE"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    if (argc > 1 && std::string(argv[1]) == "slow") {
        // Every reply the same time late, in 10 ms steps: the largest delay up to which every
        // step reads exactly, for a few recordings and models.
        long long largest = -1;
        int wrong = 0, exactBeyond = 0;
        bool gap = false;
        for (int delay = 0; delay <= 8000; delay += 10) {
            FifoComLine::Faults faults;
            faults.delay = std::chrono::milliseconds(delay);
            bool exact = true;
            for (uint64_t seed = 1; seed <= 5; ++seed) {
                const ExchangeRun run = runSerialExchange(seed, &faults);
                exact = exact && run.outcome == ExchangeRun::Outcome::Exact;
                if (run.outcome == ExchangeRun::Outcome::Wrong) {
                    ++wrong;
                    std::printf("%s\n", run.detail.c_str());
                }
            }
            if (exact && !gap) largest = delay;
            if (exact && gap) ++exactBeyond;
            if (!exact) gap = true;
        }
        std::printf(
            "serial: a logger late by the same delay on every reply reads exactly up to "
            "%lld ms; beyond, %d steps of 10 ms read exactly again, %d reads wrong\n",
            largest, exactBeyond, wrong);
        return wrong == 0 ? 0 : 1;
    }
    const uint64_t first = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1;
    const uint64_t seeds = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20000;
    std::map<std::string, int> reasons;
    int exact = 0, failed = 0, wrong = 0;
    for (uint64_t seed = first; seed < first + seeds; ++seed) {
        const ExchangeRun run = runSerialExchange(seed);
        switch (run.outcome) {
            case ExchangeRun::Outcome::Exact:
                ++exact;
                break;
            case ExchangeRun::Outcome::FailedWithExactPrefix:
                ++failed;
                break;
            case ExchangeRun::Outcome::Wrong:
                ++wrong;
                std::printf("%s\n", run.detail.c_str());
                break;
        }
    }
    std::printf(
        "serial: %llu seeds from %llu: %d exact, %d failed visibly with an exact prefix, "
        "%d wrong\n",
        static_cast<unsigned long long>(seeds), static_cast<unsigned long long>(first), exact,
        failed, wrong);
    return wrong == 0 ? 0 : 1;
}
