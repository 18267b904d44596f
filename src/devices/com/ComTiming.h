#pragma once

#include <chrono>

// The pauses and time limits of the serial protocol. A serial logger answers a request only
// after a while: a reply is believed no sooner than a fixed pause after its request (longer for
// record groups), so requests never follow one another faster than that, and the steps of a
// configuration write are that far apart. How long a reply is waited for, and how long the line
// must stay quiet where an exchange may be out of step, follow the logger's pace as learned on
// the connection (ComPacer), within the limits below, so no exchange can wait for ever.
//
// The pauses are data, not constants, so tests and the simulator can run the whole protocol
// without sleeping through them (immediate()).
struct ComTiming {
    using ms = std::chrono::milliseconds;

    ms replyPause{500};  // before a reply to a query or a station frame is believed
    ms groupPause{600};  // before a record group is believed
    ms stepPause{500};   // between the steps of a configuration write, and after its last one
    // The longest wait for the first byte of a reply after its request: a logger that is merely
    // slow, below this, is read at its own pace; one that needs longer cannot be read.
    ms latencyLimit{4500};
    // Once a reply has begun, it is waited for while its bytes come no further apart than this:
    // a reply that trickles in is judged by the gaps between its bytes, never by its total time.
    ms byteGapLimit{1000};
    // A reply whose end cannot be recognised from its content is complete after this much
    // silence, and bytes that follow a whole reply closer than this belong to it (a trailing
    // checksum). USB-serial bridges hand bytes on in bursts (up to 16 ms apart), so it must be
    // longer than that.
    ms quietGap{40};
    // Where an exchange may be out of step (after a retry, after input nobody asked for, before
    // a read is accepted), the line must stay quiet half as long again as the logger's usual
    // latency, never less than the pause, plus this margin.
    ms quietMargin{200};
    // The longest wait for room in the port's output queue while writing a request.
    ms writeTimeout{1000};
    // Between the rounds of identification of a logger that answered the handshake but was
    // disturbed before it gave its model code.
    ms identifySpacing{2000};
    // The longest a line may take to fall silent (everything arriving meanwhile is discarded);
    // a line that does not is no sound connection and the operation fails.
    ms drainLimit{15000};

    // The logger's real pace.
    static ComTiming standard() { return ComTiming{}; }

    // No pauses and short limits: for tests and the simulated logger on a pseudo-terminal, which
    // answers at once. `latencyLimit` bounds what a reply that never comes costs.
    static ComTiming immediate(ms latencyLimit = ms{1000}) {
        ComTiming timing;
        timing.replyPause = ms{0};
        timing.groupPause = ms{0};
        timing.stepPause = ms{0};
        timing.latencyLimit = latencyLimit;
        timing.byteGapLimit = ms{300};
        timing.quietGap = ms{20};
        timing.quietMargin = ms{40};
        timing.writeTimeout = ms{1000};
        timing.identifySpacing = ms{20};
        timing.drainLimit = latencyLimit * 20;
        return timing;
    }
};
