#include "ViewController.h"

#include <QPainter>
#include <QPixmap>
#include <QTabBar>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "controller/common/DeviceBaseTabViewController.h"
#include "controller/common/DeviceTabViewController.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/usb/UsbDevice.h"
#include "until/Constants.h"
#include "until/StringHelper.h"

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
    : QTabWidget(parent), saveHandler_(std::make_shared<SaveHandler>()) {
    setObjectName(QStringLiteral("ViewController"));
    setDocumentMode(true);
    connect(this, &QTabWidget::currentChanged, this, [this] { setToolbarEnabled(); });

    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(
        QString::fromLatin1(NotificationName::ReadDataChange), this, [this](const Notification&) {
            QMetaObject::invokeMethod(
                this, [this] { setToolbarEnabled(); }, Qt::AutoConnection);
        }));
    setToolbarEnabled();
    auto save = [this](const Notification& n) { saveData(n); };
    observers_.push_back(
        center.addObserver(QString::fromLatin1(NotificationName::SaveData), this, save));
    observers_.push_back(center.addObserver(
        QString::fromLatin1(NotificationName::ReloadData), this, [this](const Notification&) {
            QMetaObject::invokeMethod(
                this, [this] { readData(); }, Qt::AutoConnection);
        }));
    observers_.push_back(
        center.addObserver(QString::fromLatin1(NotificationName::ReadDataFinish), this, save));
}

ViewController::~ViewController() {
    // Stop observing first: "notification_read_data_finish" may arrive on a worker thread.
    observers_.clear();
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
    // The saving of reads is built on this hook; until then a read stays in its tab only.
    if (handler && *handler) (*handler)(device);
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

void ViewController::handleConnected(int pid, int vid, uint32_t locationID,
                                     const QByteArray& path) {
    const std::optional<DeviceListEntry> entry = DeviceList::find(deviceList_, vid, pid);
    if (!entry) {
        emit deviceHandled(-1);
        return;
    }
    const uint64_t type = entry->isHid() ? 1 : 0;
    const std::shared_ptr<Device> device = Device::createDevice(
        pid, vid, type, locationID, path.isEmpty() ? nullptr : path.constData());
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
    NotificationCenter::defaultCenter().post(
        QString::fromLatin1(NotificationName::DeviceDisconnect), QString::number(locationID));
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
    ToolbarState state;
    if (DeviceBaseTabViewController* tab = loggerTab(currentIndex())) {
        state.readData = tab->isSupportReadData();
        state.save = tab->isSupportSave();
        state.filter = tab->isSupportFilter();
        state.exportData = tab->isSupportExport();
        state.sendMail = tab->isSupportSendMail();
        state.stopLogging = tab->isSupportStopLogging();
        state.shadowData = tab->isSupportShadowData();
        state.sign = tab->isSupportSign();
        state.format = tab->isSupportFormat();
        state.close = true;
    }
    toolbarState_ = state;
    emit toolbarStateChanged();
}

void ViewController::readData() {
    auto* tab = qobject_cast<DeviceTabViewController*>(widget(currentIndex()));
    if (!tab || !tab->firstDevice()) return;
    tab->firstDevice()->setIsReadShadowData(false);
    tab->reloadData();
}
