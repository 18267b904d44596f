#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>

#include "devices/com/ComLine.h"

// A serial line on made-up time: bytes put on their way arrive at their time, and time moves
// only when the program waits (waitReadable, sleepUntil), so a read of minutes runs in
// microseconds. What a logger behind the line answers, and when, is the subclass's writeAll.
// Single-threaded, as a logger object uses its line.
class VirtualTimeComLine : public ComLine {
  public:
    bool isOpen() const override { return open_; }
    int32_t readOnce(uint8_t* buffer, int32_t length) override;
    bool waitReadable(Clock::time_point deadline) override;
    bool isHungUp() const override { return hungUp_; }
    void close() override { open_ = false; }
    Clock::time_point now() const override { return now_; }
    void sleepUntil(Clock::time_point until) override { advanceTo(until); }

  protected:
    // 115200 baud, ten bits a byte.
    static constexpr std::chrono::microseconds kByteTime{87};
    // Where every line's clock starts; a trace counts from here.
    static Clock::time_point origin() { return Clock::time_point{} + std::chrono::hours(1); }

    VirtualTimeComLine() = default;
    // Open and not hung up: a request can go out.
    bool carries() const { return open_ && !hungUp_; }
    void arrive(Clock::time_point at, uint8_t byte) { incoming_.emplace(at, byte); }
    void hangUpNow() { hungUp_ = true; }
    // The line hangs up when its clock reaches `at`.
    void hangUpAt(Clock::time_point at) { hangUpAt_ = at; }
    bool hangUpPlanned() const { return hangUpAt_.has_value(); }

  private:
    void advanceTo(Clock::time_point t);

    Clock::time_point now_ = origin();
    std::optional<Clock::time_point> hangUpAt_;
    std::multimap<Clock::time_point, uint8_t> incoming_;  // bytes on their way, by arrival
    bool open_ = true;
    bool hungUp_ = false;
};
