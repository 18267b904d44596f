#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "controller/common/templates/TemplateSettings.h"

class ConfigurationScreen;
class Device;
class DeviceConfig;
class QWidget;

// Configuration templates: the settings of a configuration screen kept in a ".qvtp" file (a
// keyed archive whose root is one DeviceConfig), loaded into a screen's controls later. Loading
// only fills the controls; nothing reaches a logger until the user saves.
class ConfigTemplates {
  public:
    // The file panels (a save panel offering `defaultName`, an open panel), each answering the
    // chosen path or nothing when cancelled. Only ".qvtp" files are offered. Tests replace them.
    using SavePanel = std::function<std::optional<QString>(QWidget* parent, const QString& name)>;
    using OpenPanel = std::function<std::optional<QString>(QWidget* parent)>;
    static void setPanels(SavePanel save, OpenPanel open);

    // The template a screen exports: for a USB screen a copy of the logger's archived settings
    // overwritten by the controls, for a serial screen only what the controls hold; either way
    // without the settings the screen does not offer for its logger (TemplateSettings), and with
    // the kind of screen and the logger's model recorded.
    static std::shared_ptr<DeviceConfig> templateConfig(ConfigurationScreen& screen);
    // "<Serial>_<TravelNum>", the name the save panel offers.
    static QString defaultFileName(const DeviceConfig& loggerConfig);

    // Export: panel, then the file is written in one step (written aside, then moved into
    // place); the result is reported ("模板保存成功", or "模板保存失败" when it could not be
    // written). No validation: a template may hold values the save command would refuse.
    static void exportTemplate(ConfigurationScreen& screen);
    // Import: panel, then the file's settings that the logger offers and the screen's checks
    // accept are loaded into the screen over the logger's own configuration ("模板导入成功",
    // naming an old template and the settings left out or refused), or "模板文件格式不正确"
    // when the file cannot be read, holds no configuration or holds no kind of screen's
    // settings; the detailed reason then goes to the log. Only a regular file of a bounded size
    // is read.
    static void importTemplate(ConfigurationScreen& screen);

    // The configuration a template file's bytes hold, or null when they hold none (`error`
    // then says why).
    static std::shared_ptr<DeviceConfig> decodeTemplate(const QByteArray& data,
                                                        QString* error = nullptr);
    static constexpr const char* kExtension = "qvtp";

  private:
    // `fitted` := the logger's configuration with the template's settings that the screen takes
    // and its checks let through; the answer says what was taken, left out and refused.
    static TemplateSettings::Fit fitTemplate(const DeviceConfig& tmpl,
                                             const TemplateSettings::Origin& origin,
                                             const ConfigurationScreen& screen,
                                             const Device& device, DeviceConfig& fitted);
};
