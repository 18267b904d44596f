/*
 * Carries reports between a caller and an in-process simulator through a shared Link. write hands
 * the report to the simulator and queues its replies, and read waits on the condition variable and
 * takes one. Calls check closed and unplugged under the Link's mutex, and each change of state
 * notifies waiting readers.
 */
#include "devices/usb/SimulatedHidTransport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "devices/usb/UsbLoggerSimulator.h"

SimulatedHidTransport::SimulatedHidTransport(std::shared_ptr<UsbLoggerSimulator> simulator,
                                             std::shared_ptr<Link> link)
    : simulator_(std::move(simulator)), link_(std::move(link)) {}

SimulatedHidTransport::~SimulatedHidTransport() {
    close();
}

int32_t SimulatedHidTransport::write(const uint8_t* data, std::size_t length) {
    if (!data || length == 0) return -1;
    {
        std::lock_guard lock(link_->mutex);
        if (link_->closed || link_->unplugged) return -1;
    }
    // The simulator is called without the link's lock: it may unplug this very link.
    UsbLoggerSimulator::Outcome outcome =
        simulator_->receive(std::span<const uint8_t>(data, length));
    if (!outcome.accepted) return -1;
    {
        std::lock_guard lock(link_->mutex);
        // Checked again after the simulator returns, because the link may have been closed or
        // unplugged meanwhile; the replies are then dropped.
        if (link_->closed || link_->unplugged) return -1;
        for (auto& reply : outcome.replies) link_->inbox.push_back(std::move(reply));
    }
    link_->arrived.notify_all();
    return static_cast<int32_t>(length);
}

int32_t SimulatedHidTransport::read(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    if (!buffer || capacity == 0) return -1;
    std::unique_lock lock(link_->mutex);
    const auto ready = [this] {
        return link_->closed || link_->unplugged || !link_->inbox.empty();
    };
    // A timeout of zero or less does not wait, so the read only polls the queue once.
    if (timeoutMs > 0) {
        link_->arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    }
    if (link_->closed || link_->unplugged) return -1;
    // 0 means nothing arrived in time, as distinct from -1 for a closed or unplugged link.
    if (link_->inbox.empty()) return 0;
    std::vector<uint8_t> report = std::move(link_->inbox.front());
    link_->inbox.pop_front();
    // Each read takes one queued reply, and bytes beyond capacity or 64 are dropped rather than
    // kept. For example, a 70-byte reply read into a 100-byte buffer returns 64.
    const std::size_t count = std::min({report.size(), capacity, kReportSize});
    if (count > 0) std::memcpy(buffer, report.data(), count);
    return static_cast<int32_t>(count);
}

void SimulatedHidTransport::close() {
    {
        std::lock_guard lock(link_->mutex);
        // A second close does nothing, so the destructor may call it after an explicit close.
        if (link_->closed) return;
        link_->closed = true;
        link_->inbox.clear();
    }
    link_->arrived.notify_all();
}

bool SimulatedHidTransport::isOpen() const {
    std::lock_guard lock(link_->mutex);
    return !link_->closed;
}

bool SimulatedHidTransport::isUnplugged() const {
    std::lock_guard lock(link_->mutex);
    return link_->unplugged;
}

// Unlike close, this keeps the inbox, yet later reads still fail because unplugged is tested
// before the queue.
void SimulatedHidTransport::markUnplugged() {
    {
        std::lock_guard lock(link_->mutex);
        link_->unplugged = true;
    }
    link_->arrived.notify_all();
}
