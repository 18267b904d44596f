#pragma once

#include <chrono>
#include <cstdint>

#include "devices/com/ComLoggerSimulator.h"
#include "support/VirtualTimeComLine.h"

// A serial line on made-up time to a ComLoggerSimulator, doing with each request what the
// simulator's serving thread does on a pseudo-terminal (ComLoggerSimulator::serve): the reply at
// once, held back (late groups), one byte at a time, or the line hanging up. A test of the
// exchange's timing rules then runs in microseconds, however long the waits it proves.
class SimulatorComLine : public VirtualTimeComLine {
  public:
    explicit SimulatorComLine(ComLoggerSimulator& logger);

    int32_t writeAll(const uint8_t* buffer, int32_t length,
                     std::chrono::milliseconds timeout) override;

  private:
    ComLoggerSimulator& logger_;
};
