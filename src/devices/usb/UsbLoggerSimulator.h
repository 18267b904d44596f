#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "devices/usb/HidTransport.h"
#include "devices/usb/SimulatedHidTransport.h"

// An in-process USB logger: it holds a configuration block (450 bytes), a statistics block (560
// bytes) and packed readings (8 bytes each), and answers the logger commands with framed replies
// as a logger does: configuration, statistics and record reads, configuration writes (kept
// apart until the apply request commits them), apply and stop. Connections to it are
// SimulatedHidTransport objects (connect()); SimulatedHidBus makes it reachable by a device path.
//
// Fault switches make it misbehave in the ways a real connection can: a wrong checksum, a count
// of 0, a reply longer than a report, a count beyond what was asked, no reply at all, a failing
// write, a reply that comes only after the next request, unplugging after a number of
// exchanges, readings whose date does not decode.
//
// Commands it does not know (firmware upload, 0x11) go to a handler installed with
// setCommandHandler, or to the virtual handleOtherCommand; without either they get no reply.
//
// All operations are thread-safe; a test may unplug the logger while a download runs.
class UsbLoggerSimulator : public std::enable_shared_from_this<UsbLoggerSimulator> {
  public:
    using Reading = std::array<uint8_t, 8>;
    using Report = std::vector<uint8_t>;

    static constexpr std::size_t kConfigBlockSize = 450;
    static constexpr std::size_t kConfigWriteSize = 300;
    static constexpr std::size_t kStatisticsBlockSize = 560;
    static constexpr int kRecordsPerReply = 6;

    // Blocks of another size are cut or padded with zeros to the logger's size.
    UsbLoggerSimulator(std::vector<uint8_t> configBlock, std::vector<uint8_t> statisticsBlock,
                       std::vector<Reading> readings = {});
    virtual ~UsbLoggerSimulator();
    UsbLoggerSimulator(const UsbLoggerSimulator&) = delete;
    UsbLoggerSimulator& operator=(const UsbLoggerSimulator&) = delete;

    // ---- what the logger holds ----
    std::vector<uint8_t> configBlock() const;
    void setConfigBlock(std::vector<uint8_t> block);
    std::vector<uint8_t> statisticsBlock() const;
    void setStatisticsBlock(std::vector<uint8_t> block);
    std::vector<Reading> readings() const;
    void setReadings(std::vector<Reading> readings);
    // Readings at these indexes are served as eight zero bytes (a date that does not decode).
    void setUndecodableReadings(std::set<std::size_t> indexes);

    // ---- connections ----
    // A new connection, or null while the logger is unplugged.
    std::unique_ptr<HidTransport> connect();
    // Pulls the logger out: every connection fails from now on (a waiting read at once), and
    // connect() answers null until plugIn().
    void unplug();
    void plugIn();
    bool isPluggedIn() const;

    // ---- fault switches ----
    enum class Fault {
        BadChecksum,    // the reply's checksum byte is off by one
        ZeroCount,      // the reply delivers nothing (count 0)
        OverlongReply,  // the reply claims more bytes than a 64-byte report holds
        ExcessCount,    // the count is one more than was asked (payload as far as it fits)
        NoReply,        // the request is taken but never answered
        WriteFails,     // the request cannot be sent (the write fails; the logger stays)
        // The reply comes too late for its request: it arrives just after the host's next
        // request, ahead of that request's own reply.
        LateReply,
        // The reply's command, sub-command and address are 0: only its length, count and
        // checksum are a logger's.
        AnonymousHeader,
    };
    static constexpr int kAnyCommand = -1;
    static constexpr int kAnyChunk = -1;
    struct FaultRule {
        Fault fault = Fault::NoReply;
        int command = kAnyCommand;  // a command byte, or any
        // The chunk of the request: from its address for the block and record reads and the
        // configuration write (configuration 50 bytes a chunk, statistics 48/48/32/48..., records
        // 6 a chunk), else the number of earlier requests with the same command.
        int chunk = kAnyChunk;
        int times = -1;  // how often it strikes; -1 always
    };
    void addFault(const FaultRule& rule);
    void clearFaults();
    // After this many exchanges (requests taken) the logger is unplugged: the next write fails.
    void setUnplugAfterExchanges(std::optional<int> exchanges);
    // Each request taken waits this long before it is answered, as a slow logger's does (none by
    // default): a test can then act while a long download is still under way.
    void setReplyDelay(std::chrono::microseconds delay);

    // ---- what the host did ----
    // Every report the host wrote, as written (kept unless switched off, e.g. for benchmarks).
    std::vector<Report> requests() const;
    void clearRequests();
    void setKeepRequests(bool keep);
    int exchangeCount() const;    // requests taken (well-framed or not)
    int badRequestCount() const;  // requests that were not well framed (left unanswered)
    int applyCount() const;
    int stopCount() const;
    bool isStopped() const;
    // Configuration bytes written but not yet applied (empty when none).
    std::vector<uint8_t> pendingConfig() const;

    // ---- extension ----
    // Answers one request of a command (the report as written); the answer is the reports to
    // queue as replies (none: no reply). A handler takes precedence over the built-in commands.
    using CommandHandler = std::function<std::vector<Report>(const Report& request)>;
    void setCommandHandler(uint8_t command, CommandHandler handler);

    // A well-framed reply: header, the payload, and the checksum.
    static Report makeReply(uint8_t command, uint8_t subCommand, uint16_t address, uint16_t count,
                            std::span<const uint8_t> payload = {});

    // What the connection does with one written report (called by SimulatedHidTransport).
    struct Outcome {
        bool accepted = false;        // NO: the write fails
        std::vector<Report> replies;  // input reports to queue
    };
    Outcome receive(std::span<const uint8_t> report);

  protected:
    // Commands without a handler that the simulator does not know; default: no reply. Called
    // with the simulator's lock held: use only the request and this object's own fields.
    virtual std::vector<Report> handleOtherCommand(const Report& request);

  private:
    struct ActiveFault {
        FaultRule rule;
        int remaining;
    };

    std::vector<Report> answer(const Report& request, std::size_t recordIndex);
    std::vector<Report> readBlock(const Report& request, const std::vector<uint8_t>& block);
    std::vector<Report> readRecords(const Report& request, std::size_t firstIndex);
    std::vector<Report> writeConfig(const Report& request);
    std::vector<Report> control(const Report& request);
    int chunkOf(const Report& request, std::size_t* recordIndex);
    std::size_t resolveRecordIndex(std::size_t address) const;
    std::optional<Fault> takeFault(uint8_t command, int chunk);
    void applyFault(Fault fault, Report& reply, uint16_t asked, std::size_t unit,
                    std::span<const uint8_t> source) const;
    void setStatus(int status);
    void setStopReason(int reason);
    // Bytes of the configuration block the logger keeps on a write: (offset, size).
    static constexpr std::pair<std::size_t, std::size_t> kReadOnlyRanges[] = {
        {0x00, 0x10},  // model code and serial number
        {0x1f, 1},     // firmware version (the properties' bits of 0x1e: below)
        {0x95, 1},     // protocol generation
    };
    // The product properties are bits 0-4 of this byte; bit 7 is the loop-when-full option.
    static constexpr std::size_t kPropertiesByte = 0x1e;
    static constexpr std::size_t kStatusByte = 0x25;
    static constexpr int kStatusConfigured = 1;
    static constexpr int kStatusStopped = 9;
    static constexpr std::size_t kDisplayByte = 0x26;
    static constexpr int kStopReasonNone = 0;
    static constexpr int kStopReasonSoftware = 2;
    void unplugLocked(std::vector<std::shared_ptr<SimulatedHidTransport::Link>>& links);

    mutable std::mutex mutex_;
    std::vector<uint8_t> config_;
    std::vector<uint8_t> statistics_;
    std::vector<Reading> readings_;
    std::set<std::size_t> undecodable_;
    std::vector<uint8_t> pending_;
    std::vector<ActiveFault> faults_;
    std::optional<int> unplugAfter_;
    std::atomic<std::chrono::microseconds::rep> replyDelay_{0};
    std::map<uint8_t, CommandHandler> handlers_;
    std::map<uint8_t, int> commandCounts_;
    std::vector<std::weak_ptr<SimulatedHidTransport::Link>> links_;
    std::vector<Report> requests_;
    std::vector<Report> late_;  // replies held back by LateReply
    bool keepRequests_ = true;
    bool pluggedIn_ = true;
    bool stopped_ = false;
    int exchanges_ = 0;
    int badRequests_ = 0;
    int applies_ = 0;
    int stops_ = 0;
    std::size_t lastRecordIndex_ = 0;
};
