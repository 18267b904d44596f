#include "ViewController.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressDialog>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <atomic>
#include <mutex>

#include "MainWindow.h"
#include "base/AuditRecorder.h"
#include "base/DateHelper.h"
#include "base/LocalizedStringManager.h"
#include "base/MemoryPolicy.h"
#include "base/PrivateFiles.h"
#include "base/StringHelper.h"
#include "controller/common/chart/PlotDataViewController.h"
#include "controller/common/export/ReadMail.h"
#include "controller/common/history/DatabaseSelectorViewController.h"
#include "controller/common/history/SavedReads.h"
#include "controller/common/settings/SystemSettingViewController.h"
#include "controller/common/tables/DataFilterViewController.h"
#include "controller/common/tabs/DeviceBaseTabViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/common/tabs/LoggerJobs.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "controller/common/tabs/TabWarmUp.h"
#include "controller/fda/GrantController.h"
#include "controller/fda/LabelSelectController.h"
#include "controller/fda/LogController.h"
#include "controller/fda/ProgramLifecycle.h"
#include "controller/fda/SessionGuard.h"
#include "controller/fda/UserInfoWindow.h"
#include "controller/fda/UserRights.h"
#include "devices/Device.h"
#include "devices/DeviceAccess.h"
#include "devices/DeviceMonitor.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComPortScan.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbModels.h"
#include "model/Database.h"
#include "model/SystemUser.h"
#include "until/BackgroundWork.h"
#include "until/DesktopViewer.h"
#include "until/FileDialogRules.h"
#include "until/UserDateFormat.h"
#include "until/audit/Constants.h"
#include "until/reports/ExcelCreator.h"
#include "until/reports/PDFCreator.h"
#include "until/widgets/BusyWindow.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
std::atomic<long long> gConnectDelayMs{1000};
std::mutex gSaveHandlerMutex;

QIcon dotIcon(const QString& image) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(image == QLatin1String("green") ? QColor(0x2e, 0xb8, 0x4b)
                                                     : QColor(0x9a, 0x9a, 0x9a));
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(pixmap);
}

// Ends a filter sheet without going through its own close handling (which answers as cancel).
void endSheet(DataFilterViewController* sheet) {
    if (!sheet) return;
    sheet->hide();
    sheet->deleteLater();
}

QString filled(const char* text, const QString& value) {
    QString result = localizedString(text);
    result.replace(QLatin1String("%@"), value);
    return result;
}
}  // namespace

void ViewController::setDefaultConnectDelay(std::chrono::milliseconds delay) {
    gConnectDelayMs.store(delay.count());
}

ViewController::ViewController(QWidget* parent)
    : QTabWidget(parent),
      saveHandler_(std::make_shared<SaveHandler>([](const std::shared_ptr<Device>& device) {
          // The automatic saves show no sheet; a failure still reports itself.
          SavedReads::saveDeviceLog(device, false, nullptr, Database::sharedInstance());
      })) {
    setObjectName(QStringLiteral("ViewController"));
    // The loggers this window connects record their audit entries through the audit writer.
    AuditRecorder::setWriter([](int opttype, int type, const QString& detail) {
        Constants::addLog(opttype, type, detail);
    });
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, [this] { setToolbarEnabled(); });
    // The first read a user opens or downloads then shows as quickly as every later one.
    TabWarmUp::afterFirstPaint(this);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(QString::fromLatin1(NotificationName::ReadDataChange),
                                            this, [this](const Notification&) {
                                                QMetaObject::invokeMethod(
                                                    this,
                                                    [this] {
                                                        markIncompleteReads();
                                                        setToolbarEnabled();
                                                    },
                                                    Qt::AutoConnection);
                                            }));
    setToolbarEnabled();
    auto save = [this](const Notification& n) { saveData(n); };
    observers_.push_back(
        center.addObserver(QString::fromLatin1(NotificationName::SaveData), this, save));
    observers_.push_back(center.addObserver(
        QString::fromLatin1(NotificationName::ReloadData), this, [this](const Notification&) {
            QMetaObject::invokeMethod(
                this, [this] { reloadSelectedTab(); }, Qt::AutoConnection);
        }));
    observers_.push_back(
        center.addObserver(QString::fromLatin1(NotificationName::ReadDataFinish), this, save));
    // A signature or a lifted signing lock changes whether the sign command applies.
    observers_.push_back(center.addObserver(
        QString::fromLatin1(NotificationName::SignData), this, [this](const Notification&) {
            QMetaObject::invokeMethod(
                this, [this] { setToolbarEnabled(); }, Qt::AutoConnection);
        }));
}

ViewController::~ViewController() {
    // Stop observing first: "notification_read_data_finish" may arrive on a worker thread.
    observers_.clear();
}

namespace {
ViewController::QuitQuestion& quitQuestion() {
    static ViewController::QuitQuestion question;
    return question;
}
}  // namespace

void ViewController::setQuitQuestion(QuitQuestion question) {
    quitQuestion() = std::move(question);
}

bool ViewController::isReading() const {
    for (int i = 0; i < count(); ++i) {
        if (auto* tab = qobject_cast<DeviceTabViewController*>(widget(i)); tab && tab->isReading())
            return true;
    }
    return false;
}

bool ViewController::mayClose() {
    const bool reading = isReading();
    if (!reading && !LoggerJobs::busy()) return true;
    // A download can stop between exchanges; a configuration write or a stop must not be cut
    // in two, so the program waits for it instead.
    const QString text =
        localizedString(reading ? translatable("正在读取数据。要停止读取并退出吗？")
                                : translatable("正在与记录仪通信。要在通信结束后退出吗？"));
    bool quit = false;
    if (quitQuestion()) {
        quit = quitQuestion()(window(), text);
    } else {
        quit = QMessageBox::question(window(), localizedString("提示"), text,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }
    if (!quit) return false;
    // Each download stops after its current exchange; a save already under way finishes in
    // its own transaction before the program goes.
    for (int i = 0; i < count(); ++i) {
        if (auto* tab = qobject_cast<DeviceTabViewController*>(widget(i)))
            tab->stopReading(std::chrono::seconds(10));
    }
    // Serial operations still waiting never start; the one running (a write takes a few
    // seconds) ends first.
    LoggerJobs::settle(std::chrono::seconds(15));
    return true;
}

void ViewController::setSaveHandler(SaveHandler handler) {
    std::lock_guard lock(gSaveHandlerMutex);
    saveHandler_ = std::make_shared<SaveHandler>(std::move(handler));
}

void ViewController::saveData(const Notification& notification) {
    const auto device = notification.objectAs<std::shared_ptr<Device>>();
    if (!device) return;
    std::shared_ptr<SaveHandler> handler;
    {
        std::lock_guard lock(gSaveHandlerMutex);
        handler = saveHandler_;
    }
    if (handler && *handler) (*handler)(device);
}

void ViewController::saveData(bool alert) {
    const DeviceBaseTabViewController* tab = loggerTab(currentIndex() < 0 ? 0 : currentIndex());
    if (!tab) return;
    const std::shared_ptr<Device> device = tab->firstDevice();
    const QString incomplete = device ? device->readIncompleteText() : QString();
    if (incomplete.isEmpty()) {
        SavedReads::saveDeviceLog(device, alert, window(), Database::sharedInstance());
        return;
    }
    // An incomplete read is only saved knowingly; the saved row carries the same remark.
    QString question = localizedString("该数据不完整（%@）。仍要保存吗？");
    question.replace(QLatin1String("%@"), incomplete);
    ViewControllerHelper::showConfirmAlert(
        window(), localizedString("提示"), question,
        [self = QPointer<ViewController>(this), device, alert](int response) {
            if (!self || response != ViewControllerHelper::FirstButtonReturn) return;
            SavedReads::saveDeviceLog(device, alert, self->window(), Database::sharedInstance());
        });
}

void ViewController::markIncompleteReads() {
    for (int i = 0; i < count(); ++i) {
        const DeviceBaseTabViewController* tab = loggerTab(i);
        const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
        if (!device) continue;
        const QString incomplete = device->readIncompleteText();
        QString title = device->deviceName();
        if (!incomplete.isEmpty()) title += QStringLiteral(" (%1)").arg(localizedString("不完整"));
        if (tabText(i) != title && qobject_cast<DeviceTabViewController*>(widget(i)))
            setTabText(i, title);
        setTabToolTip(i, incomplete);
    }
}

// ---- monitoring ----

void ViewController::startMonitor() {
    startMonitor(DeviceMonitor::shareInstance(), DeviceList::shipped());
}

void ViewController::startMonitor(DeviceMonitor& monitor, const QList<DeviceListEntry>& list) {
    deviceList_ = list;
    monitor.setDelegate(this);
    monitor.start(list);
}

void ViewController::didDeviceConnected(int pid, int vid, uint32_t locationID, const char* path) {
    // The path is only valid during the call.
    const QByteArray copied = path ? QByteArray(path) : QByteArray();
    QTimer::singleShot(
        static_cast<int>(gConnectDelayMs.load()), this,
        [this, pid, vid, locationID, copied] { handleConnected(pid, vid, locationID, copied); });
}

void ViewController::handleConnected(int pid, int vid, uint32_t locationID, const QByteArray& path,
                                     bool asked) {
    if (scanning_) {
        // One connection at a time, in the order the loggers came.
        pendingConnections_.push_back([this, pid, vid, locationID, path, asked] {
            handleConnected(pid, vid, locationID, path, asked);
        });
        return;
    }
    const std::optional<DeviceListEntry> entry = DeviceList::find(deviceList_, vid, pid);
    if (!entry) {
        if (asked) scanAsked_ = false;
        emit deviceHandled(-1);
        return;
    }
    if (entry->isHid()) {
        // What this opening records is told, never what an earlier one at the path left.
        const std::string where = path.toStdString();
        UsbDevice::noteOpeningFailure(where, std::nullopt);
        permissionRefused_.remove(QString::fromUtf8(path));
        const std::shared_ptr<Device> device = Device::createDevice(
            pid, vid, 1, locationID, path.isEmpty() ? nullptr : path.constData());
        if (!device) tellUnopenedLogger(vid, pid, path);
        didCreateDevice(device);
        return;
    }
    if (!asked) {
        const SerialBridge bridge{pid, vid, locationID};
        std::erase_if(serialBridges_,
                      [locationID](const SerialBridge& b) { return b.location == locationID; });
        serialBridges_.push_back(bridge);
        lastSerialBridge_ = bridge;
    }
    // A port the scans forgot since it was named (it arrived again) is named again should it
    // still not be identified.
    QSet<QString> unidentified;
    for (const ComPortScan::Unidentified& port : ComPortScan::unidentified())
        unidentified.insert(port.path);
    toldPorts_.intersect(unidentified);
    // The serial scan probes the ports and reads the logger it finds: seconds of exchanges,
    // which run on the scan queue while the window stays live.
    scanning_ = true;
    scanningLocation_ = locationID;
    scanningLeft_ = false;
    LoggerJobs::scan(
        [pid, vid, locationID] { return Device::createDevice(pid, vid, 0, locationID, nullptr); },
        [self = QPointer<ViewController>(this), asked](std::shared_ptr<Device> device) {
            if (!self) return;
            self->scanning_ = false;
            if (asked) self->scanAsked_ = false;
            const bool left = self->scanningLeft_;
            self->didCreateDevice(device);
            // The bridge went while it was scanned: what its arrival made now learns so.
            if (left) self->markDisconnected(self->scanningLocation_);
            // A port the scan gave up on is named whether or not it found a logger elsewhere.
            self->tellUnidentifiedPorts();
            self->setToolbarEnabled();
            while (!self->scanning_ && !self->pendingConnections_.empty()) {
                const std::function<void()> next = std::move(self->pendingConnections_.front());
                self->pendingConnections_.pop_front();
                next();
            }
        });
}

void ViewController::tellUnidentifiedPorts() {
    // Every serial port that gave no logger is named once: a plugged bridge never ends as
    // nothing at all.
    for (const ComPortScan::Unidentified& port : ComPortScan::unidentified()) {
        if (toldPorts_.contains(port.path)) continue;
        toldPorts_.insert(port.path);
        const char* text =
            translatable("%@上的记录仪有应答，但无法识别其型号。“读取数据”会再次尝试。");
        if (port.kind == ComPortScan::Unidentified::Kind::NotALogger)
            text =
                translatable("%@上的设备有应答，但不是本程序认识的记录仪。“读取数据”会再次尝试。");
        else if (port.kind == ComPortScan::Unidentified::Kind::Silent)
            text = translatable(
                "%@上没有记录仪应答。请检查记录仪是否已连接，然后点击“读取数据”再试。");
        ViewControllerHelper::showNotice(window(), QStringLiteral("portNotice:") + port.path,
                                         localizedString("读取数据"),
                                         StringHelper::format(localizedString(text), {port.path}));
    }
}

void ViewController::notePermissionRefused(const QString& path) {
    permissionRefused_.insert(path);
}

void ViewController::tellUnopenedLogger(int vid, int pid, const QByteArray& path) {
    using Failure = UsbDevice::OpeningFailure;
    const std::optional<Failure> failure = UsbDevice::openingFailure(path.toStdString());
    const QString where = QString::fromUtf8(path);
    // A node refused for lack of permission: the main window's permission hint names it and the
    // command that helps, with a warning the first time only. Later plugs that fail so are told
    // here, in the hint's words.
    QString why;
    if (failure == Failure::CannotOpen && permissionRefused_.contains(where)) {
        if (!permissionHinted_.contains(where)) {
            permissionHinted_.insert(where);
            return;
        }
        why = MainWindow::permissionText(where, DeviceAccess::rules());
    }
    const char* text = translatable("无法打开并读取该记录仪。请拔下记录仪，然后重新插入。");
    if (failure) {
        switch (*failure) {
            case Failure::CannotOpen:
                text = translatable("无法打开该记录仪。请拔下记录仪，然后重新插入。");
                break;
            case Failure::NoReply:
                text = translatable("记录仪没有回应读取设置的请求。请拔下记录仪，然后重新插入。");
                break;
            case Failure::Unreadable:
                text = translatable(
                    "记录仪有应答，但未能完整读取其设置。请拔下记录仪，然后重新插入。");
                break;
            case Failure::Unplugged:
                text = translatable("读取设置时记录仪已断开。请重新插入记录仪。");
                break;
            case Failure::UnknownModel:
                text =
                    translatable("记录仪报告的型号代码本程序不认识。请拔下记录仪，然后重新插入。");
                break;
        }
    }
    // What was found: where, and the model when the ids name one (ids shared by a family of
    // models name none until the logger is read).
    const QString place = where.isEmpty() ? QStringLiteral("USB %1:%2")
                                                .arg(vid, 4, 16, QLatin1Char('0'))
                                                .arg(pid, 4, 16, QLatin1Char('0'))
                                                .toUpper()
                                          : where;
    QString model;
    for (const UsbModelTraits& row : usb_model_table::kRows) {
        if (row.vid == vid && row.pid == pid) {
            model = QString::fromUtf8(row.deviceName).trimmed();
            break;
        }
    }
    const QString found =
        model.isEmpty()
            ? StringHelper::format(localizedString("%@上插入了一台记录仪。"), {place})
            : StringHelper::format(localizedString("%@上插入了记录仪%@。"), {place, model});
    // One notice per path: a newer failure there takes the place of one still open.
    ViewControllerHelper::showNotice(
        window(), QStringLiteral("usbNotice:") + place, localizedString("无法打开记录仪"),
        why.isEmpty() ? found + QLatin1Char('\n') + localizedString(text) : why);
}

void ViewController::scanAgain() {
    // One scan asked for is enough: it probes every port the scans forgot.
    if (scanAsked_) return;
    // The bridge of the port to ask is not known: the latest one whose logger is not connected
    // in a tab, else the latest plugged one, else the last that came.
    const auto held = [this](uint32_t location) {
        for (int i = 0; i < count(); ++i) {
            const auto* tab = qobject_cast<DeviceTabViewController*>(widget(i));
            const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
            if (device && device->isConnecting() &&
                static_cast<uint32_t>(device->location()) == location)
                return true;
        }
        return false;
    };
    std::optional<SerialBridge> bridge;
    for (auto it = serialBridges_.rbegin(); it != serialBridges_.rend() && !bridge; ++it)
        if (!held(it->location)) bridge = *it;
    if (!bridge && !serialBridges_.empty()) bridge = serialBridges_.back();
    if (!bridge) bridge = lastSerialBridge_;
    if (!bridge) return;
    // Ports still not identified after the user asked are named again.
    toldPorts_.clear();
    scanAsked_ = true;
    handleConnected(bridge->pid, bridge->vid, bridge->location, QByteArray(), true);
}

void ViewController::didCreateDevice(const std::shared_ptr<Device>& device) {
    if (!device) {
        emit deviceHandled(-1);
        return;
    }
    Constants::addLog(1, 2, filled("%@已连接", device->deviceName()));
    int index = -1;
    for (int i = 0; i < count(); ++i) {
        auto* tab = qobject_cast<DeviceTabViewController*>(widget(i));
        if (!tab || !tab->firstDevice()) continue;
        const auto old = tab->firstDevice();
        const std::optional<QString> oldSerial = old->config()->Serial;
        const std::optional<QString> newSerial = device->config()->Serial;
        if (!oldSerial || !newSerial || *oldSerial != *newSerial) continue;
        if (old->deviceName() != device->deviceName()) continue;
        tab->setDeviceList({device});
        setTabImage(i, QStringLiteral("green"));
        index = i;
        break;
    }
    if (index < 0) {
        const auto kind = dynamic_cast<UsbDevice*>(device.get())
                              ? DeviceTabViewController::Kind::Usb
                              : DeviceTabViewController::Kind::Com;
        auto* tab = new DeviceTabViewController(kind);
        tab->setDeviceList({device});
        index = addTab(tab, device->deviceName());
        setTabImage(index, QStringLiteral("green"));
    }
    setCurrentIndex(index);
    setToolbarEnabled();
    emit deviceHandled(index);
}

void ViewController::didDeviceDisconnected(uint32_t locationID) {
    if (scanning_ && locationID == scanningLocation_) scanningLeft_ = true;
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationName::DeviceDisconnect), QString::number(locationID));
    markDisconnected(locationID);
    // A serial bridge that went takes its ports with it: the read command may have none left
    // to ask again.
    if (std::erase_if(serialBridges_,
                      [locationID](const SerialBridge& b) { return b.location == locationID; }) > 0)
        setToolbarEnabled();
}

void ViewController::markDisconnected(uint32_t locationID) {
    for (int i = 0; i < count(); ++i) {
        auto* tab = qobject_cast<DeviceTabViewController*>(widget(i));
        if (!tab || !tab->firstDevice()) continue;
        const auto device = tab->firstDevice();
        if (static_cast<uint32_t>(device->location()) != locationID) continue;
        device->setLocation(-1);
        Constants::addLog(1, 2, filled("%@断开连接", device->deviceName()));
        device->setIsConnecting(false);
        setTabImage(i, QStringLiteral("gray"));
        if (i == currentIndex()) setToolbarEnabled();
    }
}

// ---- tabs and toolbar ----

void ViewController::setTabImage(int index, const QString& image) {
    tabBar()->setTabData(index, image);
    setTabIcon(index, dotIcon(image));
}

QString ViewController::tabImage(int index) const {
    return tabBar()->tabData(index).toString();
}

DeviceBaseTabViewController* ViewController::loggerTab(int index) const {
    return qobject_cast<DeviceBaseTabViewController*>(widget(index));
}

void ViewController::setToolbarEnabled() {
    ToolbarRules::Input input;
    input.hasTabItem = count() > 0;
    if (input.hasTabItem) {
        const int index = currentIndex() >= 0 && currentIndex() < count() ? currentIndex() : 0;
        if (DeviceBaseTabViewController* tab = loggerTab(index)) {
            input.isLoggerTab = true;
            input.readData = tab->isSupportReadData();
            input.save = tab->isSupportSave();
            input.filter = tab->isSupportFilter();
            input.exportData = tab->isSupportExport();
            input.sendMail = tab->isSupportSendMail();
            input.stopLogging = tab->isSupportStopLogging();
            input.shadowData = tab->isSupportShadowData();
            input.sign = tab->isSupportSign();
            input.format = tab->isSupportFormat();
            if (const std::shared_ptr<Device> device = tab->firstDevice()) {
                input.rules = device->modelRules();
                input.isSerial = dynamic_cast<const ComDevice*>(device.get()) != nullptr;
                input.deviceStatus = device->config()->DeviceStatus;
                input.isLiveLogger = qobject_cast<DeviceTabViewController*>(tab) != nullptr;
                input.connected = device->isConnecting();
                input.configDecoded = device->isConfigDecoded();
            }
        }
    }
    input.portsToProbeAgain = ComPortScan::hasPortsToProbeAgain();
    toolbarState_ = ToolbarRules::compute(input);
    emit toolbarStateChanged();
}

void ViewController::readData() {
    // The user asks for a re-read: serial ports that answered as no logger may be probed again,
    // and those the scans gave up on or could not identify are asked at once.
    const bool askPorts = ComPortScan::hasPortsToProbeAgain();
    ComPortScan::forgetAll();
    if (askPorts) scanAgain();
    reloadSelectedTab();
}

void ViewController::reloadSelectedTab() {
    auto* tab = qobject_cast<DeviceTabViewController*>(widget(currentIndex()));
    if (tab && tab->firstDevice()) {
        tab->firstDevice()->setIsReadShadowData(false);
        tab->reloadData();
    }
    setToolbarEnabled();
}

void ViewController::shadowData() {
    auto* tab = qobject_cast<DeviceTabViewController*>(widget(currentIndex()));
    if (!tab || !tab->firstDevice()) return;
    tab->firstDevice()->setIsReadShadowData(true);
    tab->reloadData();
    setToolbarEnabled();
}

void ViewController::stopLogging() {
    ViewControllerHelper::showDestructiveConfirmAlert(
        window(), localizedString("停止记录"), localizedString("是否停止记录"),
        [self = QPointer<ViewController>(this)](int response) {
            if (!self || response != ViewControllerHelper::FirstButtonReturn) return;
            if (!SessionGuard::checkRight(self->window(), UserRights::AuthConfigLogger,
                                          translatable("用户%@没有配置记录仪参数权限")))
                return;
            QPointer<DeviceTabViewController> tab =
                qobject_cast<DeviceTabViewController*>(self->widget(self->currentIndex()));
            const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
            if (!device || refuseWrite(self->window(), *device)) return;
            // A serial logger's stop runs after whatever the logger is busy with, off the
            // window's thread; the answer comes back here.
            auto busy = LoggerJobs::isQueued(*device) ? std::make_shared<BusyWindow>(self->window())
                                                      : nullptr;
            LoggerJobs::run<bool>(
                device, [device] { return device->stopLogging(); },
                [self, tab, device, busy](bool stopped) mutable {
                    busy.reset();
                    didStopLogging(self ? self->window() : nullptr, device, tab, stopped);
                });
        });
}

bool ViewController::refuseWrite(QWidget* window, const Device& device) {
    const std::optional<QString> refusal =
        ToolbarRules::writeRefusal(device.isConnecting(), device.isConfigDecoded());
    if (!refusal) return false;
    ViewControllerHelper::showWarning(window, localizedString("提示"), localizedString(*refusal));
    return true;
}

void ViewController::didStopLogging(QWidget* window, const std::shared_ptr<Device>& device,
                                    DeviceTabViewController* tab, bool stopped) {
    if (!stopped) {
        // A refusal must not look like a stopped logger.
        ViewControllerHelper::showWarning(window, localizedString("停止记录"),
                                          localizedString("停止记录失败"));
        return;
    }
    QString detail = localizedString("用户停止了记录,型号:%@ SN:%@");
    detail.replace(detail.indexOf(QLatin1String("%@")), 2, device->deviceName());
    detail.replace(detail.indexOf(QLatin1String("%@")), 2,
                   device->config()->Serial.value_or(QString()));
    Constants::addLog(16, 2, detail);
    // A logger that answered and left the bus cannot be read again: say what is known.
    const auto* usb = dynamic_cast<const UsbDevice*>(device.get());
    if (usb && usb->lastStopOutcome() == UsbDevice::WriteOutcome::SentLoggerLeft) {
        ViewControllerHelper::showAlert(
            window, localizedString("提示"),
            localizedString("停止命令已发送，记录仪已断开连接。请重新连接记录仪以检查其状态。"));
        return;
    }
    if (tab && tab->firstDevice() == device) tab->reloadData();
}

void ViewController::formatData() {
    ViewControllerHelper::showDestructiveConfirmAlert(
        window(), localizedString("警告"),
        localizedString("快速格式化将清空已记录数据，是否继续？"),
        [self = QPointer<ViewController>(this)](int response) {
            if (!self || response != ViewControllerHelper::FirstButtonReturn) return;
            // Quick reset clears the logger's recorded data: a configuration right.
            if (!SessionGuard::checkRight(self->window(), UserRights::AuthConfigLogger,
                                          translatable("用户%@没有配置记录仪参数权限")))
                return;
            QPointer<DeviceBaseTabViewController> tab = self->loggerTab(self->currentIndex());
            const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
            // Quick reset writes the settings the program holds back to the logger: never made-up
            // ones of a logger whose settings could not be read.
            if (!device || refuseWrite(self->window(), *device)) return;
            const bool stopFirst =
                dynamic_cast<const ComDevice*>(device.get()) && tab->isSupportStopLogging();
            // Stop and write run as one job: nothing else reaches the logger between them.
            enum Outcome { Done, StopFailed, WriteFailed };
            auto busy = LoggerJobs::isQueued(*device) ? std::make_shared<BusyWindow>(self->window())
                                                      : nullptr;
            LoggerJobs::run<int>(
                device,
                [device, stopFirst] {
                    if (stopFirst && !device->stopLogging()) return int(StopFailed);
                    return int(device->writeSetting() ? Done : WriteFailed);
                },
                [self, tab, device, busy](int outcome) mutable {
                    busy.reset();
                    QWidget* parent = self ? self->window() : nullptr;
                    if (outcome == StopFailed) {
                        ViewControllerHelper::showWarning(
                            parent, localizedString("快速格式化"),
                            localizedString("停止记录仪失败,请手动停止！"));
                        return;
                    }
                    if (outcome == WriteFailed) {
                        // Unplugged or restored loggers cannot be written; say so instead of
                        // nothing.
                        ViewControllerHelper::showWarning(parent, localizedString("快速格式化"),
                                                          localizedString("快速格式化失败"));
                        return;
                    }
                    const DeviceConfigPtr config = device->config();
                    QString detail = localizedString("%@快速格式化,序列号=%@，CT=%0.1f,CH=%0.1f");
                    detail.replace(detail.indexOf(QLatin1String("%@")), 2, device->deviceName());
                    detail.replace(detail.indexOf(QLatin1String("%@")), 2,
                                   config->Serial.value_or(QString()));
                    detail.replace(
                        detail.indexOf(QLatin1String("%0.1f")), 5,
                        QString::number(double(config->CalibrationTemp.value_or(0)), 'f', 1));
                    detail.replace(
                        detail.indexOf(QLatin1String("%0.1f")), 5,
                        QString::number(double(config->CalibrationHumi.value_or(0)), 'f', 1));
                    Constants::addLog(24, 1, detail);
                    if (auto* deviceTab = qobject_cast<DeviceTabViewController*>(tab.data());
                        deviceTab && deviceTab->firstDevice() == device)
                        deviceTab->reloadData();
                    ViewControllerHelper::showAlert(parent, localizedString("快速格式化成功"));
                });
        });
}

void ViewController::filterData() {
    DeviceBaseTabViewController* tab = loggerTab(currentIndex());
    if (!tab) return;
    auto* sheet = new DataFilterViewController(window());
    const auto [start, end] =
        DataFilterViewController::initialRange(tab->deviceList(), QDateTime::currentDateTime());
    sheet->setStartDate(start);
    sheet->setEndDate(end);
    sheet->setDelegate(this);
    sheet->open();
}

void ViewController::didFilter(DataFilterViewController* sheet, const QDateTime& startDate,
                               const QDateTime& endDate) {
    endSheet(sheet);
    if (DeviceBaseTabViewController* tab = loggerTab(currentIndex())) {
        tab->filterData(startDate, endDate);
        fStartTime = startDate;
        fEndTime = endDate;
    }
}

void ViewController::didCancelFilter(DataFilterViewController* sheet) {
    endSheet(sheet);
}

void ViewController::cancelFilter() {
    if (DeviceBaseTabViewController* tab = loggerTab(currentIndex())) tab->cancelFilter(false);
    fStartTime.reset();
    fEndTime.reset();
}

QString ViewController::helpResource(const LocalizedStringManager& language) {
    // A language without a table of its own is numbered Chinese but shown in English unless it is
    // a Chinese variant; the document follows what the user reads on screen.
    const bool chinese =
        language.type() == LocalizedStringManager::Chinese && language.tableName().isEmpty();
    return chinese ? QStringLiteral(":/help/帮助.pdf") : QStringLiteral(":/help/help.pdf");
}

namespace {
ViewController::DocumentOpener& documentOpener() {
    static ViewController::DocumentOpener opener;
    return opener;
}
}  // namespace

void ViewController::setDocumentOpener(DocumentOpener opener) {
    documentOpener() = std::move(opener);
}

bool ViewController::help() {
    const QString name = helpResource(LocalizedStringManager::sharedInstance());
    QFile resource(name);
    if (!resource.exists()) return false;
    // The viewer is another program: it needs a file, not a compiled-in resource. It goes to
    // the user's own cache folder: a fixed name in the shared temporary folder could be taken
    // (or planted) by another user of the machine.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!PrivateFiles::secureFolder(folder)) return false;
    const QString path =
        QDir(folder).filePath(QStringLiteral("quillmere-%1").arg(name.section(u'/', -1)));
    QFile::remove(path);
    if (!resource.copy(path)) return false;
    const QPointer<ViewController> self(this);
    const auto failed = [self] {
        if (self)
            ViewControllerHelper::showWarning(self->window(), localizedString("帮助"),
                                              localizedString("无法打开帮助文档"));
    };
    if (documentOpener())
        documentOpener()(path, failed);
    else
        DesktopViewer::open(path, failed);
    return true;
}

// ---- export and import ----

namespace {

std::optional<ViewController::ExportChoice> defaultExportPanel(
    QWidget* parent, const QString& proposedName, const QList<ReadExport::Format>& formats,
    int preselectedTag) {
    const QString kind = QStringLiteral("export");
    QFileDialog panel(parent);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setDirectory(FileDialogRules::lastFolder(kind));
    QStringList filters, types;
    QString selected;
    // The format last chosen, when this tab offers it; else the tab's own first choice.
    const QString lastType = FileDialogRules::lastType(kind);
    for (const ReadExport::Format& format : formats) {
        const QString filter = QStringLiteral("%1 (*.%2)").arg(format.title, format.type);
        filters.append(filter);
        types.append(format.type);
        if (format.tag == preselectedTag && selected.isEmpty()) selected = filter;
    }
    if (const qsizetype last = types.indexOf(lastType); last >= 0) selected = filters[last];
    panel.setNameFilters(filters);
    panel.selectNameFilter(selected);
    const auto typeOf = [formats, filters](const QString& filter) {
        const qsizetype index = filters.indexOf(filter);
        return index < 0 ? formats.first() : formats[index];
    };
    panel.selectFile(FileDialogRules::safeFileName(proposedName));
    panel.setDefaultSuffix(typeOf(selected).type);
    // Large enough that the files' names, sizes and dates show whole; the names take the room
    // the other columns leave.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        panel.resize(FileDialogRules::panelSize(screen->availableGeometry().size()));
    if (auto* files = panel.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // changeFileType: the chosen format decides the file type.
    QObject::connect(
        &panel, &QFileDialog::filterSelected, &panel,
        [&panel, typeOf](const QString& filter) { panel.setDefaultSuffix(typeOf(filter).type); });
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    const QString typed = panel.selectedFiles().first();
    const std::optional<ViewController::ExportChoice> choice =
        ViewController::resolveExportPath(typed, typeOf(panel.selectedNameFilter()).tag, formats);
    if (choice) {
        FileDialogRules::rememberFolder(kind, choice->path);
        FileDialogRules::rememberType(kind, ReadExport::fileType(choice->tag));
    }
    return choice;
}

std::optional<QString> defaultImportPanel(QWidget* parent) {
    const QString kind = QStringLiteral("import");
    const QString path = QFileDialog::getOpenFileName(
        parent, QString(), FileDialogRules::lastFolder(kind), QStringLiteral("QVND (*.qvnd)"));
    if (path.isEmpty()) return std::nullopt;
    FileDialogRules::rememberFolder(kind, path);
    return path;
}

std::mutex gPanelMutex;
ViewController::ExportPanel gExportPanel = defaultExportPanel;
ViewController::ImportPanel gImportPanel = defaultImportPanel;

}  // namespace

std::optional<ViewController::ExportChoice> ViewController::resolveExportPath(
    const QString& typed, int chosenTag, const QList<ReadExport::Format>& formats) {
    if (formats.isEmpty() || typed.isEmpty()) return std::nullopt;
    QStringList types;
    for (const ReadExport::Format& format : formats) types.append(format.type);
    // A typed extension of another offered format switches to it ("typed.xlsx" with PDF chosen
    // is a workbook named typed.xlsx, not "typed.xlsx.pdf").
    if (const std::optional<QString> type = FileDialogRules::typedType(typed, types)) {
        return ExportChoice{typed, formats[types.indexOf(*type)].tag};
    }
    int tag = formats.first().tag;
    QString type = formats.first().type;
    for (const ReadExport::Format& format : formats) {
        if (format.tag != chosenTag) continue;
        tag = format.tag;
        type = format.type;
    }
    return ExportChoice{FileDialogRules::withType(typed, type), tag};
}

void ViewController::setFilePanels(ExportPanel exportPanel, ImportPanel importPanel) {
    std::lock_guard lock(gPanelMutex);
    gExportPanel = exportPanel ? std::move(exportPanel) : ExportPanel(defaultExportPanel);
    gImportPanel = importPanel ? std::move(importPanel) : ImportPanel(defaultImportPanel);
}

bool ViewController::exportData() {
    if (!toolbarState_.exportData) return false;
    DeviceBaseTabViewController* tab = loggerTab(currentIndex());
    const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
    if (!device) return false;
    const std::size_t loggers = tab->deviceList().size();

    ExportPanel panel;
    {
        std::lock_guard lock(gPanelMutex);
        panel = gExportPanel;
    }
    const std::optional<ExportChoice> choice =
        panel(window(), FileDialogRules::safeFileName(ReadExport::proposedFileName(*device)),
              ReadExport::formats(loggers), ReadExport::preselectedTag(loggers));
    if (!choice) return false;

    // The chart picture goes to a folder of its own, never over a file of the user's. Its
    // series are built on the chart's worker while the window stays live; it is then drawn here
    // (widgets live on this thread) and encoded with the report on the worker.
    QTemporaryDir pictureFolder;
    const QString imgPath = pictureFolder.filePath(QStringLiteral("temp.jpg"));
    // The readings of the time window, cut on the worker from the logger's snapshot.
    const auto windowed = [device, start = fStartTime, end = fEndTime] {
        return ReadExport::readingsInWindow(*device->readings(), start, end);
    };

    // The file is written on a thread of its own: a large read takes seconds, and the window
    // stays live (with a busy progress window) meanwhile. Only the result is shown here.
    QString label;
    std::function<bool()> write;
    if (choice->tag == 1) {
        label = QStringLiteral("PDF");
        const bool zh = LocalizedStringManager::sharedInstance().languageZh();
        write = [path = choice->path, device, imgPath, windowed, zh] {
            PDFCreator creator;
            creator.setLanguageZh(zh);
            const bool ok = creator.exportPDF(path, *device, imgPath, windowed());
            qInfo("isSuccess---->%d", int(ok));
            return ok;
        };
    } else if (choice->tag == 0) {
        label = QStringLiteral("EXCEL");
        if (loggers < 2) {
            write = [path = choice->path, device, imgPath, windowed] {
                return ExcelCreator().exportXls(path, *device, imgPath, windowed());
            };
        } else {
            write = [path = choice->path, devices = tab->deviceList(), imgPath, start = fStartTime,
                     end = fEndTime] {
                return ExcelCreator().exportXlsMulti(path, devices, imgPath, start, end);
            };
        }
    } else {
        label = QStringLiteral("QVND");
        write = [path = choice->path, device, windowed,
                 loginid = Constants::getInstance().loginid()] {
            return ReadExport::exportQvnd(path, *device, windowed(), Database::sharedInstance(),
                                          loginid);
        };
    }
    // An archive carries no picture. A tab closed while its picture was prepared (its logger
    // gone) writes nothing.
    QImage picture;
    std::vector<PlotSeries> released;
    bool tabShown = true;
    if (choice->tag != 2) {
        std::optional<QImage> drawn = readyPlotPicture(tab, &released);
        tabShown = drawn.has_value();
        if (drawn) picture = std::move(*drawn);
    }
    const bool written =
        tabShown && BackgroundWork::run(window(), [&picture, &released, &imgPath, &write] {
            if (!picture.isNull()) PlotDataViewController::savePicture(picture, imgPath);
            // Its memory goes back here, as does that of a chart set up only for the picture:
            // unmapping it can keep a thread waiting for a moment.
            picture = QImage();
            released = {};
            const bool ok = write();
            // What the export freed stays in the heaps otherwise: the process would keep the
            // export's peak for as long as it runs.
            MemoryPolicy::giveBackFreed();
            return ok;
        });
    if (written)
        ViewControllerHelper::showAlert(window(), localizedString("提示"),
                                        localizedString("保存成功"));
    else
        ViewControllerHelper::showWarning(window(), localizedString("导出数据"),
                                          localizedString("保存失败"));
    Constants::addLog(
        25, 1,
        StringHelper::format(
            localizedString("导出数据%@,导出格式%@"),
            {localizedString(written ? translatable("成功") : translatable("失败")), label}));
    return written;
}

MultiDeviceTabViewController* ViewController::importData() {
    ImportPanel panel;
    {
        std::lock_guard lock(gPanelMutex);
        panel = gImportPanel;
    }
    const std::optional<QString> path = panel(window());
    if (!path) return nullptr;
    const std::shared_ptr<Device> device = ReadExport::importQvnd(*path);
    if (!device) {
        ViewControllerHelper::showWarning(window(), localizedString("导入数据"),
                                          localizedString("文件格式不正确,不能导入"));
        return nullptr;
    }
    auto* tab = new MultiDeviceTabViewController(this);
    tab->setIsImportData(true);
    tab->setDeviceList({device});
    const int index = addTab(tab, importTabTitle(device->deviceName(), *path));
    tab->loadViewIfNeeded();
    setCurrentIndex(index);
    Constants::addLog(20, 1, localizedString("导入了1个数据"));
    setToolbarEnabled();
    return tab;
}

void ViewController::showLog() {
    if (const std::optional<SystemUser> user = Constants::getInstance().currentUser()) {
        if (!UserRights::allows(user, UserRights::AuthViewAudit)) {
            ViewControllerHelper::showAlert(
                window(), localizedString("提示"),
                StringHelper::format(localizedString("用户%@没有查看审计追踪权限"),
                                     {user->username.value_or(QString())}));
            return;
        }
    }
    auto* viewer = new LogController(Database::sharedInstance(), window());
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowModality(Qt::WindowModal);
    viewer->open();
}

void ViewController::systemSetting() {
    if (const std::optional<SystemUser> user = Constants::getInstance().currentUser()) {
        if (!UserRights::allows(user, UserRights::AuthSystemSetting)) {
            ViewControllerHelper::showAlert(
                window(), localizedString("提示"),
                StringHelper::format(localizedString("用户%@没有修改系统设置权限"),
                                     {user->username.value_or(QString())}));
            return;
        }
    }
    auto* settings = new SystemSettingViewController(window());
    settings->setAttribute(Qt::WA_DeleteOnClose);
    settings->setWindowModality(Qt::WindowModal);
    settings->open();
}

void ViewController::signData() {
    if (!toolbarState_.sign) return;
    auto* dialog = new GrantController(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDelegate(this);
    dialog->open();
}

void ViewController::didGrant(const SystemUser& user) {
    DeviceBaseTabViewController* tab = loggerTab(currentIndex());
    const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
    if (!device) return;
    auto* dialog = new LabelSelectController(user, device->logid(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void ViewController::didGrantFail(const SystemUser& user) {
    DeviceBaseTabViewController* tab = loggerTab(currentIndex());
    const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
    if (!device) return;
    GrantController::disableSigning(device->logid(), user,
                                    [self = QPointer<ViewController>(this)](bool) {
                                        if (self) self->setToolbarEnabled();
                                    });
}

void ViewController::userInfo() {
    auto* info = new UserInfoWindow(window());
    info->setAttribute(Qt::WA_DeleteOnClose);
    info->setWindowModality(Qt::ApplicationModal);
    info->show();
}

std::optional<QImage> ViewController::readyPlotPicture(DeviceBaseTabViewController* tab,
                                                       std::vector<PlotSeries>* released) {
    const QPointer<DeviceBaseTabViewController> shownTab(tab);
    // The series built on the chart's worker, then the picture laid out here and its lines
    // sampled and its image made on a worker: only drawing is left for this thread.
    const std::function<void()> built = tab->preparePlotPicture();
    BackgroundWork::run(window(), [&built] {
        built();
        return true;
    });
    if (!shownTab) return std::nullopt;
    const std::function<void()> readied = tab->planPlotPicture();
    BackgroundWork::run(window(), [&readied] {
        readied();
        return true;
    });
    if (!shownTab) return std::nullopt;
    QImage picture = tab->plotPicture();
    *released = tab->releaseChartsNeverShown();
    return picture;
}

void ViewController::sendMail() {
    if (!toolbarState_.sendMail) return;
    DeviceBaseTabViewController* tab = loggerTab(currentIndex());
    const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
    if (!device) return;
    // The mail carries every reading: the chart picture must show them all too, and the
    // filter is dropped on screen as well so that what the user sees matches what was sent.
    cancelFilter();
    // The chart picture and the reports go to a folder of the program's own, never over files
    // of the user's; it lives until the mail has been sent.
    auto folder = std::make_shared<QTemporaryDir>();
    const QString imgPath = folder->filePath(QStringLiteral("temp.jpg"));
    // The picture is readied on workers and encoded on another, while the window stays live;
    // only the drawing happens here.
    std::vector<PlotSeries> released;
    std::optional<QImage> drawn = readyPlotPicture(tab, &released);
    if (!drawn) return;  // closed meanwhile: no mail from a tab no longer shown
    QImage picture = std::move(*drawn);
    if (!picture.isNull() || !released.empty()) {
        BackgroundWork::run(window(), [&picture, &released, &imgPath] {
            const bool saved =
                picture.isNull() || PlotDataViewController::savePicture(picture, imgPath);
            // Their memory goes back here, not on the window's thread.
            picture = QImage();
            released = {};
            return saved;
        });
    }
    QTimer::singleShot(500, this, [self = QPointer<ViewController>(this), device, folder, imgPath] {
        if (!self) return;
        ReadMail::didSendMail(self->window(), *device, imgPath, folder->path());
    });
}

// ---- history ----

void ViewController::loadHisData() {
    if (databaseViewcontroller_) {
        databaseViewcontroller_->raise();
        databaseViewcontroller_->activateWindow();
        return;
    }
    auto* picker = new DatabaseSelectorViewController(Database::sharedInstance(), window());
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->setDelegate(this);
    databaseViewcontroller_ = picker;
    picker->setWindowModality(Qt::WindowModal);
    picker->open();
}

DatabaseSelectorViewController* ViewController::databaseViewcontroller() const {
    return databaseViewcontroller_.data();
}

void ViewController::didDatabaseSelected(const QList<DeviceLog>& rows) {
    if (databaseViewcontroller_) databaseViewcontroller_->close();
    openSavedReads(rows);
}

MultiDeviceTabViewController* ViewController::openSavedReads(const QList<DeviceLog>& rows) {
    if (rows.isEmpty()) return nullptr;
    // Ten reads of 100,000 readings take a moment to load: they are fetched and decoded off the
    // window's thread, which keeps drawing (with a progress window) meanwhile.
    QStringList skipped;
    QList<std::shared_ptr<Device>> devices;
    // For one read the tab and its pages are made while the worker fetches and decodes it (the
    // first time in a session that takes the window some tens of milliseconds): once the read
    // is in, only the logger is left to set up and draw. Several reads decode at once at the
    // process's peak of memory, which the tab's own would add to: their tab is made once only
    // the last read is left, when the other decoding threads are giving their memory back. It
    // stays off screen until then, and goes unused if no read opens.
    std::unique_ptr<MultiDeviceTabViewController> made;
    QTimer makeTab;
    makeTab.setSingleShot(true);
    connect(&makeTab, &QTimer::timeout, this,
            [&made] { made = std::make_unique<MultiDeviceTabViewController>(); });
    const int total = static_cast<int>(rows.size());
    if (total == 1) makeTab.start(0);
    BackgroundWork::run(
        window(),
        [&rows, &skipped, &devices, &makeTab, total](const BackgroundWork::Steps& steps) {
            devices = SavedReads::openDeviceLogs(rows, Database::sharedInstance(), &skipped,
                                                 [&steps, &makeTab, total](int done, int) {
                                                     steps(done);
                                                     if (done == total - 1) {
                                                         QMetaObject::invokeMethod(
                                                             &makeTab, qOverload<>(&QTimer::start),
                                                             Qt::QueuedConnection);
                                                     }
                                                 });
            return true;
        },
        localizedString("正在打开数据"), total + 1);
    makeTab.stop();
    // A start asked for just as the work ended is dropped with it.
    QCoreApplication::removePostedEvents(&makeTab, QEvent::MetaCall);

    MultiDeviceTabViewController* tab = nullptr;
    if (!devices.isEmpty()) {
        if (!made) made = std::make_unique<MultiDeviceTabViewController>();
        tab = made.get();
        tab->setDeviceList(DeviceBaseTabViewController::DeviceList(devices.begin(), devices.end()));
        const int index = addTab(made.release(), savedReadsTabTitle(rows, devices.size()));
        tab->loadViewIfNeeded();
        setCurrentIndex(index);
    }
    if (!skipped.isEmpty()) {
        QStringList names;
        for (const QString& name : skipped)
            names.append(name.isEmpty() ? QStringLiteral("-") : name);
        ViewControllerHelper::showWarning(
            window(), localizedString("历史数据"),
            filled("以下数据已损坏，无法打开：%@", names.join(QStringLiteral(", "))));
    }
    setToolbarEnabled();
    return tab;
}

QString ViewController::savedReadsTabTitle(const QList<DeviceLog>& rows, qsizetype opened) {
    if (rows.size() == 1 && opened == 1) {
        const DeviceLog& row = rows.first();
        const QString name = row.logName.value_or(QString());
        if (!row.logTime) return name;
        return QStringLiteral("%1 (%2)").arg(name, UserDateFormat::format(*row.logTime));
    }
    return QStringLiteral("%1 (%2)").arg(localizedString("历史数据")).arg(opened);
}

QString ViewController::importTabTitle(const QString& deviceName, const QString& path) {
    return QStringLiteral("%1 (%2)").arg(deviceName, QFileInfo(path).fileName());
}

void ViewController::closeTab() {
    if (count() == 0) return;
    const int index = currentIndex() < 0 ? 0 : currentIndex();
    // A tab whose logger is being read stays: closing it would save (or drop) a half-read
    // logger. The read's progress window is on screen meanwhile; the tab closes once it is done.
    const auto reading = [](QWidget* page) {
        const auto* readTab = qobject_cast<DeviceTabViewController*>(page);
        return readTab && readTab->isReading();
    };
    if (reading(widget(index))) return;
    DeviceBaseTabViewController* tab = loggerTab(index);
    const std::shared_ptr<Device> device = tab ? tab->firstDevice() : nullptr;
    const auto removeTab = [self = QPointer<ViewController>(this)](QWidget* page) {
        if (!self) return;
        const int at = self->indexOf(page);
        if (at < 0) return;
        if (auto* closing = self->loggerTab(at)) closing->close();
        self->removeTab(at);
        page->deleteLater();
        if (self->count() == 0) self->setToolbarEnabled();
    };
    QWidget* page = widget(index);
    if (device && device->isDevice() && device->hasRecords()) {
        ViewControllerHelper::showConfirmAlert(
            window(), localizedString("关闭|command"), localizedString("是否保存数据"),
            [self = QPointer<ViewController>(this), page = QPointer<QWidget>(page), device,
             removeTab, reading](int response) {
                // A read started while the question was open keeps the tab as well.
                if (!self || !page || reading(page)) return;
                if (response == ViewControllerHelper::FirstButtonReturn) {
                    SavedReads::saveDeviceLog(device, false, self->window(),
                                              Database::sharedInstance());
                }
                removeTab(page);
                device->close();
            });
        return;
    }
    removeTab(page);
}

void ViewController::exitApplication() {
    if (exitAsking_) return;
    if (isReading() || LoggerJobs::busy()) {
        // The read question stands in for the exit confirmation: one question, then the
        // downloads stop between exchanges and nothing half-read is saved.
        exitAsking_ = true;
        const bool quit = mayClose();
        exitAsking_ = false;
        if (!quit) return;
        Constants::addLog(8, 0, localizedString("退出系统"));
        ProgramLifecycle::quit();
        return;
    }
    exitAsking_ = true;
    ViewControllerHelper::showConfirmAlert(
        window(), localizedString("退出系统|question"), localizedString("是否退出系统?"),
        [self = QPointer<ViewController>(this)](int response) {
            if (self) self->exitAsking_ = false;
            if (response != ViewControllerHelper::FirstButtonReturn) return;
            Constants::addLog(8, 0, localizedString("退出系统"));
            ProgramLifecycle::quit();
        });
}
