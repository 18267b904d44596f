#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// What kind of device node an arrival is about.
enum class DeviceEventKind {
    Hid,  // a HID device node (hidraw): a USB HID logger, or any other HID device
    Tty,  // a serial port behind a USB device: possibly the bridge of a serial logger
};

// One device node that appeared.
struct DeviceArrival {
    DeviceEventKind kind = DeviceEventKind::Hid;
    int vid = 0;
    int pid = 0;
    // The identity of the USB port the device sits in (see DeviceLocation); none when the
    // device has no USB location (a Bluetooth HID device, say).
    std::optional<uint32_t> locationID;
    // The node ("/dev/hidraw3", "/dev/ttyUSB0", or a simulated logger's path). A HID logger is
    // opened by it; a serial logger's port is found by the serial scan, which learns from a
    // tty's arrival only that this port may be probed again.
    QByteArray path;
    // Unique name of the node while it exists (a udev syspath); a removal names it again.
    QString syspath;
};

// One device node that went away, named by the syspath of its arrival. Removal events carry
// nothing else that can be trusted: the parent device's attributes are gone by then.
struct DeviceRemoval {
    QString syspath;
};

// Where a source delivers its events. Called on the main thread only.
class DeviceEventSink {
  public:
    virtual ~DeviceEventSink() = default;
    virtual void deviceArrived(const DeviceArrival& arrival) = 0;
    virtual void deviceRemoved(const DeviceRemoval& removal) = 0;
};

// A supplier of hot-plug events: udev on a real system (UdevEventSource), or the program itself
// for tests and simulated loggers (InjectedEventSource). A source lives on the main thread and
// calls its sink only from the main event loop, never from inside start() or rescan(), so the
// sink may start, stop or rescan sources while it handles an event.
class DeviceEventSource {
  public:
    virtual ~DeviceEventSource() = default;

    // Starts delivering to `sink` (not owned; it outlives the source): first an arrival for
    // every device present now, then every later arrival and removal. Answers false when the
    // source cannot deliver anything; the reason went to the diagnostics.
    virtual bool start(DeviceEventSink* sink) = 0;

    // Delivers an arrival again for every device present now. The sink ignores arrivals of
    // nodes it already knows, so this only adds what it had dropped before.
    virtual void rescan() = 0;

    // Stops delivering; events not delivered yet are dropped.
    virtual void stop() = 0;
};
