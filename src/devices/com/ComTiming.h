#pragma once

#include <chrono>

// The pauses and time limits of the serial protocol. A serial logger answers a request only
// after a while: a reply is handed on no sooner than a fixed pause after its request (longer for
// record groups), and the steps of a configuration write are that far apart. A reply is read
// until it is complete, within a time limit that follows the logger's pace as learned on the
// connection (ComPacer), never beyond a ceiling, so no exchange can wait for ever.
//
// The pauses are data, not constants, so tests and the simulator can run the whole protocol
// without sleeping through them (immediate()).
struct ComTiming {
    using ms = std::chrono::milliseconds;

    ms replyPause{500};  // before reading the reply to a query or a station frame
    ms groupPause{600};  // before reading a record group
    ms stepPause{500};   // between the steps of a configuration write, and after its last one
    // After the pause: the longest wait for the first byte of a reply, until the logger's pace
    // is known (the pause and this wait are the least time limit of a reply).
    ms firstByteTimeout{300};
    // A reply whose end cannot be recognised from its content is complete after this much
    // silence, and a reply still arriving at its time limit is waited for while its bytes come
    // no further apart than this. USB-serial bridges hand bytes on in bursts (up to 16 ms
    // apart), so it must be longer than that.
    ms quietGap{40};
    // The longest time a whole reply may take once it has begun (the probes of the scan).
    ms replyLimit{3000};
    // The longest wait for room in the port's output queue while writing a request.
    ms writeTimeout{1000};
    // Replies carry nothing that ties them to their request, so no request goes out while a
    // reply to an earlier one may still arrive (ComPacer). How long that is follows from the
    // slowest reply seen on the connection: half as long again, plus this margin, and never less
    // than the pause and the first-byte wait plus the margin.
    ms drainQuiet{400};
    // A logger that would need a longer wait than this cannot be read soundly: the operation
    // fails rather than risk taking one reply for another.
    ms latencyCeiling{6000};
    // The longest a line may take to fall silent (everything arriving meanwhile is discarded);
    // a line that does not is no sound connection and the operation fails.
    ms drainLimit{15000};

    // The logger's real pace.
    static ComTiming standard() { return ComTiming{}; }

    // No pauses and short limits: for tests and the simulated logger on a pseudo-terminal, which
    // answers at once. `firstByteTimeout` bounds what a reply that never comes costs.
    static ComTiming immediate(ms firstByteTimeout = ms{1000}) {
        ComTiming timing;
        timing.replyPause = ms{0};
        timing.groupPause = ms{0};
        timing.stepPause = ms{0};
        timing.firstByteTimeout = firstByteTimeout;
        timing.quietGap = ms{20};
        timing.replyLimit = ms{2000};
        timing.writeTimeout = ms{1000};
        timing.drainQuiet = ms{60};
        timing.latencyCeiling = firstByteTimeout * 8;
        timing.drainLimit = firstByteTimeout * 20;
        return timing;
    }
};
