/*
 * Finds the serial ports that may hold a logger by joining three sources: the colon-separated list
 * in the environment variable, the tty devices that udev reports with a USB parent and that
 * parent's vendor and product ids, and the "com" entries of the device list. The overloads that
 * take their inputs as arguments do no system access, so they can be tested alone. The
 * argument-less candidatePorts gathers the inputs from the running system. Bridge ports come
 * first, sorted by path, and environment ports not already listed follow in their given order.
 */
#include "devices/com/ComPortDiscovery.h"

#include <libudev.h>

#include <QByteArray>
#include <QDebug>
#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Lets each unique_ptr below free its udev object with the matching unref call, picked by overload
// on the pointer type.
struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

// Reads a sysfs attribute as hexadecimal text after trimming whitespace, so "0403" gives 1027;
// none when the attribute is absent or not valid hex.
std::optional<int> hexAttribute(udev_device* device, const char* name) {
    const char* text = udev_device_get_sysattr_value(device, name);
    if (!text) return std::nullopt;
    bool ok = false;
    const int value = QByteArray(text).trimmed().toInt(&ok, 16);
    return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

QStringList ComPortDiscovery::parsePortList(const QString& value) {
    QStringList out;
    // Example: " /dev/pts/3::/dev/pts/4:/dev/pts/3" gives /dev/pts/3 then /dev/pts/4. The split
    // drops the empty item, trimming removes the blank, and contains() drops the repeat while
    // keeping first-seen order.
    for (const QString& item : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QString path = item.trimmed();
        if (!path.isEmpty() && !out.contains(path)) out.append(path);
    }
    return out;
}

QStringList ComPortDiscovery::environmentPorts() {
    return parsePortList(qEnvironmentVariable(kEnvironmentVariable));
}

QList<UsbSerialPort> ComPortDiscovery::usbSerialPorts() {
    QList<UsbSerialPort> ports;
    // Without a udev context nothing can be enumerated; the empty list leaves the environment
    // ports as the only candidates.
    std::unique_ptr<udev, UdevDeleter> context(udev_new());
    if (!context) {
        qWarning() << "serial: udev is not available";
        return ports;
    }
    std::unique_ptr<udev_enumerate, UdevDeleter> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate) return ports;
    udev_enumerate_add_match_subsystem(enumerate.get(), "tty");
    udev_enumerate_scan_devices(enumerate.get());
    udev_list_entry* entry = nullptr;
    // Each entry names a syspath; its device object is made here and freed when the iteration
    // ends.
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        const char* syspath = udev_list_entry_get_name(entry);
        std::unique_ptr<udev_device, UdevDeleter> device(
            udev_device_new_from_syspath(context.get(), syspath));
        if (!device) continue;
        const char* devnode = udev_device_get_devnode(device.get());
        // A tty without a device node cannot be opened, so it is no candidate.
        if (!devnode) continue;
        // Owned by the child device; not unreferenced here.
        udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device");
        // Walks up to the nearest ancestor of subsystem usb and devtype usb_device; a tty with no
        // such ancestor is skipped.
        if (!usb) continue;
        const auto vid = hexAttribute(usb, "idVendor");
        const auto pid = hexAttribute(usb, "idProduct");
        if (!vid || !pid) continue;
        ports.append({QString::fromLocal8Bit(devnode), *vid, *pid});
    }
    return ports;
}

QStringList ComPortDiscovery::matchingPorts(const QList<UsbSerialPort>& ports,
                                            const QList<DeviceListEntry>& list) {
    QStringList out;
    for (const UsbSerialPort& port : ports) {
        // A port matches only an entry that is a "com" entry with both Vid and Pid equal; a
        // devnode reported twice is kept once.
        const bool listed = std::any_of(list.begin(), list.end(), [&](const DeviceListEntry& e) {
            return e.isCom() && e.Vid == port.vid && e.Pid == port.pid;
        });
        if (listed && !out.contains(port.devnode)) out.append(port.devnode);
    }
    // Sorting makes the order independent of udev's enumeration order.
    std::sort(out.begin(), out.end());
    return out;
}

QStringList ComPortDiscovery::candidatePorts(const QList<DeviceListEntry>& list,
                                             const QList<UsbSerialPort>& ports,
                                             const QStringList& environment) {
    // Environment paths are compared as text, so another name for the same node is added again.
    QStringList out = matchingPorts(ports, list);
    for (const QString& path : environment) {
        if (!out.contains(path)) out.append(path);
    }
    return out;
}

QStringList ComPortDiscovery::candidatePorts() {
    return candidatePorts(DeviceList::shipped(), usbSerialPorts(), environmentPorts());
}
