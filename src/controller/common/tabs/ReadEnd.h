#pragma once

#include <QString>
#include <optional>

class Device;
class QWidget;

// How one read of a connected logger ended, and what the user is told of it: decided in this one
// place for every way a read can end, and told once.
//
// A read ends exact (every reading, saved by the window), failed (with its reason; the readings
// that were read stay as an exact prefix, or a complete earlier read stays on show in their
// place) or stopped by the user (the password prompt declined, the program quitting). A failure
// is told in a notice over the program's main window that stays until the user answers it,
// whatever windows come and go meanwhile, the logger's tab among them; only a newer notice about
// the same logger's reads takes its place. An exact read shows itself in its tab; a read the
// user stopped needs no word.
class ReadEnd {
  public:
    enum class Kind { Exact, Failed, Stopped };

    // What the logger object and the tab know once the read is over.
    struct Facts {
        QString loggerName;
        bool stoppedByUser = false;
        // The logger's settings were read and decoded: without them nothing is downloaded.
        bool configDecoded = true;
        // What a download that did not bring every reading got, in the user's words.
        std::optional<QString> failure;
        // A complete earlier read of the same logger stays on show instead of the failed one.
        bool earlierKept = false;
    };

    struct Outcome {
        Kind kind = Kind::Exact;
        QString message;  // what the user is told; empty unless the read failed
    };

    static Outcome decide(const Facts& facts);

    // Tells the user how the read of `device` ended, over the main window of `near` (the first
    // shown main window when null).
    static void tell(const Outcome& outcome, const Device& device, QWidget* near);

    // The name of the notices about one logger's reads: the same for the same logger (model and
    // serial number) across its reconnections, so that its newer notice replaces its older.
    static QString noticeName(const Device& device);
};
