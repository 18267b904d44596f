#pragma once

#include <chrono>

class ConfigurationScreen;

// The save command of the configuration screens: rights, connection, the screen's checks, the
// user's confirmation, saving the logger's readings first (through the main window), then
// encoding and writing the configuration, the result message, the audit entry (USB) and the
// request to read the logger again. Everything runs on the main thread; the sheets do not block.
//
// The logger object takes the new configuration only when the write succeeded: after a failed
// write it keeps the configuration the logger really holds (the screen keeps the user's values).
class ConfigSaveFlow {
  public:
    // saveConfig: steps 1 to 5; the write follows the user's "确定".
    static void saveConfig(ConfigurationScreen& screen);
    // The write step alone (after the confirmation).
    static void didSaveConfig(ConfigurationScreen& screen);

    // The pause of the serial screen between handing the readings over for saving and the
    // write (1 s; tests shorten it).
    static void setSerialSavePause(std::chrono::milliseconds pause);
};
