#include "devices/com/ComDevice.h"

#include <QDebug>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "devices/ComConfigCodec.h"
#include "devices/StatisticsCalculator.h"
#include "devices/com/ComPortDiscovery.h"
#include "devices/com/ComPortScan.h"
#include "devices/com/ComProtocol.h"
#include "until/StringHelper.h"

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

// The alarm-off limit of a serial logger: its configuration never carries a protocol
// generation, so it is always 300.
constexpr float kAlarmOff = 300.0f;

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
        if (!handShark(port, timing)) {
            ComPortScan::answeredNoLogger(path, QStringLiteral("no answer to the handshake"));
            continue;
        }
        const int code = getDeviceType(port, timing);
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
        device->initWithHandle(std::move(port), path);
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
    std::lock_guard lock(portMutex_);
    port_ = std::move(port);
    fileName_ = fileName;
    pacer_.reset();  // a new connection: nothing known yet of how fast it answers
}

int ComDevice::handle() const {
    std::lock_guard lock(portMutex_);
    return port_.handle();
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
using SteadyClock = std::chrono::steady_clock;
}  // namespace

ComDevice::Conversation ComDevice::converse(std::span<const uint8_t> request,
                                            std::chrono::milliseconds pause, int maxLen,
                                            const ComPort::Complete& complete) {
    const ComTiming t = timing();
    const std::chrono::milliseconds base = pause + t.firstByteTimeout;
    std::lock_guard lock(portMutex_);
    pacer_.setTiming(t);
    if (!port_.isOpen()) return {LineEnd::Unwritten, {}};
    if (port_.isHungUp()) return {LineEnd::HungUp, {}};
    // Input nobody asked for means a reply may still be under way: the line settles first.
    if (pacer_.mustSettleBefore(request, SteadyClock::now()) ||
        port_.waitReadable(SteadyClock::now())) {
        if (const LineEnd end = settle(base, request); end != LineEnd::Ok) return {end, {}};
    }
    if (port_.isHungUp()) return {LineEnd::HungUp, {}};
    if (!pacer_.withinCeiling(base)) return {LineEnd::TooSlow, {}};

    const auto size = static_cast<int32_t>(request.size());
    const int32_t written = port_.writeAll(request.data(), size, t.writeTimeout);
    const auto sentAt = SteadyClock::now();
    pacer_.requestSent(sentAt, request);
    if (written < size) {
        // A part that went out may still be answered.
        if (written > 0) pacer_.replyMissing();
        return {port_.isHungUp() ? LineEnd::HungUp : LineEnd::Unwritten, {}};
    }

    std::vector<uint8_t> reply(static_cast<std::size_t>(std::max(1, maxLen)));
    std::size_t have = 0;
    bool whole = false;
    SteadyClock::time_point lastByte = sentAt;
    const auto deadline = sentAt + pacer_.bound(base);
    const auto ceiling = sentAt + t.latencyCeiling;
    for (;;) {
        // A reply still coming in at the deadline is taken whole while its bytes keep coming,
        // within the ceiling.
        auto until = deadline;
        if (have > 0) {
            const auto quietEnd = lastByte + t.quietGap;
            if (!complete)
                until = quietEnd;  // no recognisable end: silence ends it
            else if (quietEnd > until)
                until = std::min(quietEnd, ceiling);
        }
        if (!port_.waitReadable(until)) break;
        const int32_t n =
            port_.readOnce(reply.data() + have, static_cast<int32_t>(reply.size() - have));
        if (n < 0) break;
        if (n == 0) continue;
        have += static_cast<std::size_t>(n);
        lastByte = SteadyClock::now();
        pacer_.bytesArrived(lastByte);
        if (complete && complete({reply.data(), have})) {
            whole = true;
            break;
        }
        if (have >= reply.size()) break;  // more than any whole reply: not one
    }
    if (!complete) whole = have > 0 && have < reply.size();
    reply.resize(have);
    if (port_.isHungUp()) return {LineEnd::HungUp, std::move(reply)};
    if (!whole) {
        // Nothing at all: the reply may still come, as late as the ceiling. A reply that began
        // but did not come whole (cut short, damaged, of another shape) came: the line need only
        // fall quiet after it.
        if (have > 0)
            pacer_.replyRefused();
        else
            pacer_.replyMissing();
        return {LineEnd::NoReply, std::move(reply)};
    }
    if (pacer_.replyCame(lastByte)) {
        // The same request went unanswered before: this may be that one's late reply, with this
        // request's own still on its way. Believed once the line has settled after it.
        if (const LineEnd end = settle(base, std::nullopt); end != LineEnd::Ok) return {end, {}};
    }
    // The logger's pace: the next request goes out no sooner than the pause after this one.
    const auto paceEnd = sentAt + pause;
    if (SteadyClock::now() < paceEnd) std::this_thread::sleep_until(paceEnd);
    return {LineEnd::Ok, std::move(reply)};
}

ComDevice::LineEnd ComDevice::settle(std::chrono::milliseconds base,
                                     std::optional<std::span<const uint8_t>> next) {
    const ComTiming t = timing();
    const auto limit = SteadyClock::now() + t.drainLimit;
    uint8_t scratch[512];
    // What is already there arrived by now.
    for (int32_t n = port_.readOnce(scratch, sizeof scratch); n > 0;
         n = port_.readOnce(scratch, sizeof scratch)) {
        pacer_.bytesArrived(SteadyClock::now());
    }
    for (;;) {
        if (port_.isHungUp()) return LineEnd::HungUp;
        if (!pacer_.withinCeiling(base)) return LineEnd::TooSlow;
        const auto now = SteadyClock::now();
        const auto settlesAt = pacer_.settlesAt(base, next);
        if (now >= settlesAt) {
            pacer_.settled(now);
            return LineEnd::Ok;
        }
        if (now >= limit) return LineEnd::Unsettled;
        if (port_.waitReadable(std::min(settlesAt, limit))) {
            const int32_t n = port_.readOnce(scratch, sizeof scratch);
            if (n > 0) pacer_.bytesArrived(SteadyClock::now());
            if (n < 0) return port_.isHungUp() ? LineEnd::HungUp : LineEnd::Unsettled;
        } else if (port_.isHungUp()) {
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
        case LineEnd::Ok:
        case LineEnd::NoReply:
            break;
    }
    return translatable("记录仪停止响应");
}

std::optional<std::vector<uint8_t>> ComDevice::exchange(std::span<const uint8_t> request,
                                                        std::chrono::milliseconds pause, int maxLen,
                                                        const ComPort::Complete& complete) {
    Conversation c = converse(request, pause, maxLen, complete);
    if (c.end != LineEnd::Ok && c.end != LineEnd::NoReply) return std::nullopt;
    return std::move(c.bytes);
}

bool ComDevice::confirmFrame(const std::vector<uint8_t>& frame, int maxLen, uint8_t ack) {
    const auto reply = exchange(frame, timing().replyPause, maxLen, ackComplete);
    return reply && ComProtocol::isAck(*reply, ack);
}

void ComDevice::pause(std::chrono::milliseconds duration) const {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

// ---- reads ----

bool ComDevice::readSetting() {
    const auto reply = exchange(ComProtocol::query(ComProtocol::kSetting), timing().replyPause,
                                ComProtocol::kBlockReplyMax, settingComplete);
    if (!reply || reply->empty()) {
        setConfigDecoded(false);
        return false;
    }
    auto decoded = std::make_shared<DeviceConfig>(*config());
    if (!ComProtocol::decodeSetting(*decoded, *reply, hasHumidity())) {
        qWarning() << "serial: setting reply refused," << reply->size() << "bytes";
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
    const auto reply = exchange(ComProtocol::query(ComProtocol::kAdditional), timing().replyPause,
                                ComProtocol::kBlockReplyMax, additionalComplete);
    setOwnSummaryRead(false);
    if (!reply || reply->empty()) {
        qWarning() << "serial: the logger's own summary did not come";
        return;
    }
    auto decodedConfig = std::make_shared<DeviceConfig>(*config());
    auto decodedStatistics = std::make_shared<DeviceStatistics>(*statistics());
    if (!ComProtocol::decodeAdditional(*decodedConfig, *decodedStatistics, *reply)) {
        qWarning() << "serial: additional reply refused," << reply->size() << "bytes";
        refused();
        return;
    }
    setConfig(std::move(decodedConfig));
    setStatistics(std::move(decodedStatistics));
    setOwnSummaryRead(true);
}

void ComDevice::setUnuseProperty() {
    updateConfig([](DeviceConfig& c) {
        c.TempAlarmHigh2 = kAlarmOff;
        c.TempAlarmHigh3 = kAlarmOff;
        c.TempAlarmLow2 = kAlarmOff;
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
    const auto reply = exchange(ComProtocol::query(ComProtocol::kStatistics), timing().replyPause,
                                ComProtocol::kStatisticsReplyMax, statisticsComplete);
    if (!reply) return false;
    const auto decoded = ComProtocol::decodeStatistics(*reply);
    // A negative count is no count: the reply is garbled.
    if (!decoded || decoded->RecordCount < 0) {
        if (!reply->empty()) {
            qWarning() << "serial: statistics reply refused," << reply->size() << "bytes";
            refused();
        }
        return false;
    }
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
    const int count = std::max(0, summary->RecordCount.value_or(0));
    const int per = std::max(1, getCountPerGroup());
    const int groups = (count + per - 1) / per;
    const auto rules = ComProtocol::RecordRules::from(*settings, hasHumidity(), isDoubleTemp());
    const ComTiming pace = timing();
    std::optional<QDateTime> time = summary->StartRecordTime;
    int retries = 0;  // one budget for the whole download
    int held = 0;

    const auto fail = [&](const char* reason) {
        setReadFailure(ReadFailure{count, held, localizedString(reason)});
        return false;
    };

    for (int group = 0; group < groups;) {
        if (isCancelRequested()) return fail(translatable("读取已取消"));
        const int needed = std::min(per, count - held);
        const auto request = ComProtocol::groupQuery(group);
        const Conversation reply =
            converse(request, pace.groupPause, ComProtocol::kGroupReplyMax,
                     [&](std::span<const uint8_t> bytes) {
                         return ComProtocol::isGroupComplete(bytes, rules.recordSize, needed, per);
                     });
        if (reply.end != LineEnd::Ok && reply.end != LineEnd::NoReply) {
            qWarning() << "serial: the exchange of group" << group << "failed";
            return fail(failureReason(reply.end));
        }
        const auto status = ComProtocol::checkGroup(reply.bytes, rules.recordSize, needed, per);
        if (status != ComProtocol::GroupStatus::Ok) {
            const bool empty = status == ComProtocol::GroupStatus::Empty;
            if (empty ? retries >= kRetryBudget : retries > kRetryBudget) {
                if (empty) {
                    qWarning("size is:%d", static_cast<int>(reply.bytes.size()));
                    return fail(translatable("记录仪停止响应"));
                }
                qWarning() << "serial: group" << group << "refused," << reply.bytes.size()
                           << "bytes";
                return fail(translatable("记录仪多次发送损坏的数据"));
            }
            // The next exchange settles the line before it asks again.
            ++retries;
            continue;
        }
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
        alarms =
            StatisticsCalculator::fromData(s, *records, onlyAlarm, rules.tempHigh, rules.tempLow,
                                           rules.humiHigh, rules.humiLow, rules.fahrenheit);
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
        exchange(frame, pace.replyPause, ComProtocol::kWriteAckReplyMax, ackComplete);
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
    return port_.readOnce(buffer, length);
}

int32_t ComDevice::write(const uint8_t* buffer, int32_t length) {
    const ComTiming t = timing();
    std::lock_guard lock(portMutex_);
    return port_.writeAll(buffer, length, t.writeTimeout);
}

bool ComDevice::close() {
    std::lock_guard lock(portMutex_);
    port_.close();
    return true;
}

QStringList ComDevice::archiveClassHierarchy() const {
    static const QStringList hierarchy{QStringLiteral("ComDevice"), QStringLiteral("Device"),
                                       QStringLiteral("NSObject")};
    return hierarchy;
}
