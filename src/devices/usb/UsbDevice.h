#pragma once

#include <QStringList>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devices/Device.h"
#include "devices/usb/FirmwareUploadResult.h"
#include "devices/usb/HidPacket.h"
#include "devices/usb/HidTransport.h"
#include "devices/usb/UsbReplyLedger.h"
#include "devices/usb/UsbTiming.h"

// The transport of the USB loggers: a HID device spoken to in framed request/reply packets
// carried in 64-byte reports (HidPacket). Reads the 450-byte configuration block, the 560-byte
// statistics block and the packed readings in chunks, writes a configuration back and stops the
// logging. Each logger model subclasses it and answers only constant capability questions.
//
// Every exchange is one request followed by one reply, and every wait for a reply has a time
// limit (timing().replyTimeout): a logger that does not answer fails the operation instead of
// holding a thread. A reply is checked in full (HidPacket::parseReply) before any byte is used.
//
// Threads: the opening, readSetting, readStatistics, writeSetting and stopLogging run on the
// main thread, readData on a worker thread; the program runs one operation at a time. The
// connection itself is guarded, so close() from another thread waits for the exchange under way
// (at most one reply time limit) instead of pulling the device from under it.
class UsbDevice : public Device {
  public:
    UsbDevice();
    ~UsbDevice() override;

    // Class operations: the ids of a chain entry; each model and family class answers its own.
    static int getVid() { return 0; }
    static int getPid() { return 0; }

    // ---- opening ----
    // Opens `path` through the transport opener and reads the configuration and the statistics.
    // NO (and the connection closed) when the path cannot be opened or the configuration read
    // fails; the statistics read's answer does not matter. The ids are set by Device's factory.
    virtual bool initWithPid(int pid, int vid, uint32_t locationID, const char* path);

    // A new object of `Model` opened and read by initWithPid, or null. What model choosers
    // (and family classes) use to make the logger object of a model.
    template <class Model>
    static std::shared_ptr<Model> openModel(int pid, int vid, uint32_t locationID,
                                            const char* path) {
        auto logger = std::make_shared<Model>();
        if (!logger->initWithPid(pid, vid, locationID, path)) return nullptr;
        return logger;
    }

    // The logger object of the model the ids choose, opened and read; null when no model
    // matches or the opening fails. The choice is the installed model chooser's; without one a
    // plain UsbDevice is opened.
    static std::shared_ptr<Device> createHidDevice(int pid, int vid, uint32_t locationID,
                                                   const char* path);

    // Chooses the model class by vendor and product id (and, for family ids, by reading the
    // logger), and answers the opened logger object or null.
    using ModelChooser = std::function<std::shared_ptr<UsbDevice>(
        int pid, int vid, uint32_t locationID, const char* path)>;
    static void setModelChooser(ModelChooser chooser);
    static ModelChooser modelChooser();

    // How a path is opened: hidapi (HidapiTransport::open) unless another opener is installed
    // (the simulated mode installs SimulatedHidBus's, which falls back to hidapi).
    static void setTransportOpener(HidTransportOpener opener);
    static HidTransportOpener transportOpener();

    // Why the last opening of the logger at a path gave no logger object, so that the window can
    // tell the user: a logger whose ids are known but that could not be opened is never passed
    // over in silence.
    enum class OpeningFailure {
        CannotOpen,    // the path could not be opened (no access to it, or the logger is gone)
        NoReply,       // the logger did not answer the request for its settings
        Unreadable,    // it answered, but its settings could not be read whole and consistent
        Unplugged,     // it left the bus while it was being read
        UnknownModel,  // its settings name a model code this program does not know
    };
    // The failure the last opening at `path` recorded; none once an opening there succeeded.
    static std::optional<OpeningFailure> openingFailure(const std::string& path);
    static void noteOpeningFailure(const std::string& path, std::optional<OpeningFailure> failure);

    // Makes Device::createDevice open USB loggers through createHidDevice, keeping the serial
    // opener that is installed. Called once at start-up.
    static void registerWithDeviceFactory();

    // ---- timing ----
    // The timing new logger objects take (the protocol's own unless changed).
    static void setDefaultTiming(const UsbTiming& timing);
    static UsbTiming defaultTiming();
    UsbTiming timing() const;
    void setTiming(const UsbTiming& timing);

    // ---- connection ----
    // Opens `path` through the transport opener, replacing any connection; NO when it fails.
    bool openPath(const char* path);
    // Uses an already open transport (null closes the connection).
    void attachTransport(std::unique_ptr<HidTransport> transport);
    bool hasTransport() const;
    // YES once the logger is known to be gone: a read or write found it unplugged, the hot-plug
    // monitor said so (markUnplugged), or the main window set the location to -1.
    bool isUnplugged() const;
    void markUnplugged();

    // Set by the firmware dialog to stop an upload between blocks.
    bool cancelFwDown() const { return cancelFwDown_.load(); }
    void setCancelFwDown(bool value) { cancelFwDown_.store(value); }

    // ---- exchanges (also what the firmware upload builds on) ----
    using ReportBuffer = std::array<uint8_t, HidPacket::kReportSize>;

    enum class ExchangeStatus {
        Ok,
        NotConnected,  // no connection, or the logger is gone
        WriteFailed,
        NoReply,  // nothing that could be the reply came, asked again or not
        ReadFailed,
        BadReply,  // the logger's own reply broke the rules (see reply.error)
    };
    struct ExchangeResult {
        ExchangeStatus status = ExchangeStatus::NotConnected;
        HidPacket::Reply reply;  // its payload points into the caller's buffer
        // The reply's header named the request: its command (not 0), sub-command and address.
        bool headerMatched = false;
        // Taken because nothing else came, though it is the same as another request's reply.
        bool alone = false;
        bool ok() const { return status == ExchangeStatus::Ok; }
    };

    // What a request's reply is, for telling it from other reports.
    enum class ReplyKind {
        Block,    // a chunk of the configuration or statistics block
        Records,  // a chunk of readings
        Write,    // the answer to a configuration chunk written (its content is not used)
        Control,  // the answer to apply or stop (not defined beyond its command; never re-asked)
    };
    struct Expectation {
        HidPacket::Limits limits;
        ReplyKind kind = ReplyKind::Write;
        // Whether the reply's content is what was asked (none: any content); `named`: its
        // header named the request.
        std::function<bool(const HidPacket::Reply&, bool named)> fits;
        // A pause of the protocol between the request and the wait for its reply.
        std::chrono::microseconds pauseAfterSend{0};
    };

    // Sends one report as it is (its first byte, 0x33, is the report id). Reports that came
    // before it are dropped: the logger answers in order, so none of them is its reply. NO on
    // failure.
    bool sendReport(std::span<const uint8_t> report);
    // Waits, within the time limit, for one report into `buffer`: bytes received, 0 when none
    // came in time, -1 on failure.
    int32_t receiveReport(ReportBuffer& buffer);
    // One request and its reply. A report is taken as the reply only when it can be nothing
    // else:
    // - garbage, a report whose header names another request, and, from a logger that names
    //   its replies, a report with a header of zeros, are dropped;
    // - a reply named by its header (a logger that echoes the request) is taken;
    // - otherwise its content decides: a reply the same as a recent one to another request is a
    //   copy (a block chunk may really be the same: it is then taken once the line stays quiet
    //   after it); a reply that does not fit (Expectation::fits) is set aside.
    // No reply within the limit: the line is left to settle (a late reply is still taken), then
    // the request is asked once more; what the logger then answers as it did before is taken.
    ExchangeResult ask(std::span<const uint8_t> request, ReportBuffer& buffer,
                       const Expectation& expectation);
    // ask() for a reply whose content is not used, within `limits`.
    ExchangeResult exchange(std::span<const uint8_t> request, ReportBuffer& buffer,
                            const HidPacket::Limits& limits);
    // Whether a checked reply answers `request`: same command, sub-command and address.
    static bool answers(const HidPacket::Reply& reply, std::span<const uint8_t> request);
    // Whether a checked reply's header positively names a request other than `request`: another
    // command byte (0 names none), another address that is not 0, or, on a logger that has
    // shown it echoes them (`echoes`), another sub-command or address at all.
    static bool namesAnotherRequest(const HidPacket::Reply& reply, std::span<const uint8_t> request,
                                    bool echoes);
    // Whether the last statistics read brought the block: without it nothing is downloaded.
    bool isStatisticsRead() const { return statisticsRead_.load(); }

    // The reply check as a count: the reply's length field, or -1 when `received` bytes do not
    // hold a well-framed, correctly summed packet.
    static int32_t parsingPacket(const uint8_t* reply, int32_t received);

    // ---- logger commands ----
    // Reads the 450-byte configuration block and decodes it into config. NO, with config left as
    // it was, on any failed exchange and when the logger delivers less than the whole block.
    bool readSetting() override;
    // Reads the 560-byte statistics block, decodes it into statistics and rebuilds
    // TagRecordList. NO, with both unchanged, on a failed exchange.
    bool readStatistics() override;
    // Downloads statistics.RecordCount readings (plus config.numberAfterStop when
    // isReadShadowData), reporting progress after every exchange, then runs Device's
    // end-of-download step. Nothing to download: YES at once, without that step. A failed
    // exchange: NO at once, keeping the readings read so far. Record addresses hold 16 bits:
    // readings whose chunk cannot be addressed are not asked for (an address taken modulo
    // 65,536 would fetch earlier readings again); the read is then marked incomplete.
    bool readData() override;
    // The first record index a request can carry.
    static constexpr int64_t kLastAddressableRecord = 0xFFFF;
    // Encodes config into the first 300 bytes and writes them in six chunks (a chunk answered
    // with count 0 ends them), then applies them. Whether the logger took them is then checked:
    // its configuration is read back and compared (Verified), or, when it cannot be read back
    // because the logger left the bus as auto-disconnecting models do, the settings count as
    // sent (SentLoggerLeft: the user reconnects it to check). The logger counts as gone only
    // when the transport saw it leave, whatever the model; a logger still present that does not
    // answer the read-back is a failure. YES for both; NO (Failed) when the logger is gone
    // before the write, an exchange fails or the read-back differs (ReadBackDiffers: the
    // logger's configuration then becomes what it reported, and lastWriteDifferences() names
    // the settings it did not take).
    bool writeSetting() override;
    enum class WriteOutcome { Verified, SentLoggerLeft, Failed, ReadBackDiffers };
    WriteOutcome lastWriteOutcome() const { return lastWriteOutcome_.load(); }
    // The DeviceConfig fields the logger reported otherwise than written, after a write whose
    // outcome is ReadBackDiffers; empty otherwise.
    QStringList lastWriteDifferences() const;
    // Sends the stop request, then reads the configuration back: YES when the logger reports
    // itself stopped (status 9), or when it cannot be asked because it left the bus after the
    // request went out (the same rule as a write: answered or not, sent and then seen leaving
    // is SentLoggerLeft); NO otherwise.
    bool stopLogging() override;
    // How the last stop ended: Verified (the status read back says stopped), SentLoggerLeft
    // (answered, then gone from the bus: the user reconnects it to check), Failed.
    WriteOutcome lastStopOutcome() const { return lastStopOutcome_.load(); }
    static constexpr int kStatusStopped = 9;
    // Transport primitives: one report read within the time limit (bytes, 0 when none came, -1),
    // and one report written (bytes or -1).
    int32_t read(uint8_t* buffer, int32_t length) override;
    int32_t write(const uint8_t* buffer, int32_t length) override;
    // Closes the connection; YES.
    bool close() override;

    // ---- firmware upload (UsbDeviceFirmware.cpp) ----
    // Progress of an upload: (YES, percentage) after each block, exactly 100 after the last;
    // at the end (NO, 1.0) when the image could not be sent and (YES, 1.0) when the logger
    // answered the end of the transfer. Called on the thread that runs the upload.
    using FirmwareHandler = std::function<void(bool ok, double value)>;
    // Uploads the firmware file at `path`, on the calling thread, returning when it is over: the
    // announcement, a pause, the 48-byte blocks (each retried, paced by timing()), the end
    // packet. Stops before the next block once cancelFwDown is set. A logger already gone sends
    // nothing and reports nothing to the handler; a file that cannot be uploaded (unreadable,
    // empty, shorter than 12 bytes, beyond 65,536 blocks) sends nothing and reports (NO, 1.0).
    // The result tells how it ended and why.
    FirmwareUploadResult FWDownLoader(const QString& path, const FirmwareHandler& handler);
    // Sends one block packet as one output report, retrying a failed send after the three retry
    // pauses; 0 when sent, -1 when not (at once when the logger is gone).
    int32_t sendData(const uint8_t* data, int32_t length);
    // Sends the end packet and waits (within the reply time limit, or as long as the logger's
    // replies lately take when that is longer) for one reply, which is not checked; YES when a
    // reply came.
    bool sendFWOver();

  private:
    enum class Verdict {
        NotAReply,    // dropped
        Take,         // the reply
        SetAside,     // not the reply, unless the logger gives it again when asked again
        TakeIfAlone,  // the reply, unless another comes while the line should be quiet
        Refused,      // the logger's own reply, breaking the rules
    };
    enum class Listening { UntilDeadline, UntilQuiet };
    // One block read in chunks of one command: the configuration or the statistics.
    struct BlockRead {
        uint8_t command = 0;
        int chunks = 0;
        std::function<std::size_t(int chunk)> chunkSize;
        bool paced = false;  // the statistics pauses around each request
        const char* what = "";
    };

    Verdict judge(std::span<const uint8_t> bytes, std::span<const uint8_t> request,
                  const Expectation& expectation,
                  const std::vector<std::vector<uint8_t>>& earlier) const;
    ExchangeResult listen(std::span<const uint8_t> request, ReportBuffer& buffer,
                          const Expectation& expectation, Listening how,
                          const std::vector<std::vector<uint8_t>>& earlier,
                          std::vector<std::vector<uint8_t>>& setAside,
                          HidTransport::Clock::time_point askedAt);
    bool awaitControlReply(std::span<const uint8_t> request, ReportBuffer& buffer);
    void learnFrom(const HidPacket::Reply& reply, std::span<const uint8_t> request);
    static UsbReplyLedger::Request requestKey(std::span<const uint8_t> request);
    std::chrono::milliseconds settleWindow(const UsbTiming& pacing) const;
    static std::chrono::milliseconds copyWindow(const UsbTiming& pacing);
    // The reply taken after `sent` askings: the answers the other askings still owe.
    ExchangeResult settled(const ExchangeResult& result, int sent, std::span<const uint8_t> request,
                           const ReportBuffer& buffer);
    bool readBlock(const BlockRead& read, std::span<uint8_t> block);
    // One reading of the block; `proven`: every chunk was named as the logger's answer now;
    // `alone`: some chunk was taken only because nothing else came.
    bool readBlockOnce(const BlockRead& read, std::span<uint8_t> block, bool& proven, bool& alone);
    bool readConfigurationBlock(std::span<uint8_t> block);
    bool readStatisticsBlock(std::span<uint8_t> block);
    int32_t receiveReport(ReportBuffer& buffer, int timeoutMs);
    // A pause on the connection's clock.
    void pauseOnLine(std::chrono::microseconds duration);
    HidTransport::Clock::time_point lineNow() const;
    // The written part of the configuration block as last read or written, and the block a
    // write starts from (zeros before the first read).
    void rememberConfigBlock(std::span<const uint8_t> block);
    std::vector<uint8_t> writeBase() const;
    void noteTransportState();

    // A request is asked at most this often; a block from a logger that does not name its
    // replies is read at most this often for two readings that agree.
    static constexpr int kAsks = 2;
    static constexpr int kBlockPasses = 5;
    // Reports taken into account in one wait at most: a line that never falls quiet fails it.
    static constexpr int kMaxReportsPerWait = 256;

    mutable std::mutex ioMutex_;  // guards transport_ and every exchange on it
    std::unique_ptr<HidTransport> transport_;
    std::atomic<bool> unplugged_{false};
    std::atomic<bool> cancelFwDown_{false};
    // No failed statistics read since the last good one (a logger object given its statistics
    // otherwise, as an archive's, counts as read).
    std::atomic<bool> statisticsRead_{true};
    std::atomic<bool> echoes_{false};        // the logger echoes command, sub-command and address
    std::atomic<bool> namesCommand_{false};  // the logger puts the command in its replies
    UsbReplyLedger ledger_;                  // guarded by ioMutex_
    // The last block read had at least one reply from the logger (a failed opening then says
    // the settings were unreadable rather than unanswered).
    std::atomic<bool> lastReadAnswered_{false};
    std::atomic<WriteOutcome> lastWriteOutcome_{WriteOutcome::Failed};
    std::atomic<WriteOutcome> lastStopOutcome_{WriteOutcome::Failed};

    mutable std::mutex configBlockMutex_;
    std::vector<uint8_t> configBlock_;
    QStringList lastWriteDifferences_;  // guarded by configBlockMutex_

    mutable std::mutex timingMutex_;
    UsbTiming timing_;
};

using UsbDevicePtr = std::shared_ptr<UsbDevice>;
