#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <vector>

// The account of one USB connection's replies, for telling a reply from a copy: what each
// recent reply taken was (its length field and payload: a copy is the same whether its header
// was kept or zeroed) and which request it answered, and how long the logger has lately taken
// to answer.
//
// The ledger does no I/O and reads no clock: UsbDevice passes the times.
class UsbReplyLedger {
  public:
    using ms = std::chrono::milliseconds;
    using Clock = std::chrono::steady_clock;

    // A request as its header names it: command, sub-command and address.
    struct Request {
        uint8_t command = 0;
        uint8_t subCommand = 0;
        uint16_t address = 0;
        bool operator==(const Request&) const = default;
    };

    // A new connection: nothing taken, nothing learned.
    void reset();

    // A reply was taken for `request`, `latency` after the wait for it began (after the pauses
    // of the protocol, which are ours and not the logger's). `content`: the reply from its
    // length field up to its checksum.
    void taken(const Request& request, std::span<const uint8_t> content, ms latency);

    // The request went out at `at`.
    void asked(const Request& request, Clock::time_point at);
    // Whether the same request went out within `window` before `now`: its reply, late or
    // copied, may still come, and its header names this request as well as the logger's answer
    // now would.
    bool askedLately(const Request& request, Clock::time_point now, ms window) const;

    // Whether `content` is that of a recent reply taken for a request other than `request`:
    // then the report is a copy, or the logger's answer is the same as to another request.
    bool sameAsAnother(const Request& request, std::span<const uint8_t> content) const;

    // The request was asked `extra` times more than the reply taken for it: as many answers,
    // the same as that reply, may still come, ahead of any later request's (the logger answers
    // in order). Once a reply to another request is taken, none of them can come any more.
    void owe(const Request& request, std::span<const uint8_t> content, int extra);
    // A reply was taken for `request`: what earlier requests owed can no longer come.
    void replied(const Request& request);
    // Whether `content` is such an answer still owed; it is then no longer owed.
    bool settleOwed(std::span<const uint8_t> content);

    // How long the logger usually takes: the second slowest of the last eight replies (the
    // slowest while fewer than three are known; none before the first). One late reply does
    // not set it.
    ms pace() const;
    // The slowest of the last few replies (none before the first).
    ms slowest() const;
    // How long a reply may still take from this logger: half as long again as the pace, plus
    // `margin`, within `limit`.
    ms quietWindow(ms limit, ms margin) const;

    // The content of a reply as received: from its length field up to its checksum. Empty when
    // the report is shorter than a packet.
    static std::span<const uint8_t> contentOf(std::span<const uint8_t> report);

  private:
    struct Entry {
        Request request;
        std::vector<uint8_t> content;
    };
    static constexpr std::size_t kRemembered = 32;
    static constexpr std::size_t kLatencies = 8;
    std::deque<Entry> recent_;
    std::vector<Entry> owed_;
    std::map<uint32_t, Clock::time_point> lastAsked_;  // by command, sub-command and address
    std::deque<ms> latencies_;
};
