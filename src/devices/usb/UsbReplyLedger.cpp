#include "devices/usb/UsbReplyLedger.h"

#include <algorithm>

void UsbReplyLedger::reset() {
    *this = UsbReplyLedger{};
}

void UsbReplyLedger::replyTaken(Clock::time_point at, bool named) {
    if (lastRequest_) {
        lastLatency_ = std::max(ms{0}, std::chrono::duration_cast<ms>(at - *lastRequest_));
        worst_ = std::max(worst_, lastLatency_);
    }
    if (!named) unconfirmed_ = true;
}

void UsbReplyLedger::strayArrived(bool harmless, bool checking) {
    if (owed_ > 0) {
        --owed_;
        if (!checking) return;
    } else if (givenUp_ > 0 && !checking) {
        // The reply given up came after all, before anything new was taken in its place.
        --givenUp_;
        return;
    }
    if (harmless) return;
    // Some reply taken by timing may have been another request's, and more may be on its way.
    markOutOfStep();
}

void UsbReplyLedger::markOutOfStep() {
    outOfStep_ = true;
    owed_ = std::max(owed_, 1);
}

void UsbReplyLedger::settled() {
    givenUp_ += owed_;
    owed_ = 0;
}

UsbReplyLedger::ms UsbReplyLedger::quietWindow(ms replyTimeout, ms margin) const {
    return std::min(replyTimeout, worst_ * 3 / 2 + margin);
}

UsbReplyLedger::ms UsbReplyLedger::doubtWindow(ms replyTimeout, ms margin) const {
    return std::min(replyTimeout,
                    std::max(quietWindow(replyTimeout, margin), lastLatency_ * 3 / 2 + margin));
}
