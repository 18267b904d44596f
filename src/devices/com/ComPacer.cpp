#include "devices/com/ComPacer.h"

#include <algorithm>

namespace {

bool same(std::span<const uint8_t> a, const std::vector<uint8_t>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

void ComPacer::reset() {
    worst_ = ms{0};
    lastRequest_.reset();
    lastByte_.reset();
    lastRequestBytes_.clear();
    missingRequest_.clear();
    stragglerUntil_.reset();
    unsettled_ = false;
}

ComPacer::ms ComPacer::bound(ms base) const {
    return std::max(base, worst_ + worst_ / 2) + timing_.drainQuiet;
}

void ComPacer::requestSent(Clock::time_point at, std::span<const uint8_t> request) {
    lastRequest_ = at;
    lastRequestBytes_.assign(request.begin(), request.end());
}

void ComPacer::bytesArrived(Clock::time_point at) {
    lastByte_ = at;
    if (!lastRequest_ || at <= *lastRequest_) return;
    // Input long after the last request (beyond any wait the program could afford) answers no
    // request it can still tie a reply to; it only delays the next request (settlesAt).
    const ms latency = std::chrono::ceil<ms>(at - *lastRequest_);
    if (latency <= timing_.latencyCeiling) worst_ = std::max(worst_, latency);
}

void ComPacer::replyMissing() {
    unsettled_ = true;
    if (!lastRequest_) return;
    if (stragglerUntil_ && !same(lastRequestBytes_, missingRequest_)) {
        // Another request's reply may be under way as well: the later window holds.
        stragglerUntil_ = std::max(*stragglerUntil_, *lastRequest_ + timing_.latencyCeiling);
    } else {
        stragglerUntil_ = *lastRequest_ + timing_.latencyCeiling;
    }
    missingRequest_ = lastRequestBytes_;
}

bool ComPacer::replyCame(Clock::time_point lastByte) {
    bytesArrived(lastByte);
    if (!stragglerUntil_ || !same(lastRequestBytes_, missingRequest_)) return false;
    // Perhaps the missing copy's reply, with this copy's own still to come, as late as the
    // ceiling after it went out.
    stragglerUntil_ = std::max(*stragglerUntil_, *lastRequest_ + timing_.latencyCeiling);
    unsettled_ = true;
    return true;
}

bool ComPacer::mustSettleBefore(std::span<const uint8_t> next, Clock::time_point now) const {
    if (unsettled_) return true;
    return stragglerUntil_ && now < *stragglerUntil_ && !same(next, missingRequest_);
}

ComPacer::Clock::time_point ComPacer::settlesAt(
    ms base, std::optional<std::span<const uint8_t>> next) const {
    Clock::time_point at{};
    if (lastRequest_) at = *lastRequest_;
    if (lastByte_) at = std::max(at, *lastByte_);
    at += bound(base);
    if (stragglerUntil_ && !(next && same(*next, missingRequest_)))
        at = std::max(at, *stragglerUntil_);
    return at;
}

void ComPacer::settled(Clock::time_point now) {
    unsettled_ = false;
    if (stragglerUntil_ && now >= *stragglerUntil_) {
        stragglerUntil_.reset();
        missingRequest_.clear();
    }
}
