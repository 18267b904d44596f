/*
 * Keeps one process-wide map from device path to simulator, guarded by a mutex, and turns opening
 * a path into a connection from the simulator found there. Removal takes simulators out under the
 * lock and unplugs them only after the lock is released. opener() wraps another opener so that
 * paths on the bus are tried here first.
 */
#include "devices/usb/SimulatedHidBus.h"

#include "devices/usb/UsbLoggerSimulator.h"

SimulatedHidBus& SimulatedHidBus::sharedInstance() {
    // A function-local static, so it is built once on first use and then shared by every caller.
    static SimulatedHidBus bus;
    return bus;
}

void SimulatedHidBus::plugIn(const std::string& path,
                             std::shared_ptr<UsbLoggerSimulator> simulator) {
    // A null simulator is ignored and leaves any simulator already at the path in place.
    if (!simulator) return;
    std::lock_guard lock(mutex_);
    simulators_[path] = std::move(simulator);
}

void SimulatedHidBus::remove(const std::string& path) {
    std::shared_ptr<UsbLoggerSimulator> simulator;
    {
        std::lock_guard lock(mutex_);
        const auto found = simulators_.find(path);
        if (found == simulators_.end()) return;
        simulator = std::move(found->second);
        simulators_.erase(found);
    }
    // Runs after the lock is released, so unplug never executes while mutex_ is held.
    simulator->unplug();
}

void SimulatedHidBus::removeAll() {
    std::map<std::string, std::shared_ptr<UsbLoggerSimulator>> all;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the bus in one step under the lock, and the unplugs then run on the
        // taken map.
        all.swap(simulators_);
    }
    for (auto& [path, simulator] : all) simulator->unplug();
}

std::shared_ptr<UsbLoggerSimulator> SimulatedHidBus::simulatorAt(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = simulators_.find(path);
    return found == simulators_.end() ? nullptr : found->second;
}

std::vector<std::string> SimulatedHidBus::paths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(simulators_.size());
    for (const auto& entry : simulators_) out.push_back(entry.first);
    return out;
}

std::unique_ptr<HidTransport> SimulatedHidBus::open(const std::string& path) const {
    const auto simulator = simulatorAt(path);
    return simulator ? simulator->connect() : nullptr;
}

HidTransportOpener SimulatedHidBus::opener(HidTransportOpener fallback) {
    return
        [fallback = std::move(fallback)](const std::string& path) -> std::unique_ptr<HidTransport> {
            // A path on the bus never reaches fallback, even when its simulator hands back no
            // connection.
            if (sharedInstance().simulatorAt(path)) return sharedInstance().open(path);
            return fallback ? fallback(path) : nullptr;
        };
}
