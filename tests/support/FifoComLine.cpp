/*
 * Runs the simulated FIFO line. writeAll takes a request, asks answer_ for the reply and puts the
 * reply's bytes on virtual time once the logger has finished its earlier work. Faults are drawn
 * per request from the seeded generator. sendReply may cut a reply into pieces, and schedule
 * delivers each piece as bridge bursts or single bytes. busyUntil_ carries over from one request
 * to the next, so replies never overlap and keep request order. Faults::random draws a whole fault
 * schedule from a generator of its own, separate from the per-request one.
 */
#include "support/FifoComLine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

using namespace std::chrono_literals;
// A USB-serial bridge hands bytes on in bursts.
constexpr std::size_t kBurst = 32;

}  // namespace

FifoComLine::Faults FifoComLine::Faults::random(uint64_t seed, ms ceiling, ms copyGapLimit) {
    // The seed is multiplied by a large odd constant and offset by 1, so neighbouring seeds start
    // unrelated streams and seed 0 is not used as it is.
    std::mt19937_64 r(seed * 0x9E3779B97F4A7C15ULL + 1);
    const auto u = [&r] { return std::uniform_real_distribution<double>(0.0, 1.0)(r); };
    const auto msUpTo = [&](double limit) { return ms(static_cast<int64_t>(u() * limit)); };
    Faults f;
    // One draw chooses the band: below 0.55 the delay is prompt, up to 0.85 slow, and otherwise
    // between 3500 and 7000 ms.
    const double habit = u();
    if (habit < 0.55) {
        f.delay = msUpTo(150);  // prompt
    } else if (habit < 0.85) {
        f.delay = msUpTo(3500);  // slow throughout, mostly within what can be waited for
    } else {
        f.delay = ms(3500) + msUpTo(3500);  // about as slow as the ceiling, or slower
    }
    // Jitter goes up to a fifth of the delay plus 50 ms; a 1000 ms delay allows up to 250 ms.
    if (u() < 0.3) f.jitter = msUpTo(static_cast<double>(f.delay.count()) * 0.2 + 50);
    if (u() < 0.4) {
        f.lateShare = u() < 0.5 ? 0.05 + 0.1 * u() : 0.3 + 0.7 * u();  // isolated or repeated
        // The extra delay may reach 1.4 times the ceiling, so some late replies outlast any wait.
        f.lateAtMost = msUpTo(static_cast<double>(ceiling.count()) * 1.4);
    }
    if (u() < 0.3) f.dropShare = 0.3 * u();
    if (u() < 0.3) {
        f.copyShare = u() < 0.3 ? 1.0 : 0.4 * u();  // some loggers double every reply
        f.copyGapAtMost = msUpTo(static_cast<double>(copyGapLimit.count()));
    }
    if (u() < 0.3) {
        f.splitShare = u();
        f.splitPauseAtMost = msUpTo(400);
    }
    if (u() < 0.2) {
        f.oneByteWrites = true;
        f.byteGapAtMost = msUpTo(20);
    }
    if (u() < 0.2) f.strayShare = 0.2 * u();
    // The hang-up comes at most a minute after the first request.
    if (u() < 0.15) f.hangUpAfter = msUpTo(60000);
    return f;
}

std::string FifoComLine::Faults::describe() const {
    std::ostringstream s;
    s << "delay " << delay.count() << " ms, jitter " << jitter.count() << " ms, late " << lateShare
      << " by up to " << lateAtMost.count() << " ms, dropped " << dropShare << ", copies "
      << copyShare << " within " << copyGapAtMost.count() << " ms, split " << splitShare
      << " with pauses up to " << splitPauseAtMost.count() << " ms, one byte at a time "
      << oneByteWrites << " (up to " << byteGapAtMost.count() << " ms), stray " << strayShare
      << ", hang-up " << (hangUpAfter ? std::to_string(hangUpAfter->count()) + " ms" : "never");
    return s.str();
}

FifoComLine::FifoComLine(Answer answer, Faults faults, uint64_t seed)
    : answer_(std::move(answer)), faults_(faults), random_(seed) {}

FifoComLine::ms FifoComLine::upTo(ms limit) {
    // A zero or negative limit returns 0 without drawing, so it consumes no random number.
    if (limit.count() <= 0) return ms(0);
    // Gives 0 to limit inclusive; for limit 2, truncating u * 3 gives 0, 1 or 2.
    return ms(static_cast<int64_t>(uniform() * static_cast<double>(limit.count() + 1)));
}

FifoComLine::Clock::time_point FifoComLine::schedule(Clock::time_point at,
                                                     const std::vector<uint8_t>& bytes,
                                                     bool oneByte) {
    auto t = at;
    std::size_t burstStart = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Every byte costs kByteTime on the wire, including bytes sent one at a time.
        t += kByteTime;
        if (oneByte) {
            // Only the bytes after the first get a random gap before them.
            if (i > 0) t += upTo(faults_.byteGapAtMost);
            arrive(t, bytes[i]);
            continue;
        }
        // The bridge hands a burst on once it is full or the bytes stop.
        if ((i + 1) % kBurst == 0 || i + 1 == bytes.size()) {
            for (std::size_t j = burstStart; j <= i; ++j) arrive(t, bytes[j]);
            burstStart = i + 1;
        }
    }
    // The time the last byte arrives, which is where the next piece or copy starts.
    return t;
}

FifoComLine::Clock::time_point FifoComLine::sendReply(Clock::time_point start,
                                                      const std::vector<uint8_t>& reply) {
    // Counts every send, copies included.
    ++replies_;
    // Split into pieces with pauses between them.
    std::vector<std::size_t> cuts;
    if (reply.size() > 1 && uniform() < faults_.splitShare) {
        // Two or three pieces, cut at positions from 1 to size - 1.
        const int pieces = 2 + static_cast<int>(uniform() * 2);
        for (int i = 1; i < pieces; ++i)
            cuts.push_back(1 + static_cast<std::size_t>(uniform() * (reply.size() - 1)));
        std::sort(cuts.begin(), cuts.end());
    }
    // The final cut at the reply's end makes sure the tail is sent.
    cuts.push_back(reply.size());
    auto t = start;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        // Skips a repeated cut, so no piece is empty.
        if (cut <= from) continue;
        if (from > 0) t += upTo(faults_.splitPauseAtMost);
        const std::vector<uint8_t> piece(reply.begin() + static_cast<std::ptrdiff_t>(from),
                                         reply.begin() + static_cast<std::ptrdiff_t>(cut));
        t = schedule(t, piece, faults_.oneByteWrites);
        from = cut;
    }
    return t;
}

// The timeout is ignored. The call returns -1 when the line no longer carries, the buffer is null
// or the length is negative.
int32_t FifoComLine::writeAll(const uint8_t* buffer, int32_t length, ms) {
    if (!carries() || !buffer || length < 0) return -1;
    // The hang-up is armed by the first write only.
    if (!hangUpPlanned() && faults_.hangUpAfter) hangUpAt(now() + *faults_.hangUpAfter);
    ++requests_;
    const std::vector<uint8_t> request(buffer, buffer + length);
    static const bool trace = std::getenv("QUILLMERE_FIFO_TRACE") != nullptr;
    const auto at = [](Clock::time_point t) {
        return std::chrono::duration_cast<ms>(t - origin()).count();
    };
    if (trace)
        std::fprintf(stderr, "%8lld request %02x %02x\n", static_cast<long long>(at(now())),
                     request.size() > 2 ? request[2] : 0, request.size() > 3 ? request[3] : 0);
    // The request has fully arrived once all its bytes have crossed the line.
    const auto arrived = now() + kByteTime * length;
    // The logger turns to this request once it has sent everything before it.
    const auto start = std::max(arrived, busyUntil_);
    // The reply is computed even when it will be dropped, so the simulator's state still moves on.
    const std::vector<uint8_t> reply = answer_(request);
    auto delay = faults_.delay + upTo(faults_.jitter);
    if (uniform() < faults_.lateShare) delay += upTo(faults_.lateAtMost);
    if (uniform() < faults_.strayShare) {
        std::vector<uint8_t> stray(1 + static_cast<std::size_t>(uniform() * 8));
        for (auto& b : stray) b = static_cast<uint8_t>(uniform() * 256);
        // Stray bytes arrive within 3 s and have no effect on when the logger is free.
        schedule(now() + upTo(ms(3000)), stray, false);
    }
    // An empty reply counts as unanswered, and the logger still stays busy for the delay.
    if (reply.empty() || uniform() < faults_.dropShare) {
        // Worked on, never answered.
        busyUntil_ = start + delay;
        return length;
    }
    auto end = sendReply(start + delay, reply);
    if (trace)
        std::fprintf(stderr, "         reply of %zu bytes from %lld to %lld\n", reply.size(),
                     static_cast<long long>(at(start + delay)), static_cast<long long>(at(end)));
    // The copy starts after the first send ends plus a gap. busyUntil_ then covers the copy, so
    // the next request waits behind it.
    if (uniform() < faults_.copyShare) end = sendReply(end + upTo(faults_.copyGapAtMost), reply);
    busyUntil_ = end;
    return length;
}
