#include "devices/com/ComDevice.h"

#include <QDebug>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "devices/ComConfigCodec.h"
#include "devices/StatisticsCalculator.h"
#include "devices/com/ComPortDiscovery.h"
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
    // Every port that gives no logger leaves one line on standard error, so a user can see why
    // a bridge was not read (and that a port another program holds was left alone).
    const auto skipped = [](const QString& path, const QString& why) {
        std::fprintf(stderr, "quillmere: serial port %s skipped: %s\n",
                     path.toLocal8Bit().constData(), why.toLocal8Bit().constData());
    };
    for (const QString& path : ports) {
        QString error;
        ComPort port = ComPort::open(path, &error);
        if (!port.isOpen()) {
            skipped(path, error);
            continue;
        }
        if (!handShark(port, timing)) {
            skipped(path, QStringLiteral("no answer to the handshake"));
            continue;
        }
        const int code = getDeviceType(port, timing);
        if (code <= 0) {
            skipped(path, QStringLiteral("no model code"));
            continue;
        }
        std::shared_ptr<ComDevice> device = factory ? factory(code) : nullptr;
        if (!device) {
            // Another port may still hold a logger the program knows.
            skipped(path, QStringLiteral("model code %1 names no known logger").arg(code));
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

std::optional<std::vector<uint8_t>> ComDevice::exchange(std::span<const uint8_t> request,
                                                        std::chrono::milliseconds pause, int maxLen,
                                                        const ComPort::Complete& complete) {
    const ComTiming t = timing();
    std::lock_guard lock(portMutex_);
    return port_.exchange(request, pause, maxLen, t, complete);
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
    const auto reply = exchange(ComProtocol::query(ComProtocol::kStatistics), timing().replyPause,
                                ComProtocol::kStatisticsReplyMax, statisticsComplete);
    if (!reply) return false;
    const auto decoded = ComProtocol::decodeStatistics(*reply);
    if (!decoded) {
        if (!reply->empty())
            qWarning() << "serial: statistics reply refused," << reply->size() << "bytes";
        return false;
    }
    updateStatistics([&decoded](DeviceStatistics& s) {
        s.RecordCount = decoded->RecordCount;
        s.StartRecordTime = decoded->StartRecordTime;
    });
    return true;
}

bool ComDevice::readData() {
    clearRecordList();
    setReadFailure(std::nullopt);
    const DeviceConfigPtr settings = config();
    const DeviceStatisticsPtr summary = statistics();
    const int count = std::max(0, summary->RecordCount.value_or(0));
    const int per = std::max(1, getCountPerGroup());
    const int groups = (count + per - 1) / per;
    const auto rules = ComProtocol::RecordRules::from(*settings, hasHumidity(), isDoubleTemp());
    const ComTiming pace = timing();
    std::optional<QDateTime> time = summary->StartRecordTime;
    int retries = 0;  // one budget for the whole download
    int held = 0;
    // Whether a query of the current group went unanswered: its reply may still be on its way.
    bool unanswered = false;

    const auto fail = [&](const char* reason) {
        setReadFailure(ReadFailure{count, held, localizedString(reason)});
        return false;
    };
    // Replies carry no group number, so a reply is tied to its request only by the line being
    // quiet when the request goes out: after a reply that did not come or was refused, whatever
    // is still under way is drained before anything is sent again.
    const auto drain = [&](std::chrono::milliseconds quiet) {
        std::lock_guard lock(portMutex_);
        return port_.drain(quiet, pace.drainLimit);
    };

    for (int group = 0; group < groups;) {
        if (isCancelRequested()) return fail(translatable("读取已取消"));
        const int needed = std::min(per, count - held);
        const auto request = ComProtocol::groupQuery(group);
        const auto reply =
            exchange(request, pace.groupPause, ComProtocol::kGroupReplyMax,
                     [&](std::span<const uint8_t> bytes) {
                         return ComProtocol::isGroupComplete(bytes, rules.recordSize, needed, per);
                     });
        if (!reply) {
            qWarning() << "serial: the query of group" << group << "could not be written";
            return fail(translatable("无法向记录仪发送请求"));
        }
        const auto status = ComProtocol::checkGroup(*reply, rules.recordSize, needed, per);
        if (status != ComProtocol::GroupStatus::Ok) {
            const bool empty = status == ComProtocol::GroupStatus::Empty;
            if (empty ? retries >= kRetryBudget : retries > kRetryBudget) {
                if (empty) {
                    qWarning("size is:%d", static_cast<int>(reply->size()));
                    return fail(translatable("记录仪停止响应"));
                }
                qWarning() << "serial: group" << group << "refused," << reply->size() << "bytes";
                return fail(translatable("记录仪多次发送损坏的数据"));
            }
            ++retries;
            unanswered = unanswered || empty;
            if (!drain(pace.drainQuiet)) return fail(translatable("连接不稳定"));
            continue;
        }
        if (unanswered) {
            // An earlier query of this group got its reply late, or will: wait until that reply,
            // too, has come and gone, so it is not taken for the next group's.
            if (!drain(pace.groupPause + pace.firstByteTimeout + pace.drainQuiet))
                return fail(translatable("连接不稳定"));
            unanswered = false;
        }
        for (const ReadingRow& reading : ComProtocol::decodeReadings(*reply, needed, time, rules)) {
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
    {
        // Whatever the logger sent unasked must not be taken for the first confirmation.
        std::lock_guard lock(portMutex_);
        uint8_t pending[ComProtocol::kWriteAckReplyMax];
        port_.readOnce(pending, sizeof pending);
        port_.flushInput();
    }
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
