// How a reply is gathered from the port, on a socket pair standing in for the line.
#include "devices/com/ComPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Line {
    Line() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
        port = ComPort(fds[0]);
        peer = fds[1];
    }
    ~Line() { ::close(peer); }
    void send(std::initializer_list<uint8_t> bytes) const {
        const std::vector<uint8_t> b(bytes);
        EXPECT_EQ(::write(peer, b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    ComPort port;
    int peer = -1;
};

ComTiming quick() {
    ComTiming t = ComTiming::immediate(100ms);
    t.quietGap = 30ms;
    return t;
}

}  // namespace

TEST(ComPort, ReplyEndsWhenCompleteQuietOrFull) {
    Line line;
    // Recognised as complete: no wait for more. The bytes are there before the read begins.
    line.send({1, 2, 3, 4, 5});
    auto reply =
        line.port.readReply(10, quick(), [](std::span<const uint8_t> b) { return b.size() >= 2; });
    EXPECT_GE(reply.size(), 2u);

    // Unrecognisable: taken until the line falls quiet, pieces included.
    line.port.flushInput();
    uint8_t drain[16];
    while (line.port.readOnce(drain, sizeof drain) > 0) {
    }
    // The second piece is sent once the first has been read, so it is pending while the reply
    // is still being gathered, however slow the machine.
    line.send({1, 2});
    bool sent = false;
    reply = line.port.readReply(10, quick(), [&](std::span<const uint8_t> bytes) {
        if (!sent && bytes.size() == 2) {
            line.send({3});
            sent = true;
        }
        return false;  // never recognisably whole: only silence ends it
    });
    EXPECT_EQ(reply, (std::vector<uint8_t>{1, 2, 3}));

    // Never more than asked for.
    line.send({9, 9, 9, 9, 9, 9});
    EXPECT_EQ(line.port.readReply(4, quick()).size(), 4u);
}

// A port on made-up time: a silent line, or one that delivers a byte every 5 ms for ever.
class TimedPort : public ComPort {
  public:
    explicit TimedPort(int fd, bool trickle) : ComPort(fd), trickle_(trickle) {}
    Clock::time_point now() const override { return now_; }
    void sleepUntil(Clock::time_point until) override { now_ = std::max(now_, until); }
    bool waitReadable(Clock::time_point deadline) override {
        if (!trickle_) {
            now_ = std::max(now_, deadline);
            return false;
        }
        const auto next = now_ + 5ms;
        if (next > deadline) {
            now_ = std::max(now_, deadline);
            return false;
        }
        now_ = next;
        return true;
    }
    int32_t readOnce(uint8_t* buffer, int32_t length) override {
        if (!trickle_ || length <= 0) return 0;
        buffer[0] = 0x55;
        return 1;
    }

  private:
    bool trickle_;
    Clock::time_point now_{Clock::time_point{} + 1h};
};

// Silence ends a read at the latency limit; a line that never stops delivering a byte now and
// then ends it as long again after the first byte, with what came. Both on the port's own clock.
TEST(ComPort, SilenceAndTrickleEndTheReadAtTheirLimits) {
    const ComTiming timing = quick();
    {
        Line line;
        TimedPort silent(line.port.release(), false);
        const auto start = silent.now();
        EXPECT_TRUE(silent.readReply(10, timing).empty());
        EXPECT_EQ(silent.now() - start, timing.latencyLimit);
    }
    {
        Line line;
        TimedPort trickle(line.port.release(), true);
        const auto start = trickle.now();
        const auto reply = trickle.readReply(10000, timing);
        EXPECT_FALSE(reply.empty());
        EXPECT_LT(reply.size(), 10000u);
        // The first byte after 5 ms, then bytes until the limit has passed.
        EXPECT_LE(trickle.now() - start, 5ms + timing.latencyLimit + timing.quietGap);
        EXPECT_GE(trickle.now() - start, timing.latencyLimit);
    }

    ComPort closed;
    EXPECT_FALSE(closed.exchange(std::vector<uint8_t>{1}, 0ms, 10, quick()));
    EXPECT_EQ(closed.readOnce(nullptr, 1), -1);
}
