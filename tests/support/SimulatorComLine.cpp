#include "support/SimulatorComLine.h"

#include <algorithm>
#include <vector>

namespace {

// 115200 baud, ten bits a byte.
constexpr auto kByteTime = std::chrono::microseconds(87);

}  // namespace

SimulatorComLine::SimulatorComLine(ComLoggerSimulator& logger)
    : logger_(logger), now_(Clock::time_point{} + std::chrono::hours(1)) {}

int32_t SimulatorComLine::readOnce(uint8_t* buffer, int32_t length) {
    if (!open_ || hungUp_ || !buffer || length <= 0) return -1;
    int32_t n = 0;
    while (n < length && !incoming_.empty() && incoming_.begin()->first <= now_) {
        buffer[n++] = incoming_.begin()->second;
        incoming_.erase(incoming_.begin());
    }
    return n;
}

bool SimulatorComLine::waitReadable(Clock::time_point deadline) {
    if (!open_ || hungUp_) return false;
    const auto next = incoming_.empty() ? Clock::time_point::max() : incoming_.begin()->first;
    if (next <= std::max(deadline, now_)) {
        now_ = std::max(now_, next);
        return true;
    }
    now_ = std::max(now_, deadline);
    return false;
}

int32_t SimulatorComLine::writeAll(const uint8_t* buffer, int32_t length,
                                   std::chrono::milliseconds) {
    if (!open_ || hungUp_ || !buffer || length < 0) return -1;
    const std::vector<uint8_t> frame(buffer, buffer + length);
    const auto arrived = now_ + kByteTime * length;
    ComLoggerSimulator::Served served = logger_.serve(frame);
    if (served.hangUp) {
        hungUp_ = true;
        return length;
    }
    auto t = arrived + served.lateBy;
    for (std::size_t i = 0; i < served.reply.size(); ++i) {
        t += kByteTime;
        if (served.oneByte && i > 0) t += served.byteGap;
        incoming_.emplace(t, served.reply[i]);
    }
    return length;
}
