#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "devices/usb/HidTransport.h"
#include "devices/usb/UsbLoggerSimulator.h"

// A HID connection on made-up time to a USB logger that works as a logger's microcontroller
// does: it takes the requests one at a time, in the order they arrived, and turns to the next
// only once it has sent everything for the one before. What it answers comes from a
// UsbLoggerSimulator (receive); how and when from a fault schedule drawn from a seed: delays from
// nothing to beyond the reply time limit, isolated and repeated late replies, copies of a reply
// (late ones too, after the next request went out), replies that never come, replies whose
// header is all zeros (they name no request), stray reports, and unplugging.
//
// Time moves only when the program waits (a read's time limit, sleepUntil): a read of minutes
// runs in microseconds. Single-threaded, as a logger object uses its connection.
class FifoHidTransport : public HidTransport {
  public:
    using ms = std::chrono::milliseconds;

    struct Faults {
        ms delay{5};           // every reply this long after the logger turns to it
        ms jitter{0};          // plus up to this much more, at random
        double lateShare = 0;  // this share of the replies comes up to lateAtMost later still
        ms lateAtMost{0};
        double dropShare = 0;           // this share of the requests is never answered
        double copyShare = 0;           // this share of the replies is sent twice
        ms copyGapAtMost{0};            // the copy follows within this
        double anonymousShare = 0;      // this share of the replies has a header of zeros
        double strayShare = 0;          // after this share of the requests a stray report arrives
        std::optional<ms> unplugAfter;  // unplugged this long after the first request

        // A schedule drawn from `seed` for a logger whose replies are waited for up to
        // `replyTimeout`, with the line kept quiet at least `quietMargin` after replies: most
        // answer promptly, some are slow throughout, some now and then late (beyond the limit
        // too), some repeat or lose replies, some name no request.
        static Faults random(uint64_t seed, ms replyTimeout, ms quietMargin);
        std::string describe() const;
    };

    FifoHidTransport(std::shared_ptr<UsbLoggerSimulator> logger, Faults faults, uint64_t seed);

    int32_t write(const uint8_t* data, std::size_t length) override;
    int32_t read(uint8_t* buffer, std::size_t capacity, int timeoutMs) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool isUnplugged() const override { return unplugged_; }
    void markUnplugged() override { unplugged_ = true; }
    Clock::time_point now() const override { return now_; }
    void sleepUntil(Clock::time_point until) override { advanceTo(until); }

    int requests() const { return requests_; }

    // `reply` as a logger that names no request sends it: command, sub-command and address 0,
    // its length field, payload and total length kept, summed again. A report that is not a
    // well-framed packet is returned as it is.
    static std::vector<uint8_t> anonymous(const std::vector<uint8_t>& reply);

  private:
    void advanceTo(Clock::time_point t);
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }
    ms upTo(ms limit);

    std::shared_ptr<UsbLoggerSimulator> logger_;
    Faults faults_;
    std::mt19937_64 random_;
    Clock::time_point now_;
    Clock::time_point busyUntil_;  // the logger has sent everything it began
    std::optional<Clock::time_point> unplugAt_;
    std::multimap<Clock::time_point, std::vector<uint8_t>> incoming_;  // reports by arrival
    bool open_ = true;
    bool unplugged_ = false;
    int requests_ = 0;
};
