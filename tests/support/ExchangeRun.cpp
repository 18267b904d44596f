/*
 * Names each ExchangeRun outcome for a run's report; a value outside the enum gives "?".
 */
#include "support/ExchangeRun.h"

const char* outcomeName(ExchangeRun::Outcome outcome) {
    switch (outcome) {
        case ExchangeRun::Outcome::Exact:
            return "exact";
        case ExchangeRun::Outcome::FailedWithExactPrefix:
            return "failed visibly, exact prefix";
        case ExchangeRun::Outcome::Wrong:
            return "WRONG";
    }
    return "?";
}
