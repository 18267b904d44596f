#pragma once

#include <optional>

// Compliance mode is switched on in the settings file ("fda") and, so that editing that file
// cannot switch it off unseen, also in the database (Setting row "fda"). At start-up the
// database wins; a disagreement is put right and recorded in the audit trail.
class ComplianceModeSwitch {
  public:
    // The mode as the database holds it; nullopt when it holds none (a store from before the
    // mode was kept there, or compliance mode never switched on).
    static std::optional<bool> storedMode();
    static bool setStoredMode(bool on);

    // Start-up, once the store is open: the database's mode becomes the settings file's; a
    // store without one adopts the file's mode when that is on.
    static void reconcile();
    // Switches compliance mode on (system settings), in both places, as an audit entry.
    static void switchOn();
};
