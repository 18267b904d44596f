#pragma once

#include <QStringList>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devices/usb/HidTransport.h"

// A USB data logger as a test sees it from outside the program: written from the protocol
// (Parts 1.103, 1.104, 1.110, 1.121, 1.124) and from the faults a real logger and its cable
// show, never from the program's way of taking replies.
//
// The logger takes requests one at a time in the order they reach it and turns to the next only
// once it has answered the one before: a reply goes out at max(arrival, logger free) + its
// latency. It holds a 450-byte configuration block, a 560-byte statistics block and packed
// readings, and answers the reads (0x03, 0x05, 0x01), the configuration write (0x04 chunks held
// until the apply request 0xC0/2 commits them), the stop (0xC0/3 sets the status to 9) and the
// firmware commands (0x11: properties, blocks, end).
//
// Its replies' header bytes 4-8 follow one of three styles: the request's command, sub-command
// and address echoed; the command alone; or nothing (all five bytes 0). What goes wrong is
// drawn per request that has a reply: with the session's rate as probability, one of the five
// kinds of the fault table, evenly (a reply 0.3-3.5 s late, a lost one, a copy 0-3 s after it
// with its header kept or zeroed, a well-formed stray report 0-3 s after it, a late reply that is
// also copied); and per session (every reply doubled 0-20 ms apart, slow throughout, an unplug at
// a random moment), as the plan says. Every draw depends only on the seed and the request's
// index, so a session is the same every time the program asks the same. Scripted faults aim at
// one request for directed cases. Replies come 2-12 ms after the logger takes a request up
// (0.3-2.3 s when slow), as 64-byte input reports (the packet, then zeros).
//
// Time is made up: it moves only when the program waits (a read's time limit, sleepUntil) or the
// test pauses, so a session of minutes runs in milliseconds. Every fault drawn is kept in a census
// with whether the program actually received the report it made (read() handed it over), so a
// fault that never reached the program shows up as such.
//
// Thread-safe: one program thread talks to a line while the test may look at the logger.
namespace usbinorder {

using Clock = HidTransport::Clock;
using ms = std::chrono::milliseconds;

enum class HeaderStyle {
    FullEcho,     // command, sub-command and address echoed
    CommandOnly,  // the command echoed; sub-command and address 0
    Zero,         // bytes 4-8 all 0
};
const char* headerStyleName(HeaderStyle style);
const std::vector<HeaderStyle>& allHeaderStyles();

enum class Fault {
    // Per request, at the session's rate.
    Delay,     // the reply 0.3-3.5 s late (the requests after it wait their turn)
    Drop,      // no reply
    Copy,      // the reply once more, 0-3 s after it, header kept or zeroed
    Stray,     // a well-formed stray report 0-3 s after the reply
    LateCopy,  // the reply late, and copied
    // Per session.
    Doubled,  // every reply sent twice, 0-20 ms apart
    Slow,     // every reply 0.3-2.3 s after the logger takes its request up
    Unplug,   // the logger leaves the bus at a random moment
};
const char* faultName(Fault fault);
const std::vector<Fault>& allFaults();

enum class StrayShape {
    ZeroHeaderRandom,     // framed, bytes 4-8 zero, a random payload (block- or record-sized)
    Garbage,              // 64 random bytes
    StatisticsCountZero,  // shaped as a statistics reply (in the logger's header style), count 0
};
const char* strayShapeName(StrayShape shape);

// A fault aimed at one request: the `occurrence`-th request (from 0) with this command (and
// sub-command, address when given).
struct ScriptedFault {
    Fault kind = Fault::Drop;  // Delay, Drop, Copy, Stray or LateCopy
    uint8_t command = 0;
    std::optional<uint8_t> subCommand;
    std::optional<uint16_t> address;
    int occurrence = 0;
    ms delay{0};              // Delay, LateCopy: added to the reply's latency
    ms after{0};              // Copy, Stray, LateCopy: after the reply
    bool zeroHeader = false;  // Copy, LateCopy: the copy's bytes 4-8 zeroed
    StrayShape shape = StrayShape::ZeroHeaderRandom;
};

struct LoggerPlan {
    uint64_t seed = 0;
    HeaderStyle style = HeaderStyle::FullEcho;
    // An echoing logger that answers apply and stop with sub-command 0.
    bool controlSubZero = false;
    double rate = 0.0;  // per-request fault rate
    bool slow = false;
    bool doubled = false;
    // The unplug: while the request of this index (from 0) is handled, this long after it came.
    std::optional<int> unplugAtRequest;
    ms unplugAfter{0};
    // A firmware block is acknowledged with a report of its own.
    bool ackFirmwareBlocks = false;
    std::vector<ScriptedFault> scripted;
    // Keep a line per event for story() (costly; for a seed being looked at).
    bool keepStory = false;

    std::string describe() const;
};

// What a logger holds when plugged in.
struct LoggerContent {
    std::vector<uint8_t> config;      // 450 bytes
    std::vector<uint8_t> statistics;  // 560 bytes
    std::vector<std::array<uint8_t, 8>> readings;
    uint64_t readingSeed = 0;      // the readings' values come from it and their index
    int64_t firstReadingSecs = 0;  // local civil time of reading 0, as seconds since 2000-01-01
    int intervalSeconds = 300;
};

// A logger of `count` readings (dates from a January, `intervalSeconds` apart, values drawn
// from `seed`), its blocks consistent with them: the statistics' count at 0x84 (16 bits) and the
// configuration's actualNumber both hold `count`, the first and last reading times and the last
// reading are those of the readings.
LoggerContent makeContent(uint64_t seed, int count, int intervalSeconds = 300);
// Reading `index` of such a logger.
std::array<uint8_t, 8> readingAt(uint64_t seed, int64_t firstReadingSecs, int intervalSeconds,
                                 int64_t index);

class InOrderUsbLogger : public std::enable_shared_from_this<InOrderUsbLogger> {
  public:
    InOrderUsbLogger(LoggerPlan plan, LoggerContent content);
    InOrderUsbLogger(const InOrderUsbLogger&) = delete;
    InOrderUsbLogger& operator=(const InOrderUsbLogger&) = delete;

    const LoggerPlan& plan() const { return plan_; }

    // A connection to the logger (the program's UsbDevice takes it).
    std::unique_ptr<HidTransport> connect();

    // ---- the test's side ----
    Clock::time_point now() const;
    // Time passes without the program (reports still coming are queued for it).
    void pause(ms duration);
    // The step under way, for the census.
    void setStep(const std::string& step);
    // The logger records `count` more readings: the readings, the statistics' count, last
    // reading, stop time and elapsed time, and the configuration's actualNumber follow.
    void appendReadings(int count);
    void setAckFirmwareBlocks(bool ack);

    // What it holds now.
    std::vector<uint8_t> configBlock() const;
    std::vector<uint8_t> statisticsBlock() const;
    std::vector<std::array<uint8_t, 8>> readings() const;
    int64_t readingCount() const;
    int deviceStatus() const;  // bits 0-4 of configuration byte 0x25
    static constexpr int kStatusStopped = 9;
    // The logger has left the bus.
    bool unplugged() const;

    // The configuration writes it took: applies that committed chunks, and the chunk addresses
    // committed by the last one.
    struct WriteLog {
        int applies = 0;              // apply requests taken
        int commits = 0;              // applies that had chunks to commit
        std::vector<int> lastChunks;  // addresses committed by the last commit
    };
    WriteLog writeLog() const;

    // The firmware upload as the logger took it, since the last properties packet.
    struct FirmwareLog {
        int announcements = 0;  // properties packets in all
        std::optional<uint32_t> announcedSize;
        std::optional<uint32_t> announcedWord;
        struct Block {
            uint16_t index = 0;
            std::vector<uint8_t> data;
        };
        std::vector<Block> blocks;  // in the order taken
        bool ended = false;         // the end packet came after the last announcement
        int blocksAfterEnd = 0;
    };
    FirmwareLog firmware() const;

    // ---- the census ----
    struct FaultEvent {
        Fault kind = Fault::Drop;
        int request = -1;  // index of the request it hit (-1: the session's)
        uint8_t command = 0;
        uint16_t address = 0;
        std::string step;      // the step under way when it was drawn or happened
        bool happened = true;  // Unplug: the session reached its moment
        // The program got the report it made; for Drop, the program read the line at or after the
        // time the reply would have come.
        bool received = false;
        std::string detail;
    };
    struct Census {
        std::vector<FaultEvent> faults;
        int requests = 0;           // well-formed requests taken
        int malformedRequests = 0;  // written but not a packet
        int replies = 0;            // genuine replies sent (not copies or strays)
        int delivered = 0;          // reports handed to the program
        int writesAfterUnplug = 0;
        int spins = 0;         // zero-time empty reads that the guard had to move time for
        bool runaway = false;  // the program asked far more than a session needs: cut off
    };
    Census census() const;
    QStringList story() const;

    // ---- the line's side (InOrderUsbLine) ----
    int32_t lineWrite(const uint8_t* data, std::size_t length);
    int32_t lineRead(uint8_t* buffer, std::size_t capacity, int timeoutMs);
    bool lineSawUnplug() const;
    void advanceTo(Clock::time_point until);

    // Requests past which a session counts as running away.
    static constexpr int kRequestLimit = 400'000;

  private:
    struct Pending {
        Clock::time_point at;
        uint64_t order = 0;
        std::array<uint8_t, 64> bytes{};
        int event = -1;        // the census entry of the fault that made it
        bool genuine = false;  // the logger's own reply (its first sending)
        bool duplicate = false;
        std::string what;
    };
    struct Drop {
        Clock::time_point at;
        int event = -1;
    };

    std::optional<std::vector<uint8_t>> answerLocked(const uint8_t* request, std::size_t total);
    std::array<uint8_t, 64> replyLocked(const uint8_t* request, uint8_t count,
                                        const uint8_t* payload, std::size_t payloadSize) const;
    void scheduleLocked(Pending pending);
    void coverLocked(Clock::time_point to);
    void moveToLocked(Clock::time_point to);
    bool unpluggedAtLocked(Clock::time_point t) const;
    void noteLocked(const std::string& text);
    std::string atLocked(Clock::time_point t) const;
    int addEventLocked(FaultEvent event);
    void commitLocked();

    const LoggerPlan plan_;
    mutable std::mutex mutex_;
    Clock::time_point origin_;
    Clock::time_point now_;
    Clock::time_point freeAt_;
    LoggerContent content_;
    std::vector<Pending> pending_;  // sorted by (at, order)
    std::vector<Drop> drops_;
    uint64_t order_ = 0;
    int requestIndex_ = 0;
    std::vector<int> scriptedSeen_;
    bool ackBlocks_ = false;
    std::optional<Clock::time_point> unplugAt_;
    bool unplugSeen_ = false;
    std::array<uint8_t, 300> pendingWrite_{};
    std::array<bool, 300> pendingMask_{};
    WriteLog writeLog_;
    FirmwareLog firmware_;
    std::string step_;
    Census census_;
    int doubledEvent_ = -1;
    int slowEvent_ = -1;
    int unplugEvent_ = -1;
    int zeroReads_ = 0;
    QStringList story_;
};

// A connection onto the logger: what the program's UsbDevice talks through.
class InOrderUsbLine : public HidTransport {
  public:
    explicit InOrderUsbLine(std::shared_ptr<InOrderUsbLogger> logger);
    int32_t write(const uint8_t* data, std::size_t length) override;
    int32_t read(uint8_t* buffer, std::size_t capacity, int timeoutMs) override;
    void close() override;
    bool isOpen() const override;
    bool isUnplugged() const override;
    void markUnplugged() override;
    Clock::time_point now() const override;
    void sleepUntil(Clock::time_point until) override;

  private:
    std::shared_ptr<InOrderUsbLogger> logger_;
    std::atomic<bool> open_{true};
    std::atomic<bool> marked_{false};
};

}  // namespace usbinorder
