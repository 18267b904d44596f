#include "controller/common/history/DeviceDataBaseViewController.h"

#include <QEvent>
#include <QPointer>
#include <QShowEvent>
#include <QThread>

#include "devices/Device.h"
#include "until/widgets/ViewControllerHelper.h"

DeviceDataBaseViewController::DeviceDataBaseViewController(QWidget* parent) : QWidget(parent) {}

DeviceDataBaseViewController::~DeviceDataBaseViewController() = default;

void DeviceDataBaseViewController::filterData(std::optional<QDateTime>, std::optional<QDateTime>) {}

void DeviceDataBaseViewController::cancelFilter(bool) {}

void DeviceDataBaseViewController::closeView() {}

void DeviceDataBaseViewController::setupView() {}

void DeviceDataBaseViewController::setDeviceList(DeviceList list) {
    deviceList_ = std::move(list);
}

std::shared_ptr<Device> DeviceDataBaseViewController::firstDevice() const {
    return deviceList_.empty() ? nullptr : deviceList_.front();
}

void DeviceDataBaseViewController::loadViewIfNeeded() {
    // The flag is set before viewDidLoad() runs, so a set-up called from inside it (which checks
    // isViewLoaded()) already builds, and a show event during it cannot load a second time.
    if (viewLoaded_ || loading_) return;
    loading_ = true;
    viewLoaded_ = true;
    viewDidLoad();
    loading_ = false;
}

void DeviceDataBaseViewController::viewDidLoad() {
    ViewControllerHelper::localized(this);
}

void DeviceDataBaseViewController::viewWillAppear() {}

void DeviceDataBaseViewController::appearanceChanged() {}

void DeviceDataBaseViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;  // the window came back from being minimised
    loadViewIfNeeded();
    viewWillAppear();
}

void DeviceDataBaseViewController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette set by the application reaches every widget as PaletteChange; the application
    // itself sees ApplicationPaletteChange. React to either, but only on a loaded view.
    // A view that adjusts its own palette in appearanceChanged() gets a PaletteChange back; the
    // guard keeps that from looping.
    if ((event->type() == QEvent::ApplicationPaletteChange ||
         event->type() == QEvent::PaletteChange) &&
        viewLoaded_ && !loading_ && !inAppearanceChange_) {
        inAppearanceChange_ = true;
        appearanceChanged();
        inAppearanceChange_ = false;
    }
}

NotificationObserver DeviceDataBaseViewController::observeNotification(
    const QString& name, std::function<void(const Notification&)> callback) {
    QPointer<DeviceDataBaseViewController> self(this);
    return NotificationCenter::defaultCenter().addObserver(
        name, this, [self, callback = std::move(callback)](const Notification& notification) {
            if (!self) return;
            if (QThread::currentThread() == self->thread()) {
                callback(notification);
                return;
            }
            // The context object makes Qt drop the call if the view is deleted first.
            QMetaObject::invokeMethod(
                self.data(), [callback, notification] { callback(notification); },
                Qt::QueuedConnection);
        });
}

void DeviceDataBaseViewController::followLoggerClock(std::function<void()> tick) {
    const std::shared_ptr<Device> device = firstDevice();
    if (!device) return;
    const QString name = NotificationName::deviceTimeChange(device->identifier());
    if (clockObserver_.isActive() && name == clockName_) return;
    clockName_ = name;
    clockObserver_ =
        observeNotification(name, [tick = std::move(tick)](const Notification&) { tick(); });
}
