#pragma once

#include <cstdint>
#include <string>

#include "support/ExchangeRun.h"
#include "support/FifoComLine.h"

// The serial read's property (ExchangeRun): one run reads a simulated logger of a model and a
// recording drawn from the seed, over a FifoComLine with a fault schedule drawn from the same
// seed, on made-up time, along the program's own path (settings, count, then the download when
// the settings were read).
// The serial logger's run of `seed`; `faults` replaces the drawn schedule when given.
ExchangeRun runSerialExchange(uint64_t seed, const FifoComLine::Faults* faults = nullptr);
// The serial faults a seed draws.
FifoComLine::Faults serialFaultsFor(uint64_t seed);
