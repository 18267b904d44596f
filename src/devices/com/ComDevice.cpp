#include "devices/com/ComDevice.h"

#include <QDebug>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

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
    ComDevice::LineOpener opener;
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

void ComDevice::setLineOpener(LineOpener opener) {
    std::lock_guard lock(registry().mutex);
    registry().opener = std::move(opener);
}

std::unique_ptr<ComLine> ComDevice::openLine(const QString& path, QString* error) {
    LineOpener opener;
    {
        std::lock_guard lock(registry().mutex);
        opener = registry().opener;
    }
    if (opener) return opener(path, error);
    ComPort port = ComPort::open(path, error);
    if (!port.isOpen()) return nullptr;
    return std::make_unique<ComPort>(std::move(port));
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
    // Ports not probed since they arrived come first: a logger plugged in later waits for no
    // port that was probed before (a silent bridge costs a whole time limit per probe).
    QStringList ordered;
    for (const QString& path : ports)
        if (ComPortScan::isFresh(path)) ordered << path;
    for (const QString& path : ports)
        if (!ordered.contains(path)) ordered << path;
    // Every port that gives no logger leaves a line on standard error (once per port and
    // cause), so a user can see why a bridge was not read and that a port another program
    // holds was left alone. A port that answered as no logger is not probed again until it
    // arrives again or the user asks for a re-read (ComPortScan).
    for (const QString& path : ordered) {
        if (!ComPortScan::mayProbe(path)) continue;
        QString error;
        std::unique_ptr<ComLine> line = openLine(path, &error);
        if (!line || !line->isOpen()) {
            ComPortScan::skipped(path, error);
            continue;
        }
        // The probes are exchanges like any other: paced, a slow reply waited for.
        auto probe = std::make_shared<ComDevice>();
        probe->setTiming(timing);
        probe->initWithLine(std::move(line), path);
        QString cause;
        const Identified found = probe->identify(&cause);
        if (found.probe == Probe::Silent) {
            ComPortScan::silent(path);
            continue;
        }
        if (found.probe == Probe::Failed) {
            ComPortScan::skipped(path, cause);
            continue;
        }
        if (found.probe == Probe::NoLogger) {
            ComPortScan::answeredNoLogger(path, cause);
            continue;
        }
        if (found.probe == Probe::Unidentified) {
            ComPortScan::unidentifiedLogger(path, cause);
            continue;
        }
        std::shared_ptr<ComDevice> device = factory ? factory(found.code) : nullptr;
        if (!device) {
            // Another port may still hold a logger the program knows.
            ComPortScan::answeredNoLogger(
                path, QStringLiteral("model code %1 names no known logger").arg(found.code));
            continue;
        }
        qInfo().noquote() << "serial: logger" << device->deviceName() << "on" << path;
        ComPortScan::found(path);
        device->setTiming(timing);
        device->adoptConnection(*probe);
        {
            // The model-code probe asked for the setting block already: it is not asked twice.
            std::lock_guard lock(device->portMutex_);
            device->settingReply_ = found.settingReply;
        }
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
    settingReply_.reset();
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
    // The handshake only tells whether a logger is there (the model code says which): its
    // acknowledgement is taken behind noise or a banner too, where it does not stand at byte 1.
    const ReplyKind kind{ComProtocol::kHandshakeReplyMax * 4, ackComplete,
                         [](std::span<const uint8_t> bytes) {
                             return bytes.size() >= 2 &&
                                    std::find(bytes.begin() + 1, bytes.end(),
                                              ComProtocol::kHandshakeAck) != bytes.end();
                         },
                         false};
    // A logger may be disturbed (a banner at power-on, noise, a late reply): it is asked again
    // a few times. Silence twice in a row is a port with nothing behind it, or nothing awake.
    int silentInRow = 0;
    bool answered = false;
    for (int attempt = 0; attempt < kQueryAttempts; ++attempt) {
        const Conversation c = converse(request, timing().replyPause, kind);
        if (isLineFailure(c.end)) return Probe::Failed;
        if (c.end == LineEnd::Ok) return Probe::Logger;
        if (c.bytes.empty()) {
            if (++silentInRow >= 2) break;
        } else {
            silentInRow = 0;
            answered = true;
        }
    }
    return answered ? Probe::NoLogger : Probe::Silent;
}

int ComDevice::probeModelCode(Probe* probe, std::vector<uint8_t>* block) {
    // The model code is byte 3 of the setting block: the whole block is asked for, so that it
    // is not asked again once the model is known.
    const Conversation c = ask(
        ComProtocol::query(ComProtocol::kSetting), timing().replyPause,
        ReplyKind{ComProtocol::kBlockReplyMax, settingComplete, isSettingReply}, kQueryAttempts);
    if (c.end == LineEnd::Ok) {
        if (probe) *probe = Probe::Logger;
        if (block) *block = c.bytes;
        return ComProtocol::modelCode(c.bytes);
    }
    if (probe) *probe = isLineFailure(c.end) ? Probe::Failed : Probe::Unidentified;
    return -1;
}

ComDevice::Identified ComDevice::identify(QString* cause) {
    Identified found;
    const auto say = [cause](const QString& text) {
        if (cause) *cause = text;
    };
    for (int round = 0; round < kIdentifyRounds; ++round) {
        if (round > 0) {
            // Disturbed while it was identified: given a moment, then asked from the start.
            qWarning() << "serial: the logger could not be identified, asking again";
            pause(timing().identifySpacing);
        }
        const Probe handshake = probeHandshake();
        if (handshake != Probe::Logger) {
            found.probe = handshake;
            if (handshake == Probe::Failed) {
                say(QStringLiteral("the exchange failed"));
                return found;
            }
            // A port that answered before is a logger that went quiet or wild meanwhile.
            if (round > 0) break;
            say(handshake == Probe::Silent ? QStringLiteral("no answer in time")
                                           : QStringLiteral("no answer to the handshake"));
            return found;
        }
        Probe probe = Probe::Failed;
        std::vector<uint8_t> block;
        const int code = probeModelCode(&probe, &block);
        if (probe == Probe::Failed) {
            found.probe = Probe::Failed;
            say(QStringLiteral("the exchange failed"));
            return found;
        }
        if (probe == Probe::Logger) {
            found.code = code;
            if (code <= 0) {
                found.probe = Probe::NoLogger;
                say(QStringLiteral("no model code"));
                return found;
            }
            found.probe = Probe::Logger;
            found.settingReply = std::move(block);
            return found;
        }
    }
    found.probe = Probe::Unidentified;
    say(QStringLiteral("it answered the handshake but gave no model code"));
    return found;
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

namespace {

// Whether `bytes` are one or more whole copies of `reply`.
bool isCopies(std::span<const uint8_t> bytes, std::span<const uint8_t> reply) {
    if (reply.empty() || bytes.empty() || bytes.size() % reply.size() != 0) return false;
    for (std::size_t at = 0; at < bytes.size(); at += reply.size()) {
        if (!std::equal(reply.begin(), reply.end(),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            return false;
    }
    return true;
}

bool startsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> head) {
    return !head.empty() && bytes.size() >= head.size() &&
           std::equal(head.begin(), head.end(), bytes.begin());
}

// `bytes` less the copies of recent replies at their head.
std::span<const uint8_t> afterCopies(std::span<const uint8_t> bytes, const ComPacer& pacer) {
    for (bool more = true; more && !bytes.empty();) {
        more = false;
        for (const ComPacer::Believed& b : pacer.recent()) {
            if (startsWith(bytes, b.reply)) {
                bytes = bytes.subspan(b.reply.size());
                more = true;
                break;
            }
        }
    }
    return bytes;
}

// Whether `bytes` are nothing but copies of recent replies, the last of them perhaps still
// under way (`whole` false).
bool onlyCopies(std::span<const uint8_t> bytes, const ComPacer& pacer, bool whole) {
    if (bytes.empty()) return false;
    const auto rest = afterCopies(bytes, pacer);
    if (rest.empty()) return true;
    if (whole) return false;
    return std::any_of(pacer.recent().begin(), pacer.recent().end(),
                       [rest](const ComPacer::Believed& b) { return startsWith(b.reply, rest); });
}

}  // namespace

std::optional<std::vector<uint8_t>> ComDevice::explain(std::span<const uint8_t> bytes,
                                                       const ComPacer& pacer, const ReplyKind& kind,
                                                       bool* copyFirst) {
    const auto whole = [&kind](std::span<const uint8_t> b) {
        if (b.empty() || b.size() >= static_cast<std::size_t>(std::max(1, kind.maxLen)))
            return false;
        if (kind.complete && !kind.complete(b)) return false;
        return !kind.valid || kind.valid(b);
    };
    // Copies of replies taken before, sent again by the logger, ahead of this one.
    const auto rest = afterCopies(bytes, pacer);
    if (copyFirst) *copyFirst = rest.size() < bytes.size();
    // The beginning of another copy still under way is no reply, even where it has the shape
    // of one (the head of a longer block).
    if (!rest.empty() && onlyCopies(rest, pacer, false)) return std::nullopt;
    if (rest.empty()) {
        // Nothing but a copy, or this request's own reply byte for byte the same as an earlier
        // one: taken whole, and held to the long quiet (and, for another request, asked again).
        if (copyFirst) *copyFirst = false;
    } else {
        bytes = rest;
    }
    if (whole(bytes)) return std::vector<uint8_t>(bytes.begin(), bytes.end());
    // The reply and copies of it, as a logger that sends each reply more than once does.
    for (std::size_t n = 2; n <= 4; ++n) {
        if (bytes.size() % n != 0) continue;
        const auto one = bytes.first(bytes.size() / n);
        if (whole(one) && isCopies(bytes, one)) return std::vector<uint8_t>(one.begin(), one.end());
    }
    return std::nullopt;
}

std::vector<uint8_t> ComDevice::takePending(ComLine& line, const ComTiming& t) {
    // What is there now, and what follows it closely; a copy of the last reply still on its way
    // is waited for while its bytes keep coming.
    std::vector<uint8_t> bytes;
    uint8_t scratch[512];
    const auto limit = line.now() + t.drainLimit;
    for (;;) {
        const int32_t n = line.readOnce(scratch, sizeof scratch);
        if (n > 0) {
            bytes.insert(bytes.end(), scratch, scratch + n);
            pacer_.bytesArrived(line.now());
            continue;
        }
        if (n < 0 || line.isHungUp() || line.now() >= limit) break;
        const bool copyUnderWay =
            onlyCopies(bytes, pacer_, false) && !onlyCopies(bytes, pacer_, true);
        const auto gap = copyUnderWay ? t.byteGapLimit : t.quietGap;
        if (!line.waitReadable(std::min(line.now() + gap, limit))) break;
    }
    return bytes;
}

ComDevice::Conversation ComDevice::converse(std::span<const uint8_t> request,
                                            std::chrono::milliseconds pause,
                                            const ReplyKind& kind) {
    const ComTiming t = timing();
    std::lock_guard lock(portMutex_);
    pacer_.setTiming(t);
    if (!line_ || !line_->isOpen()) return {LineEnd::Unwritten, {}};
    ComLine& line = *line_;
    if (line.isHungUp()) return {LineEnd::HungUp, {}};
    Conversation result;
    // Input that arrives while nothing is owed answers no request. A copy of the reply taken
    // last is harmless; anything else means that reply may have been another request's.
    if (!pacer_.mustSettle() && line.waitReadable(line.now())) {
        const std::vector<uint8_t> pending = takePending(line, t);
        if (!onlyCopies(pending, pacer_, true)) {
            qWarning() << "serial: input nobody asked for before a request," << pending.size()
                       << "bytes";
            result.priorDoubted = true;
            pacer_.outOfStep();
        }
    }
    if (pacer_.mustSettle()) {
        if (const LineEnd end = settle(pause); end != LineEnd::Ok) {
            result.end = end;
            return result;
        }
    }
    if (line.isHungUp()) return {LineEnd::HungUp, {}, result.priorDoubted};
    pacer_.quietSince(line.now());

    // After a retry or input nobody asked for, the reply must be followed by a long quiet: a
    // second reply to the same request, or the real one after a stray, may still come.
    const bool doubtful = pacer_.doubtful();
    const bool confirming = pacer_.confirming(request);
    const auto size = static_cast<int32_t>(request.size());
    const int32_t written = line.writeAll(request.data(), size, t.writeTimeout);
    const auto sentAt = line.now();
    pacer_.requestSent(sentAt);
    if (written < size) {
        // A part that went out may still be answered.
        pacer_.outOfStep();
        result.end = line.isHungUp() ? LineEnd::HungUp : LineEnd::Unwritten;
        return result;
    }

    const std::size_t maxLen = static_cast<std::size_t>(std::max(1, kind.maxLen));
    // Room for the reply, copies of it and copies of earlier replies around it: a reply is no
    // longer than maxLen, but what comes with it may be.
    const std::size_t room = 4 * maxLen + 1024;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> scratch(room);
    std::optional<ComLine::Clock::time_point> firstByte;
    ComLine::Clock::time_point lastByte = sentAt;
    const auto firstByteBy = sentAt + t.latencyLimit;
    // However its bytes come, no reply is gathered for ever.
    const auto cap = firstByteBy + t.drainLimit;
    std::optional<std::vector<uint8_t>> taken;
    bool copyFirst = false;
    bool wasWhole = false;
    for (;;) {
        ComLine::Clock::time_point until;
        if (bytes.empty()) {
            until = firstByteBy;
        } else if (!taken && onlyCopies(bytes, pacer_, false)) {
            // Only late copies of earlier replies so far: this request's own is waited for as
            // long as any reply, and a copy still coming in while its bytes keep coming.
            until = std::max(firstByteBy, lastByte + t.byteGapLimit);
        } else if (taken) {
            // Whole: believed once its pause has passed and nothing follows it closely; where
            // the exchange may be out of step, once the line has stayed quiet for long.
            until = std::max(lastByte + t.quietGap, sentAt + pause);
            if (doubtful || copyFirst || (kind.distinct && pacer_.isRecent(*taken)))
                until = std::max(until, lastByte + pacer_.quietFor(pause));
            if (confirming) until = std::max(until, lastByte + t.latencyLimit);
        } else {
            // Still coming in: waited for while its bytes keep coming.
            until = lastByte + t.byteGapLimit;
        }
        if (!line.waitReadable(std::min(until, cap))) break;
        const std::size_t left = room - std::min(room, bytes.size());
        const int32_t n = line.readOnce(scratch.data(), static_cast<int32_t>(left));
        if (n < 0) break;
        if (n == 0) continue;
        const bool onlyCopiesBefore = onlyCopies(bytes, pacer_, true);
        bytes.insert(bytes.end(), scratch.begin(), scratch.begin() + n);
        lastByte = line.now();
        // The reply's latency counts from its own first byte, not from a copy's ahead of it.
        if (!firstByte || onlyCopiesBefore) firstByte = lastByte;
        pacer_.bytesArrived(lastByte);
        taken = explain(bytes, pacer_, kind, &copyFirst);
        wasWhole = wasWhole || taken.has_value();
        if (bytes.size() >= room || lastByte >= cap) break;
    }
    result.bytes = bytes;
    if (line.isHungUp()) {
        result.end = LineEnd::HungUp;
        return result;
    }
    if (!taken) {
        // Nothing, something that is no reply of this kind, or a reply with more after it: the
        // line may be out of step, and a reply may still be owed.
        if (!bytes.empty()) qWarning() << "serial: reply of" << bytes.size() << "bytes refused";
        if (bytes.empty() || onlyCopies(bytes, pacer_, true)) pacer_.replyMissing();
        pacer_.outOfStep();
        result.end = wasWhole ? LineEnd::OutOfStep : LineEnd::NoReply;
        return result;
    }
    // The pace is learned from replies that answered their own request beyond doubt.
    if (!doubtful && !copyFirst && firstByte)
        pacer_.replyBegan(std::chrono::ceil<std::chrono::milliseconds>(*firstByte - sentAt));
    // A reply byte for byte the same as a recent one to another request may be a late copy of
    // that one standing in for a reply that was lost: it is set aside and the caller asks
    // again; what the same request then brings is taken (the same bytes again are its own).
    std::vector<uint8_t> asked(request.begin(), request.end());
    // Asked again, the same bytes are this request's own only when they came alone: more of them
    // are late replies of the earlier request still arriving.
    const bool alone = bytes.size() == taken->size();
    result.repeat = kind.distinct && (pacer_.mayBeCopy(*taken, asked) ||
                                      (confirming && !alone && pacer_.isRecent(*taken)));
    if (result.repeat) {
        qWarning() << "serial: a reply the same as an earlier one; asked again";
        pacer_.setAside(*taken, std::move(asked));
    } else {
        pacer_.replyBelieved(*taken, std::move(asked));
    }
    result.bytes = std::move(*taken);
    result.end = LineEnd::Ok;
    return result;
}

bool ComDevice::confirmQuiet(std::chrono::milliseconds pause, bool clean) {
    const ComTiming t = timing();
    std::lock_guard lock(portMutex_);
    pacer_.setTiming(t);
    if (!line_ || !line_->isOpen()) return true;
    ComLine& line = *line_;
    // After a read in which every reply came in step, a copy of the last reply or stray input
    // follows within the pause; after one that was out of step, a late reply may come as late
    // as the logger's pace allows.
    const auto quiet = clean ? pause + t.quietMargin : pacer_.quietFor(pause);
    for (;;) {
        if (line.isHungUp()) return true;  // gone after the last reply: nothing more can come
        const auto until = std::max(pacer_.lastByte(), pacer_.lastRequest()) + quiet;
        if (!line.waitReadable(until)) return true;
        const std::vector<uint8_t> pending = takePending(line, t);
        if (pending.empty()) continue;
        if (!onlyCopies(pending, pacer_, true)) {
            qWarning() << "serial: input after the last reply," << pending.size() << "bytes";
            pacer_.outOfStep();
            return false;
        }
    }
}

ComDevice::LineEnd ComDevice::settle(std::chrono::milliseconds pause) {
    ComLine& line = *line_;
    const ComTiming t = timing();
    const auto limit = line.now() + t.drainLimit;
    uint8_t scratch[512];
    // What is already there arrived by now.
    for (int32_t n = line.readOnce(scratch, sizeof scratch); n > 0;
         n = line.readOnce(scratch, sizeof scratch)) {
        pacer_.bytesArrived(line.now());
    }
    for (;;) {
        if (line.isHungUp()) return LineEnd::HungUp;
        const auto now = line.now();
        const auto settlesAt = pacer_.settlesAt(pause);
        if (now >= settlesAt) {
            pacer_.settled();
            return LineEnd::Ok;
        }
        if (now >= limit) return LineEnd::Unsettled;
        if (line.waitReadable(std::min(settlesAt, limit))) {
            const int32_t n = line.readOnce(scratch, sizeof scratch);
            if (n > 0) pacer_.bytesArrived(line.now());
            if (n < 0) return line.isHungUp() ? LineEnd::HungUp : LineEnd::Unsettled;
        } else if (line.isHungUp()) {
            return LineEnd::HungUp;
        }
    }
}

void ComDevice::refused() {
    std::lock_guard lock(portMutex_);
    pacer_.outOfStep();
}

const char* ComDevice::failureReason(LineEnd end) {
    switch (end) {
        case LineEnd::HungUp:
            return translatable("记录仪已断开");
        case LineEnd::Unsettled:
            return translatable("连接不稳定");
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
    return end == LineEnd::HungUp || end == LineEnd::Unsettled || end == LineEnd::Unwritten;
}

ComDevice::Conversation ComDevice::ask(std::span<const uint8_t> request,
                                       std::chrono::milliseconds pause, const ReplyKind& kind,
                                       int attempts) {
    Conversation last;
    // A logger that has stopped answering is told apart from one that lost a reply by a second
    // silence in a row: each costs the whole time limit.
    int silentInRow = 0;
    bool repeatAsked = false;
    bool doubted = false;
    for (int attempt = 0; attempt < std::max(1, attempts); ++attempt) {
        last = converse(request, pause, kind);
        doubted = doubted || last.priorDoubted;
        last.priorDoubted = doubted;
        if (last.end == LineEnd::Ok && last.repeat && !repeatAsked) {
            // Asked once more, without counting against the attempts.
            repeatAsked = true;
            --attempt;
            continue;
        }
        if (isLineFailure(last.end) || last.end == LineEnd::Ok) return last;
        if (!last.bytes.empty()) {
            silentInRow = 0;
        } else if (++silentInRow >= 2) {
            return last;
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
    const auto reply = exchange(
        frame, timing().replyPause,
        ReplyKind{maxLen, ackComplete,
                  [ack](std::span<const uint8_t> b) { return ComProtocol::isAck(b, ack); }, false});
    return reply.has_value();
}

void ComDevice::pause(std::chrono::milliseconds duration) const {
    if (duration.count() <= 0) return;
    std::lock_guard lock(portMutex_);
    if (line_) line_->sleepUntil(line_->now() + duration);
}

// ---- reads ----

bool ComDevice::readSetting() {
    std::optional<std::vector<uint8_t>> probed;
    {
        std::lock_guard lock(portMutex_);
        probed = std::exchange(settingReply_, std::nullopt);
    }
    Conversation c;
    if (probed) {
        // The scan's model-code probe brought the whole block just now.
        c.end = LineEnd::Ok;
        c.bytes = std::move(*probed);
    } else {
        c = ask(ComProtocol::query(ComProtocol::kSetting), timing().replyPause,
                ReplyKind{ComProtocol::kBlockReplyMax, settingComplete, isSettingReply},
                kQueryAttempts);
    }
    setOwnSummaryRead(false);
    additionalFailure_.reset();
    readsDoubted_ = false;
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
    const Conversation c =
        ask(ComProtocol::query(ComProtocol::kAdditional), timing().replyPause,
            ReplyKind{ComProtocol::kBlockReplyMax, additionalComplete, isAdditionalReply},
            kQueryAttempts);
    setOwnSummaryRead(false);
    if (c.priorDoubted) readsDoubted_ = true;
    if (c.end != LineEnd::Ok) {
        qWarning() << "serial: the logger's own summary did not come";
        additionalFailure_ =
            isLineFailure(c.end) ? failureReason(c.end) : translatable("无法读取记录仪的附加参数");
        return;
    }
    auto decodedConfig = std::make_shared<DeviceConfig>(*config());
    auto decodedStatistics = std::make_shared<DeviceStatistics>(*statistics());
    if (!ComProtocol::decodeAdditional(*decodedConfig, *decodedStatistics, c.bytes)) {
        qWarning() << "serial: additional reply refused," << c.bytes.size() << "bytes";
        refused();
        additionalFailure_ = translatable("无法读取记录仪的附加参数");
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
    const Conversation c = askStatistics();
    // Input nobody asked for before the query: the blocks read before it may be another
    // request's; the download refuses to go on their word (readData).
    if (c.priorDoubted) readsDoubted_ = true;
    if (c.end != LineEnd::Ok) {
        qWarning() << "serial: the record count could not be read," << c.bytes.size() << "bytes";
        statisticsFailure_ =
            isLineFailure(c.end) ? failureReason(c.end) : translatable("无法读取记录仪的记录数");
        return false;
    }
    statisticsFailure_.reset();
    const auto decoded = ComProtocol::decodeStatistics(c.bytes);
    updateStatistics([&decoded](DeviceStatistics& s) {
        s.RecordCount = decoded->RecordCount;
        s.StartRecordTime = decoded->StartRecordTime;
    });
    statisticsRead_.store(true);
    return true;
}

bool ComDevice::allAlike(std::span<const uint8_t> reply, int recordSize, int records) {
    const auto first = reply.subspan(ComProtocol::kGroupHeaderSize);
    for (int j = 1; j < records; ++j) {
        const auto record = first.subspan(static_cast<std::size_t>(j * recordSize),
                                          static_cast<std::size_t>(recordSize));
        if (!std::equal(record.begin(), record.end(), first.begin())) return false;
    }
    return true;
}

ComDevice::Conversation ComDevice::askStatistics() {
    return ask(ComProtocol::query(ComProtocol::kStatistics), timing().replyPause,
               ReplyKind{ComProtocol::kStatisticsReplyMax, statisticsComplete,
                         [](std::span<const uint8_t> bytes) {
                             // A negative count is no count: the reply is garbled.
                             const auto decoded = ComProtocol::decodeStatistics(bytes);
                             return isStatisticsReply(bytes) && decoded &&
                                    decoded->RecordCount >= 0;
                         }},
               kQueryAttempts);
}

bool ComDevice::sameCount(const DeviceStatistics& summary) {
    const Conversation c = askStatistics();
    if (c.end != LineEnd::Ok) return false;
    const auto decoded = ComProtocol::decodeStatistics(c.bytes);
    return decoded && decoded->RecordCount == summary.RecordCount.value_or(-1) &&
           decoded->StartRecordTime == summary.StartRecordTime;
}

bool ComDevice::readData() {
    clearRecordList();
    setReadFailure(std::nullopt);
    const DeviceConfigPtr settings = config();
    const DeviceStatisticsPtr summary = statistics();
    if (isSuportDoubleTemp() && !isOwnSummaryRead()) {
        // Whether the second word of a record is humidity or a second probe's temperature is
        // told by the additional block: without it every such reading would be guessed. It is
        // asked before the count, so its failure is the one to name.
        qWarning() << "serial: no download of a two-probe model without its additional block";
        setReadFailure(ReadFailure{-1, 0,
                                   localizedString(additionalFailure_.value_or(
                                       translatable("无法读取记录仪的附加参数")))});
        return false;
    }
    if (!isStatisticsRead()) {
        // Without the count a read of "0 readings" would pass for an empty logger.
        qWarning() << "serial: no download without the record count";
        setReadFailure(ReadFailure{
            -1, 0,
            localizedString(statisticsFailure_.value_or(translatable("无法读取记录仪的记录数")))});
        return false;
    }
    if (readsDoubted_) {
        qWarning() << "serial: no download on settings or a count read out of step";
        setReadFailure(ReadFailure{-1, 0, localizedString(failureReason(LineEnd::OutOfStep))});
        return false;
    }
    const int count = std::max(0, summary->RecordCount.value_or(0));
    const int per = std::max(1, getCountPerGroup());
    const int groups = (count + per - 1) / per;
    const auto rules = ComProtocol::RecordRules::from(*settings, hasHumidity(), isDoubleTemp());
    const ComTiming pace = timing();
    std::optional<QDateTime> time = summary->StartRecordTime;
    int retries = 0;      // one budget for the whole download
    int silentInRow = 0;  // requests in a row that got nothing at all
    int repeats = 0;      // replies of this group set aside in a row
    bool setAsideAny = false;
    bool countChecked = false;
    int held = 0;
    // Where each believed group began: its readings and the time of its first, so that a group
    // found doubtful afterwards can be taken back whole.
    struct GroupStart {
        int held;
        std::optional<QDateTime> time;
        std::vector<uint8_t> reply;
    };
    std::vector<GroupStart> starts;
    starts.reserve(static_cast<std::size_t>(groups));

    const auto fail = [&](const char* reason) {
        setReadFailure(ReadFailure{count, held, localizedString(reason)});
        return false;
    };
    // The group believed last is taken back and asked again.
    const auto takeBack = [&](int& group) {
        held = starts.back().held;
        time = starts.back().time;
        truncateReadings(static_cast<std::size_t>(held));
        starts.pop_back();
        --group;
        reportReadDataProgress(count, held);
    };

    for (int group = 0;;) {
        if (isCancelRequested()) return fail(translatable("读取已取消"));
        if (group == groups) {
            // Before the read is accepted the line must stay quiet after its last reply: input
            // then shows that a group may have been taken from another request's reply.
            if (groups == 0 || confirmQuiet(pace.groupPause, retries == 0 && !setAsideAny)) break;
            qWarning() << "serial: group" << group - 1 << "taken back, input followed it";
            takeBack(group);
            if (retries++ >= kRetryBudget) return fail(failureReason(LineEnd::OutOfStep));
            continue;
        }
        const int needed = std::min(per, count - held);
        const auto request = ComProtocol::groupQuery(group);
        const auto complete = [&](std::span<const uint8_t> bytes) {
            return ComProtocol::isGroupComplete(bytes, rules.recordSize, needed, per);
        };
        const Conversation reply = converse(
            request, pace.groupPause, ReplyKind{ComProtocol::kGroupReplyMax, complete, complete});
        // Input nobody asked for, or bytes that are no reply, right after the count was read:
        // the count's reply (which carries no checksum) may have been garbled or another's. It
        // is asked again, and the read goes on only when it says the same.
        if (starts.empty() && !countChecked &&
            (reply.priorDoubted || (reply.end != LineEnd::Ok && !reply.bytes.empty()))) {
            countChecked = true;
            qWarning() << "serial: input out of step after the count; the count is asked again";
            if (!sameCount(*summary)) return fail(failureReason(LineEnd::OutOfStep));
            if (retries++ >= kRetryBudget) return fail(failureReason(LineEnd::OutOfStep));
            continue;
        }
        if (reply.priorDoubted) {
            // Input came that no request accounts for: the group believed last may have been
            // taken from another request's reply. It is taken back and asked again.
            qWarning() << "serial: group" << group - 1 << "taken back, the line was out of step";
            takeBack(group);
            if (retries++ >= kRetryBudget) return fail(failureReason(LineEnd::OutOfStep));
            continue;
        }
        if (isLineFailure(reply.end)) {
            qWarning() << "serial: the exchange of group" << group << "failed";
            return fail(failureReason(reply.end));
        }
        if (reply.end != LineEnd::Ok) {
            const bool empty = reply.bytes.empty();
            silentInRow = empty ? silentInRow + 1 : 0;
            // Each unanswered request cost the whole time limit: a second in a row is a logger
            // that stopped answering, not a reply lost now and then.
            if (empty && (silentInRow >= 2 || retries >= kRetryBudget)) {
                qWarning("size is:%d", static_cast<int>(reply.bytes.size()));
                return fail(translatable("记录仪停止响应"));
            }
            if (!empty && retries > kRetryBudget) {
                qWarning() << "serial: group" << group << "refused," << reply.bytes.size()
                           << "bytes";
                return fail(reply.end == LineEnd::OutOfStep
                                ? failureReason(LineEnd::OutOfStep)
                                : translatable("记录仪多次发送损坏的数据"));
            }
            // The next exchange settles the line before it asks again.
            ++retries;
            continue;
        }
        silentInRow = 0;
        if (reply.repeat) {
            // Asked again: the same request's next reply is taken. Set aside once more, it is
            // a retry like any other.
            setAsideAny = true;
            if (repeats++ > 0 && retries++ >= kRetryBudget)
                return fail(failureReason(LineEnd::OutOfStep));
            continue;
        }
        repeats = 0;
        // A logger that answers a group's request with another group's reply says the same
        // bytes every time it is asked. Two groups of readings are never byte for byte alike
        // unless every reading in them is the same: otherwise the reply is refused.
        if (!allAlike(reply.bytes, rules.recordSize, needed) &&
            std::any_of(starts.begin(), starts.end(),
                        [&reply](const GroupStart& s) { return s.reply == reply.bytes; })) {
            qWarning() << "serial: group" << group << "came as another group's reply";
            refused();
            if (retries++ >= kRetryBudget) return fail(failureReason(LineEnd::OutOfStep));
            continue;
        }
        starts.push_back(GroupStart{held, time, reply.bytes});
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
    if (!confirmFrame(frame, ComProtocol::kWriteAckReplyMax, ComProtocol::kWriteSettingAck))
        return false;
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
