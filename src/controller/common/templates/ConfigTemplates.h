#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ConfigurationScreen;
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
    // without the settings the screen does not offer for its logger (TemplateSettings).
    static std::shared_ptr<DeviceConfig> templateConfig(ConfigurationScreen& screen);
    // "<Serial>_<TravelNum>", the name the save panel offers.
    static QString defaultFileName(const DeviceConfig& loggerConfig);

    // Export: panel, then the file is written in one step (written aside, then moved into
    // place); the result is reported ("模板保存成功", or "模板保存失败" when it could not be
    // written). No validation: a template may hold values the save command would refuse.
    static void exportTemplate(ConfigurationScreen& screen);
    // Import: panel, then the file's settings that the logger offers are loaded into the screen
    // over the logger's own configuration ("模板导入成功", naming the settings left out),
    // or "模板文件格式不正确" when the file cannot be read or holds no configuration; the
    // detailed reason then goes to the log. Only a regular file of a bounded size is read.
    static void importTemplate(ConfigurationScreen& screen);

    // The configuration a template file's bytes hold, or null when they hold none (`error`
    // then says why).
    static std::shared_ptr<DeviceConfig> decodeTemplate(const QByteArray& data,
                                                        QString* error = nullptr);
    static constexpr const char* kExtension = "qvtp";
};
