#pragma once

#include <algorithm>
#include <chrono>

// The fixed pauses of the USB logger protocol and the time limit on every reply. A logger object
// takes its timing when it is made (UsbDevice::defaultTiming); tests use immediate() so that
// they never sleep through the protocol's real pauses.
struct UsbTiming {
    using microseconds = std::chrono::microseconds;
    using milliseconds = std::chrono::milliseconds;

    // Statistics read: before each request, before its reply is read, and after each chunk.
    microseconds statisticsPause{50'000};
    // Configuration write: after each chunk.
    microseconds configWritePause{80'000};
    // Longest wait for one reply; a reply that does not come in time fails the exchange.
    milliseconds replyTimeout{2'000};
    // Added to half as long again as the logger's usual reply time: how long the line must stay
    // quiet after a reply that may be a copy before it is taken (UsbReplyLedger).
    milliseconds quietMargin{100};

    // Firmware upload: after the properties packet, after each block (the slower pause for the
    // models whose name holds "WEXA"), and before the retries of a block that failed to send.
    microseconds firmwareAnnouncePause{2'000'000};
    microseconds firmwareBlockPause{500};
    microseconds firmwareBlockPauseWexa{35'000};
    microseconds firmwareRetryPause1{500'000};
    microseconds firmwareRetryPause2{800'000};
    microseconds firmwareRetryPause3{2'000'000};

    // The protocol's own pauses.
    static UsbTiming standard() { return UsbTiming{}; }

    // No pauses at all and the given time limit on replies (for tests and benchmarks).
    static UsbTiming immediate(milliseconds replyTimeout = milliseconds{200}) {
        UsbTiming timing;
        timing.statisticsPause = microseconds{0};
        timing.configWritePause = microseconds{0};
        timing.replyTimeout = replyTimeout;
        timing.quietMargin = std::min(milliseconds{20}, replyTimeout);
        timing.firmwareAnnouncePause = microseconds{0};
        timing.firmwareBlockPause = microseconds{0};
        timing.firmwareBlockPauseWexa = microseconds{0};
        timing.firmwareRetryPause1 = microseconds{0};
        timing.firmwareRetryPause2 = microseconds{0};
        timing.firmwareRetryPause3 = microseconds{0};
        return timing;
    }
};
