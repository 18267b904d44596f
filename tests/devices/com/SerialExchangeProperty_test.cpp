// Every serial read ends exact or visibly failed with an exact prefix, for a few hundred seeded
// schedules of logger and line faults, on made-up time (tests/soak runs many thousands).
#include "support/SerialExchangeProperty.h"

#include <gtest/gtest.h>

#include "support/QuietMessages.h"

TEST(SerialExchangeProperty, EveryReadIsExactOrVisiblyFailedWithAnExactPrefix) {
    const QuietMessages quiet;
    int exact = 0;
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        const ExchangeRun run = runSerialExchange(seed);
        ASSERT_NE(run.outcome, ExchangeRun::Outcome::Wrong) << run.detail;
        if (run.outcome == ExchangeRun::Outcome::Exact) ++exact;
    }
    // The schedules are not all hopeless: most reads come through.
    EXPECT_GT(exact, 150);
}
