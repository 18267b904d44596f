#pragma once

#include <QString>
#include <functional>

// Where code below the audit writer records an audit entry. The logger objects sit under the
// store and the writer, so they cannot call the writer itself: the application installs it here
// at start-up (and the tests that look at the trail do the same). With nothing installed, an
// entry is dropped, which is also what the writer does outside compliance mode.
class AuditRecorder {
  public:
    using Writer = std::function<void(int opttype, int type, const QString& detail)>;

    // Installs (or, with an empty writer, removes) the writer. Safe from any thread.
    static void setWriter(Writer writer);
    // Records one entry under the name of whoever is logged in. Safe from any thread.
    static void record(int opttype, int type, const QString& detail);
    // A new UUID for this program run, canonical upper-case text (36 characters), made on first
    // use. Every audit entry of the run carries it, also those the store writes itself.
    static const QString& runId();
};
