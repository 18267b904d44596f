#pragma once

#include <cstdint>

// Receives the progress of a logger's record download. Called on the thread that runs the
// download (a worker thread) after every exchange with the logger, so an implementation that
// updates widgets must hand the numbers to the main thread without waiting for it.
class DeviceDelegate {
  public:
    virtual ~DeviceDelegate() = default;

    // `total`: readings the download expects; `current`: readings the logger object holds so far.
    virtual void readDataProgress(int64_t total, int64_t current) = 0;
};
