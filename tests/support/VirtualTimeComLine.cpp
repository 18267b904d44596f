/*
 * Implements the line's made-up clock. readOnce hands over only bytes whose arrival time has
 * passed. waitReadable moves the clock to whichever comes first: the next byte, the deadline, or a
 * planned hang-up.
 */
#include "support/VirtualTimeComLine.h"

#include <algorithm>

void VirtualTimeComLine::advanceTo(Clock::time_point t) {
    if (t <= now_) return;
    now_ = t;
    if (hangUpAt_ && now_ >= *hangUpAt_) hungUp_ = true;
}

int32_t VirtualTimeComLine::readOnce(uint8_t* buffer, int32_t length) {
    if (!carries() || !buffer || length <= 0) return -1;
    int32_t n = 0;
    while (n < length && !incoming_.empty() && incoming_.begin()->first <= now_) {
        buffer[n++] = incoming_.begin()->second;
        incoming_.erase(incoming_.begin());
    }
    return n;
}

bool VirtualTimeComLine::waitReadable(Clock::time_point deadline) {
    if (!carries()) return false;
    const auto next = incoming_.empty() ? Clock::time_point::max() : incoming_.begin()->first;
    const auto wake = std::min(next, deadline);
    // A hang-up due no later than the wake time wins over both a waiting byte and the deadline,
    // and the wait reports nothing readable.
    if (hangUpAt_ && *hangUpAt_ <= std::max(wake, now_)) {
        advanceTo(*hangUpAt_);
        return false;
    }
    if (next <= std::max(deadline, now_)) {
        advanceTo(next);
        return true;
    }
    advanceTo(deadline);
    return false;
}
