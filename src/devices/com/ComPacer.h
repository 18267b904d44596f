#pragma once

#include <chrono>
#include <optional>

#include "devices/com/ComTiming.h"

// When a request may go out on one serial connection, and when a reply may be believed. A
// serial logger's replies carry nothing that names their request, and a logger works through
// its requests one at a time, in order: a reply is tied to its request only by keeping exactly
// one request outstanding at a time and by accounting for every byte that arrives.
//
// The pacer keeps the worst time seen on the connection from a request to a byte of input after
// it. From it follows the bound: half as long again as the worst latency plus a margin, never
// less than the protocol's own wait. A reply is waited for up to the bound (of the pause and the
// first-byte wait); once it has come whole, the line must stay quiet for the bound (of the
// pause) before the reply is believed and before anything else goes out: a byte arriving then
// (a copy of the reply, the rest of a longer one, a reply that was owed to an earlier request)
// shows that the exchange is out of step, and the reply is refused.
//
// A reply that did not come, or an exchange found out of step, leaves the last request's reply
// owed: it may still come, as late as the ceiling of ComTiming after that request. Nothing goes
// out, not even a copy of the same request, until the ceiling has passed and the line has been
// quiet for the bound: whatever arrives meanwhile is the owed reply and is discarded. A logger
// whose worst latency needs a bound beyond the ceiling cannot be read soundly: the operation
// fails instead.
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

    // The worst time from a request to its reply seen so far (0 before any).
    ms worstLatency() const { return worst_; }
    // How long after a request its reply may still arrive, and how long the line must stay
    // quiet after a reply before it is believed; `base` is the protocol's own wait.
    ms bound(ms base) const;
    // Whether the bound can be waited out at all.
    bool withinCeiling(ms base) const { return bound(base) <= timing_.latencyCeiling; }

    // A request went out.
    void requestSent(Clock::time_point at);
    // Input arrived (a reply, part of one, a late one or a stray byte): `count` bytes.
    void bytesArrived(Clock::time_point at, std::size_t count = 1);
    // The last request's reply did not come: it (or another owed one) may still arrive, up to
    // the ceiling after the last request. Unless at least `least` bytes (a whole reply's worth)
    // arrive by then, it counts as never seen (unansweredSince).
    void replyOwed(std::size_t least = 1);
    // A reply came but was refused (cut short, garbled, of another kind, or followed by more
    // input): it may have been a late reply to an earlier request, with this one's own still to
    // come. Owed, and this request counts as never answered until a reply is believed.
    void replyRefused();
    // When the oldest request went out whose reply never showed: an owed reply's window passed
    // without a byte. The next reply may then be that request's, from a logger slower than the
    // ceiling, with its copy's own reply still to come as late again: a reply is believed only
    // once the line has been quiet after it half as long again as it took from this request
    // (quietAfter). Input that comes moves it on to the last request sent after it (under the
    // first reading of that input, that request's reply has not come); a believed reply (one the
    // line stayed quiet after for that long) clears it.
    std::optional<Clock::time_point> unansweredSince() const { return unansweredSince_; }
    // How long the line must stay quiet after a whole reply whose last byte came at `lastByte`,
    // before it is believed; `since` is unansweredSince() as it was when the request went out.
    ms quietAfter(ms pause, Clock::time_point lastByte,
                  std::optional<Clock::time_point> since) const;

    // A reply was believed: every request so far is accounted for.
    void replyBelieved() { unansweredSince_.reset(); }

    // Whether the line must settle (settlesAt) before the next request.
    bool mustSettle() const { return unsettled_ || owedUntil_.has_value(); }
    // When the line counts as settled: the bound after the last request and the last byte, and
    // not before an owed reply's ceiling.
    Clock::time_point settlesAt(ms base) const;
    // The line fell silent long enough at `now`.
    void settled(Clock::time_point now);

  private:
    ComTiming timing_;
    ms worst_{0};
    std::optional<Clock::time_point> lastRequest_;
    std::optional<Clock::time_point> lastByte_;
    // Until when a reply owed to an earlier request may still arrive.
    std::optional<Clock::time_point> owedUntil_;
    std::optional<Clock::time_point> owedSince_;  // the request the owed window began with
    std::size_t owedLeast_ = 1;                   // bytes that would show the owed reply came
    std::size_t owedBytes_ = 0;                   // bytes since the owed window began
    std::optional<Clock::time_point> unansweredSince_;
    bool unsettled_ = false;
};
