#include "devices/com/ComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <thread>

#include "devices/DeviceAccess.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll(); 0 once it has passed.
int msUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the descriptor is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, msUntil(deadline));
        if (rc > 0) return (p.revents & (events | POLLERR | POLLHUP)) != 0;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

}  // namespace

ComPort& ComPort::operator=(ComPort&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int ComPort::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void ComPort::close() {
    if (fd_ >= 0) {
        // The lock lasts until the tty's last close; another opener of the same tty (a
        // simulator holding its pseudo-terminal) would otherwise keep others out after us.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
}

ComPort ComPort::open(const QString& path, QString* error) {
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        DeviceAccess::reportOpenFailure(path, errno);
        if (error) *error = QStringLiteral("open");
        return ComPort();
    }
    ComPort port(fd);
    // The lock keeps other programs from opening the port while a logger object holds it.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        if (error) *error = QStringLiteral("TIOCEXCL");
        return ComPort();
    }
    if (!configure(fd, error)) return ComPort();
    return port;
}

bool ComPort::configure(int fd, QString* error) {
    ::tcflush(fd, TCIOFLUSH);
    termios options{};
    if (::tcgetattr(fd, &options) != 0) {
        if (error) *error = QStringLiteral("tcgetattr");
        return false;
    }
    ::cfmakeraw(&options);
    // Blocking-read settings, kept as the loggers' set-up has them; the descriptor is
    // non-blocking, so they do not affect the reads.
    options.c_cc[VMIN] = 10;
    options.c_cc[VTIME] = 20;
    ::cfsetispeed(&options, B115200);
    ::cfsetospeed(&options, B115200);
    options.c_cflag |= CREAD | CLOCAL;
    options.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    options.c_cflag |= CS8;
    options.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (::tcsetattr(fd, TCSANOW, &options) != 0) {
        if (error) *error = QStringLiteral("tcsetattr");
        return false;
    }
    return true;
}

int32_t ComPort::readOnce(uint8_t* buffer, int32_t length) {
    if (fd_ < 0 || !buffer || length <= 0) return -1;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(length));
        if (n >= 0) return static_cast<int32_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

int32_t ComPort::writeAll(const uint8_t* buffer, int32_t length,
                          std::chrono::milliseconds timeout) {
    if (fd_ < 0 || !buffer || length < 0) return -1;
    const auto deadline = Clock::now() + timeout;
    int32_t written = 0;
    while (written < length) {
        const ssize_t n = ::write(fd_, buffer + written, static_cast<size_t>(length - written));
        if (n > 0) {
            written += static_cast<int32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return written > 0 ? written : -1;
        if (!waitFor(fd_, POLLOUT, deadline)) break;
    }
    return written;
}

void ComPort::flushInput() {
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
}

std::vector<uint8_t> ComPort::readReply(int maxLen, const ComTiming& timing,
                                        const Complete& complete) {
    std::vector<uint8_t> reply;
    if (fd_ < 0 || maxLen <= 0) return reply;
    reply.resize(static_cast<std::size_t>(maxLen));
    std::size_t have = 0;

    // The first byte: the pause has passed, the logger has had its time; wait a little more.
    if (!waitFor(fd_, POLLIN, Clock::now() + timing.firstByteTimeout)) {
        reply.clear();
        return reply;
    }
    const auto limit = Clock::now() + timing.replyLimit;
    for (;;) {
        const int32_t n = readOnce(reply.data() + have, static_cast<int32_t>(reply.size() - have));
        // The port said it was ready: nothing to read then means it hung up or failed.
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        if (have >= reply.size()) break;
        if (complete && complete({reply.data(), have})) break;
        // Not recognisably whole: take more bytes while they keep coming, within the limit.
        const auto now = Clock::now();
        if (now >= limit || !waitFor(fd_, POLLIN, std::min(now + timing.quietGap, limit))) break;
    }
    reply.resize(have);
    return reply;
}

std::optional<std::vector<uint8_t>> ComPort::exchange(std::span<const uint8_t> request,
                                                      std::chrono::milliseconds pause, int maxLen,
                                                      const ComTiming& timing,
                                                      const Complete& complete) {
    if (fd_ < 0) return std::nullopt;
    // A late byte of an earlier reply must not be taken for the start of this one.
    flushInput();
    const auto size = static_cast<int32_t>(request.size());
    if (writeAll(request.data(), size, timing.writeTimeout) < size) return std::nullopt;
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
    return readReply(maxLen, timing, complete);
}
