#pragma once

#include <QString>
#include <optional>

// Which toolbar commands the selected tab allows. Recomputed from the tab's answers every time,
// never stored, so a command can never outlive the state that allowed it.
class ToolbarRules {
  public:
    // The enabled flags of the governed toolbar items (filter also governs cancel filter).
    struct State {
        bool readData = false, save = false, filter = false, exportData = false, sendMail = false,
             stopLogging = false, shadowData = false, sign = false, format = false, close = false;
        bool operator==(const State&) const = default;
    };

    // What the rules look at, gathered from the window and the selected tab.
    struct Input {
        bool hasTabItem = false;   // the window has at least one tab
        bool isLoggerTab = false;  // the selected tab is a logger tab (the answers below count)
        bool readData = false, save = false, filter = false, exportData = false, sendMail = false,
             stopLogging = false, shadowData = false, sign = false,
             format = false;              // the tab's capability answers
        QString deviceName;               // the tab's first logger's model name
        bool isSerial = false;            // that logger is a serial logger
        std::optional<int> deviceStatus;  // its configuration's DeviceStatus
    };

    static State compute(const Input& input);
};
