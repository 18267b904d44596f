#pragma once

#include <QString>
#include <functional>

// Where code below the audit writer records an audit entry. The logger objects sit under the
// store and the writer, so they cannot call the writer itself: the application installs it here
// at start-up, before any logger is made (and the tests that look at the trail do the same). The
// writer decides what is kept (outside compliance mode, nothing). An entry recorded while no
// writer is installed cannot be written: record() logs it as an error and answers false.
class AuditRecorder {
  public:
    using Writer = std::function<void(int opttype, int type, const QString& detail)>;

    // Installs (or, with an empty writer, removes) the writer and returns the one it replaces.
    // Safe from any thread.
    static Writer setWriter(Writer writer);
    // Hands one entry to the writer, which records it under the name of whoever is logged in.
    // False, with the entry logged as an error, when no writer is installed. Safe from any
    // thread.
    static bool record(int opttype, int type, const QString& detail);
    // A new UUID for this program run, canonical upper-case text (36 characters), made on first
    // use. Every audit entry of the run carries it, also those the store writes itself.
    static const QString& runId();
};
