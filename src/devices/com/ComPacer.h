#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "devices/com/ComTiming.h"

// When a request may go out on one serial connection, how long the line must stay quiet before
// a reply is believed, and what the logger's pace is. A serial logger's replies carry nothing
// that names their request, and a logger works through its requests one at a time, in order: a
// reply is tied to its request by keeping exactly one request outstanding at a time, by
// accounting for every byte that arrives, and by content where counting cannot tell (a reply
// byte for byte the same as the one taken before it is a copy, or that reply asked again).
//
// The pace is the logger's usual latency, from a request to the first byte of its reply,
// learned from the replies of the connection. One outlier never sets it: it is the second
// slowest of the last few replies (the fastest while fewer than three are known). The arrival
// of the rest of a reply is judged by the gaps between its bytes, never counted as latency.
//
// Where an exchange may be out of step (a reply refused or missing, input nobody asked for, a
// request asked again), the line settles before the next request: everything arriving is
// discarded until it has been quiet for quietFor() after the last request and the last byte. A
// reply after such a moment, and the last reply of a read, are believed only once the line has
// stayed as quiet after them. A reply in a run where nothing went wrong is believed once it is
// whole and its pause has passed.
//
// The pacer does no I/O and reads no clock: the caller passes the times (ComDevice does the
// I/O under its port lock; tests pass made-up times).
class ComPacer {
  public:
    using Clock = std::chrono::steady_clock;
    using ms = std::chrono::milliseconds;

    explicit ComPacer(const ComTiming& timing = ComTiming::standard()) : timing_(timing) {}

    void setTiming(const ComTiming& timing) { timing_ = timing; }
    // Forgets what was learned: a new connection.
    void reset();

    // A reply taken as its own request's began `latency` after that request.
    void replyBegan(ms latency);
    // The logger's usual latency (0 before any reply).
    ms pace() const;
    // How long the line must stay quiet to show that nothing more is on its way: half as long
    // again as the pace, never less than `pause`, plus the margin.
    ms quietFor(ms pause) const;

    // A request went out.
    void requestSent(Clock::time_point at);
    // Input arrived (a reply, part of one, a copy, a late one or a stray byte).
    void bytesArrived(Clock::time_point at);
    Clock::time_point lastRequest() const { return lastRequest_.value_or(Clock::time_point{}); }
    Clock::time_point lastByte() const { return lastByte_.value_or(Clock::time_point{}); }

    // A reply was believed: what it was and what asked for it, so that a copy of it can be known.
    void replyBelieved(std::vector<uint8_t> reply, std::vector<uint8_t> request);
    // The replies believed last, oldest first (a copy may come late, after later replies).
    struct Believed {
        std::vector<uint8_t> reply;
        std::vector<uint8_t> request;
    };
    const std::deque<Believed>& recent() const { return recent_; }
    // Whether `reply` is byte for byte one of the recent replies.
    bool isRecent(std::span<const uint8_t> reply) const;
    // Whether `reply` to `request` may be a late copy of a reply to another request: it is the
    // same as a recent reply of another request, and neither that request nor the same request
    // asked again just now brought these bytes before.
    bool mayBeCopy(std::span<const uint8_t> reply, std::span<const uint8_t> request) const;
    // A request got nothing within the latency limit: its reply may still come, late, and every
    // reply after it may be one request behind. From then on a reply set aside is never taken
    // on the strength of its request asked again.
    void replyMissing() { ++missing_; }
    // The line has been quiet at `now` for twice the latency limit after the last request and
    // the last byte: whatever went missing will not come any more.
    void quietSince(Clock::time_point now);
    // Such a reply was set aside and its request is asked again: the same bytes then are its own,
    // if they come alone and the line stays quiet after them for the latency limit, and no reply
    // of the connection ever went missing.
    void setAside(std::vector<uint8_t> reply, std::vector<uint8_t> request);
    // Whether `request` asks again for a reply set aside.
    bool confirming(std::span<const uint8_t> request) const;

    // The exchange may be out of step: the line settles before the next request, and the next
    // reply is believed only after a long quiet (doubtful).
    void outOfStep();
    bool mustSettle() const { return unsettled_; }
    // When the line counts as settled: quietFor after the last request and the last byte (the
    // latency limit at least, before a reply set aside is asked again).
    Clock::time_point settlesAt(ms pause) const;
    // The line fell silent long enough.
    void settled() { unsettled_ = false; }
    // Whether the next reply needs the long quiet before it is believed.
    bool doubtful() const { return doubtful_; }

  private:
    static constexpr std::size_t kPaceWindow = 5;

    ComTiming timing_;
    std::deque<ms> latencies_;  // the last few, oldest first
    std::optional<Clock::time_point> lastRequest_;
    std::optional<Clock::time_point> lastByte_;
    static constexpr std::size_t kRecentReplies = 8;
    std::deque<Believed> recent_;
    std::optional<Believed> setAside_;
    int missing_ = 0;
    bool unsettled_ = false;
    bool doubtful_ = false;
};
