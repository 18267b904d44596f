#pragma once

#include <optional>

// Compliance mode is kept in three places: the settings file ("fda"), the database (Setting
// row "fda") and the audit trail's anchor outside the database (AuditTrail). The program only
// ever switches it on; so at start-up it is on when any of the three says so, when the audit
// trail holds entries (they are only written in compliance mode), or when the store holds
// accounts, signatures or a compliance history while its anchor is gone. Switching it off
// outside the program (in the database and the settings file together) therefore does not
// work: the anchor still says on, the program starts in compliance mode, records the finding
// and asks for an administrator.
class ComplianceModeSwitch {
  public:
    // The mode as the database holds it; nullopt when it holds none (a store from before the
    // mode was kept there, or compliance mode never switched on).
    static std::optional<bool> storedMode();
    static bool setStoredMode(bool on);

    // What start-up found.
    enum class Finding {
        None,
        // The anchor says on, the database or the settings file says off: switched off outside
        // the program. Put back on and recorded; an administrator must log in.
        SwitchedOffOutside,
        // Settings file and database disagree, without an anchor to say more; put on.
        Disagreement,
    };
    // Start-up, once the store is open and the trail checked.
    static Finding reconcile();
    // Switches compliance mode on (system settings), in all three places, as an audit entry.
    static void switchOn();
};
