/*
 * Writes a configuration screen's values to a template file and reads one back into the screen.
 * Export asks a panel for a path (default name "<Serial>_<TravelNum>"), fills a DeviceConfig from
 * the screen (templateConfig), archives it with KeyedArchiver and writes it through QSaveFile.
 * Import reads the file with a size cap, decodes it, fits it to the screen's logger with
 * fitToLogger, loads it into the screen and names the settings it left out. The file panels can be
 * replaced through setPanels; a mutex guards them, and each command copies the current panel
 * before calling it.
 */
#include "controller/common/ConfigTemplates.h"

#include <QDebug>
#include <QFileDialog>
#include <QSaveFile>
#include <QWidget>
#include <mutex>

#include "controller/common/ConfigurationScreen.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "until/KeyedArchiver.h"
#include "until/KeyedUnarchiver.h"
#include "until/RegularFileReader.h"
#include "until/StringHelper.h"
#include "until/ViewControllerHelper.h"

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
    // A path that already ends in the extension, in any letter case, is kept as it is; otherwise
    // the suffix is appended.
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

// An empty function restores the matching default dialog, so each panel can be replaced or reset
// on its own.
void ConfigTemplates::setPanels(SavePanel save, OpenPanel open) {
    std::lock_guard lock(gPanelMutex);
    gSavePanel = save ? std::move(save) : SavePanel(defaultSavePanel);
    gOpenPanel = open ? std::move(open) : OpenPanel(defaultOpenPanel);
}

// An absent serial or trip number leaves its part empty: with both absent the name is "_".
QString ConfigTemplates::defaultFileName(const DeviceConfig& loggerConfig) {
    return QStringLiteral("%1_%2").arg(loggerConfig.Serial.value_or(QString()),
                                       loggerConfig.TravelNum.value_or(QString()));
}

std::shared_ptr<DeviceConfig> ConfigTemplates::templateConfig(ConfigurationScreen& screen) {
    std::shared_ptr<DeviceConfig> config;
    const std::shared_ptr<Device> device = screen.configuredDevice();
    // A USB template starts from a copy of the logger's configuration, so fields the screen does
    // not own keep the logger's values; a serial template starts empty and holds only the screen's
    // fields.
    if (screen.configurationKind() == ConfigurationScreen::Kind::Usb && device)
        config = device->config()->copy();
    else
        config = std::make_shared<DeviceConfig>();
    screen.genConfig(*config);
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
    // Each step runs only if the previous one succeeded; empty archive data, a failed open, a
    // short write or a failed commit all give the failure message. QSaveFile replaces the target
    // only on commit.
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
    // Reads at most kMaxTemplateBytes; on failure `error` holds the reason, which only the warning
    // log shows.
    const std::optional<QByteArray> data =
        RegularFileReader::read(*path, kMaxTemplateBytes, &error);
    // A read or decode failure gives the same alert; the detail goes to the log.
    std::shared_ptr<DeviceConfig> config = data ? decodeTemplate(*data, &error) : nullptr;
    if (!config) {
        qWarning().noquote() << "template not imported:" << *path << error;
        ViewControllerHelper::showAlert(screen.screenWidget(), localizedString("错误"),
                                        localizedString("模板文件格式不正确"));
        return;
    }
    QString message = localizedString("模板导入成功");
    // Without a configured logger the template is loaded as it is, without fitting or a list of
    // left-out settings.
    if (const std::shared_ptr<Device> device = screen.configuredDevice()) {
        const bool usb = screen.configurationKind() == ConfigurationScreen::Kind::Usb;
        const QStringList left = fitToLogger(*config, *device->config(), usb, device->hasHumidity(),
                                             device->isDoubleTemp());
        if (!left.isEmpty())
            message += QLatin1Char('\n') +
                       StringHelper::format(localizedString("以下设置不适用于此记录仪,未导入:%@"),
                                            {left.join(QStringLiteral(", "))});
    }
    screen.loadConfig(*config);
    ViewControllerHelper::showAlert(screen.screenWidget(), localizedString("提示"), message);
}

namespace {

constexpr int kSerialOn = 0x13;
constexpr int kSerialOff = 0x31;

bool isSerialCode(const std::optional<int>& v) {
    return v && (*v == kSerialOn || *v == kSerialOff);
}

}  // namespace

QStringList ConfigTemplates::fitToLogger(DeviceConfig& t, const DeviceConfig& logger,
                                         bool usbLogger, bool hasHumidity, bool secondTemperature) {
    QStringList left;
    using C = DeviceConfig;
    // A field the logger cannot take: the logger's own value, and named when the template set it
    // to something else.
    const auto leaveOut = [&](const char* name, auto field) {
        // The template's value is replaced in every case, even by an absent one; it is named only
        // when the template set it and it differs. Example: template KeyTone absent means no name,
        // and t.KeyTone becomes the logger's value.
        if (t.*field && t.*field != logger.*field) left << QString::fromLatin1(name);
        t.*field = logger.*field;
    };
#define QM_LEAVE(f) leaveOut(#f, &C::f)
    // Settings the other kind of logger has no field for.
    const auto leaveOtherKindsFields = [&] {
        QM_LEAVE(StartDelay);
        QM_LEAVE(KeyTone);
        QM_LEAVE(Alarmtone);
        QM_LEAVE(WarningInterval);
        QM_LEAVE(TimeShow);
        QM_LEAVE(IntervalShortened);
    };
    // The template's kind shows in its unit code: 0x13 / 0x31 on serial loggers, 0 / 1 on USB.
    const bool serialTemplate = isSerialCode(t.TempUnits);
    const bool usbTemplate = t.TempUnits && !serialTemplate;
    if (usbLogger && serialTemplate) {
        // kSerialOn becomes 1 and the other serial code becomes 0; AllowPause is converted the
        // same way, but only when it holds a serial code.
        t.TempUnits = *t.TempUnits == kSerialOn ? 1 : 0;
        if (isSerialCode(t.AllowPause)) t.AllowPause = *t.AllowPause == kSerialOn ? 1 : 0;
        leaveOtherKindsFields();
        QM_LEAVE(StorageMode);
        QM_LEAVE(sensorType);
        QM_LEAVE(station);
        QM_LEAVE(dailyExtremum);
        // A serial logger has one alarm pair, always on: it becomes the multiple-alarm choice.
        if (t.TempAlarmType.value_or(0) == 1) t.TempAlarmType = 2;
    }
    if (!usbLogger && usbTemplate) {
        // USB code 1 becomes kSerialOn and any other code kSerialOff; an AllowPause that is absent
        // or already a serial code stays as it is.
        t.TempUnits = *t.TempUnits == 1 ? kSerialOn : kSerialOff;
        if (t.AllowPause && !isSerialCode(t.AllowPause))
            t.AllowPause = *t.AllowPause == 1 ? kSerialOn : kSerialOff;
        leaveOtherKindsFields();
        QM_LEAVE(station);
    }
    // Second-channel settings are kept only for a logger with humidity or a second temperature
    // probe.
    if (!hasHumidity && !secondTemperature) {
        QM_LEAVE(HumiAlarmHigh);
        QM_LEAVE(HumiAlarmLow);
        QM_LEAVE(HumiAlarmHighDelay);
        QM_LEAVE(HumiAlarmLowDelay);
        QM_LEAVE(HHType);
        QM_LEAVE(HLType);
        QM_LEAVE(CalibrationHumi);
    }
#undef QM_LEAVE
    return left;
}
