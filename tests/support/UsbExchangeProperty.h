#pragma once

#include <cstdint>

#include "support/ExchangeRun.h"
#include "support/FifoHidTransport.h"

// The USB read's property (ExchangeRun): one run reads a simulated logger holding a recording
// drawn from the seed, over a FifoHidTransport with a fault schedule drawn from the same seed, on
// made-up time with the protocol's own pauses and time limit, along the program's path: the
// configuration and statistics at plug-in, then a re-read of both and the download (when the
// configuration was read). Each read that is accepted must be the logger's own: configuration
// and statistics as a fault-free read finds them, every reading; one that fails must say so.
ExchangeRun runUsbExchange(uint64_t seed, const FifoHidTransport::Faults* faults = nullptr);
// The USB faults a seed draws.
FifoHidTransport::Faults usbFaultsFor(uint64_t seed);
