#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "devices/Device.h"
#include "devices/com/ComJobQueue.h"
#include "devices/com/ComLine.h"
#include "devices/com/ComPacer.h"
#include "devices/com/ComPort.h"
#include "devices/com/ComTiming.h"

// The transport of the serial loggers, which hang behind a USB-to-serial bridge. The scan
// (initWithCom) finds a logger on one of the candidate ports, asks it for its model code and
// makes the model's logger object on the open port; the object then reads the setting,
// additional and statistics data, downloads the readings in groups and writes configurations.
// Byte-level framing and decoding live in ComProtocol; this class does the I/O and the state.
//
// Each serial model is a subclass answering constant capabilities (deviceName, hasHumidity,
// isSupportAdditional, getCountPerGroup, ...). The scan makes them through the model factory
// installed with setModelFactory: a function from model code to a new logger object, or null for
// a code that names no model.
//
// Replies carry nothing that names their request, and the logger works through its requests in
// order. Every exchange on the open port therefore keeps one rule (ComPacer): exactly one
// request is outstanding at a time, and every byte that arrives is accounted for. No request,
// not even a retry, goes out while a reply to an earlier one may still arrive; a reply is
// believed only when it is whole, of the kind its request asks for, and the line then stays
// quiet for the learned bound. Input no request accounts for puts the exchange out of step: the
// reply is refused and asked again from a settled line. A line that cannot settle, a logger
// slower than the program can wait for, and an unplugged bridge end the operation as a named
// failure, never as readings of another group.
//
// Threads: the program runs every operation on a logger (reads of settings and statistics, the
// download, writes, stop) as a job of the logger's own queue (jobs()), so operations never
// interleave on its line and run in the order they were asked for; scans run one after another
// on scanQueue(). The methods themselves block while they talk to the logger and may be called
// from any thread: exchanges on the port are serialised by a lock, so each request keeps its
// own reply even if two threads talk to the logger.
class ComDevice : public Device {
  public:
    // Makes the logger object of a model code, or null when the code names no model.
    using ModelFactory = std::function<std::shared_ptr<ComDevice>(int modelCode)>;
    // The ports to scan, in order, as full paths.
    using CandidateProvider = std::function<QStringList()>;
    // Opens the line of a candidate port: null, with the reason in `error`, when it cannot be
    // opened.
    using LineOpener = std::function<std::unique_ptr<ComLine>(const QString& path, QString* error)>;

    ComDevice();
    ~ComDevice() override;

    // ---- model choice and scan ----
    static void setModelFactory(ModelFactory factory);
    static ModelFactory modelFactory();
    // Replaces the port discovery (tests); an empty provider restores it.
    static void setCandidateProvider(CandidateProvider provider);
    // Replaces the opening of a port (tests: a line on made-up time with a logger of their own
    // behind it); an empty opener restores ComPort::open.
    static void setLineOpener(LineOpener opener);
    static std::unique_ptr<ComLine> openLine(const QString& path, QString* error);
    // The timing new logger objects of the scan get (default: the logger's real pace).
    static void setDefaultTiming(const ComTiming& timing);
    static ComTiming defaultTiming();
    // Makes Device::createDevice scan the serial ports for a serial logger (type 0), keeping
    // the USB opener that is installed.
    static void registerTransport();

    // The candidate ports (full paths): the provider's, or ComPortDiscovery::candidatePorts().
    static QStringList deviceNameList();
    // Scans the candidate ports and answers the logger found, with its setting and statistics
    // read, or null. A port that cannot be set up, does not answer the handshake, gives no model
    // code or a code that names no model is closed and the scan goes on with the next port.
    static std::shared_ptr<ComDevice> initWithCom();
    static std::shared_ptr<ComDevice> initWithCom(const QStringList& ports,
                                                  const ComTiming& timing);
    // YES when the logger on the open port answers the handshake.
    static bool handShark(ComPort& port, const ComTiming& timing);
    // The model code (0 to 255) the logger on the open port reports, or -1.
    static int getDeviceType(ComPort& port, const ComTiming& timing);
    // The queue the scans run on, one after another: two scans at once would race for the
    // same free ports.
    static ComJobQueue& scanQueue();

    // Takes the open port (initWithHandle:withFileName:).
    void initWithHandle(ComPort port, const QString& fileName);
    // Takes another line (a test's, on made-up time).
    void initWithLine(std::unique_ptr<ComLine> line, const QString& fileName);
    // Takes over the line of `other` and what was learned on it (the scan's probe).
    void adoptConnection(ComDevice& other);

    // What one probe of the scan found: Unidentified is a logger that answered the handshake but
    // gave no model code however often it was asked.
    enum class Probe { Logger, NoLogger, Silent, Failed, Unidentified };
    // The handshake on this object's line, paced as every exchange and asked again when the
    // answer is disturbed: Silent when nothing came (twice in a row), NoLogger when something
    // else answered every time.
    Probe probeHandshake();
    // The model code by the setting query, or -1 (with `probe` saying why); `block` gets the
    // setting block it came in.
    int probeModelCode(Probe* probe, std::vector<uint8_t>* block);
    // What identification found: the probe's outcome, the model code and the setting block.
    struct Identified {
        Probe probe = Probe::Failed;
        int code = -1;
        std::vector<uint8_t> settingReply;
    };
    // The handshake and the model code, asked again from the start a few rounds a moment apart
    // when a logger that answered the handshake gave no model code. `cause` says why a port
    // gave no logger.
    Identified identify(QString* cause = nullptr);
    // The open port's descriptor, -1 when closed.
    int handle() const;
    // The port's path.
    QString fileName() const;

    void setTiming(const ComTiming& timing);
    ComTiming timing() const;

    // The queue of this logger's operations.
    ComJobQueue& jobs() { return jobs_; }

    // ---- logger commands ----
    // Reads and decodes the setting block (and, on models with it, the additional block).
    bool readSetting() override;
    // Reads the additional block into config and the logger's own summary values into
    // statistics; a failed exchange changes nothing.
    void readAddition();
    // Sets the alarm fields a serial logger does not have to "off" or 0.
    void setUnuseProperty();
    // Reads the record count and the first record's time. A reply cut short, garbled (no data
    // reply, a negative count) or missing reads nothing and leaves the count unread.
    bool readStatistics() override;
    // Whether the last statistics read brought the record count: without it nothing can be
    // downloaded (a count of 0 would be a read of an empty logger).
    bool isStatisticsRead() const { return statisticsRead_.load(); }
    // Downloads every group of readings; NO when the count is unread, a two-probe model's
    // additional block is unread, the retry budget ran out (replies missing, damaged or out of
    // step), a query could not be written, the line hung up or did not settle, or the logger is
    // slower than the program can wait for. The readings read so far stay in RecordList (only
    // groups whose exchange was believed: an exact prefix) and readFailure names the reason.
    bool readData() override;
    // User information, clock and setting packet, each confirmed. NO without a word to the
    // logger when its settings were never decoded (as stopLogging).
    bool writeSetting() override;
    bool writeUserinfo();
    bool syncDeviceClock() override;
    bool stopLogging() override;
    // Writes the checksum of buffer[0..len) at buffer[len].
    void checkSum(uint8_t* buffer, int len) const;

    // One read or write on the port: the count, or negative.
    int32_t read(uint8_t* buffer, int32_t length) override;
    int32_t write(const uint8_t* buffer, int32_t length) override;
    // Closes the port when open; YES.
    bool close() override;

    // ---- transport capabilities (models override) ----
    virtual int getCountPerGroup() const { return 100; }
    bool enableFormat() const override { return false; }

    QStringList archiveClassHierarchy() const override;

    // Retry budget of a download: an empty group reply is asked again while fewer than this many
    // retries have been made, a bad one (or one out of step) while no more than this many have.
    static constexpr int kRetryBudget = 5;
    // How often the handshake, setting, additional and statistics queries are asked before they
    // fail (a second silence in a row ends it sooner).
    static constexpr int kQueryAttempts = 3;
    // Rounds of identification for a logger that answered the handshake (ComTiming has the
    // pause between them).
    static constexpr int kIdentifyRounds = 3;

  private:
    // How an exchange on the line ended.
    enum class LineEnd {
        Ok,         // a reply came whole, the line stayed quiet after it: it can be believed
        NoReply,    // nothing whole came in time (what came, if anything, is in the bytes)
        OutOfStep,  // more input came after a whole reply: it cannot be tied to its request
        Unwritten,  // the request could not be written
        HungUp,     // the line hung up: the logger was disconnected
        Unsettled,  // the line did not fall silent within the limit
    };
    struct Conversation {
        LineEnd end = LineEnd::NoReply;
        std::vector<uint8_t> bytes;
        // Input nobody asked for arrived before the request went out: the reply believed last
        // may have been another request's.
        bool priorDoubted = false;
        // The reply is byte for byte a recent one to another request: set aside, ask again.
        bool repeat = false;
    };
    // What a reply of one request looks like: the most bytes read (a reply that fills them is
    // too long to be one), whether the bytes so far may be a whole reply, and whether they are
    // one of this kind (none: any whole reply is).
    struct ReplyKind {
        int maxLen = 1;
        ComPort::Complete complete;
        ComPort::Complete valid;
        // Whether two requests' replies of this kind differ in content (blocks, counts, groups),
        // so that the same bytes again may be a copy; acknowledgements are alike by nature.
        bool distinct = true;
    };
    // One request and its reply under the port lock, paced by pacer_: the line settles first
    // when the exchange may be out of step; the first byte of the reply is waited for up to the
    // latency limit and the rest while its bytes keep coming; a copy of the reply taken before
    // is set aside by its content. A whole reply of its kind is believed once `pause` has passed
    // since its request and nothing follows it closely, or, where the exchange may be out of
    // step, once the line has stayed quiet for long (ComPacer::quietFor).
    Conversation converse(std::span<const uint8_t> request, std::chrono::milliseconds pause,
                          const ReplyKind& kind);
    // converse() up to `attempts` times while no reply is believed; a failure of the line, or a
    // second silence in a row, ends it at once.
    Conversation ask(std::span<const uint8_t> request, std::chrono::milliseconds pause,
                     const ReplyKind& kind, int attempts = 1);
    // The reply `bytes` hold for `kind`: the bytes whole, or one reply and its copies, after any
    // copies of recent replies ahead of it (`copyFirst`); none when they are no whole reply of
    // the kind.
    static std::optional<std::vector<uint8_t>> explain(std::span<const uint8_t> bytes,
                                                       const ComPacer& pacer, const ReplyKind& kind,
                                                       bool* copyFirst);
    // Reads what is pending and what follows it closely (port lock held).
    std::vector<uint8_t> takePending(ComLine& line, const ComTiming& t);
    // Before a read is accepted: whether the line stays quiet after the last reply (copies of
    // recent replies aside), for the pause after a `clean` read and for long after one that was
    // ever out of step. Input then puts the exchange out of step.
    bool confirmQuiet(std::chrono::milliseconds pause, bool clean);
    // Whether the first `records` records of a checked group reply are all the same.
    static bool allAlike(std::span<const uint8_t> reply, int recordSize, int records);
    // The statistics query, asked until a reply with a count comes (kQueryAttempts).
    Conversation askStatistics();
    // Whether the logger, asked for its count again, reports the count and first record time of
    // `summary`.
    bool sameCount(const DeviceStatistics& summary);
    // Discards input until the line has settled, see ComPacer::settlesAt (port lock held).
    LineEnd settle(std::chrono::milliseconds pause);
    // A whole reply the caller refused: the line may be out of step, so it settles before the
    // next request.
    void refused();
    // Whether an exchange's end leaves nothing to ask again.
    static bool isLineFailure(LineEnd end);
    // The text of a failed exchange's end, for the user.
    static const char* failureReason(LineEnd end);
    // converse() for callers that need only a believed reply: none when there is none.
    std::optional<std::vector<uint8_t>> exchange(std::span<const uint8_t> request,
                                                 std::chrono::milliseconds pause,
                                                 const ReplyKind& kind);
    // Sends a station frame and answers whether the reply confirms it with `ack`.
    bool confirmFrame(const std::vector<uint8_t>& frame, int maxLen, uint8_t ack);
    void pause(std::chrono::milliseconds duration) const;

    mutable std::mutex portMutex_;  // one exchange at a time; guards line_, pacer_, fileName_
    std::unique_ptr<ComLine> line_;
    ComPacer pacer_;
    // The setting block the scan's model-code probe brought, until readSetting takes it.
    std::optional<std::vector<uint8_t>> settingReply_;
    // Why the last additional and statistics reads failed, so a download refused for their
    // want names the exchange that failed (the reads and the download run on the logger's queue,
    // one after another).
    std::optional<const char*> additionalFailure_;
    std::optional<const char*> statisticsFailure_;
    // Input nobody asked for came while the settings and the count were read.
    bool readsDoubted_ = false;
    std::atomic<bool> statisticsRead_{false};
    QString fileName_;
    mutable std::mutex timingMutex_;
    ComTiming timing_;
    ComJobQueue jobs_;
};

using ComDevicePtr = std::shared_ptr<ComDevice>;
