#pragma once

#include <chrono>
#include <optional>

// The account of one USB connection's requests and replies. A logger works through its requests
// one at a time, in order; a reply whose header leaves the command, sub-command and address 0
// names no request and is tied to its request only by timing. So every report that arrives is
// counted against the requests sent: the awaited reply, the late reply of a request that went
// unanswered, or input that nothing accounts for (a copy, a straggler), which shows that some
// reply taken by timing may have been another request's.
//
// The rules:
// - A request whose reply did not come (or was refused) leaves that reply owed: before the next
//   request the line is settled (quiet for the reply time limit), so the owed reply cannot pass
//   for the next one's. One that never came in the settling is given up.
// - While a reply is given up, it may still come, ahead of the next request's own (the logger
//   answers in order): the first reply taken by timing then counts only once the line has stayed
//   quiet after it (doubtCheck); a report arriving then shows the exchange out of step.
// - Before an operation's replies taken by timing are accepted, the line must stay quiet after
//   the last of them for the learned bound (quietWindow); a report arriving then, or an
//   unaccounted report before a request, marks the operation out of step.
// - A report whose header names another request, from a logger known to name its replies, is
//   harmless: every reply taken from such a logger named its own request.
//
// The ledger does no I/O and reads no clock: UsbDevice passes the times.
class UsbReplyLedger {
  public:
    using Clock = std::chrono::steady_clock;
    using ms = std::chrono::milliseconds;

    // A new connection: nothing owed, nothing learned.
    void reset();

    // An operation (a block read, a download, a write) begins: out of step only by what it sees.
    void beginOperation() { outOfStep_ = false; }
    bool outOfStep() const { return outOfStep_; }

    void requestSent(Clock::time_point at) { lastRequest_ = at; }
    // The awaited reply was taken at `at`; `named`: its header named its own request.
    void replyTaken(Clock::time_point at, bool named);
    // The awaited reply did not come in time, or was refused: it may still come.
    void replyMissing() { ++owed_; }
    // A report arrived that no wait asked for: before a request (drained) or while the line
    // had to stay quiet (`checking`). `harmless`: it names another request of a logger known
    // to name its replies.
    void strayArrived(bool harmless, bool checking);
    // A reply taken is known to have been another request's: the operation fails, and the line
    // is settled before the next request.
    void markOutOfStep();

    // Whether the line must be settled before the next request, and the settling waited out.
    bool mustSettle() const { return owed_ > 0; }
    void settled();

    // Whether the reply just taken needs doubtCheck before it counts.
    bool inDoubt() const { return givenUp_ > 0; }
    // The doubt check passed: every request so far is accounted for.
    void believed() { givenUp_ = 0; }

    // Whether a reply taken by timing since the last quiet check is still unconfirmed.
    bool unconfirmed() const { return unconfirmed_; }
    // The line stayed quiet for the window: every reply taken so far counts.
    void confirmed() { unconfirmed_ = false; }

    // How long the line must stay quiet after a reply: half as long again as the worst latency
    // seen plus `margin`, within the reply time limit; for a reply in doubt, at least half as
    // long again as that reply took.
    ms quietWindow(ms replyTimeout, ms margin) const;
    ms doubtWindow(ms replyTimeout, ms margin) const;

    ms worstLatency() const { return worst_; }

  private:
    std::optional<Clock::time_point> lastRequest_;
    ms worst_{0};
    ms lastLatency_{0};
    int owed_ = 0;
    int givenUp_ = 0;
    bool outOfStep_ = false;
    bool unconfirmed_ = false;
};
