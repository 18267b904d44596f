#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "devices/usb/HidTransport.h"

struct hid_device_;

// A HID logger opened through hidapi's hidraw back end.
//
// The library is initialised on the first open and shut down (hid_exit) only when the program
// ends, and then only when no device is still open: hid_exit releases what every open device
// relies on, so it is never called after an individual open or close.
//
// hidapi's hidraw back end tells a vanished device only through failed reads and writes; after
// such a failure the device node is looked up again, and a node that is gone marks the
// transport unplugged.
class HidapiTransport : public HidTransport {
  public:
    ~HidapiTransport() override;
    HidapiTransport(const HidapiTransport&) = delete;
    HidapiTransport& operator=(const HidapiTransport&) = delete;

    // hid_open_path; null when the device cannot be opened.
    static std::unique_ptr<HidTransport> open(const std::string& path);

    int32_t write(const uint8_t* data, std::size_t length) override;
    int32_t read(uint8_t* buffer, std::size_t capacity, int timeoutMs) override;
    void close() override;
    bool isOpen() const override { return device_ != nullptr; }
    bool isUnplugged() const override { return unplugged_.load(); }
    void markUnplugged() override { unplugged_.store(true); }

    // Devices currently open through this class (the shutdown guard waits for none).
    static int openDeviceCount();

  private:
    HidapiTransport(hid_device_* device, std::string path);
    void noteFailure(const char* operation);

    hid_device_* device_ = nullptr;
    std::string path_;
    std::atomic<bool> unplugged_{false};
};
