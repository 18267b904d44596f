/*
 * Watches hidraw and tty devices through libudev and reports them to a DeviceEventSink. start
 * opens a udev context and a netlink monitor filtered to both subsystems, then queues a scan that
 * lists the devices already present and hands each to the sink. The socket notifier is enabled
 * only after that scan, so monitor events that arrived in the meantime are delivered after the
 * list. readMonitor turns "add" events into arrivals through describe and "remove" events into
 * removals keyed by syspath. stop clears the sink, which every delivery loop checks, so the sink
 * may stop the source from inside one of its own callbacks.
 */
#include "devices/UdevEventSource.h"

#include <libudev.h>

#include <QByteArray>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QStringList>
#include <cstring>

#include "devices/DeviceLocation.h"
#include "devices/DeviceMonitorLog.h"

namespace {

struct DeviceDeleter {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
struct EnumerateDeleter {
    void operator()(udev_enumerate* enumerate) const { udev_enumerate_unref(enumerate); }
};
using DevicePtr = std::unique_ptr<udev_device, DeviceDeleter>;

// Reads a sysfs attribute as hexadecimal text, ignoring surrounding whitespace, so "046d\n" gives
// 0x046D; text that does not parse, or a value outside 0 to 0xFFFF, gives none.
std::optional<int> hexAttribute(udev_device* device, const char* name) {
    const char* text = udev_device_get_sysattr_value(device, name);
    if (!text) return std::nullopt;
    bool ok = false;
    const int value = QByteArray(text).trimmed().toInt(&ok, 16);
    if (!ok || value < 0 || value > 0xFFFF) return std::nullopt;
    return value;
}

}  // namespace

void UdevEventSource::UdevDeleter::operator()(udev* context) const {
    udev_unref(context);
}
void UdevEventSource::UdevDeleter::operator()(udev_monitor* monitor) const {
    udev_monitor_unref(monitor);
}

UdevEventSource::UdevEventSource(QObject* parent) : QObject(parent) {}

UdevEventSource::~UdevEventSource() {
    stop();
}

// Calls stop first, so starting again drops the previous monitor and notifier. Returns false only
// when no udev context can be made; without a working monitor it still returns true, and devices
// are listed once but later plugging is not noticed.
bool UdevEventSource::start(DeviceEventSink* sink) {
    stop();
    context_.reset(udev_new());
    if (!context_) {
        qCWarning(lcDeviceMonitor) << "udev is not available; no device will be noticed";
        return false;
    }
    sink_ = sink;

    // The monitor socket is opened before the devices present are listed, so that nothing that
    // comes or goes in between is missed; it buffers until the list has been delivered.
    monitor_.reset(udev_monitor_new_from_netlink(context_.get(), "udev"));
    if (monitor_) {
        udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "hidraw", nullptr);
        udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "tty", nullptr);
        if (udev_monitor_enable_receiving(monitor_.get()) < 0) {
            qCWarning(lcDeviceMonitor) << "udev monitor cannot receive; devices plugged in later"
                                          " will not be noticed";
            monitor_.reset();
        }
    } else {
        qCWarning(lcDeviceMonitor) << "udev monitor cannot be opened; devices plugged in later"
                                      " will not be noticed";
    }
    if (monitor_) {
        notifier_ =
            new QSocketNotifier(udev_monitor_get_fd(monitor_.get()), QSocketNotifier::Read, this);
        // Stays off until scanNow has delivered the initial list; the monitor socket buffers
        // events until then.
        notifier_->setEnabled(false);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readMonitor(); });
    }
    rescan();
    return true;
}

void UdevEventSource::rescan() {
    // Queued, so the scan runs from the event loop after start has returned rather than inside the
    // caller.
    QMetaObject::invokeMethod(
        this, [this] { scanNow(); }, Qt::QueuedConnection);
}

void UdevEventSource::stop() {
    // Clearing the sink first makes a queued scan and a running read loop return without
    // delivering anything more.
    sink_ = nullptr;
    if (notifier_) {
        // stop() may run inside the notifier's own signal; it goes once that has returned.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    monitor_.reset();
    context_.reset();
}

void UdevEventSource::scanNow() {
    if (!sink_ || !context_) return;
    // Listed at delivery time, not when the scan was asked for: a device that left in between
    // must not be reported as present after its removal was handled.
    for (const DeviceArrival& arrival : enumerate(context_.get())) {
        // The sink may have called stop during the previous arrival; the rest of the list is then
        // dropped.
        if (!sink_) return;
        sink_->deviceArrived(arrival);
    }
    if (notifier_) notifier_->setEnabled(true);
}

void UdevEventSource::readMonitor() {
    // Drains events until the monitor yields no device, or until the sink or the monitor is gone.
    while (sink_ && monitor_) {
        std::optional<DeviceArrival> arrival;
        std::optional<DeviceRemoval> removal;
        {
            DevicePtr device(udev_monitor_receive_device(monitor_.get()));
            if (!device) return;
            const char* action = udev_device_get_action(device.get());
            const char* syspath = udev_device_get_syspath(device.get());
            // An event without an action or a syspath is skipped. Other actions, such as "change",
            // set neither optional and deliver nothing.
            if (!action || !syspath) continue;
            if (std::strcmp(action, "add") == 0) {
                arrival = describe(device.get());
            } else if (std::strcmp(action, "remove") == 0) {
                removal = DeviceRemoval{QString::fromLocal8Bit(syspath)};
            }
        }
        // The udev objects are released before the sink runs: it may stop this source.
        if (arrival) sink_->deviceArrived(*arrival);
        if (removal) sink_->deviceRemoved(*removal);
    }
}

std::vector<DeviceArrival> UdevEventSource::enumerate() {
    std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context) {
        qCWarning(lcDeviceMonitor) << "udev is not available; no device will be noticed";
        return {};
    }
    return enumerate(context.get());
}

// Each listed device that cannot be opened or that describe rejects is left out. A failed
// enumeration gives an empty list, and the failure is only logged.
std::vector<DeviceArrival> UdevEventSource::enumerate(udev* context) {
    std::vector<DeviceArrival> out;
    std::unique_ptr<udev_enumerate, EnumerateDeleter> enumerate(udev_enumerate_new(context));
    if (!enumerate) {
        qCWarning(lcDeviceMonitor) << "udev enumeration cannot be made";
        return out;
    }
    udev_enumerate_add_match_subsystem(enumerate.get(), "hidraw");
    udev_enumerate_add_match_subsystem(enumerate.get(), "tty");
    if (udev_enumerate_scan_devices(enumerate.get()) < 0) {
        qCWarning(lcDeviceMonitor) << "udev enumeration failed";
        return out;
    }
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        DevicePtr device(udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
        if (!device) continue;
        if (auto arrival = describe(device.get())) out.push_back(std::move(*arrival));
    }
    return out;
}

std::optional<DeviceArrival> UdevEventSource::describe(udev_device* device) {
    const char* subsystem = udev_device_get_subsystem(device);
    const char* devnode = udev_device_get_devnode(device);
    const char* syspath = udev_device_get_syspath(device);
    // All three strings are needed: the node is what gets opened, and the syspath is the key that
    // a later removal event is matched against.
    if (!subsystem || !devnode || !syspath) return std::nullopt;

    DeviceArrival arrival;
    arrival.syspath = QString::fromLocal8Bit(syspath);
    const bool hid = std::strcmp(subsystem, "hidraw") == 0;
    if (!hid && std::strcmp(subsystem, "tty") != 0) return std::nullopt;
    arrival.kind = hid ? DeviceEventKind::Hid : DeviceEventKind::Tty;
    arrival.path = QByteArray(devnode);

    // Parents are owned by the child device.
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
        const auto vid = hexAttribute(usb, "idVendor");
        const auto pid = hexAttribute(usb, "idProduct");
        if (!vid || !pid) {
            qCDebug(lcDeviceMonitor) << "no USB ids for" << arrival.syspath;
            return std::nullopt;
        }
        arrival.vid = *vid;
        arrival.pid = *pid;
        if (const char* name = udev_device_get_sysname(usb)) {
            arrival.locationID = DeviceLocation::fromUsbName(QString::fromLocal8Bit(name));
        }
        return arrival;
    }
    // A tty without a USB parent is dropped; only a hidraw device goes on to look for ids on its
    // HID parent.
    if (!hid) return std::nullopt;  // not a USB serial port

    udev_device* hidParent = udev_device_get_parent_with_subsystem_devtype(device, "hid", nullptr);
    const char* hidId = hidParent ? udev_device_get_property_value(hidParent, "HID_ID") : nullptr;
    const auto ids = hidId ? parseHidId(QString::fromLatin1(hidId)) : std::nullopt;
    if (!ids) {
        qCDebug(lcDeviceMonitor) << "no HID ids for" << arrival.syspath;
        return std::nullopt;
    }
    arrival.vid = ids->first;
    arrival.pid = ids->second;
    return arrival;
}

// Expects exactly three colon-separated fields and reads the last two as hex, so
// "0003:0000046D:0000C52B" gives 0x046D and 0xC52B. The first field is not checked. A field that
// fails to parse, or a value above 0xFFFF, gives none.
std::optional<std::pair<int, int>> UdevEventSource::parseHidId(const QString& hidId) {
    const QStringList parts = hidId.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3) return std::nullopt;
    bool vidOk = false;
    bool pidOk = false;
    const qulonglong vid = parts[1].toULongLong(&vidOk, 16);
    const qulonglong pid = parts[2].toULongLong(&pidOk, 16);
    if (!vidOk || !pidOk || vid > 0xFFFF || pid > 0xFFFF) return std::nullopt;
    return std::pair{static_cast<int>(vid), static_cast<int>(pid)};
}
