#pragma once

#include <memory>

class Device;
class DeviceConfig;
class QWidget;

// What the save command and the template commands need of a configuration screen (the USB and
// the serial one). Both work on the first logger of the screen's list.
class ConfigurationScreen {
  public:
    enum class Kind { Usb, Com };

    virtual ~ConfigurationScreen() = default;

    virtual Kind configurationKind() const = 0;
    // The logger the screen configures, or null before a logger was handed over.
    virtual std::shared_ptr<Device> configuredDevice() const = 0;
    // Checks the entered values in their fixed order; on a bad one shows its message and
    // answers false.
    virtual bool checkConfig() = 0;
    // Writes the controls' values into `config` (only the fields the screen owns).
    virtual void genConfig(DeviceConfig& config) const = 0;
    // The encoding for a write to the logger: like genConfig, but every field the user did not
    // change keeps the value the logger sent (codes no control lists, fields no control shows).
    virtual void genConfigForWrite(DeviceConfig& config) const { genConfig(config); }
    // Shows `config` in the controls (the logger's own, or one from a template file).
    virtual void loadConfig(const DeviceConfig& config) = 0;
    // The screen's widget, for its sheets and panels.
    virtual QWidget* screenWidget() = 0;
};
