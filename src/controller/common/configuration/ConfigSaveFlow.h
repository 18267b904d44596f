#pragma once

#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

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
// The logger's settings are read again right before the write, and the user's edits (the fields
// the screen's encoding changed) are written over what the logger holds then: a change another
// program made meanwhile is kept, and the user is told. A temperature goes with its unit: one the
// user typed is converted into the unit the logger holds now (unless the user chose the unit), and
// the message names each value written converted. When they cannot be read, or a converted value
// is outside what may be typed for it, nothing is written.
//
// The logger object takes the new configuration only when the write succeeded. After a failed
// write the logger's settings are read back (a USB write reads them back itself) and the views
// show what the logger really holds, with the settings it did not take named; only a logger that
// cannot be asked keeps the configuration from before the write.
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
    // After a failed write, on the logger's job thread: YES when the logger object now holds the
    // settings read back from the logger; NO when they could not be read (the settings from
    // before the write are put back).
    static bool settleAfterFailedWrite(Device& device,
                                       const std::shared_ptr<DeviceConfig>& previous);
    // The message of a failed write whose settings were read back, and the reload request.
    static void failedWrite(QWidget* parent, const Device& device);
    static void finishWrite(QWidget* parent, const std::shared_ptr<Device>& device, bool serial,
                            const std::shared_ptr<DeviceConfig>& previous, bool written,
                            bool changedMeanwhile, const QStringList& converted);
    // Before a write, on the logger's job thread: the logger's settings read again, or none when
    // they could not be read (the logger object then keeps `shown`, what the screen showed).
    static std::optional<std::shared_ptr<DeviceConfig>> readCurrent(
        Device& device, const std::shared_ptr<DeviceConfig>& shown);
};
