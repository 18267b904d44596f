#include "controller/common/configuration/ConfigSaveFlow.h"

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/common/configuration/ConfigChanges.h"
#include "controller/common/configuration/ConfigEdits.h"
#include "controller/common/configuration/ConfigurationScreen.h"
#include "controller/common/tabs/LoggerJobs.h"
#include "controller/common/tabs/ToolbarRules.h"
#include "controller/fda/UserRights.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/usb/UsbDevice.h"
#include "model/SystemUser.h"
#include "until/audit/Constants.h"
#include "until/widgets/BusyWindow.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

std::atomic<long long> gSerialPauseMs{1000};

constexpr int kConfigureOperation = 16;
constexpr int kDataCategory = 1;

void tell(QWidget* parent, const char* text) {
    ViewControllerHelper::showAlert(parent, localizedString("提示"), localizedString(text));
}

}  // namespace

bool ConfigSaveFlow::settleAfterFailedWrite(Device& device, const DeviceConfigPtr& previous) {
    // A USB logger read back after the write already holds what the logger reported.
    if (const auto* usb = dynamic_cast<const UsbDevice*>(&device);
        usb && usb->lastWriteOutcome() == UsbDevice::WriteOutcome::ReadBackDiffers)
        return true;
    // A write that was not confirmed may still have been taken in part (a serial logger takes
    // the description before the settings): what the logger holds decides what the views show.
    // Only when it cannot be asked are the settings from before the write kept.
    if (device.isConnecting() && device.readSetting()) return true;
    device.setConfig(previous);
    return false;
}

void ConfigSaveFlow::failedWrite(QWidget* parent, const Device& device) {
    QString text = localizedString("参数设置失败");
    if (const auto* usb = dynamic_cast<const UsbDevice*>(&device)) {
        const QStringList fields = ConfigChanges::fieldLabels(usb->lastWriteDifferences());
        if (!fields.isEmpty())
            text +=
                QLatin1Char('\n') + StringHelper::format(localizedString("记录仪未接受以下设置:%@"),
                                                         {fields.join(QStringLiteral(", "))});
    }
    text += QLatin1Char('\n') + localizedString("记录仪当前的设置已重新读取。");
    ViewControllerHelper::showAlert(parent, localizedString("提示"), text);
    // The screens show what the logger holds now.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationName::ReloadData));
}

void ConfigSaveFlow::setSerialSavePause(std::chrono::milliseconds pause) {
    gSerialPauseMs.store(pause.count());
}

void ConfigSaveFlow::saveConfig(ConfigurationScreen& screen) {
    const std::shared_ptr<Device> device = screen.configuredDevice();
    if (!device) return;

    // 1. The right to configure loggers (only an ordinary user can lack it).
    if (const std::optional<SystemUser> user = Constants::getInstance().currentUser()) {
        if (!UserRights::allows(user, UserRights::AuthConfigLogger)) {
            QString text = localizedString("用户%@没有配置记录仪参数权限");
            text.replace(QLatin1String("%@"), user->username.value_or(QString()));
            ViewControllerHelper::showAlert(screen.screenWidget(), localizedString("提示"), text);
            return;
        }
    }
    // 2. The connection, and settings that were read: a logger whose settings could not be
    // decoded would get made-up values for every field the screen does not show.
    if (const std::optional<QString> refusal =
            ToolbarRules::writeRefusal(device->isConnecting(), device->isConfigDecoded())) {
        ViewControllerHelper::showAlert(screen.screenWidget(), localizedString("提示"),
                                        localizedString(*refusal));
        return;
    }
    // 3. The entered values (the screen shows its own message).
    if (!screen.checkConfig()) return;

    // 4. Confirmation; 5. the readings are saved first, then the write.
    const bool hasReadings = device->hasRecords();
    QPointer<QWidget> widget(screen.screenWidget());
    ConfigurationScreen* target = &screen;
    ViewControllerHelper::showConfirmAlert(
        screen.screenWidget(), localizedString("保存设置"),
        localizedString(hasReadings ? translatable("是否保存数据并设置参数")
                                    : translatable("是否设置参数")),
        [widget, target, device, hasReadings](int response) {
            // The screen may have gone while the sheet was open.
            if (!widget || response != ViewControllerHelper::FirstButtonReturn) return;
            if (target->configuredDevice() != device) return;
            std::chrono::milliseconds pause{0};
            if (hasReadings) {
                NotificationCenter::defaultCenter().post(
                    QString::fromLatin1(NotificationName::SaveData), device);
                // The serial screen waits a moment before it writes; the wait is part of the
                // write's job, so it does not stall the window.
                if (target->configurationKind() == ConfigurationScreen::Kind::Com)
                    pause = std::chrono::milliseconds(gSerialPauseMs.load());
            }
            writeConfig(*target, pause);
        });
}

void ConfigSaveFlow::didSaveConfig(ConfigurationScreen& screen) {
    writeConfig(screen, std::chrono::milliseconds{0});
}

void ConfigSaveFlow::writeConfig(ConfigurationScreen& screen,
                                 std::chrono::milliseconds pauseFirst) {
    const std::shared_ptr<Device> device = screen.configuredDevice();
    if (!device) return;
    const ConfigurationScreen::Kind kind = screen.configurationKind();
    const bool serial = kind == ConfigurationScreen::Kind::Com;
    const ConfigEdits::TemperatureRange usbRange{device->tempMin(), device->tempMax()};

    // 6. Encode, from what the logger object holds now: what the user saw and edited.
    const DeviceConfigPtr shown = device->config();
    auto wanted = std::make_shared<DeviceConfig>(*shown);
    screen.genConfigForWrite(*wanted);

    // 7. Write (the serial screen tries twice). A serial logger's write takes seconds and runs
    // after whatever the logger is already busy with; the window stays live meanwhile. The
    // logger holds the new values for the write; a failed write gives the old ones back, so
    // views, saved reads and exports never show settings the logger does not have.
    struct Outcome {
        DeviceConfigPtr previous;
        bool readBack = false;    // after a failed write: the logger's settings were read again
        bool unreadable = false;  // the logger's settings could not be read before the write
        bool changedMeanwhile = false;  // another tool changed them since the screen read them
        QString refusal;                // a temperature the merge converted out of its range
        QStringList converted;          // temperatures written converted, "label old→new"
    };
    auto outcome = std::make_shared<Outcome>();
    QPointer<QWidget> widget(screen.screenWidget());
    auto busy = LoggerJobs::isQueued(*device)
                    ? std::make_shared<BusyWindow>(widget ? widget->window() : nullptr)
                    : nullptr;
    LoggerJobs::run<bool>(
        device,
        [device, shown, wanted, serial, kind, usbRange, pauseFirst, outcome] {
            if (pauseFirst.count() > 0) std::this_thread::sleep_for(pauseFirst);
            // What the logger holds now: another program may have changed it since the screen
            // read it. The user's edits go over that, and nothing else of the screen's.
            const std::optional<DeviceConfigPtr> current = readCurrent(*device, shown);
            if (!current) {
                outcome->unreadable = true;
                return false;
            }
            outcome->previous = *current;
            outcome->changedMeanwhile = !ConfigChanges::describe(*shown, **current).isEmpty();
            auto toWrite = std::make_shared<DeviceConfig>(**current);
            const ConfigEdits::Outcome merged =
                ConfigEdits::keepUnedited(*toWrite, *wanted, *shown, kind, usbRange);
            if (!merged.refusal.isEmpty()) {
                // Nothing is written; the screen keeps the user's values and what it compares
                // them with, so a corrected save merges the same way.
                outcome->refusal = merged.refusal;
                device->setConfig(shown);
                return false;
            }
            outcome->converted = merged.converted;
            toWrite->deviceTime = wanted->deviceTime;
            device->setConfig(toWrite);
            bool written = device->writeSetting();
            if (!written && serial) written = device->writeSetting();
            if (!written) outcome->readBack = settleAfterFailedWrite(*device, outcome->previous);
            return written;
        },
        [device, serial, outcome, widget, busy](bool written) mutable {
            busy.reset();
            if (outcome->unreadable) {
                ViewControllerHelper::showAlert(
                    widget, localizedString("提示"),
                    localizedString("参数设置失败") + QLatin1Char('\n') +
                        localizedString("无法读取记录仪当前的参数,未写入任何设置。"));
                return;
            }
            if (!outcome->refusal.isEmpty()) {
                ViewControllerHelper::showAlert(
                    widget, localizedString("提示"),
                    localizedString("参数设置失败") + QLatin1Char('\n') + outcome->refusal);
                return;
            }
            if (!written && outcome->readBack) {
                failedWrite(widget, *device);
                return;
            }
            finishWrite(widget, device, serial, outcome->previous, written,
                        outcome->changedMeanwhile, outcome->converted);
        });
}

std::optional<DeviceConfigPtr> ConfigSaveFlow::readCurrent(Device& device,
                                                           const DeviceConfigPtr& shown) {
    if (!device.readSetting()) {
        // Nothing was written: the logger object keeps what the screen showed.
        device.setConfig(shown);
        device.setConfigDecoded(true);
        return std::nullopt;
    }
    return device.config();
}

void ConfigSaveFlow::finishWrite(QWidget* parent, const std::shared_ptr<Device>& device,
                                 bool serial, const DeviceConfigPtr& previous, bool written,
                                 bool changedMeanwhile, const QStringList& converted) {
    if (!written) {
        tell(parent, translatable("参数设置失败"));
        return;
    }
    // 8. Success. A USB logger that left the bus after applying could not be read back: the
    // settings were sent, not checked, so the user is asked to reconnect it instead of being told
    // they were taken. The logger keeps the sent values (it most likely holds them), and there is
    // nothing to read again.
    const auto* usb = dynamic_cast<const UsbDevice*>(device.get());
    const bool loggerLeft =
        usb && usb->lastWriteOutcome() == UsbDevice::WriteOutcome::SentLoggerLeft;
    QString text = localizedString(
        loggerLeft ? translatable("参数已发送，记录仪已断开连接。请重新连接记录仪以检查参数。")
                   : translatable("参数设置成功"));
    if (changedMeanwhile)
        text += QLatin1Char('\n') +
                localizedString(
                    "记录仪的参数在读取后已被更改:只写入了您修改的设置,其余保持记录仪当前的值。");
    if (!converted.isEmpty())
        text +=
            QLatin1Char('\n') + StringHelper::format(localizedString("以下温度换算了单位后写入:%@"),
                                                     {converted.join(QStringLiteral("; "))});
    ViewControllerHelper::showAlert(parent, localizedString("提示"), text);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Both kinds of logger are audited alike: a serial write changes a logger as much as a USB one.
    if (!loggerLeft && (serial || !device->isAutoDisconnect()))
        center.post(QString::fromLatin1(NotificationName::ReloadData));
    const DeviceConfigPtr config = device->config();
    QString detail = localizedString("%@配置记录仪参数,序列号=%@,CT=%0.1f,CH=%0.1f");
    detail = StringHelper::format(detail, {device->deviceName(), config->Serial.value_or(QString()),
                                           double(config->CalibrationTemp.value_or(0)),
                                           double(config->CalibrationHumi.value_or(0))});
    // What the write changed, old → new, so the trail shows more than that a write happened.
    const QStringList changes = ConfigChanges::describe(*previous, *config);
    detail += StringHelper::format(
        localizedString(",变更:%@"),
        {changes.isEmpty() ? localizedString("无") : changes.join(QStringLiteral("; "))});
    Constants::addLog(kConfigureOperation, kDataCategory, detail);
}
