#pragma once

#include <chrono>
#include <memory>

class ConfigurationScreen;
class Device;
class DeviceConfig;
class QWidget;

// The save command of the configuration screens: rights, connection, the screen's checks, the
// user's confirmation, saving the logger's readings first (through the main window), then
// encoding and writing the configuration, the result message, the audit entry (USB) and the
// request to read the logger again. The sheets do not block. A serial logger's write runs as a job
// of the logger's queue (LoggerJobs), after whatever the logger is busy with, under a busy
// progress window; its message, audit entry and reload follow on the main thread when it ends.
// Other loggers are written at once.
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

  private:
    // The write, after `pauseFirst`.
    static void writeConfig(ConfigurationScreen& screen, std::chrono::milliseconds pauseFirst);
    static void finishWrite(QWidget* parent, const std::shared_ptr<Device>& device, bool serial,
                            const std::shared_ptr<DeviceConfig>& previous, bool written);
};
