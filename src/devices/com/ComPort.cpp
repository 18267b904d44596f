#include "devices/com/ComPort.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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

// The errors of a line that is gone: an unplugged bridge, a closed other end.
bool isHangUpError(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

// The ports this program holds, by the tty's device number, so that another name of the same
// port (a symlink under /dev/serial) is recognised too.
struct PortRegistry {
    std::mutex mutex;
    std::set<unsigned long long> inUse;
    QString lockDirectory;
    std::optional<bool> checkOtherHolders;
};

PortRegistry& ports() {
    static PortRegistry registry;
    return registry;
}

const QString kDefaultLockDirectory = QStringLiteral("/var/lock");

std::optional<unsigned long long> deviceNumber(const QString& path) {
    struct stat st {};
    if (::stat(path.toLocal8Bit().constData(), &st) != 0) return std::nullopt;
    return static_cast<unsigned long long>(S_ISCHR(st.st_mode) ? st.st_rdev : st.st_ino);
}

}  // namespace

bool ComPort::isInUse(const QString& path) {
    const auto device = deviceNumber(path);
    if (!device) return false;
    std::lock_guard lock(ports().mutex);
    return ports().inUse.count(*device) != 0;
}

void ComPort::setLockDirectory(const QString& folder) {
    std::lock_guard lock(ports().mutex);
    ports().lockDirectory = folder;
}

QString ComPort::lockDirectory() {
    std::lock_guard lock(ports().mutex);
    return ports().lockDirectory.isEmpty() ? kDefaultLockDirectory : ports().lockDirectory;
}

long ComPort::lockFileOwner(const QString& path) {
    // The name under /dev, with the folders of deeper names joined by '_' (pts/3 -> pts_3), as
    // the serial lock convention has it.
    QString name = QFileInfo(path).absoluteFilePath();
    if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
    name.replace(u'/', u'_');
    QFile file(QDir(lockDirectory()).filePath(QStringLiteral("LCK..") + name));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray content = file.read(64);
    long pid = 0;
    if (content.size() == static_cast<qsizetype>(sizeof(int))) {
        // Old binary form: the process id as a native int.
        int binary = 0;
        std::memcpy(&binary, content.constData(), sizeof binary);
        pid = binary;
    } else {
        bool ok = false;
        pid = content.trimmed().toLong(&ok);
        if (!ok) return 0;
    }
    if (pid <= 0 || pid == static_cast<long>(::getpid())) return 0;
    // A lock of a process that is gone is stale; EPERM means the process lives (another user).
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return 0;
    return pid;
}

std::vector<ComPort::Holder> ComPort::otherHolders(const QString& path) {
    std::vector<Holder> holders;
    const QByteArray native = path.toLocal8Bit();
    struct stat port {};
    if (::stat(native.constData(), &port) != 0) return holders;
    const bool device = S_ISCHR(port.st_mode);
    // The names the node goes by, for the descriptors whose node stat cannot compare (a name
    // that links to the device under another name).
    std::set<std::string> names{native.toStdString()};
    char linked[4096];
    const ssize_t length = ::readlink(native.constData(), linked, sizeof linked - 1);
    if (length > 0) {
        linked[length] = '\0';
        names.insert(linked[0] == '/'
                         ? std::string(linked)
                         : QFileInfo(path).absolutePath().toStdString() + "/" + linked);
    }
    const long self = static_cast<long>(::getpid());
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) return holders;
    while (const dirent* process = ::readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + process->d_name + "/fd";
        // Unreadable (another user's process, without root) or gone meanwhile: not seen.
        std::unique_ptr<DIR, int (*)(DIR*)> fds(::opendir(fdDir.c_str()), &::closedir);
        if (!fds) continue;
        bool holds = false;
        while (const dirent* fd = ::readdir(fds.get())) {
            if (fd->d_name[0] == '.') continue;
            struct stat target {};
            const std::string link = fdDir + "/" + fd->d_name;
            if (device && ::stat(link.c_str(), &target) == 0 && S_ISCHR(target.st_mode) &&
                target.st_rdev == port.st_rdev) {
                holds = true;
                break;
            }
            const ssize_t n = ::readlink(link.c_str(), linked, sizeof linked - 1);
            if (n > 0 && names.count(std::string(linked, static_cast<std::size_t>(n)))) {
                holds = true;
                break;
            }
        }
        if (!holds) continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QString name;
        if (comm.open(QIODevice::ReadOnly)) name = QString::fromLocal8Bit(comm.read(64)).trimmed();
        holders.push_back({pid, name});
    }
    return holders;
}

void ComPort::setCheckOtherHolders(std::optional<bool> check) {
    std::lock_guard lock(ports().mutex);
    ports().checkOtherHolders = check;
}

void ComPort::unregister() {
    if (device_ == kNoDevice) return;
    std::lock_guard lock(ports().mutex);
    ports().inUse.erase(device_);
    device_ = kNoDevice;
}

ComPort& ComPort::operator=(ComPort&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
        hungUp_ = std::exchange(other.hungUp_, false);
        device_ = std::exchange(other.device_, kNoDevice);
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
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
    hungUp_ = false;
    unregister();
}

ComPort ComPort::open(const QString& path, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return ComPort();
    };
    const std::optional<unsigned long long> device = deviceNumber(path);
    if (!device) return fail(QStringLiteral("open"));
    {
        // Claimed before the port is opened, so two connections of this program can never both
        // get it, whatever rights the process has.
        std::lock_guard lock(ports().mutex);
        if (!ports().inUse.insert(*device).second)
            return fail(QStringLiteral("in use by this program"));
    }
    ComPort port;
    port.device_ = *device;  // released again when `port` goes on any failure below
    if (const long owner = lockFileOwner(path))
        return fail(QStringLiteral("locked by process %1 (lock file)").arg(owner));
    bool checkHolders = ::geteuid() == 0;
    {
        std::lock_guard lock(ports().mutex);
        checkHolders = ports().checkOtherHolders.value_or(checkHolders);
    }
    if (checkHolders) {
        // Root opens a port despite another program's exclusive flag; the process table tells
        // whether anyone else has it open. Opening alone may already toggle its modem lines.
        const std::vector<Holder> holders = otherHolders(path);
        if (!holders.empty()) {
            QStringList names;
            for (const Holder& h : holders)
                names << (h.name.isEmpty() ? QString::number(h.pid)
                                           : QStringLiteral("%1 (%2)").arg(h.pid).arg(h.name));
            return fail(QStringLiteral("held open by process %1").arg(names.join(u", ")));
        }
    }

    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        DeviceAccess::reportOpenFailure(path, openError);
        return fail(openError == EBUSY
                        ? QStringLiteral("busy (held exclusively by another program)")
                        : QStringLiteral("open"));
    }
    port.fd_ = fd;
    // Another program that holds the port with flock() is left alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(QStringLiteral("locked by another program"));
    // The lock keeps other programs from opening the port while a logger object holds it.
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(QStringLiteral("TIOCEXCL"));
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
        if (n > 0) return static_cast<int32_t>(n);
        if (n == 0) {
            // End of file on a non-blocking tty: the line hung up.
            hungUp_ = true;
            return -1;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (isHangUpError(errno)) hungUp_ = true;
        return -1;
    }
}

bool ComPort::waitReadable(Clock::time_point deadline) {
    if (fd_ < 0 || hungUp_) return false;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int rc = ::poll(&p, 1, msUntil(deadline));
        if (rc == 0) return false;
        if (rc < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (p.revents & POLLIN) return true;  // data first; a hang-up shows on the read
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp_ = true;
        return false;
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
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (isHangUpError(errno)) hungUp_ = true;
            return written > 0 ? written : -1;
        }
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

    // The first byte: the pause has passed; a slow logger may take up to the latency limit.
    // The waits go through the line's own clock (now, waitReadable).
    if (!waitReadable(now() + timing.latencyLimit)) {
        reply.clear();
        return reply;
    }
    // A reply still coming in is taken while its bytes keep coming, up to this much more.
    const auto limit = now() + timing.latencyLimit;
    for (;;) {
        const int32_t n = readOnce(reply.data() + have, static_cast<int32_t>(reply.size() - have));
        // The port said it was ready: nothing to read then means it hung up or failed.
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        if (have >= reply.size()) break;
        if (complete && complete({reply.data(), have})) break;
        // Not recognisably whole: take more bytes while they keep coming, within the limit.
        const auto at = now();
        if (at >= limit || !waitReadable(std::min(at + timing.quietGap, limit))) break;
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
    if (pause.count() > 0) sleepUntil(now() + pause);
    return readReply(maxLen, timing, complete);
}
