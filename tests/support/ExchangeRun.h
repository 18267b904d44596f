#pragma once

#include <cstdint>
#include <string>

// The property every read must keep, whatever the logger and the line do: it ends exact (every
// reading as the logger holds it, the count it reports), or it fails where the user sees it with
// only readings that are the logger's own, from the first on (an exact prefix).
struct ExchangeRun {
    enum class Outcome { Exact, FailedWithExactPrefix, Wrong };
    Outcome outcome = Outcome::Wrong;
    int64_t expected = 0;  // readings the logger holds
    int64_t held = 0;      // readings the read kept
    std::string detail;    // what the run was and how it ended, for a failing seed
};

const char* outcomeName(ExchangeRun::Outcome outcome);
