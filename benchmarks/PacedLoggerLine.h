#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "devices/com/ComLine.h"
#include "devices/com/ComLoggerSimulator.h"

// A serial logger with a pace of its own, behind a line on made-up time: time moves only when
// whoever reads the line waits (waitReadable, sleepUntil), so a read that takes minutes on a real
// line runs in milliseconds and its length can be measured exactly, with any pause the reader
// chooses.
//
// The logger works through its requests in order. A reply begins `latency` after its request was
// written (or as soon as the reply before it is out, if that is later) and its bytes follow one
// another at 115,200 baud, ten bits a byte. What it answers is ComLoggerSimulator's reply to the
// request. Writing takes no line time: a tty takes a request into its queue at once.
//
// Shared (std::shared_ptr) between the lines opened on it and the measurement, which reads the
// clock and the times of the first request and the last reply byte. Thread-safe.
class PacedLogger {
  public:
    using Clock = ComLine::Clock;
    using ms = std::chrono::milliseconds;

    static constexpr std::chrono::microseconds kByteTime{87};

    struct Pace {
        ms replyLatency{20};  // handshake, setting, additional and statistics replies
        ms groupLatency{20};  // record group replies
        // After answering this group once, the logger answers nothing more.
        std::optional<int> silentAfterGroup;
    };

    PacedLogger(int modelCode, int readings, const QDateTime& firstRecordTime, Pace pace)
        : logger_(modelCode), pace_(pace) {
        logger_.setReadings(
            ComLoggerSimulator::sampleReadings(readings, logger_.model().hasHumidity),
            firstRecordTime);
    }

    Clock::time_point now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // When the first request was written; none before.
    std::optional<Clock::time_point> firstRequestAt() const {
        std::lock_guard lock(mutex_);
        return firstRequestAt_;
    }
    // When the last byte of the last reply the logger sent arrives; none before the first reply.
    std::optional<Clock::time_point> lastReplyEnd() const {
        std::lock_guard lock(mutex_);
        return lastReplyEnd_;
    }
    int requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // The line's side of it.
    int32_t take(uint8_t* buffer, int32_t length) {
        std::lock_guard lock(mutex_);
        int32_t n = 0;
        while (n < length && !incoming_.empty() && incoming_.begin()->first <= now_) {
            buffer[n++] = incoming_.begin()->second;
            incoming_.erase(incoming_.begin());
        }
        return n;
    }
    bool waitFor(Clock::time_point deadline) {
        std::lock_guard lock(mutex_);
        if (!incoming_.empty() && incoming_.begin()->first <= std::max(deadline, now_)) {
            now_ = std::max(now_, incoming_.begin()->first);
            return true;
        }
        // A wait without end on a silent line would never return on a real one either; the
        // clock is left where it is rather than run to the end of time.
        if (deadline != Clock::time_point::max()) now_ = std::max(now_, deadline);
        return false;
    }
    void sleepUntil(Clock::time_point until) {
        std::lock_guard lock(mutex_);
        now_ = std::max(now_, until);
    }
    void received(const uint8_t* bytes, int32_t length) {
        std::lock_guard lock(mutex_);
        pending_.insert(pending_.end(), bytes, bytes + length);
        while (!pending_.empty()) {
            std::size_t size = pending_.size();
            if (pending_[0] == kQueryHead) {
                if (pending_.size() < kQuerySize) return;  // the rest is still to come
                size = kQuerySize;
            }
            std::vector<uint8_t> frame(pending_.begin(), pending_.begin() + size);
            pending_.erase(pending_.begin(), pending_.begin() + size);
            answer(frame);
        }
    }

  private:
    static constexpr uint8_t kQueryHead = 0xCC;
    static constexpr uint8_t kGroupCommand = 0x02;
    static constexpr std::size_t kQuerySize = 5;

    void answer(const std::vector<uint8_t>& frame) {
        ++requests_;
        if (!firstRequestAt_) firstRequestAt_ = now_;
        if (muted_) return;
        const bool group =
            frame.size() == kQuerySize && frame[0] == kQueryHead && frame[2] == kGroupCommand;
        const std::vector<uint8_t> reply = logger_.replyTo(frame);
        if (reply.empty()) return;
        const auto start =
            std::max(now_ + (group ? pace_.groupLatency : pace_.replyLatency), busyUntil_);
        for (std::size_t i = 0; i < reply.size(); ++i)
            incoming_.emplace(start + kByteTime * static_cast<int64_t>(i + 1), reply[i]);
        busyUntil_ = start + kByteTime * static_cast<int64_t>(reply.size());
        lastReplyEnd_ = busyUntil_;
        if (group && pace_.silentAfterGroup && frame[3] == *pace_.silentAfterGroup) muted_ = true;
    }

    mutable std::mutex mutex_;
    ComLoggerSimulator logger_;
    Pace pace_;
    Clock::time_point now_ = Clock::time_point{} + std::chrono::hours(1);
    Clock::time_point busyUntil_ = now_;
    std::optional<Clock::time_point> firstRequestAt_;
    std::optional<Clock::time_point> lastReplyEnd_;
    std::multimap<Clock::time_point, uint8_t> incoming_;  // reply bytes by arrival
    std::vector<uint8_t> pending_;                        // request bytes not yet a whole frame
    int requests_ = 0;
    bool muted_ = false;
};

// A line to a PacedLogger, as the program or the measurement's own host opens it.
class PacedLoggerLine : public ComLine {
  public:
    explicit PacedLoggerLine(std::shared_ptr<PacedLogger> logger) : logger_(std::move(logger)) {}

    bool isOpen() const override { return open_; }
    int32_t readOnce(uint8_t* buffer, int32_t length) override {
        if (!open_ || !buffer || length <= 0) return -1;
        return logger_->take(buffer, length);
    }
    bool waitReadable(Clock::time_point deadline) override {
        return open_ && logger_->waitFor(deadline);
    }
    bool isHungUp() const override { return false; }
    int32_t writeAll(const uint8_t* buffer, int32_t length, std::chrono::milliseconds) override {
        if (!open_ || !buffer || length < 0) return -1;
        logger_->received(buffer, length);
        return length;
    }
    void close() override { open_ = false; }
    Clock::time_point now() const override { return logger_->now(); }
    void sleepUntil(Clock::time_point until) override { logger_->sleepUntil(until); }

  private:
    std::shared_ptr<PacedLogger> logger_;
    bool open_ = true;
};
