#pragma once

#include <memory>

#include "support/InOrderSerialLogger.h"
#include "support/VirtualTimeComLine.h"

// A serial port with an InOrderSerialLogger behind it, on made-up time: what the program writes
// goes to the logger, what the logger answers arrives at the time it chose, and the line hangs up
// when the logger's cable is pulled. The logger is shared, so the port can be opened again onto
// the same logger; each opening is a line of its own.
class InOrderSerialLine : public VirtualTimeComLine {
  public:
    // Null when the logger's cable is out (the port is gone).
    static std::unique_ptr<InOrderSerialLine> open(std::shared_ptr<InOrderSerialLogger> logger);

    int32_t readOnce(uint8_t* buffer, int32_t length) override;
    bool waitReadable(Clock::time_point deadline) override;
    void sleepUntil(Clock::time_point until) override;
    int32_t writeAll(const uint8_t* buffer, int32_t length,
                     std::chrono::milliseconds timeout) override;
    void close() override;

  private:
    explicit InOrderSerialLine(std::shared_ptr<InOrderSerialLogger> logger);
    // Tells the logger when the line has hung up.
    void noticeHangUp();

    std::shared_ptr<InOrderSerialLogger> logger_;
    bool toldHangUp_ = false;
    bool closed_ = false;
};
