#include "controller/common/templates/ConfigTemplates.h"

#include <QDebug>
#include <QFileDialog>
#include <QSaveFile>
#include <QWidget>
#include <mutex>

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "base/RegularFileReader.h"
#include "base/StringHelper.h"
#include "controller/common/configuration/ConfigurationScreen.h"
#include "controller/common/templates/TemplateSettings.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// A template is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxTemplateBytes = 4 * 1024 * 1024;

QString filter() {
    return QStringLiteral("*.%1").arg(QLatin1String(ConfigTemplates::kExtension));
}

std::optional<QString> defaultSavePanel(QWidget* parent, const QString& name) {
    QString path = QFileDialog::getSaveFileName(parent, QString(), name, filter());
    if (path.isEmpty()) return std::nullopt;
    const QString suffix = QStringLiteral(".%1").arg(QLatin1String(ConfigTemplates::kExtension));
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) path += suffix;
    return path;
}

std::optional<QString> defaultOpenPanel(QWidget* parent) {
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter());
    if (path.isEmpty()) return std::nullopt;
    return path;
}

std::mutex gPanelMutex;
ConfigTemplates::SavePanel gSavePanel = defaultSavePanel;
ConfigTemplates::OpenPanel gOpenPanel = defaultOpenPanel;

}  // namespace

void ConfigTemplates::setPanels(SavePanel save, OpenPanel open) {
    std::lock_guard lock(gPanelMutex);
    gSavePanel = save ? std::move(save) : SavePanel(defaultSavePanel);
    gOpenPanel = open ? std::move(open) : OpenPanel(defaultOpenPanel);
}

QString ConfigTemplates::defaultFileName(const DeviceConfig& loggerConfig) {
    return QStringLiteral("%1_%2").arg(loggerConfig.Serial.value_or(QString()),
                                       loggerConfig.TravelNum.value_or(QString()));
}

std::shared_ptr<DeviceConfig> ConfigTemplates::templateConfig(ConfigurationScreen& screen) {
    std::shared_ptr<DeviceConfig> config;
    const std::shared_ptr<Device> device = screen.configuredDevice();
    const ConfigurationScreen::Kind kind = screen.configurationKind();
    if (kind == ConfigurationScreen::Kind::Usb && device)
        config = device->config()->copy();
    else
        config = std::make_shared<DeviceConfig>();
    screen.genConfig(*config);
    // Only what this logger has: a setting it lacks would be made up from a control's default.
    TemplateSettings::keepOffered(*config, kind, screen.offeredSettings());
    return config;
}

std::shared_ptr<DeviceConfig> ConfigTemplates::decodeTemplate(const QByteArray& data,
                                                              QString* error) {
    LoggerModels::registerArchiveClasses();
    return KeyedUnarchiver::unarchive<DeviceConfig>(data, error);
}

void ConfigTemplates::exportTemplate(ConfigurationScreen& screen) {
    const std::shared_ptr<Device> device = screen.configuredDevice();
    if (!device) return;
    SavePanel panel;
    {
        std::lock_guard lock(gPanelMutex);
        panel = gSavePanel;
    }
    const std::optional<QString> path =
        panel(screen.screenWidget(), defaultFileName(*device->config()));
    if (!path) return;

    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(*templateConfig(screen));
    QSaveFile file(*path);
    const bool written = !data.isEmpty() && file.open(QIODevice::WriteOnly) &&
                         file.write(data) == data.size() && file.commit();
    ViewControllerHelper::showAlert(
        screen.screenWidget(), localizedString("提示"),
        written ? localizedString("模板保存成功") : localizedString("模板保存失败"));
}

void ConfigTemplates::importTemplate(ConfigurationScreen& screen) {
    OpenPanel panel;
    {
        std::lock_guard lock(gPanelMutex);
        panel = gOpenPanel;
    }
    const std::optional<QString> path = panel(screen.screenWidget());
    if (!path) return;

    QString error;
    const std::optional<QByteArray> data =
        RegularFileReader::read(*path, kMaxTemplateBytes, &error);
    std::shared_ptr<DeviceConfig> config = data ? decodeTemplate(*data, &error) : nullptr;
    if (!config) {
        qWarning().noquote() << "template not imported:" << *path << error;
        ViewControllerHelper::showAlert(screen.screenWidget(), localizedString("错误"),
                                        localizedString("模板文件格式不正确"));
        return;
    }
    QString message = localizedString("模板导入成功");
    if (const std::shared_ptr<Device> device = screen.configuredDevice()) {
        const ConfigurationScreen::Kind kind = screen.configurationKind();
        // The logger's own configuration with the template's settings in it: what the template
        // does not set stays as the logger holds it.
        DeviceConfig fitted = *device->config();
        const TemplateSettings::Fit fit =
            TemplateSettings::fit(*config, fitted, kind, screen.offeredSettings());
        const QString details = TemplateSettings::describe(fit, kind);
        if (!details.isEmpty()) message += QLatin1Char('\n') + details;
        screen.importConfig(fitted);
    } else {
        screen.loadConfig(*config);
    }
    ViewControllerHelper::showAlert(screen.screenWidget(), localizedString("提示"), message);
}
