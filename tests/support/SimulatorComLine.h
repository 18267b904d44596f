#pragma once

#include <chrono>
#include <cstdint>
#include <map>

#include "devices/com/ComLine.h"
#include "devices/com/ComLoggerSimulator.h"

// A serial line on made-up time to a ComLoggerSimulator, doing with each request what the
// simulator's serving thread does on a pseudo-terminal (ComLoggerSimulator::serve): the reply at
// once, held back (late groups), one byte at a time, or the line hanging up. A test of the
// exchange's timing rules then runs in microseconds, however long the waits it proves.
// Single-threaded, as a logger object uses its line.
class SimulatorComLine : public ComLine {
  public:
    explicit SimulatorComLine(ComLoggerSimulator& logger);

    bool isOpen() const override { return open_; }
    int32_t readOnce(uint8_t* buffer, int32_t length) override;
    bool waitReadable(Clock::time_point deadline) override;
    bool isHungUp() const override { return hungUp_; }
    int32_t writeAll(const uint8_t* buffer, int32_t length,
                     std::chrono::milliseconds timeout) override;
    void close() override { open_ = false; }
    Clock::time_point now() const override { return now_; }
    void sleepUntil(Clock::time_point until) override {
        if (until > now_) now_ = until;
    }

  private:
    ComLoggerSimulator& logger_;
    Clock::time_point now_;
    std::multimap<Clock::time_point, uint8_t> incoming_;  // bytes on their way, by arrival
    bool open_ = true;
    bool hungUp_ = false;
};
