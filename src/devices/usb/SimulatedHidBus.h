#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/usb/HidTransport.h"

class UsbLoggerSimulator;

// The simulated loggers reachable by a device path, as hidraw nodes are: plugging a simulator in
// at a path lets the ordinary opening code (UsbDevice::openPath, createHidDevice, Device's
// factory) open it. Install opener() as UsbDevice's transport opener to reach them; any other
// path goes to the fallback opener (hidapi by default).
class SimulatedHidBus {
  public:
    static SimulatedHidBus& sharedInstance();

    // Makes the simulator reachable at `path` (replacing any simulator there).
    void plugIn(const std::string& path, std::shared_ptr<UsbLoggerSimulator> simulator);
    // Forgets the simulator at `path` and unplugs it, so its open connections fail.
    void remove(const std::string& path);
    void removeAll();

    std::shared_ptr<UsbLoggerSimulator> simulatorAt(const std::string& path) const;
    std::vector<std::string> paths() const;

    // A connection to the simulator at `path`, or null when none is there or it is unplugged.
    std::unique_ptr<HidTransport> open(const std::string& path) const;

    // Opens simulated paths here and every other path with `fallback` (null: none).
    static HidTransportOpener opener(HidTransportOpener fallback);

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<UsbLoggerSimulator>> simulators_;
};
