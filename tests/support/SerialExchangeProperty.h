#pragma once

#include <cstdint>
#include <string>

#include "support/FifoComLine.h"

// The property every serial read must keep, whatever the logger and the line do: it ends
// exact (every reading as the logger holds it, the count it reports), or it fails where the user
// sees it with only readings that are the logger's own, from the first on (an exact prefix).
// One run reads a simulated logger of a model and a recording drawn from the seed, over a
// FifoComLine with a fault schedule drawn from the same seed, on made-up time, along the
// program's own path (settings, count, then the download when the settings were read).
struct ExchangeRun {
    enum class Outcome { Exact, FailedWithExactPrefix, Wrong };
    Outcome outcome = Outcome::Wrong;
    int64_t expected = 0;  // readings the logger holds
    int64_t held = 0;      // readings the read kept
    std::string detail;    // what the run was and how it ended, for a failing seed
};

// The serial logger's run of `seed`; `faults` replaces the drawn schedule when given.
ExchangeRun runSerialExchange(uint64_t seed, const FifoComLine::Faults* faults = nullptr);
// The serial faults a seed draws.
FifoComLine::Faults serialFaultsFor(uint64_t seed);

const char* outcomeName(ExchangeRun::Outcome outcome);
