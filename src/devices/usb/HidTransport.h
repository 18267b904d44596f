#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// One open connection to a HID logger: what the USB logger code needs of a HID library. The
// program uses hidapi's hidraw back end (HidapiTransport); tests and the simulated mode use an
// in-process logger simulator (SimulatedHidTransport). A transport is used by one thread at a
// time (the logger object runs one exchange at a time); markUnplugged() and isUnplugged() may be
// called from any thread.
class HidTransport {
  public:
    virtual ~HidTransport() = default;

    // Sends one output report; its first byte is the report id and is sent as part of it.
    // Answers the bytes written, or -1 on failure.
    virtual int32_t write(const uint8_t* data, std::size_t length) = 0;

    // Waits at most `timeoutMs` milliseconds (0: do not wait) for one input report and copies up
    // to `capacity` bytes of it. Answers the bytes copied, 0 when nothing came in time, or -1
    // on failure (the device went away, the connection is closed).
    virtual int32_t read(uint8_t* buffer, std::size_t capacity, int timeoutMs) = 0;

    // Releases the connection; later reads and writes fail. Closing twice is harmless.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // YES once the device is known to have gone away (seen by a failed read or write, or told
    // by the hot-plug monitor through markUnplugged). Reads and writes then fail at once.
    virtual bool isUnplugged() const = 0;
    virtual void markUnplugged() = 0;

    // The connection's time and a pause on it: the steady clock, unless a test runs the
    // exchange on made-up time (a read's time limit then passes on that clock too).
    using Clock = std::chrono::steady_clock;
    virtual Clock::time_point now() const { return Clock::now(); }
    virtual void sleepUntil(Clock::time_point until) {
        if (now() < until) std::this_thread::sleep_until(until);
    }
};

// Opens the HID device at a path: an open transport, or null when it cannot be opened.
using HidTransportOpener = std::function<std::unique_ptr<HidTransport>(const std::string& path)>;
