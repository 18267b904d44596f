// How a reply is gathered from the port, on a socket pair standing in for the line.
#include "devices/com/ComPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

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
    t.replyLimit = 200ms;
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

TEST(ComPort, SilenceAndTrickleAreBoundedInTime) {
    Line line;
    auto start = Clock::now();
    EXPECT_TRUE(line.port.readReply(10, quick()).empty());
    EXPECT_LT(Clock::now() - start, 1s);

    // A line that never stops delivering a byte now and then cannot hold a read for ever.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop) {
            line.send({0x55});
            std::this_thread::sleep_for(5ms);
        }
    });
    start = Clock::now();
    const auto reply = line.port.readReply(10000, quick());
    const auto took = Clock::now() - start;
    stop = true;
    trickle.join();
    EXPECT_FALSE(reply.empty());
    EXPECT_LT(took, 1s);

    ComPort closed;
    EXPECT_FALSE(closed.exchange(std::vector<uint8_t>{1}, 0ms, 10, quick()));
    EXPECT_EQ(closed.readOnce(nullptr, 1), -1);
}
