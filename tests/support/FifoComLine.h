#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/VirtualTimeComLine.h"

// A serial line on made-up time with a logger behind it that works as a logger's
// microcontroller does: it takes the requests one at a time, in the order they arrived, and
// begins to work on the next only once the reply to the one before has been fully sent. What it
// answers comes from `answer` (a ComLoggerSimulator's replyTo); how and when it answers from a
// fault schedule drawn from a seed: delays from nothing to beyond any wait, isolated and
// repeated late replies, copies of a reply, replies that never come, replies split by pauses,
// replies written one byte at a time, stray bytes, and the line hanging up.
class FifoComLine : public VirtualTimeComLine {
  public:
    using Answer = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& request)>;
    using ms = std::chrono::milliseconds;

    // How the logger misbehaves, drawn per seed (random()) or set by hand.
    struct Faults {
        ms delay{20};            // every reply this long after the logger turns to it
        ms jitter{0};            // plus up to this much more, at random
        double lateShare = 0;    // this share of the replies comes lateBy later still
        ms lateAtMost{0};        // a late reply's extra delay, up to this
        double dropShare = 0;    // this share of the requests is never answered
        double copyShare = 0;    // this share of the replies is sent twice
        ms copyGapAtMost{0};     // the copy follows within this
        double splitShare = 0;   // this share of the replies comes in pieces
        ms splitPauseAtMost{0};  // pauses between the pieces up to this
        bool oneByteWrites = false;
        ms byteGapAtMost{0};            // one byte at a time, up to this apart
        double strayShare = 0;          // after this share of the requests a few stray bytes arrive
        std::optional<ms> hangUpAfter;  // the line hangs up this long after the first request

        // A schedule drawn from `seed`, a logger's and a line's habits: most answer promptly,
        // some are slow throughout, some now and then late, some repeat or lose replies; the
        // copies of a reply follow it within `copyGapLimit`.
        static Faults random(uint64_t seed, ms ceiling, ms copyGapLimit);
        std::string describe() const;
    };

    FifoComLine(Answer answer, Faults faults, uint64_t seed);

    int32_t writeAll(const uint8_t* buffer, int32_t length, ms timeout) override;

    // What the line carried, for a failing seed's report.
    int requests() const { return requests_; }
    int repliesSent() const { return replies_; }

  private:
    // Puts bytes on their way from `at`; answers when the last one arrives.
    Clock::time_point schedule(Clock::time_point at, const std::vector<uint8_t>& bytes,
                               bool oneByte);
    Clock::time_point sendReply(Clock::time_point start, const std::vector<uint8_t>& reply);
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }
    ms upTo(ms limit);

    Answer answer_;
    Faults faults_;
    std::mt19937_64 random_;
    Clock::time_point busyUntil_ = origin();  // the logger has sent everything it began
    int requests_ = 0;
    int replies_ = 0;
};
