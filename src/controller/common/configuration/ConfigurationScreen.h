#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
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
    // The template settings (TemplateSettings keys) the screen offers for its logger: shown and
    // usable. A template carries only these, and takes only these from a file.
    virtual QSet<QString> offeredSettings() const = 0;
    // For each of `keys` (template setting keys) whose value in `config` this screen could not
    // show exactly, or would refuse had the user entered it, the reason (translated) naming the
    // setting. A template's values pass this before they reach the controls.
    virtual QMap<QString, QString> refusedValues(const DeviceConfig& config,
                                                 const QStringList& keys) const {
        (void)config;
        (void)keys;
        return {};
    }
    // Shows a template already fitted to the logger (the logger's configuration with the
    // template's settings in it). The values a save compares with stay those the logger sent, so
    // the save writes what the template changed.
    virtual void importConfig(const DeviceConfig& config) { loadConfig(config); }
    // The screen's widget, for its sheets and panels.
    virtual QWidget* screenWidget() = 0;
};
