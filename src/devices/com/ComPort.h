#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "devices/com/ComLine.h"
#include "devices/com/ComTiming.h"

// One open serial port, owned: the descriptor is closed when the object goes. Opening sets the
// port up as the loggers need it: read and write, non-blocking, no controlling terminal, an
// exclusive lock (TIOCEXCL) that keeps other programs off it, both queues flushed, raw mode at
// 115200 baud 8N1 with the receiver on and the modem lines ignored.
//
// A port somebody else uses is never touched: opening refuses a port that this program already
// holds (its own registry of ports in use: the kernel's exclusive lock does not bind a process
// running as root), a port named in a serial lock file (LCK..name) of a live process in the
// system lock folder, and a port another process holds with flock(). Running as root, whom the
// kernel's exclusive flag (TIOCEXCL) does not bind, it also refuses a port that another process
// has open at all (found as fuser finds it, through /proc/<pid>/fd), before opening it. The
// refusal happens before any byte is written, so probing cannot disturb a board or console
// another program uses.
//
// An exchange is one request and one reply: flush what is pending, write the request, wait the
// protocol's pause, then read the reply until it is complete (as the caller recognises it), the
// line falls quiet, or the time limits of ComTiming run out. Nothing here blocks without limit.
class ComPort : public ComLine {
  public:
    // Answers whether the bytes received so far make a whole reply.
    using Complete = std::function<bool(std::span<const uint8_t>)>;

    ComPort() = default;
    // Takes ownership of an open descriptor.
    explicit ComPort(int fd) : fd_(fd) {}
    ~ComPort() override { close(); }
    ComPort(ComPort&& other) noexcept
        : fd_(other.release()),
          hungUp_(std::exchange(other.hungUp_, false)),
          device_(std::exchange(other.device_, kNoDevice)) {}
    ComPort& operator=(ComPort&& other) noexcept;
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Opens and sets up the port; an invalid port on failure, with the reason in `error`
    // ("open", "tcgetattr", "tcsetattr", "in use by this program", "locked by process N" ...).
    static ComPort open(const QString& path, QString* error = nullptr);
    // Whether this program holds the port at `path` open (through any of its names).
    static bool isInUse(const QString& path);
    // The folder of the serial lock files ("/var/lock"); tests point it elsewhere. An empty text
    // restores the default.
    static void setLockDirectory(const QString& folder);
    static QString lockDirectory();
    // The process that holds `path` by a serial lock file of the lock folder, or 0 when none
    // does (no file, a stale file of a process that is gone, or our own).
    static long lockFileOwner(const QString& path);
    // A process other than this one that has the port open.
    struct Holder {
        long pid = 0;
        QString name;  // its command name, empty when unknown
    };
    // Every other process that has the device node of `path` open (any of its names), by the
    // process table; only the processes this one may look into are seen.
    static std::vector<Holder> otherHolders(const QString& path);
    // Whether open() looks for other holders: by default only when running as root; tests
    // force it on or off (none restores the default).
    static void setCheckOtherHolders(std::optional<bool> check);
    // Sets an open descriptor up (flush, raw 115200 8N1, receiver on, modem lines ignored).
    static bool configure(int fd, QString* error = nullptr);

    bool isOpen() const override { return fd_ >= 0; }
    int handle() const override { return fd_; }
    // Gives the descriptor up without closing it.
    int release();
    void close() override;

    // One non-blocking read: the count, 0 when nothing is pending, negative on an error (or when
    // the line hung up).
    int32_t readOnce(uint8_t* buffer, int32_t length) override;
    // Waits until input is pending or `deadline` passes: false on time-out, on an error or when
    // the line hung up.
    bool waitReadable(std::chrono::steady_clock::time_point deadline) override;
    // Whether the line hung up: the bridge was unplugged (or the other end closed), and nothing
    // will come or go any more. Seen by the reads, writes and waits.
    bool isHungUp() const override { return hungUp_; }
    // Writes all bytes, waiting for room up to `timeout`: the count written (less than length
    // when the port refused or the time ran out), negative on an error before any byte.
    int32_t writeAll(const uint8_t* buffer, int32_t length,
                     std::chrono::milliseconds timeout) override;
    // Drops whatever has arrived and not been read.
    void flushInput();

    // Reads one reply of at most maxLen bytes (see the class comment); empty when none came.
    std::vector<uint8_t> readReply(int maxLen, const ComTiming& timing,
                                   const Complete& complete = {});

    // Flush, write `request`, wait `pause`, read the reply. None when the request could not be
    // written in full; otherwise the reply, which may be empty.
    std::optional<std::vector<uint8_t>> exchange(std::span<const uint8_t> request,
                                                 std::chrono::milliseconds pause, int maxLen,
                                                 const ComTiming& timing,
                                                 const Complete& complete = {});

  private:
    static constexpr unsigned long long kNoDevice = ~0ULL;
    void unregister();

    int fd_ = -1;
    bool hungUp_ = false;
    unsigned long long device_ = kNoDevice;  // the tty's device number while registered
};
