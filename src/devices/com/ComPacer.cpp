/*
 * Keeps what the pacer has learned about one connection: the last five latencies, the times of the
 * last request and the last byte, the last eight believed replies with their requests, and one
 * reply set aside. The caller reports each event with its time. pace, quietFor and settlesAt
 * derive waiting times from that state, while mayBeCopy and confirming judge a new reply against
 * it.
 */
#include "devices/com/ComPacer.h"

#include <algorithm>

void ComPacer::reset() {
    latencies_.clear();
    lastRequest_.reset();
    lastByte_.reset();
    recent_.clear();
    setAside_.reset();
    missing_ = 0;
    unsettled_ = false;
    doubtful_ = false;
}

void ComPacer::replyBegan(ms latency) {
    // A negative latency counts as 0; past kPaceWindow entries the oldest is dropped.
    latencies_.push_back(std::max(ms{0}, latency));
    while (latencies_.size() > kPaceWindow) latencies_.pop_front();
}

ComPacer::ms ComPacer::pace() const {
    if (latencies_.empty()) return ms{0};
    std::vector<ms> sorted(latencies_.begin(), latencies_.end());
    std::sort(sorted.begin(), sorted.end());
    // With few replies known the fastest is the only figure that no single late one can set.
    if (sorted.size() < 3) return sorted.front();
    // Example: latencies 40, 90, 50, 45 and 300 sort to 40, 45, 50, 90, 300, which gives 90, so
    // the single outlier of 300 is passed over.
    return sorted[sorted.size() - 2];
}

ComPacer::ms ComPacer::quietFor(ms pause) const {
    const ms usual = pace();
    // Example: a pace of 90 and a pause of 100 give max(100, 135) = 135, plus the margin.
    return std::max(pause, usual + usual / 2) + timing_.quietMargin;
}

void ComPacer::quietSince(Clock::time_point now) {
    Clock::time_point last{};
    if (lastRequest_) last = *lastRequest_;
    if (lastByte_) last = std::max(last, *lastByte_);
    // Only this clears the missing count, which lets a reply set aside be taken on its request
    // asked again once more.
    if (now >= last + 2 * timing_.latencyLimit) missing_ = 0;
}

void ComPacer::requestSent(Clock::time_point at) {
    lastRequest_ = at;
}

void ComPacer::bytesArrived(Clock::time_point at) {
    lastByte_ = lastByte_ ? std::max(*lastByte_, at) : at;
}

void ComPacer::replyBelieved(std::vector<uint8_t> reply, std::vector<uint8_t> request) {
    recent_.push_back(Believed{std::move(reply), std::move(request)});
    while (recent_.size() > kRecentReplies) recent_.pop_front();
    // A believed reply ends the doubt and drops any reply set aside.
    setAside_.reset();
    doubtful_ = false;
}

bool ComPacer::isRecent(std::span<const uint8_t> reply) const {
    return std::any_of(recent_.begin(), recent_.end(), [reply](const Believed& b) {
        return std::equal(b.reply.begin(), b.reply.end(), reply.begin(), reply.end());
    });
}

bool ComPacer::mayBeCopy(std::span<const uint8_t> reply, std::span<const uint8_t> request) const {
    const auto same = [](const std::vector<uint8_t>& a, std::span<const uint8_t> b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    };
    // The reply set aside comes back for the same request while nothing is missing, so these bytes
    // are that request's own.
    if (setAside_ && missing_ == 0 && same(setAside_->reply, reply) &&
        same(setAside_->request, request))
        return false;
    bool another = false;
    for (const Believed& b : recent_) {
        if (!same(b.reply, reply)) continue;
        // These bytes were believed earlier for this same request: a repeat, not a copy.
        if (same(b.request, request)) return false;
        another = true;
    }
    return another;
}

bool ComPacer::confirming(std::span<const uint8_t> request) const {
    return setAside_ && std::equal(setAside_->request.begin(), setAside_->request.end(),
                                   request.begin(), request.end());
}

void ComPacer::setAside(std::vector<uint8_t> reply, std::vector<uint8_t> request) {
    setAside_ = Believed{std::move(reply), std::move(request)};
    outOfStep();
}

void ComPacer::outOfStep() {
    unsettled_ = true;
    doubtful_ = true;
}

ComPacer::Clock::time_point ComPacer::settlesAt(ms pause) const {
    Clock::time_point at{};
    if (lastRequest_) at = *lastRequest_;
    if (lastByte_) at = std::max(at, *lastByte_);
    // Before a reply set aside is asked again, every late copy must have come and gone: the
    // same bytes after that are the request's own.
    if (setAside_) return at + std::max(quietFor(pause), timing_.latencyLimit);
    return at + quietFor(pause);
}
