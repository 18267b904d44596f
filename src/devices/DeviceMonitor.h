#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "devices/DeviceEventSource.h"
#include "devices/DeviceList.h"

class DeviceMonitorDelegate;
class InjectedEventSource;

// Tells the main window when a supported logger, or the USB-serial bridge of a serial logger, is
// plugged in or pulled out.
//
// Events come from event sources on the main thread: udev (hidraw nodes of every HID device,
// ttys of USB devices) and the in-process source of tests and simulated loggers. The monitor
//  - keeps ttys only of the bridges it watches (monitor(): the "com" entries of the list);
//  - reports one connection per USB device: a logger with two HID interfaces has two hidraw
//    nodes at one location, and the connection stays while any of them is present;
//  - filters connections against the list (deviceConnected) and passes disconnections on by
//    location id without filtering (deviceDisConnected), so a mouse pulled out reaches the
//    delegate too, which finds no logger there;
//  - remembers the location of every node it was told of, because a removal names only the
//    node. A removal of a node it never heard of is logged and dropped.
// Ports named in QUILLMERE_SERIAL_PORTS (colon separated) that exist at start() are reported as
// arrived bridges with the ids of the first "com" entry and DeviceLocation::forSerialPort, through
// the injected source (whose remove(path) pulls them out again).
//
// Main thread only. Diagnostics go to the logging category "quillmere.devices.monitor".
class DeviceMonitor : public QObject, private DeviceEventSink {
    Q_OBJECT

  public:
    // The one monitor of the process (udev, the injected source and QUILLMERE_SERIAL_PORTS).
    // Made on first use, on the main thread, after the application object.
    static DeviceMonitor& shareInstance();

    // A monitor of the running system: udev and the injected source.
    DeviceMonitor();
    // A monitor of `sources` and the injected source only (tests).
    explicit DeviceMonitor(std::vector<std::unique_ptr<DeviceEventSource>> sources);
    ~DeviceMonitor() override;
    DeviceMonitor(const DeviceMonitor&) = delete;
    DeviceMonitor& operator=(const DeviceMonitor&) = delete;

    // Keeps the list, watches its "com" bridges, starts the sources and reports the ports of
    // QUILLMERE_SERIAL_PORTS. Devices already present are reported from the event loop, as if
    // just plugged in. Answers YES. Calling it again replaces the list and watches any new
    // bridge; the sources keep running.
    bool start(const QList<DeviceListEntry>& list);

    // Watches the USB-serial bridge with these ids: its ttys are reported from now on, those
    // already present at once (from the event loop). NO, with a diagnostic, for ids no USB
    // device can have.
    bool monitor(int vid, int product);

    // The filter: the first entry of the list whose ids equal `vid` and `pid` lets the
    // connection through to the delegate; nothing happens for unlisted ids.
    void deviceConnected(int pid, int vid, uint32_t locationID, const char* path);
    // Passes a disconnection on to the delegate.
    void deviceDisConnected(uint32_t locationID);

    // The entries given to start().
    const QList<DeviceListEntry>& deviceConfigList() const { return deviceConfigList_; }

    // The receiver of the events, held weakly: null once it was destroyed (events are then
    // dropped) or when none was set.
    DeviceMonitorDelegate* delegate() const;
    void setDelegate(DeviceMonitorDelegate* delegate);

    // Where tests and simulated loggers plug devices in and pull them out.
    InjectedEventSource& injectedSource() { return *injected_; }

    bool isStarted() const { return started_; }

  private:
    void deviceArrived(const DeviceArrival& arrival) override;
    void deviceRemoved(const DeviceRemoval& removal) override;
    void reportEnvironmentPorts();
    void stopSources();

    QList<DeviceListEntry> deviceConfigList_;
    DeviceMonitorDelegate* delegate_ = nullptr;  // weak: valid while delegateAlive_ is
    std::weak_ptr<const void> delegateAlive_;
    std::vector<std::unique_ptr<DeviceEventSource>> sources_;
    InjectedEventSource* injected_ = nullptr;  // one of sources_
    std::set<std::pair<int, int>> watchedBridges_;
    // Every node reported present: syspath -> location (0 when it has none).
    std::map<QString, uint32_t> nodes_;
    // Nodes present per location (real locations only).
    std::map<uint32_t, int> nodesAtLocation_;
    bool started_ = false;
};
