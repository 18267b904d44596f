#pragma once

#include <QString>
#include <optional>

#include "devices/ModelRules.h"

// Which toolbar commands the selected tab allows. Recomputed from the tab's answers every time,
// never stored, so a command can never outlive the state that allowed it.
class ToolbarRules {
  public:
    // The enabled flags of the governed toolbar items (filter also governs cancel filter).
    struct State {
        bool readData = false, save = false, filter = false, exportData = false, sendMail = false,
             stopLogging = false, shadowData = false, sign = false, format = false, close = false;
        // Why stop logging and quick reset are off for the selected logger, when the reason is
        // one the user can act on (a text to translate; empty otherwise). Shown in the tooltip.
        QString stopLoggingReason, formatReason;
        bool operator==(const State&) const = default;
    };

    // What the rules look at, gathered from the window and the selected tab.
    struct Input {
        bool hasTabItem = false;   // the window has at least one tab
        bool isLoggerTab = false;  // the selected tab is a logger tab (the answers below count)
        bool readData = false, save = false, filter = false, exportData = false, sendMail = false,
             stopLogging = false, shadowData = false, sign = false,
             format = false;              // the tab's capability answers
        ModelRules rules;                 // the rules of the tab's first logger's model
        bool isSerial = false;            // that logger is a serial logger
        std::optional<int> deviceStatus;  // its configuration's DeviceStatus
        // A connected logger's tab (not saved or imported reads): its logger is live or was.
        bool isLiveLogger = false;
        bool connected = false;      // that logger is connected now
        bool configDecoded = false;  // its configuration was read and decoded
        // Serial ports the scans gave up on or could not identify wait to be asked again.
        bool portsToProbeAgain = false;
    };

    // Why a command that writes to a logger (quick reset, stop logging, save settings) may not
    // run: not connected, or its configuration was never decoded (anything written would be
    // made up). None when it may.
    static std::optional<QString> writeRefusal(bool connected, bool configDecoded);

    // Read data re-reads the selected tab's logger, and asks again the serial ports that wait
    // for it, whatever tab is selected (with none too); close is the opposite of the tab's read.
    static State compute(const Input& input);
};
