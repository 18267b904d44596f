#include "devices/com/ComPacer.h"

#include <algorithm>

void ComPacer::reset() {
    worst_ = ms{0};
    lastRequest_.reset();
    lastByte_.reset();
    owedUntil_.reset();
    owedSince_.reset();
    owedBytes_ = 0;
    owedLeast_ = 1;
    unansweredSince_.reset();
    unsettled_ = false;
}

ComPacer::ms ComPacer::bound(ms base) const {
    return std::max(base, worst_ + worst_ / 2) + timing_.drainQuiet;
}

void ComPacer::requestSent(Clock::time_point at) {
    lastRequest_ = at;
}

void ComPacer::bytesArrived(Clock::time_point at, std::size_t count) {
    lastByte_ = lastByte_ ? std::max(*lastByte_, at) : at;
    if (owedSince_) owedBytes_ += count;
    // This may be the reply that never showed; a request sent after it is then the one whose
    // reply may not have come.
    if (unansweredSince_ && lastRequest_ && *lastRequest_ > *unansweredSince_ && at > *lastRequest_)
        unansweredSince_ = *lastRequest_;
    if (!lastRequest_ || at <= *lastRequest_) return;
    // Input long after the last request (beyond any wait the program could afford) answers no
    // request it can still tie a reply to; it only delays the next request (settlesAt).
    const ms latency = std::chrono::ceil<ms>(at - *lastRequest_);
    if (latency <= timing_.latencyCeiling) worst_ = std::max(worst_, latency);
}

void ComPacer::replyOwed(std::size_t least) {
    unsettled_ = true;
    if (!lastRequest_) return;
    const auto until = *lastRequest_ + timing_.latencyCeiling;
    owedUntil_ = owedUntil_ ? std::max(*owedUntil_, until) : until;
    if (!owedSince_) {
        owedSince_ = *lastRequest_;
        owedBytes_ = 0;
        owedLeast_ = std::max<std::size_t>(1, least);
    }
}

void ComPacer::replyRefused() {
    replyOwed();
    if (lastRequest_ && !unansweredSince_) unansweredSince_ = *lastRequest_;
}

ComPacer::ms ComPacer::quietAfter(ms pause, Clock::time_point lastByte,
                                  std::optional<Clock::time_point> since) const {
    ms quiet = bound(pause);
    if (since && lastByte > *since) {
        const ms taken = std::chrono::ceil<ms>(lastByte - *since);
        quiet = std::max(quiet, taken + taken / 2 + timing_.drainQuiet);
    }
    return quiet;
}

ComPacer::Clock::time_point ComPacer::settlesAt(ms base) const {
    Clock::time_point at{};
    if (lastRequest_) at = *lastRequest_;
    if (lastByte_) at = std::max(at, *lastByte_);
    at += bound(base);
    if (owedUntil_) at = std::max(at, *owedUntil_);
    return at;
}

void ComPacer::settled(Clock::time_point now) {
    unsettled_ = false;
    if (owedUntil_ && now >= *owedUntil_) {
        // Not a reply's worth of bytes since the owed window began (stray bytes are not a
        // reply): its reply never showed, and may yet.
        if (owedSince_ && owedBytes_ < owedLeast_ && !unansweredSince_)
            unansweredSince_ = owedSince_;
        owedUntil_.reset();
        owedSince_.reset();
    }
}
