#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/usb/HidTransport.h"

class UsbLoggerSimulator;

// A connection to an in-process USB logger simulator, behaving as a hidraw connection does: a
// write hands the report to the logger, whose replies queue up as input reports; a read waits
// (at most its time limit) for the next one and delivers at most one 64-byte report. Unplugging
// the simulated logger wakes a waiting read, which then fails, as do all later reads and writes.
class SimulatedHidTransport : public HidTransport {
  public:
    // The state one connection shares with its simulator (which unplugs it).
    struct Link {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::vector<uint8_t>> inbox;
        bool unplugged = false;
        bool closed = false;
    };

    SimulatedHidTransport(std::shared_ptr<UsbLoggerSimulator> simulator,
                          std::shared_ptr<Link> link);
    ~SimulatedHidTransport() override;

    int32_t write(const uint8_t* data, std::size_t length) override;
    int32_t read(uint8_t* buffer, std::size_t capacity, int timeoutMs) override;
    void close() override;
    bool isOpen() const override;
    bool isUnplugged() const override;
    void markUnplugged() override;

    // A device report never exceeds this; longer replies are cut to it, as the bus would.
    static constexpr std::size_t kReportSize = 64;

  private:
    std::shared_ptr<UsbLoggerSimulator> simulator_;
    std::shared_ptr<Link> link_;
};
