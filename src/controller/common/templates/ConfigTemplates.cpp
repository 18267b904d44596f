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
#include "devices/DeviceDict.h"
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
    // Where it comes from, so that an import never has to guess it from the values.
    TemplateSettings::recordOrigin(*config, kind, device ? device->deviceName() : QString());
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
    // A file that neither records its kind nor holds the keys of either kind's template cannot
    // be read as the settings of any screen.
    const std::optional<TemplateSettings::Origin> origin = TemplateSettings::origin(*config);
    if (!origin) {
        qWarning().noquote() << "template not imported:" << *path << "holds no kind of settings";
        ViewControllerHelper::showAlert(screen.screenWidget(), localizedString("错误"),
                                        localizedString("模板文件格式不正确"));
        return;
    }
    QString message = localizedString("模板导入成功");
    if (const std::shared_ptr<Device> device = screen.configuredDevice()) {
        DeviceConfig fitted;
        const TemplateSettings::Fit fit = fitTemplate(*config, *origin, screen, *device, fitted);
        const QString details = TemplateSettings::describe(fit, screen.configurationKind());
        if (!details.isEmpty()) message += QLatin1Char('\n') + details;
        screen.importConfig(fitted);
    } else {
        screen.loadConfig(*config);
    }
    ViewControllerHelper::showAlert(screen.screenWidget(), localizedString("提示"), message);
}

TemplateSettings::Fit ConfigTemplates::fitTemplate(const DeviceConfig& tmpl,
                                                   const TemplateSettings::Origin& origin,
                                                   const ConfigurationScreen& screen,
                                                   const Device& device, DeviceConfig& fitted) {
    TemplateSettings::Target target;
    target.kind = screen.configurationKind();
    target.offered = screen.offeredSettings();
    if (target.kind == ConfigurationScreen::Kind::Com) {
        const auto sensors =
            DeviceDict::sharedInstance().getDictArray(QStringLiteral("SensorType"));
        for (const DictEntry& e :
             device.filterDict(QStringLiteral("sensor"), sensors.value_or(QList<DictEntry>())))
            target.sensorTypes << e.value;
    }
    // The template's values pass the screen's checks like typed ones. A refused setting stays as
    // the logger holds it, and the fit is made again without it, since what other settings mean
    // may follow it (the second channel follows the sensor type, the alarm interval the tone).
    // Each round refuses at least one more setting, so this ends.
    QMap<QString, QString> refused;
    TemplateSettings::Fit fit;
    for (;;) {
        // The logger's own configuration with the template's settings in it: what the template
        // does not set stays as the logger holds it.
        fitted = *device.config();
        fit = TemplateSettings::fit(tmpl, origin, fitted, target, refused);
        bool more = false;
        const QMap<QString, QString> found = screen.refusedValues(fitted, fit.applied);
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            if (!fit.applied.contains(it.key()) || refused.contains(it.key())) continue;
            refused.insert(it.key(), it.value());
            more = true;
        }
        if (!more) return fit;
    }
}
