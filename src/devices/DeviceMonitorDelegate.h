#pragma once

#include <cstdint>
#include <memory>

// Receives the hot-plug events of DeviceMonitor, always on the main thread.
//
// The monitor holds its delegate weakly: every delegate carries a liveness token that the
// monitor watches, so a delegate that is destroyed simply stops receiving events, with no need
// to unregister first (the main window may go away while devices keep coming and going).
class DeviceMonitorDelegate {
  public:
    DeviceMonitorDelegate() = default;
    // A copy is another receiver with its own liveness.
    DeviceMonitorDelegate(const DeviceMonitorDelegate&) : DeviceMonitorDelegate() {}
    DeviceMonitorDelegate& operator=(const DeviceMonitorDelegate&) { return *this; }
    virtual ~DeviceMonitorDelegate() = default;

    // A supported logger (or the USB-serial bridge of a serial logger) was plugged in.
    // `path` is the device node to open (a hidraw node for a USB HID logger), or null for a
    // serial bridge. It is valid only during the call; a receiver that keeps it copies it.
    virtual void didDeviceConnected(int pid, int vid, uint32_t locationID, const char* path) = 0;

    // A device went away, whatever it was; `locationID` is the one it connected with.
    virtual void didDeviceDisconnected(uint32_t locationID) = 0;

    // Expires when this delegate is destroyed.
    std::weak_ptr<const void> livenessToken() const { return liveness_; }

  private:
    std::shared_ptr<const void> liveness_ = std::make_shared<char>(0);
};
