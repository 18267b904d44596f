#include "devices/com/ComDevice.h"

#include <QDebug>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/StringHelper.h"
#include "devices/ComConfigCodec.h"
#include "devices/StatisticsCalculator.h"
#include "devices/com/ComPortDiscovery.h"
#include "devices/com/ComPortScan.h"
#include "devices/com/ComProtocol.h"

namespace {

struct ComRegistry {
    std::mutex mutex;
    ComDevice::ModelFactory models;
    ComDevice::CandidateProvider candidates;
    ComTiming timing = ComTiming::standard();
};

ComRegistry& registry() {
    static ComRegistry instance;
    return instance;
}

bool atLeast(std::span<const uint8_t> bytes, std::size_t size) {
    return bytes.size() >= size;
}

// A reply whose second byte may hold an acknowledgement code.
bool ackComplete(std::span<const uint8_t> bytes) {
    return atLeast(bytes, 2);
}

bool settingComplete(std::span<const uint8_t> bytes) {
    return atLeast(bytes, ComConfigCodec::kSettingBlockSize);
}

bool additionalComplete(std::span<const uint8_t> bytes) {
    return atLeast(bytes, ComConfigCodec::kAdditionalBlockSize);
}

bool statisticsComplete(std::span<const uint8_t> bytes) {
    return atLeast(bytes, ComProtocol::kStatisticsReplySize);
}

// A block reply is the block, or the block and the checksum of its bytes: any other length is
// not a reply of this kind (a stray byte before it would shift every field it holds).
bool isBlockOf(std::span<const uint8_t> bytes, std::size_t block) {
    if (!ComProtocol::isDataReply(bytes)) return false;
    if (bytes.size() == block) return true;
    return bytes.size() == block + 1 && ComProtocol::checksum(bytes.first(block)) == bytes.back();
}

// The kinds of reply differ in length: a reply of another kind is refused, never decoded.
bool isSettingReply(std::span<const uint8_t> bytes) {
    return isBlockOf(bytes, ComConfigCodec::kSettingBlockSize);
}

bool isAdditionalReply(std::span<const uint8_t> bytes) {
    return isBlockOf(bytes, ComConfigCodec::kAdditionalBlockSize);
}

bool isStatisticsReply(std::span<const uint8_t> bytes) {
    return isBlockOf(bytes, ComProtocol::kStatisticsReplySize);
}

}  // namespace

ComDevice::ComDevice() : timing_(defaultTiming()) {}

ComDevice::~ComDevice() = default;

// ---- model choice and scan ----

void ComDevice::setModelFactory(ModelFactory factory) {
    std::lock_guard lock(registry().mutex);
    registry().models = std::move(factory);
}

ComDevice::ModelFactory ComDevice::modelFactory() {
    std::lock_guard lock(registry().mutex);
    return registry().models;
}

void ComDevice::setCandidateProvider(CandidateProvider provider) {
    std::lock_guard lock(registry().mutex);
    registry().candidates = std::move(provider);
}

void ComDevice::setDefaultTiming(const ComTiming& timing) {
    std::lock_guard lock(registry().mutex);
    registry().timing = timing;
}

ComTiming ComDevice::defaultTiming() {
    std::lock_guard lock(registry().mutex);
    return registry().timing;
}

void ComDevice::registerTransport() {
    auto [hid, com] = Device::transportFactories();
    (void)com;
    Device::setTransportFactories(std::move(hid),
                                  []() -> std::shared_ptr<Device> { return initWithCom(); });
}

QStringList ComDevice::deviceNameList() {
    CandidateProvider provider;
    {
        std::lock_guard lock(registry().mutex);
        provider = registry().candidates;
    }
    return provider ? provider() : ComPortDiscovery::candidatePorts();
}

std::shared_ptr<ComDevice> ComDevice::initWithCom() {
    return initWithCom(deviceNameList(), defaultTiming());
}

std::shared_ptr<ComDevice> ComDevice::initWithCom(const QStringList& ports,
                                                  const ComTiming& timing) {
    const ModelFactory factory = modelFactory();
    // Every port that gives no logger leaves a line on standard error (once per port and
    // cause), so a user can see why a bridge was not read and that a port another program
    // holds was left alone. A port that answered as no logger is not probed again until it
    // arrives again or the user asks for a re-read (ComPortScan).
    for (const QString& path : ports) {
        if (!ComPortScan::mayProbe(path)) continue;
        QString error;
        ComPort port = ComPort::open(path, &error);
        if (!port.isOpen()) {
            ComPortScan::skipped(path, error);
            continue;
        }
        // The probes are exchanges like any other: paced, a late reply waited for.
        auto probe = std::make_shared<ComDevice>();
        probe->setTiming(timing);
        probe->initWithHandle(std::move(port), path);
        Probe found = probe->probeHandshake();
        int code = -1;
        if (found == Probe::Logger) code = probe->probeModelCode(&found);
        if (found == Probe::Silent || found == Probe::Failed) {
            // Nothing came in time: not an answer. The next scan probes the port again.
            ComPortScan::skipped(path, found == Probe::Silent
                                           ? QStringLiteral("no answer in time")
                                           : QStringLiteral("the exchange failed"));
            continue;
        }
        if (found == Probe::NoLogger) {
            ComPortScan::answeredNoLogger(path, code < 0
                                                    ? QStringLiteral("no answer to the handshake")
                                                    : QStringLiteral("no model code"));
            continue;
        }
        if (code <= 0) {
            ComPortScan::answeredNoLogger(path, QStringLiteral("no model code"));
            continue;
        }
        std::shared_ptr<ComDevice> device = factory ? factory(code) : nullptr;
        if (!device) {
            // Another port may still hold a logger the program knows.
            ComPortScan::answeredNoLogger(
                path, QStringLiteral("model code %1 names no known logger").arg(code));
            continue;
        }
        qInfo().noquote() << "serial: logger" << device->deviceName() << "on" << path;
        device->setTiming(timing);
        device->adoptConnection(*probe);
        device->readSetting();
        device->readStatistics();
        return device;
    }
    return nullptr;
}

bool ComDevice::handShark(ComPort& port, const ComTiming& timing) {
    const auto request = ComProtocol::query(ComProtocol::kHandshake);
    const auto reply = port.exchange(request, timing.replyPause, ComProtocol::kHandshakeReplyMax,
                                     timing, ackComplete);
    return reply && ComProtocol::isAck(*reply, ComProtocol::kHandshakeAck);
}

int ComDevice::getDeviceType(ComPort& port, const ComTiming& timing) {
    const auto request = ComProtocol::query(ComProtocol::kSetting);
    const auto reply = port.exchange(request, timing.replyPause, ComProtocol::kBlockReplyMax,
                                     timing, settingComplete);
    return reply ? ComProtocol::modelCode(*reply) : -1;
}

ComJobQueue& ComDevice::scanQueue() {
    static ComJobQueue* queue = new ComJobQueue;  // lives for the whole run
    return *queue;
}

void ComDevice::initWithHandle(ComPort port, const QString& fileName) {
    initWithLine(std::make_unique<ComPort>(std::move(port)), fileName);
}

void ComDevice::initWithLine(std::unique_ptr<ComLine> line, const QString& fileName) {
    std::lock_guard lock(portMutex_);
    line_ = std::move(line);
    fileName_ = fileName;
    pacer_.reset();  // a new connection: nothing known yet of how fast it answers
}

void ComDevice::adoptConnection(ComDevice& other) {
    if (&other == this) return;
    std::scoped_lock lock(portMutex_, other.portMutex_);
    line_ = std::move(other.line_);
    fileName_ = other.fileName_;
    pacer_ = other.pacer_;
}

ComDevice::Probe ComDevice::probeHandshake() {
    const auto request = ComProtocol::query(ComProtocol::kHandshake);
    const ReplyKind kind{ComProtocol::kHandshakeReplyMax, ackComplete};
    // Asked once: a port that stays silent costs one wait, and the next scan probes it again.
    const Conversation c = converse(request, timing().replyPause, kind);
    if (c.end == LineEnd::Ok)
        return ComProtocol::isAck(c.bytes, ComProtocol::kHandshakeAck) ? Probe::Logger
                                                                       : Probe::NoLogger;
    if (isLineFailure(c.end)) return Probe::Failed;
    return c.bytes.empty() && c.end == LineEnd::NoReply ? Probe::Silent : Probe::NoLogger;
}

int ComDevice::probeModelCode(Probe* probe) {
    // Only the model code is taken from this reply (the setting block is read again once the
    // model is known): any data reply that holds it will do.
    const auto holdsCode = [](std::span<const uint8_t> bytes) {
        return ComProtocol::modelCode(bytes) >= 0;
    };
    const auto request = ComProtocol::query(ComProtocol::kSetting);
    const ReplyKind kind{ComProtocol::kBlockReplyMax, holdsCode, ComProtocol::kModelCodeOffset + 1};
    Conversation c;
    for (int attempt = 0; attempt < kQueryAttempts; ++attempt) {
        c = converse(request, timing().replyPause, kind);
        if (isLineFailure(c.end) || c.end == LineEnd::Ok) break;
        // A port that answered, but with no model code in the answer, holds no logger: it is
        // not asked again (each retry would first wait out the reply it may still owe). Silence,
        // or a reply followed by more input, may be a slow or doubling logger: asked again.
        if (!c.bytes.empty() && c.end != LineEnd::OutOfStep) break;
    }
    if (c.end == LineEnd::Ok) {
        if (probe) *probe = Probe::Logger;
        return ComProtocol::modelCode(c.bytes);
    }
    if (probe) *probe = isLineFailure(c.end) || c.bytes.empty() ? Probe::Failed : Probe::NoLogger;
    return -1;
}

int ComDevice::handle() const {
    std::lock_guard lock(portMutex_);
    return line_ ? line_->handle() : -1;
}

QString ComDevice::fileName() const {
    std::lock_guard lock(portMutex_);
    return fileName_;
}

void ComDevice::setTiming(const ComTiming& timing) {
    std::lock_guard lock(timingMutex_);
    timing_ = timing;
}

ComTiming ComDevice::timing() const {
    std::lock_guard lock(timingMutex_);
    return timing_;
}

// ---- exchanges ----

ComDevice::Conversation ComDevice::converse(std::span<const uint8_t> request,
                                            std::chrono::milliseconds pause,
                                            const ReplyKind& kind) {
    const ComTiming t = timing();
    const std::chrono::milliseconds base = pause + t.firstByteTimeout;
    std::lock_guard lock(portMutex_);
    pacer_.setTiming(t);
    if (!line_ || !line_->isOpen()) return {LineEnd::Unwritten, {}};
    ComLine& line = *line_;
    if (line.isHungUp()) return {LineEnd::HungUp, {}};
    Conversation result;
    // Input that arrives while nothing is owed answers no request: whatever was believed last
    // may have been taken for the wrong request, and a reply may still be under way.
    if (!pacer_.mustSettle() && line.waitReadable(line.now())) {
        qWarning() << "serial: input nobody asked for before a request";
        result.priorDoubted = true;
        pacer_.replyRefused();
    }
    if (pacer_.mustSettle()) {
        if (const LineEnd end = settle(base); end != LineEnd::Ok) {
            result.end = end;
            return result;
        }
    }
    if (line.isHungUp()) return {LineEnd::HungUp, {}, result.priorDoubted};
    if (!pacer_.withinCeiling(base)) return {LineEnd::TooSlow, {}, result.priorDoubted};

    const auto unansweredSince = pacer_.unansweredSince();
    const auto size = static_cast<int32_t>(request.size());
    const int32_t written = line.writeAll(request.data(), size, t.writeTimeout);
    const auto sentAt = line.now();
    pacer_.requestSent(sentAt);
    if (written < size) {
        // A part that went out may still be answered.
        if (written > 0) pacer_.replyOwed();
        result.end = line.isHungUp() ? LineEnd::HungUp : LineEnd::Unwritten;
        return result;
    }

    const int maxLen = std::max(1, kind.maxLen);
    std::vector<uint8_t> reply(static_cast<std::size_t>(maxLen));
    std::size_t have = 0;
    bool whole = false;
    ComLine::Clock::time_point lastByte = sentAt;
    const auto deadline = sentAt + pacer_.bound(base);
    const auto ceiling = sentAt + t.latencyCeiling;
    for (;;) {
        // Nothing yet: wait up to the deadline. A reply that looks whole is still taken while
        // more bytes follow within the quiet gap (a trailing checksum; a reply of another kind
        // that only began like this one). A reply still coming in at the deadline is taken while
        // its bytes keep coming, within the ceiling.
        auto until = deadline;
        if (have > 0) {
            const auto quietEnd = lastByte + t.quietGap;
            if (!kind.complete || whole)
                until = quietEnd;
            else if (quietEnd > until)
                until = std::min(quietEnd, ceiling);
        }
        if (!line.waitReadable(until)) break;
        const int32_t n = line.readOnce(reply.data() + have, static_cast<int32_t>(maxLen - have));
        if (n < 0) break;
        if (n == 0) continue;
        have += static_cast<std::size_t>(n);
        lastByte = line.now();
        pacer_.bytesArrived(lastByte, static_cast<std::size_t>(n));
        if (have >= reply.size()) break;  // as much as any whole reply: no more is taken
        if (kind.complete) whole = kind.complete({reply.data(), have});
    }
    reply.resize(have);
    if (kind.complete)
        whole = kind.complete(reply) && have < static_cast<std::size_t>(maxLen);
    else
        whole = have > 0 && have < static_cast<std::size_t>(maxLen);
    result.bytes = std::move(reply);
    if (line.isHungUp()) {
        result.end = LineEnd::HungUp;
        return result;
    }
    if (have == 0) {
        // Nothing at all: the reply may still come, as late as the ceiling.
        pacer_.replyOwed(kind.least);
        result.end = LineEnd::NoReply;
        return result;
    }
    if (!whole) {
        // It began but did not come whole (cut short, damaged, longer than its kind): it came,
        // and the line need only fall quiet after it.
        pacer_.replyRefused();
        result.end = LineEnd::NoReply;
        return result;
    }
    // Believed only once the line has stayed quiet after it: a byte now is a copy, a reply
    // owed to an earlier request, or the rest of another kind of reply.
    if (!pacer_.withinCeiling(pause)) {
        result.end = LineEnd::TooSlow;
        return result;
    }
    const auto quietUntil =
        std::max(lastByte + pacer_.quietAfter(pause, lastByte, unansweredSince), sentAt + pause);
    if (line.waitReadable(quietUntil)) {
        qWarning() << "serial: more input after a whole reply; the exchange is out of step";
        pacer_.bytesArrived(line.now());
        pacer_.replyRefused();
        result.end = LineEnd::OutOfStep;
        return result;
    }
    if (line.isHungUp()) {
        result.end = LineEnd::HungUp;
        return result;
    }
    pacer_.replyBelieved();
    result.end = LineEnd::Ok;
    return result;
}

ComDevice::LineEnd ComDevice::settle(std::chrono::milliseconds base) {
    ComLine& line = *line_;
    const ComTiming t = timing();
    const auto limit = line.now() + t.drainLimit;
    uint8_t scratch[512];
    // What is already there arrived by now.
    for (int32_t n = line.readOnce(scratch, sizeof scratch); n > 0;
         n = line.readOnce(scratch, sizeof scratch)) {
        pacer_.bytesArrived(line.now(), static_cast<std::size_t>(n));
    }
    for (;;) {
        if (line.isHungUp()) return LineEnd::HungUp;
        if (!pacer_.withinCeiling(base)) return LineEnd::TooSlow;
        const auto now = line.now();
        const auto settlesAt = pacer_.settlesAt(base);
        if (now >= settlesAt) {
            pacer_.settled(now);
            return LineEnd::Ok;
        }
        if (now >= limit) return LineEnd::Unsettled;
        if (line.waitReadable(std::min(settlesAt, limit))) {
            const int32_t n = line.readOnce(scratch, sizeof scratch);
            if (n > 0) pacer_.bytesArrived(line.now(), static_cast<std::size_t>(n));
            if (n < 0) return line.isHungUp() ? LineEnd::HungUp : LineEnd::Unsettled;
        } else if (line.isHungUp()) {
            return LineEnd::HungUp;
        }
    }
}

void ComDevice::refused() {
    std::lock_guard lock(portMutex_);
    pacer_.replyRefused();
}

const char* ComDevice::failureReason(LineEnd end) {
    switch (end) {
        case LineEnd::HungUp:
            return translatable("记录仪已断开");
        case LineEnd::Unsettled:
            return translatable("连接不稳定");
        case LineEnd::TooSlow:
            return translatable("记录仪响应太慢");
        case LineEnd::Unwritten:
            return translatable("无法向记录仪发送请求");
        case LineEnd::OutOfStep:
            return translatable("记录仪的回复与请求对不上");
        case LineEnd::Ok:
        case LineEnd::NoReply:
            break;
    }
    return translatable("记录仪停止响应");
}

bool ComDevice::isLineFailure(LineEnd end) {
    return end == LineEnd::HungUp || end == LineEnd::Unsettled || end == LineEnd::TooSlow ||
           end == LineEnd::Unwritten;
}

ComDevice::Conversation ComDevice::ask(std::span<const uint8_t> request,
                                       std::chrono::milliseconds pause, const ReplyKind& kind,
                                       const std::function<bool(std::span<const uint8_t>)>& accept,
                                       int attempts) {
    Conversation last;
    for (int attempt = 0; attempt < std::max(1, attempts); ++attempt) {
        last = converse(request, pause, kind);
        if (isLineFailure(last.end)) return last;
        if (last.end == LineEnd::Ok) {
            if (!accept || accept(last.bytes)) return last;
            // Whole, but not a reply of this kind: the line may be out of step.
            qWarning() << "serial: reply of" << last.bytes.size() << "bytes refused";
            refused();
            last.end = LineEnd::NoReply;
        }
    }
    return last;
}

std::optional<std::vector<uint8_t>> ComDevice::exchange(std::span<const uint8_t> request,
                                                        std::chrono::milliseconds pause,
                                                        const ReplyKind& kind) {
    Conversation c = converse(request, pause, kind);
    if (c.end != LineEnd::Ok) return std::nullopt;
    return std::move(c.bytes);
}

bool ComDevice::confirmFrame(const std::vector<uint8_t>& frame, int maxLen, uint8_t ack) {
    const auto reply = exchange(frame, timing().replyPause, ReplyKind{maxLen, ackComplete, 2});
    return reply && ComProtocol::isAck(*reply, ack);
}

void ComDevice::pause(std::chrono::milliseconds duration) const {
    if (duration.count() <= 0) return;
    std::lock_guard lock(portMutex_);
    if (line_) line_->sleepUntil(line_->now() + duration);
}

// ---- reads ----

bool ComDevice::readSetting() {
    const Conversation c = ask(
        ComProtocol::query(ComProtocol::kSetting), timing().replyPause,
        ReplyKind{ComProtocol::kBlockReplyMax, settingComplete, ComConfigCodec::kSettingBlockSize},
        isSettingReply, kQueryAttempts);
    setOwnSummaryRead(false);
    if (c.end != LineEnd::Ok) {
        qWarning() << "serial: the setting block could not be read," << c.bytes.size() << "bytes";
        setConfigDecoded(false);
        return false;
    }
    auto decoded = std::make_shared<DeviceConfig>(*config());
    if (!ComProtocol::decodeSetting(*decoded, c.bytes, hasHumidity())) {
        qWarning() << "serial: setting reply refused," << c.bytes.size() << "bytes";
        refused();
        setConfigDecoded(false);
        return false;
    }
    setConfig(std::move(decoded));
    setConfigDecoded(true);
    if (isSupportAdditional()) readAddition();
    setUnuseProperty();
    return true;
}

void ComDevice::readAddition() {
    const Conversation c = ask(ComProtocol::query(ComProtocol::kAdditional), timing().replyPause,
                               ReplyKind{ComProtocol::kBlockReplyMax, additionalComplete,
                                         ComConfigCodec::kAdditionalBlockSize},
                               isAdditionalReply, kQueryAttempts);
    setOwnSummaryRead(false);
    if (c.end != LineEnd::Ok) {
        qWarning() << "serial: the logger's own summary did not come";
        return;
    }
    auto decodedConfig = std::make_shared<DeviceConfig>(*config());
    auto decodedStatistics = std::make_shared<DeviceStatistics>(*statistics());
    if (!ComProtocol::decodeAdditional(*decodedConfig, *decodedStatistics, c.bytes)) {
        qWarning() << "serial: additional reply refused," << c.bytes.size() << "bytes";
        refused();
        return;
    }
    setConfig(std::move(decodedConfig));
    setStatistics(std::move(decodedStatistics));
    setOwnSummaryRead(true);
}

void ComDevice::setUnuseProperty() {
    updateConfig([](DeviceConfig& c) {
        c.TempAlarmHigh2 = ComConfigCodec::kUnusedAlarmRow;
        c.TempAlarmHigh3 = ComConfigCodec::kUnusedAlarmRow;
        c.TempAlarmLow2 = ComConfigCodec::kUnusedAlarmRow;
        c.TempAlarmHighDelay1 = 0;
        c.TempAlarmHighDelay2 = 0;
        c.TempAlarmHighDelay3 = 0;
        c.TempAlarmLowDelay1 = 0;
        c.TempAlarmLowDelay2 = 0;
        c.HumiAlarmHighDelay = 0;
        c.HumiAlarmLowDelay = 0;
        c.TH1Type = 0;
        c.TH2Type = 0;
        c.TH3Type = 0;
        c.TL1Type = 0;
        c.TL2Type = 0;
        c.HHType = 0;
        c.HLType = 0;
    });
}

bool ComDevice::readStatistics() {
    // Until a count is read, an earlier one no longer says what the logger holds.
    statisticsRead_.store(false);
    const Conversation c = ask(
        ComProtocol::query(ComProtocol::kStatistics), timing().replyPause,
        ReplyKind{ComProtocol::kStatisticsReplyMax, statisticsComplete,
                  ComProtocol::kStatisticsReplySize},
        [](std::span<const uint8_t> bytes) {
            // A negative count is no count: the reply is garbled.
            const auto decoded = ComProtocol::decodeStatistics(bytes);
            return isStatisticsReply(bytes) && decoded && decoded->RecordCount >= 0;
        },
        kQueryAttempts);
    if (c.end != LineEnd::Ok) {
        qWarning() << "serial: the record count could not be read," << c.bytes.size() << "bytes";
        return false;
    }
    const auto decoded = ComProtocol::decodeStatistics(c.bytes);
    updateStatistics([&decoded](DeviceStatistics& s) {
        s.RecordCount = decoded->RecordCount;
        s.StartRecordTime = decoded->StartRecordTime;
    });
    statisticsRead_.store(true);
    return true;
}

bool ComDevice::readData() {
    clearRecordList();
    setReadFailure(std::nullopt);
    const DeviceConfigPtr settings = config();
    const DeviceStatisticsPtr summary = statistics();
    if (!isStatisticsRead()) {
        // Without the count a read of "0 readings" would pass for an empty logger.
        qWarning() << "serial: no download without the record count";
        setReadFailure(ReadFailure{-1, 0, localizedString("无法读取记录仪的记录数")});
        return false;
    }
    if (isSuportDoubleTemp() && !isOwnSummaryRead()) {
        // Whether the second word of a record is humidity or a second probe's temperature is
        // told by the additional block: without it every such reading would be guessed.
        qWarning() << "serial: no download of a two-probe model without its additional block";
        setReadFailure(ReadFailure{-1, 0, localizedString("无法读取记录仪的附加参数")});
        return false;
    }
    const int count = std::max(0, summary->RecordCount.value_or(0));
    const int per = std::max(1, getCountPerGroup());
    const int groups = (count + per - 1) / per;
    const auto rules = ComProtocol::RecordRules::from(*settings, hasHumidity(), isDoubleTemp());
    const ComTiming pace = timing();
    std::optional<QDateTime> time = summary->StartRecordTime;
    int retries = 0;  // one budget for the whole download
    int held = 0;
    // Where each believed group began: its readings and the time of its first, so that a group
    // found doubtful afterwards can be taken back whole.
    struct GroupStart {
        int held;
        std::optional<QDateTime> time;
    };
    std::vector<GroupStart> starts;
    starts.reserve(static_cast<std::size_t>(groups));

    const auto fail = [&](const char* reason) {
        setReadFailure(ReadFailure{count, held, localizedString(reason)});
        return false;
    };

    for (int group = 0; group < groups;) {
        if (isCancelRequested()) return fail(translatable("读取已取消"));
        const int needed = std::min(per, count - held);
        const auto request = ComProtocol::groupQuery(group);
        const Conversation reply = converse(
            request, pace.groupPause,
            ReplyKind{ComProtocol::kGroupReplyMax, [&](std::span<const uint8_t> bytes) {
                          return ComProtocol::isGroupComplete(bytes, rules.recordSize, needed, per);
                      }});
        if (reply.priorDoubted && !starts.empty()) {
            // Input came that no request accounts for: the group believed last may have been
            // taken from another request's reply. It is taken back and asked again.
            qWarning() << "serial: group" << group - 1 << "taken back, the line was out of step";
            held = starts.back().held;
            time = starts.back().time;
            truncateReadings(static_cast<std::size_t>(held));
            starts.pop_back();
            --group;
            if (retries++ >= kRetryBudget) return fail(failureReason(LineEnd::OutOfStep));
            reportReadDataProgress(count, held);
            continue;
        }
        if (isLineFailure(reply.end)) {
            qWarning() << "serial: the exchange of group" << group << "failed";
            return fail(failureReason(reply.end));
        }
        const auto status =
            reply.end == LineEnd::Ok
                ? ComProtocol::checkGroup(reply.bytes, rules.recordSize, needed, per)
                : ComProtocol::GroupStatus::Empty;
        if (status != ComProtocol::GroupStatus::Ok) {
            const bool empty = reply.end == LineEnd::NoReply && reply.bytes.empty();
            if (empty ? retries >= kRetryBudget : retries > kRetryBudget) {
                if (empty) {
                    qWarning("size is:%d", static_cast<int>(reply.bytes.size()));
                    return fail(translatable("记录仪停止响应"));
                }
                qWarning() << "serial: group" << group << "refused," << reply.bytes.size()
                           << "bytes";
                return fail(reply.end == LineEnd::OutOfStep
                                ? failureReason(LineEnd::OutOfStep)
                                : translatable("记录仪多次发送损坏的数据"));
            }
            if (reply.end == LineEnd::Ok) refused();
            // The next exchange settles the line before it asks again.
            ++retries;
            continue;
        }
        starts.push_back(GroupStart{held, time});
        for (const ReadingRow& reading :
             ComProtocol::decodeReadings(reply.bytes, needed, time, rules)) {
            appendReading(reading);
            ++held;
            reportReadDataProgress(count, held);
        }
        ++group;
    }

    const ReadingStorePtr records = readings();
    const bool onlyAlarm = isSupportAdditional();
    StatisticsCalculator::AlarmRows alarms;
    updateStatistics([&](DeviceStatistics& s) {
        s.HHStartTime.reset();
        s.HLStartTime.reset();
        s.TH1StartTime.reset();
        s.TL1StartTime.reset();
        alarms = StatisticsCalculator::fromData(s, *records, onlyAlarm, rules.tempHigh,
                                                rules.tempLow, rules.humiHigh, rules.humiLow,
                                                rules.fahrenheit, isDoubleTemp());
    });
    // The alarm readings are readings of the list: an archive refers to them, not to copies.
    const DeviceStatisticsPtr computed = statistics();
    if (alarms.temp) shareReading(*alarms.temp, computed->tempAlarmRecord);
    if (alarms.humi) shareReading(*alarms.humi, computed->humiAlarmRecord);
    Device::readData();
    return true;
}

// ---- writes ----

bool ComDevice::writeSetting() {
    // Settings that were never read would go out as made-up values (zeros): nothing is written.
    if (!isConfigDecoded()) return false;
    // Whatever the logger sent unasked is not taken for the first confirmation: the first
    // exchange finds it pending and settles the line before it sends (converse).
    if (!writeUserinfo() && !writeUserinfo()) return false;
    const ComTiming pace = timing();
    pause(pace.stepPause);
    if (!syncDeviceClock() && !syncDeviceClock()) return false;
    pause(pace.stepPause);

    const auto frame = ComProtocol::settingFrame(*config(), isSupportAdditional());
    const auto reply =
        exchange(frame, pace.replyPause, ReplyKind{ComProtocol::kWriteAckReplyMax, ackComplete, 2});
    if (!reply || !ComProtocol::isAck(*reply, ComProtocol::kWriteSettingAck)) return false;
    pause(pace.stepPause);
    return true;
}

bool ComDevice::writeUserinfo() {
    const auto c = config();
    // A description nobody changed goes back as the bytes the logger sent, whatever their encoding.
    const auto frame = ComProtocol::userInfoFrameWithBytes(c->oldStation.value_or(0),
                                                           ComConfigCodec::travelDescBytes(*c));
    return confirmFrame(frame, ComProtocol::kWriteAckReplyMax, ComProtocol::kUserInfoAck);
}

bool ComDevice::syncDeviceClock() {
    const auto frame =
        ComProtocol::clockFrame(config()->oldStation.value_or(0), QDateTime::currentDateTime());
    return confirmFrame(frame, ComProtocol::kAckReplyMax, ComProtocol::kClockAck);
}

bool ComDevice::stopLogging() {
    // Without its settings the logger's station number is not known.
    if (!isConfigDecoded()) return false;
    const auto frame = ComProtocol::stopFrame(config()->station.value_or(0));
    return confirmFrame(frame, ComProtocol::kAckReplyMax, ComProtocol::kStopAck);
}

void ComDevice::checkSum(uint8_t* buffer, int len) const {
    ComProtocol::checkSum(buffer, len);
}

// ---- primitives ----

int32_t ComDevice::read(uint8_t* buffer, int32_t length) {
    std::lock_guard lock(portMutex_);
    return line_ ? line_->readOnce(buffer, length) : -1;
}

int32_t ComDevice::write(const uint8_t* buffer, int32_t length) {
    const ComTiming t = timing();
    std::lock_guard lock(portMutex_);
    return line_ ? line_->writeAll(buffer, length, t.writeTimeout) : -1;
}

bool ComDevice::close() {
    std::lock_guard lock(portMutex_);
    if (line_) line_->close();
    return true;
}

QStringList ComDevice::archiveClassHierarchy() const {
    static const QStringList hierarchy{QStringLiteral("ComDevice"), QStringLiteral("Device"),
                                       QStringLiteral("NSObject")};
    return hierarchy;
}
