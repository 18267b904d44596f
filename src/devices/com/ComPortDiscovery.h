#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "devices/DeviceList.h"

// A serial port (tty) that hangs behind a USB device, with that device's ids.
struct UsbSerialPort {
    QString devnode;  // "/dev/ttyUSB0"
    int vid = 0;
    int pid = 0;
    bool operator==(const UsbSerialPort&) const = default;
};

// Which serial ports may hold a logger. A port is a candidate when the USB device it belongs to
// has the ids of a "com" entry (a USB-serial bridge) of DeviceList.plist, or when it is named in
// the environment variable QUILLMERE_SERIAL_PORTS (paths separated by colons; a simulated logger
// on a pseudo-terminal is found this way). No other port is ever opened by the scan.
class ComPortDiscovery {
  public:
    static constexpr char kEnvironmentVariable[] = "QUILLMERE_SERIAL_PORTS";

    // The paths of a colon-separated list, in order, without empty items and repeats.
    static QStringList parsePortList(const QString& value);
    // The ports named in QUILLMERE_SERIAL_PORTS.
    static QStringList environmentPorts();

    // Every tty whose device has a USB parent, with the parent's ids (udev).
    static QList<UsbSerialPort> usbSerialPorts();
    // The ports whose ids are those of a "com" entry of the list, sorted by path.
    static QStringList matchingPorts(const QList<UsbSerialPort>& ports,
                                     const QList<DeviceListEntry>& list);
    // The ports of the bridges in `list`, then those of the environment, each once.
    static QStringList candidatePorts(const QList<DeviceListEntry>& list,
                                      const QList<UsbSerialPort>& ports,
                                      const QStringList& environment);
    // The same for the running system: the shipped list, udev and the environment.
    static QStringList candidatePorts();
};
