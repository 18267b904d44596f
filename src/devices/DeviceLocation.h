#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// The 32-bit location id that identifies a connection: a disconnection is matched to a logger by
// it alone, so it must be the same for every node of one USB device and stay the same while the
// device stays in its port.
//
// A USB device is named by the kernel after its bus and the chain of hub ports that leads to
// it: "1-2.3.1" is bus 1, root port 2, hub port 3, hub port 1. The location id packs that name:
// the bus number in the top byte, then one nibble per port from the root down, the unused
// nibbles zero:
//
//     "1-2.3.1"  ->  0x01231000        "3-4"  ->  0x03400000
//
// A USB chain has at most six ports (a root port and five hubs), so every real chain fits when
// its bus number is below 256 and each port below 16. Names that do not fit (a hub with more
// than 15 ports) get a hash of the name with a zero top byte instead: no USB bus is numbered 0,
// so those never meet a packed id, and they are still stable while the device stays put.
//
// The serial ports named in QUILLMERE_SERIAL_PORTS (a logger simulator on a pseudo-terminal,
// say) have no USB location; they get 0xFE000000 plus a 24-bit hash of their path. No USB bus is
// numbered 254 (the kernel numbers buses from 1 up to 64).
//
// None of these ids is 0 (the id of a device without a location) or 0xFFFFFFFF (what a logger
// object's location becomes once it went away).
class DeviceLocation {
  public:
    static constexpr uint32_t kSerialPortTag = 0xFE000000u;

    // The location id of the USB device named `usbName` ("1-2.3.1"; an interface name such as
    // "1-2.3.1:1.0" names its device). None when the text is not such a name, or names a root
    // hub ("usb1", "1-0").
    static std::optional<uint32_t> fromUsbName(QStringView usbName);

    // The location id given to the serial port at `path`.
    static uint32_t forSerialPort(const QString& path);
};
