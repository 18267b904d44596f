/*
 * Turns the node arrivals and removals that event sources report into one connect and one
 * disconnect per USB device, and passes them to a weakly held delegate. Sources call deviceArrived
 * and deviceRemoved through the sink interface. Arrivals are filtered by the watched bridge ids
 * and counted per location in nodes_ and nodesAtLocation_, then handed to deviceConnected, which
 * checks them against the list given to start(). The environment serial ports are injected only on
 * the first start().
 */
#include "devices/DeviceMonitor.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "devices/DeviceLocation.h"
#include "devices/DeviceMonitorDelegate.h"
#include "devices/DeviceMonitorLog.h"
#include "devices/InjectedEventSource.h"
#include "devices/UdevEventSource.h"
#include "devices/com/ComPortDiscovery.h"
#include "devices/com/ComPortScan.h"

Q_LOGGING_CATEGORY(lcDeviceMonitor, "quillmere.devices.monitor")

namespace {

std::vector<std::unique_ptr<DeviceEventSource>> systemSources() {
    std::vector<std::unique_ptr<DeviceEventSource>> sources;
    sources.push_back(std::make_unique<UdevEventSource>());
    return sources;
}

// Vendor and product ids are 16-bit, so -1 or 0x10000 is rejected here.
bool isUsbId(int id) {
    return id >= 0 && id <= 0xFFFF;
}

}  // namespace

DeviceMonitor& DeviceMonitor::shareInstance() {
    static DeviceMonitor instance;
    // The initializer of this local static runs once, so the post routine is registered only once
    // however often the instance is fetched. Qt runs it when the application object is destroyed.
    static const bool stopsWithApplication = [] {
        // The udev socket notifier must go while the event loop still exists; the monitor
        // itself lives to the end of the process.
        qAddPostRoutine([] { DeviceMonitor::shareInstance().stopSources(); });
        return true;
    }();
    (void)stopsWithApplication;
    return instance;
}

DeviceMonitor::DeviceMonitor() : DeviceMonitor(systemSources()) {}

DeviceMonitor::DeviceMonitor(std::vector<std::unique_ptr<DeviceEventSource>> sources)
    : sources_(std::move(sources)) {
    // The injected source goes last, so it starts after the given ones. injected_ stays valid
    // because the vector owns the source through unique_ptr, whose target does not move when the
    // vector grows.
    auto injected = std::make_unique<InjectedEventSource>();
    injected_ = injected.get();
    sources_.push_back(std::move(injected));
}

DeviceMonitor::~DeviceMonitor() {
    stopSources();
}

void DeviceMonitor::stopSources() {
    for (const auto& source : sources_) source->stop();
}

bool DeviceMonitor::start(const QList<DeviceListEntry>& list) {
    deviceConfigList_ = list;
    for (const DeviceListEntry& entry : list) {
        // On the first call started_ is still false, so monitor() only records the ids. The
        // sources report the devices already present when they start just below.
        if (entry.isCom()) monitor(entry.Vid, entry.Pid);
    }
    if (started_) return true;
    started_ = true;
    for (const auto& source : sources_) {
        if (!source->start(this)) qCWarning(lcDeviceMonitor) << "an event source did not start";
    }
    reportEnvironmentPorts();
    return true;
}

bool DeviceMonitor::monitor(int vid, int product) {
    if (!isUsbId(vid) || !isUsbId(product)) {
        qCWarning(lcDeviceMonitor, "no USB device has the ids %d,%d; not watched", vid, product);
        return false;
    }
    // insert answers false for ids already watched, so watching the same bridge twice causes no
    // rescan.
    const bool added = watchedBridges_.insert({vid, product}).second;
    // Bridges of these ids that are plugged in already are reported as if just plugged in.
    if (added && started_) {
        for (const auto& source : sources_) source->rescan();
    }
    return true;
}

void DeviceMonitor::reportEnvironmentPorts() {
    const QStringList ports = ComPortDiscovery::environmentPorts();
    if (ports.isEmpty()) return;
    const QList<DeviceListEntry> bridges = DeviceList::comEntries(deviceConfigList_);
    if (bridges.isEmpty()) {
        qCWarning(lcDeviceMonitor) << ComPortDiscovery::kEnvironmentVariable
                                   << "is set, but the device list names no serial bridge;"
                                      " its ports are not reported";
        return;
    }
    for (const QString& path : ports) {
        if (!QFileInfo::exists(path)) {
            qCWarning(lcDeviceMonitor)
                << "serial port" << path << "of" << ComPortDiscovery::kEnvironmentVariable
                << "does not exist";
            continue;
        }
        DeviceArrival arrival;
        arrival.kind = DeviceEventKind::Tty;
        // Every environment port takes the ids of the first serial entry. Its syspath is the path
        // itself, so remove(path) on the injected source matches it.
        arrival.vid = bridges.first().Vid;
        arrival.pid = bridges.first().Pid;
        arrival.locationID = DeviceLocation::forSerialPort(path);
        arrival.path = path.toLocal8Bit();
        arrival.syspath = path;
        injected_->arrive(arrival);
    }
}

void DeviceMonitor::deviceArrived(const DeviceArrival& arrival) {
    if (arrival.syspath.isEmpty()) {
        qCWarning(lcDeviceMonitor, "device %04x:%04x arrived without a name; ignored", arrival.vid,
                  arrival.pid);
        return;
    }
    if (nodes_.count(arrival.syspath)) return;  // reported twice (a rescan, or a race at start)
    if (arrival.kind == DeviceEventKind::Tty &&
        !watchedBridges_.count({arrival.vid, arrival.pid})) {
        return;  // a serial port of some other USB device
    }

    // A serial port that arrives (again) may be probed again, whatever it answered before.
    if (arrival.kind == DeviceEventKind::Tty && !arrival.path.isEmpty())
        ComPortScan::portArrived(QString::fromLocal8Bit(arrival.path));

    // An absent location and a location of 0 both count as none. Such nodes are kept in nodes_ but
    // not counted per location, so each one reports its own connection at 0.
    const bool located = arrival.locationID.value_or(0) != 0;
    const uint32_t location = located ? *arrival.locationID : 0;
    if (!located) {
        qCWarning(lcDeviceMonitor, "device %04x:%04x at %s has no USB location; reported at 0",
                  arrival.vid, arrival.pid, qPrintable(arrival.syspath));
    }
    nodes_[arrival.syspath] = location;
    // Further nodes of a device already reported (other interfaces of one logger) add nothing.
    if (located && nodesAtLocation_[location]++ > 0) return;

    // Only HID arrivals hand a node path to the delegate; a tty bridge is reported with null.
    const bool hasPath = arrival.kind == DeviceEventKind::Hid && !arrival.path.isEmpty();
    deviceConnected(arrival.pid, arrival.vid, location,
                    hasPath ? arrival.path.constData() : nullptr);
}

void DeviceMonitor::deviceRemoved(const DeviceRemoval& removal) {
    const auto node = nodes_.find(removal.syspath);
    if (node == nodes_.end()) {
        qCDebug(lcDeviceMonitor) << "removal of a device never seen:" << removal.syspath;
        return;
    }
    const uint32_t location = node->second;
    nodes_.erase(node);
    if (location != 0) {
        const auto count = nodesAtLocation_.find(location);
        // Continuing the example: removing one of the two nodes drops the count to 1 and returns.
        // Removing the other drops it to 0, erases the entry and reports the disconnection. Nodes
        // at location 0 skip the count and always report.
        if (count != nodesAtLocation_.end() && --count->second > 0) return;  // still plugged in
        if (count != nodesAtLocation_.end()) nodesAtLocation_.erase(count);
    }
    deviceDisConnected(location);
}

void DeviceMonitor::deviceConnected(int pid, int vid, uint32_t locationID, const char* path) {
    qCDebug(lcDeviceMonitor) << "Device Connected";
    qCDebug(lcDeviceMonitor, "%d,%d", pid, vid);
    // The list is scanned in order. The first matching entry ends the loop whether or not a
    // delegate is set, so a connection with no delegate is simply dropped.
    for (const DeviceListEntry& entry : deviceConfigList_) {
        if (entry.Vid != vid || entry.Pid != pid) continue;
        if (DeviceMonitorDelegate* receiver = delegate()) {
            receiver->didDeviceConnected(pid, vid, locationID, path);
        }
        return;
    }
}

void DeviceMonitor::deviceDisConnected(uint32_t locationID) {
    qCDebug(lcDeviceMonitor) << "Device DisConnected";
    if (DeviceMonitorDelegate* receiver = delegate()) receiver->didDeviceDisconnected(locationID);
}

DeviceMonitorDelegate* DeviceMonitor::delegate() const {
    // A weak_ptr that was never assigned is expired as well, so a monitor with no delegate set
    // answers null here.
    return delegateAlive_.expired() ? nullptr : delegate_;
}

void DeviceMonitor::setDelegate(DeviceMonitorDelegate* delegate) {
    delegate_ = delegate;
    // Setting null also resets the token, so the previous receiver's liveness no longer matters.
    delegateAlive_ = delegate ? delegate->livenessToken() : std::weak_ptr<const void>();
}
