#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

class ComLoggerSimulator;
class UsbLoggerSimulator;
struct _UMockdevTestbed;

// A faked kernel for this process, on umockdev's testbed: the process must run under
// libumockdev-preload (umockdev-wrapper), which shows it the testbed's /sys, /dev and uevents
// instead of the machine's. USB devices are plugged in and pulled out as the kernel would show
// them to udev:
//
//   HID logger:    usb_device "1-2" -> interface "1-2:1.0" -> hid "0003:VVVV:PPPP.000n"
//                  -> hidraw "hidraw/hidrawN" (/dev/hidrawN)
//   serial bridge: usb_device "1-3" -> interface "1-3:1.0" -> usb-serial "ttyUSBn"
//                  -> tty "tty/ttyUSBn" (/dev/ttyUSBn)
//
// with "add" uevents on plugging and "remove" uevents on pulling out, which libudev's monitor
// receives. The nodes talk:
//  - /dev/hidrawN is a pseudo-terminal in raw mode whose other end a thread of this harness
//    serves with a UsbLoggerSimulator (one written report in, its replies out). The hidraw
//    ioctls hidapi asks on opening (report descriptor size, the descriptor, the raw info) are
//    answered by an ioctl handler attached to the node, since a pseudo-terminal knows none.
//  - /dev/ttyUSBn is the pseudo-terminal of a ComLoggerSimulator, so the program's termios
//    set-up and exchanges run on a real tty.
// Pulling a device out removes its node first, then hangs the line up (reads and writes on an
// open node fail, as on a vanished device), then sends the uevents and removes the tree.
//
// Main thread only (the serving threads are internal).
class FakeKernel {
  public:
    // How the node of a plugged device may be opened.
    enum class Access {
        Open,    // a talking node
        Denied,  // a node of mode 000 that no one but root's override may open
    };

    struct Device {
        QString usbSyspath;   // "/sys/devices/1-2"
        QString nodeSyspath;  // the hidraw or tty device
        QString devnode;      // "/dev/hidraw0", "/dev/ttyUSB0"
    };

    // Whether this process runs under umockdev's preload library.
    static bool isActive();

    FakeKernel();
    ~FakeKernel();
    FakeKernel(const FakeKernel&) = delete;
    FakeKernel& operator=(const FakeKernel&) = delete;

    // Plugs a HID device with these ids into USB port `port` ("1-2"). With a simulator its node
    // talks to it; without one the node exists but nothing answers (a mouse, say).
    int plugHid(const QString& port, int vid, int pid,
                std::shared_ptr<UsbLoggerSimulator> simulator, Access access = Access::Open);

    // Plugs a USB-serial bridge with these ids into `port`, with `simulator` (not owned; it
    // must be running and outlive the device) behind its tty. Without a simulator the node is a
    // plain file (for Access::Denied).
    int plugSerialBridge(const QString& port, int vid, int pid, ComLoggerSimulator* simulator,
                         Access access = Access::Open);

    // Makes a HID logger answer every request this much later (a slow logger or bus).
    void setReplyDelay(int id, std::chrono::milliseconds delay);

    // Pulls a plugged device out.
    void unplug(int id);

    const Device& device(int id) const;
    // The testbed's root directory (what the preload library shows as / for /sys and /dev).
    QString rootDir() const;

  private:
    class HidNode;
    struct Plugged;

    QString addUsbParent(const QString& port, int vid, int pid);
    void makeDeniedNode(const QString& devnode);
    void makeLinkNode(const QString& devnode, const QString& target);
    void emitAdd(const Plugged& plugged);

    _UMockdevTestbed* testbed_ = nullptr;
    std::map<int, std::unique_ptr<Plugged>> plugged_;
    int nextId_ = 1;
    int nextHidraw_ = 0;
    int nextTty_ = 0;
};
