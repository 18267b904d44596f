#include "support/FifoHidTransport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "devices/usb/HidPacket.h"

namespace {

// A full-speed interrupt endpoint hands on one report a millisecond.
constexpr auto kReportTime = std::chrono::milliseconds(1);

bool tracing() {
    static const bool trace = std::getenv("QUILLMERE_FIFO_TRACE") != nullptr;
    return trace;
}

long long at(HidTransport::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               t - (HidTransport::Clock::time_point{} + std::chrono::hours(1)))
        .count();
}

void trace(const char* what, HidTransport::Clock::time_point t, const std::vector<uint8_t>& r) {
    if (!tracing()) return;
    std::fprintf(stderr, "%8lld %s %02x %02x %u\n", at(t), what, r.size() > 4 ? r[4] : 0,
                 r.size() > 5 ? r[5] : 0, r.size() > 8 ? unsigned((r[7] << 8) | r[8]) : 0u);
}

}  // namespace

std::vector<uint8_t> FifoHidTransport::anonymous(const std::vector<uint8_t>& reply) {
    // Checked with a unit of 0 only for its framing and sum: the length field may count bytes
    // or 8-byte readings, so the payload is every byte between the header and the checksum.
    const HidPacket::Reply framed = HidPacket::parseReply(reply, HidPacket::Limits{0, 0xFFFF});
    if (!framed.ok()) return reply;
    const std::size_t total = (std::size_t{reply[2]} << 8) | reply[3];
    const std::span<const uint8_t> payload(reply.data() + HidPacket::kHeaderSize,
                                           total - HidPacket::kOverhead);
    return UsbLoggerSimulator::makeReply(0, 0, 0, framed.count, payload);
}

FifoHidTransport::Faults FifoHidTransport::Faults::random(uint64_t seed, ms replyTimeout,
                                                          ms quietMargin) {
    std::mt19937_64 r(seed * 0x9E3779B97F4A7C15ULL + 7);
    const auto u = [&r] { return std::uniform_real_distribution<double>(0.0, 1.0)(r); };
    const auto msUpTo = [&](double limit) { return ms(static_cast<int64_t>(u() * limit)); };
    const double limit = static_cast<double>(replyTimeout.count());
    Faults f;
    const double habit = u();
    if (habit < 0.6) {
        f.delay = msUpTo(20);  // prompt
    } else if (habit < 0.85) {
        f.delay = msUpTo(limit * 0.6);  // slow throughout, within the limit
    } else {
        f.delay = msUpTo(limit * 1.3);  // about as slow as the limit, or slower
    }
    if (u() < 0.2) f.jitter = msUpTo(static_cast<double>(f.delay.count()) * 0.2 + 5);
    if (u() < 0.35) {
        f.lateShare = u() < 0.5 ? 0.02 + 0.1 * u() : 0.3 + 0.7 * u();  // isolated or repeated
        f.lateAtMost = msUpTo(limit * 3);
    }
    if (u() < 0.25) f.dropShare = 0.2 * u();
    if (u() < 0.5) f.anonymousShare = u() < 0.6 ? 1.0 : u();
    if (u() < 0.3) {
        f.copyShare = u() < 0.3 ? 1.0 : 0.3 * u();  // some loggers double every reply
        // A copy that names its request may come any time; one that names none follows its
        // reply closer than the quiet the program keeps after replies: later still, with a
        // later reply lost, it could not be told from that reply by any rule.
        f.copyGapAtMost = f.anonymousShare > 0 ? msUpTo(static_cast<double>(quietMargin.count()))
                                               : msUpTo(limit * 1.5);
    }
    if (u() < 0.15) f.strayShare = 0.1 * u();
    if (u() < 0.15) f.unplugAfter = msUpTo(limit * 40);
    return f;
}

std::string FifoHidTransport::Faults::describe() const {
    std::ostringstream s;
    s << "delay " << delay.count() << " ms, jitter " << jitter.count() << " ms, late " << lateShare
      << " by up to " << lateAtMost.count() << " ms, dropped " << dropShare << ", copies "
      << copyShare << " within " << copyGapAtMost.count() << " ms, headers of zeros "
      << anonymousShare << ", stray " << strayShare << ", unplugged "
      << (unplugAfter ? std::to_string(unplugAfter->count()) + " ms" : "never");
    return s.str();
}

FifoHidTransport::FifoHidTransport(std::shared_ptr<UsbLoggerSimulator> logger, Faults faults,
                                   uint64_t seed)
    : logger_(std::move(logger)),
      faults_(faults),
      random_(seed),
      now_(Clock::time_point{} + std::chrono::hours(1)),
      busyUntil_(now_) {}

FifoHidTransport::ms FifoHidTransport::upTo(ms limit) {
    if (limit.count() <= 0) return ms(0);
    return ms(static_cast<int64_t>(uniform() * static_cast<double>(limit.count() + 1)));
}

void FifoHidTransport::advanceTo(Clock::time_point t) {
    if (t <= now_) return;
    now_ = t;
    if (unplugAt_ && now_ >= *unplugAt_) unplugged_ = true;
}

int32_t FifoHidTransport::read(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    if (!open_ || unplugged_ || !buffer) return -1;
    const auto deadline = now_ + ms(std::max(0, timeoutMs));
    const auto next = incoming_.empty() ? Clock::time_point::max() : incoming_.begin()->first;
    const auto wake = std::min(next, deadline);
    if (unplugAt_ && *unplugAt_ <= std::max(wake, now_)) {
        advanceTo(*unplugAt_);
        return -1;
    }
    if (next > std::max(deadline, now_)) {
        advanceTo(deadline);
        return 0;
    }
    advanceTo(next);
    const std::vector<uint8_t> report = std::move(incoming_.begin()->second);
    trace("    taken", now_, report);
    incoming_.erase(incoming_.begin());
    const std::size_t n = std::min(capacity, report.size());
    std::memcpy(buffer, report.data(), n);
    return static_cast<int32_t>(n);
}

int32_t FifoHidTransport::write(const uint8_t* data, std::size_t length) {
    if (!open_ || unplugged_ || !data) return -1;
    if (!unplugAt_ && faults_.unplugAfter) unplugAt_ = now_ + *faults_.unplugAfter;
    ++requests_;
    trace("request", now_, std::vector<uint8_t>(data, data + length));
    const auto arrived = now_ + kReportTime;
    // The logger turns to this request once it has sent everything before it.
    const auto start = std::max(arrived, busyUntil_);
    auto delay = faults_.delay + upTo(faults_.jitter);
    if (uniform() < faults_.lateShare) delay += upTo(faults_.lateAtMost);
    if (uniform() < faults_.strayShare) {
        std::vector<uint8_t> stray(1 + static_cast<std::size_t>(uniform() * 63));
        for (auto& b : stray) b = static_cast<uint8_t>(uniform() * 256);
        incoming_.emplace(now_ + upTo(ms(3000)), std::move(stray));
    }
    std::vector<UsbLoggerSimulator::Report> replies =
        logger_->receive(std::span<const uint8_t>(data, length)).replies;
    if (replies.empty() || uniform() < faults_.dropShare) {
        busyUntil_ = start + delay;  // worked on, never answered
        return static_cast<int32_t>(length);
    }
    auto t = start + delay;
    for (auto& reply : replies) {
        if (uniform() < faults_.anonymousShare) reply = anonymous(reply);
        incoming_.emplace(t, reply);
        if (uniform() < faults_.copyShare) {
            t += kReportTime + upTo(faults_.copyGapAtMost);
            incoming_.emplace(t, reply);
        }
        t += kReportTime;
    }
    busyUntil_ = t;
    return static_cast<int32_t>(length);
}
