#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devices/com/ComTiming.h"

// When a request may go out on one serial connection. The logger's replies carry nothing that
// names their request, so a reply is tied to its request only by this rule: no request goes out
// while a reply to an earlier request may still arrive. A fixed quiet period cannot hold it for a
// logger slower than the period; the pacer learns instead how slow the logger is.
//
// It keeps the worst time seen on the connection from a request to a byte of input after it
// (any byte answers the last request or an earlier one, so this never overstates the worst
// latency). From it follows the bound: how long after a request its reply may still come, half
// as long again as the worst latency plus a margin, never less than the protocol's own wait. A
// reply is waited for up to the bound. After a reply that did not come whole the line is
// unsettled: it settles once nothing has arrived and nothing has been sent for the bound.
//
// A reply that never came may still come, as late as the ceiling of ComTiming (the longest any
// reply is taken to take). The same request may be sent again at once, as its reply is the
// same; but the reply to that retry may be the first one's, with the retry's own still on its
// way. So after a missing reply, a reply is believed only once the line has settled after it
// and the ceiling has passed since the last copy of its request went out, and no other request
// goes out before the ceiling has passed since the missing one. A logger whose worst latency
// needs a bound beyond the ceiling cannot be read soundly: the operation fails instead.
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
    // How long after a request its reply may still arrive; `base` is the protocol's own wait
    // (pause and first-byte wait) for this kind of request.
    ms bound(ms base) const;
    // Whether the bound can be waited out at all.
    bool withinCeiling(ms base) const { return bound(base) <= timing_.latencyCeiling; }

    // A request went out.
    void requestSent(Clock::time_point at, std::span<const uint8_t> request);
    // Input arrived (a reply, part of one, a late one or a stray byte).
    void bytesArrived(Clock::time_point at);
    // The last request's reply did not come whole: it, or the rest of it, may still arrive.
    void replyMissing();
    // A whole reply came but was refused (garbled): the line may be out of step, so it settles
    // before the next request.
    void replyRefused() { unsettled_ = true; }
    // A reply came whole for the last request. When a copy of that request went unanswered
    // before, the reply may be that copy's: the line must then settle (settlesAt) before the
    // reply is believed; answers whether it must.
    bool replyCame(Clock::time_point lastByte);

    // Whether the line must settle before `next` goes out: it is unsettled, or a missing reply
    // may still come and `next` is another request than the one that went unanswered.
    bool mustSettleBefore(std::span<const uint8_t> next, Clock::time_point now) const;
    // When the line counts as settled before `next` (none: before believing a reply): the bound
    // after the last request and the last byte, and not before a missing reply's ceiling unless
    // `next` is a copy of that request.
    Clock::time_point settlesAt(ms base, std::optional<std::span<const uint8_t>> next) const;
    // The line fell silent long enough at `now`.
    void settled(Clock::time_point now);

  private:
    ComTiming timing_;
    ms worst_{0};
    std::optional<Clock::time_point> lastRequest_;
    std::optional<Clock::time_point> lastByte_;
    std::vector<uint8_t> lastRequestBytes_;
    // The request whose reply went missing, and until when that reply may still arrive.
    std::vector<uint8_t> missingRequest_;
    std::optional<Clock::time_point> stragglerUntil_;
    bool unsettled_ = false;
};
