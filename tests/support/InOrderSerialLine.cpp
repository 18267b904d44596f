/*
 * Wraps the virtual-time line so that each write goes to a shared InOrderSerialLogger. The
 * logger's reply bytes are scheduled with arrive() at the times it chose, and its hang-up time is
 * passed to hangUpAt(). Reads, waits, sleeps and writes each check for a hang-up and tell the
 * logger once.
 */
#include "support/InOrderSerialLine.h"

std::unique_ptr<InOrderSerialLine> InOrderSerialLine::open(
    std::shared_ptr<InOrderSerialLogger> logger) {
    std::unique_ptr<InOrderSerialLine> line(new InOrderSerialLine(logger));
    // attach() resets the logger's clocks to this line's now(). A false answer means the cable was
    // pulled, and the new line is discarded.
    if (!logger->attach(line->now())) return nullptr;
    return line;
}

InOrderSerialLine::InOrderSerialLine(std::shared_ptr<InOrderSerialLogger> logger)
    : logger_(std::move(logger)) {}

int32_t InOrderSerialLine::readOnce(uint8_t* buffer, int32_t length) {
    const int32_t count = VirtualTimeComLine::readOnce(buffer, length);
    logger_->lineRead(now(), count);
    noticeHangUp();
    return count;
}

bool InOrderSerialLine::waitReadable(Clock::time_point deadline) {
    const bool readable = VirtualTimeComLine::waitReadable(deadline);
    noticeHangUp();
    return readable;
}

void InOrderSerialLine::sleepUntil(Clock::time_point until) {
    VirtualTimeComLine::sleepUntil(until);
    noticeHangUp();
}

int32_t InOrderSerialLine::writeAll(const uint8_t* buffer, int32_t length,
                                    std::chrono::milliseconds /*timeout*/) {
    noticeHangUp();
    if (!carries()) return -1;
    // A write that the line does not carry returns -1, and a null or empty write returns 0.
    if (!buffer || length <= 0) return 0;
    const InOrderSerialLogger::Output out = logger_->receive(buffer, length, now());
    for (const auto& [at, byte] : out.bytes) arrive(at, byte);
    if (out.hangUpAt) hangUpAt(*out.hangUpAt);
    noticeHangUp();
    return length;
}

void InOrderSerialLine::close() {
    // closed_ keeps a repeated close from being logged twice.
    if (!closed_) logger_->lineClosed(now());
    closed_ = true;
    VirtualTimeComLine::close();
}

void InOrderSerialLine::noticeHangUp() {
    // toldHangUp_ makes the logger hear of the hang-up only once per line.
    if (toldHangUp_ || !isHungUp()) return;
    toldHangUp_ = true;
    logger_->lineHungUp(now());
}
