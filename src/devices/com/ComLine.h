#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

// What the serial logger code needs of a line: non-blocking reads, a wait for input up to a
// deadline, whole writes, and the time. ComPort is the real one (a tty, the steady clock); a
// test may put a line of its own with a clock of its own under a logger object, so that the
// pauses and time limits of the exchange run on made-up time.
class ComLine {
  public:
    using Clock = std::chrono::steady_clock;

    virtual ~ComLine() = default;

    virtual bool isOpen() const = 0;
    // The descriptor of a line that has one, -1 otherwise.
    virtual int handle() const { return -1; }
    // One non-blocking read: the count, 0 when nothing is pending, negative on an error (or when
    // the line hung up).
    virtual int32_t readOnce(uint8_t* buffer, int32_t length) = 0;
    // Waits until input is pending or `deadline` passes: false on time-out, on an error or when
    // the line hung up.
    virtual bool waitReadable(Clock::time_point deadline) = 0;
    // Whether the line hung up: nothing will come or go any more.
    virtual bool isHungUp() const = 0;
    // Writes all bytes, waiting for room up to `timeout`: the count written, negative on an error
    // before any byte.
    virtual int32_t writeAll(const uint8_t* buffer, int32_t length,
                             std::chrono::milliseconds timeout) = 0;
    virtual void close() = 0;

    // The line's time and a pause on it.
    virtual Clock::time_point now() const { return Clock::now(); }
    virtual void sleepUntil(Clock::time_point until) {
        if (now() < until) std::this_thread::sleep_until(until);
    }
};
