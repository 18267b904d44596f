#include "devices/usb/UsbDevice.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "base/StringHelper.h"
#include "devices/UsbConfigCodec.h"
#include "devices/UsbStatisticsCodec.h"
#include "devices/usb/HidapiTransport.h"

namespace {

constexpr std::size_t kConfigChunk = 50;
constexpr int kConfigChunks = 9;
constexpr std::size_t kStatisticsChunk = 48;
constexpr std::size_t kStatisticsShortChunk = 32;  // the third chunk
constexpr int kStatisticsChunks = 12;
constexpr int kWriteChunks = 6;
constexpr int kRecordsPerChunk = 6;
constexpr std::size_t kRecordSize = DeviceDataRecord::kPackedSize;
// Stale replies dropped before a request at most (a queue holds only a few).
constexpr int kMaxStaleReports = 32;
// A download checks this often that the line stayed in step, so that a failure later keeps the
// readings before the check.
constexpr int64_t kChunksBetweenChecks = 128;

struct Registry {
    std::mutex mutex;
    UsbDevice::ModelChooser chooser;
    HidTransportOpener opener;
    UsbTiming timing = UsbTiming::standard();
};

Registry& registry() {
    static Registry instance;
    return instance;
}

const char* statusText(UsbDevice::ExchangeStatus status) {
    switch (status) {
        case UsbDevice::ExchangeStatus::Ok:
            return "ok";
        case UsbDevice::ExchangeStatus::NotConnected:
            return "logger not connected";
        case UsbDevice::ExchangeStatus::WriteFailed:
            return "request could not be sent";
        case UsbDevice::ExchangeStatus::NoReply:
            return "no reply in time";
        case UsbDevice::ExchangeStatus::ReadFailed:
            return "reply could not be read";
        case UsbDevice::ExchangeStatus::BadReply:
            return "bad reply";
        case UsbDevice::ExchangeStatus::OutOfStep:
            return "input that no request accounts for";
    }
    return "?";
}

void warnExchange(const char* operation, int chunk, const UsbDevice::ExchangeResult& result) {
    if (result.status == UsbDevice::ExchangeStatus::BadReply) {
        qWarning().nospace() << "usb: " << operation << " chunk " << chunk << ": "
                             << HidPacket::describe(result.reply.error).data();
    } else {
        qWarning().nospace() << "usb: " << operation << " chunk " << chunk << ": "
                             << statusText(result.status);
    }
}

// The rules applied to every reading that decodes. A reading the logger flagged as faulty, or,
// on the models with the disconnected-probe rule, a reading at the probe-fault value, loses its
// temperature and is marked, so that the views show "NC"; its humidity goes too when it is out
// of range.
void applyReadingRules(ReadingRow& reading, bool fahrenheit, bool probeRule) {
    bool faulty = reading.statusBit(ReadingRow::kFaultBit).value_or(0) != 0;
    if (!faulty && probeRule && reading.hasTemperature()) {
        double t = std::trunc(static_cast<double>(reading.temperatureValue));
        double probeFault = -100.0;
        if (fahrenheit) {
            t = std::trunc((t - 32.0) / 1.8);
            probeFault = std::trunc((-100.0 - 32.0) / 1.8);  // -73
        }
        faulty = t == probeFault;
    }
    if (!faulty) return;
    reading.setLowBattery(true);
    reading.setTemperature(std::nullopt);
    const double h =
        reading.hasHumidity() ? std::trunc(static_cast<double>(reading.humidityValue)) : 0.0;
    if (h > 100.0 || h == -100.0) reading.setHumidity(std::nullopt);
}

}  // namespace

UsbDevice::UsbDevice() : timing_(defaultTiming()) {}

UsbDevice::~UsbDevice() {
    close();
}

// ---- registries ----

void UsbDevice::setModelChooser(ModelChooser chooser) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.chooser = std::move(chooser);
}

UsbDevice::ModelChooser UsbDevice::modelChooser() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.chooser;
}

void UsbDevice::setTransportOpener(HidTransportOpener opener) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.opener = std::move(opener);
}

HidTransportOpener UsbDevice::transportOpener() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.opener) return r.opener;
    return [](const std::string& path) { return HidapiTransport::open(path); };
}

void UsbDevice::setDefaultTiming(const UsbTiming& timing) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.timing = timing;
}

UsbTiming UsbDevice::defaultTiming() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.timing;
}

void UsbDevice::registerWithDeviceFactory() {
    const auto [hid, com] = Device::transportFactories();
    (void)hid;
    Device::setTransportFactories(
        [](int pid, int vid, uint32_t locationID, const char* path) {
            return UsbDevice::createHidDevice(pid, vid, locationID, path);
        },
        com);
}

std::shared_ptr<Device> UsbDevice::createHidDevice(int pid, int vid, uint32_t locationID,
                                                   const char* path) {
    if (const ModelChooser chooser = modelChooser()) return chooser(pid, vid, locationID, path);
    return openModel<UsbDevice>(pid, vid, locationID, path);
}

namespace {

struct OpeningFailures {
    std::mutex mutex;
    std::map<std::string, UsbDevice::OpeningFailure> byPath;
};

OpeningFailures& openingFailures() {
    static OpeningFailures instance;
    return instance;
}

}  // namespace

std::optional<UsbDevice::OpeningFailure> UsbDevice::openingFailure(const std::string& path) {
    auto& failures = openingFailures();
    std::lock_guard lock(failures.mutex);
    const auto found = failures.byPath.find(path);
    if (found == failures.byPath.end()) return std::nullopt;
    return found->second;
}

void UsbDevice::noteOpeningFailure(const std::string& path, std::optional<OpeningFailure> failure) {
    auto& failures = openingFailures();
    std::lock_guard lock(failures.mutex);
    if (failure) {
        failures.byPath[path] = *failure;
    } else {
        failures.byPath.erase(path);
    }
}

// ---- timing ----

UsbTiming UsbDevice::timing() const {
    std::lock_guard lock(timingMutex_);
    return timing_;
}

void UsbDevice::setTiming(const UsbTiming& timing) {
    std::lock_guard lock(timingMutex_);
    timing_ = timing;
}

void UsbDevice::pause(std::chrono::microseconds duration) {
    if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

// ---- connection ----

bool UsbDevice::initWithPid(int, int, uint32_t, const char* path) {
    // The ids and the location are set by Device's factory once the object is made.
    const std::string where = path ? std::string(path) : std::string();
    if (!openPath(path)) {
        noteOpeningFailure(where, OpeningFailure::CannotOpen);
        return false;
    }
    if (!readSetting()) {
        noteOpeningFailure(where, isUnplugged()       ? OpeningFailure::Unplugged
                                  : lastReadAnswered_ ? OpeningFailure::Unreadable
                                                      : OpeningFailure::NoReply);
        close();
        return false;
    }
    noteOpeningFailure(where, std::nullopt);
    readStatistics();  // a logger without a usable summary is still shown
    return true;
}

bool UsbDevice::openPath(const char* path) {
    if (!path || !*path) return false;
    const HidTransportOpener opener = transportOpener();
    std::unique_ptr<HidTransport> transport = opener ? opener(path) : nullptr;
    if (!transport) return false;
    attachTransport(std::move(transport));
    return true;
}

void UsbDevice::attachTransport(std::unique_ptr<HidTransport> transport) {
    std::unique_ptr<HidTransport> old;
    {
        std::lock_guard lock(ioMutex_);
        old = std::move(transport_);
        transport_ = std::move(transport);
        unplugged_.store(false);
        ledger_.reset();
        lastTakenSize_ = 0;
    }
    if (old) old->close();
}

bool UsbDevice::hasTransport() const {
    std::lock_guard lock(ioMutex_);
    return transport_ != nullptr;
}

bool UsbDevice::isUnplugged() const {
    return unplugged_.load() || location() == -1;
}

void UsbDevice::markUnplugged() {
    unplugged_.store(true);
}

bool UsbDevice::close() {
    std::unique_ptr<HidTransport> old;
    {
        std::lock_guard lock(ioMutex_);
        old = std::move(transport_);
    }
    if (old) old->close();
    return true;
}

// Called with ioMutex_ held after a failed read or write.
void UsbDevice::noteTransportState() {
    if (transport_ && transport_->isUnplugged()) unplugged_.store(true);
}

// ---- exchanges ----

bool UsbDevice::sendReport(std::span<const uint8_t> report) {
    const UsbTiming pacing = timing();
    std::lock_guard lock(ioMutex_);
    if (!transport_ || isUnplugged() || report.empty()) return false;
    // A reply owed by an exchange that ran out of time may still come; the logger answers in
    // order, so it would come ahead of this request's own and pass for it. Wait it out first.
    if (ledger_.mustSettle()) {
        waitQuietLocked(pacing.replyTimeout, false);
        ledger_.settled();
        if (!transport_ || isUnplugged()) return false;
    }
    // A reply that came after its exchange ran out of time must not pass for this request's;
    // one that nothing accounts for shows the exchange out of step.
    ReportBuffer stale;
    for (int i = 0; i < kMaxStaleReports; ++i) {
        const int32_t count = transport_->read(stale.data(), stale.size(), 0);
        if (count <= 0) break;
        noteStrayLocked(std::span(stale.data(), std::min<std::size_t>(count, stale.size())), false);
    }
    const int32_t written = transport_->write(report.data(), report.size());
    if (written < static_cast<int32_t>(report.size())) {
        noteTransportState();
        return false;
    }
    ledger_.requestSent(transport_->now());
    return true;
}

void UsbDevice::noteStrayLocked(std::span<const uint8_t> report, bool checking) {
    // A copy of the reply taken last, byte for byte, says nothing against it.
    if (report.size() == lastTakenSize_ &&
        std::equal(report.begin(), report.end(), lastTaken_.begin()))
        return;
    const HidPacket::Reply framed = HidPacket::parseReply(report, HidPacket::Limits{0, 0xFFFF});
    // From a logger that names its replies, a report naming a request is harmless: every reply
    // taken from it named its own.
    const bool harmless = framed.ok() && echoes_.load() && framed.command != 0;
    ledger_.strayArrived(harmless, checking);
}

bool UsbDevice::waitQuietLocked(std::chrono::milliseconds quiet, bool checking) {
    bool none = true;
    // A line that never falls quiet is given up on after a bounded number of reports.
    for (int i = 0; i < 4 * kMaxStaleReports; ++i) {
        if (!transport_) return false;
        ReportBuffer report;
        const int32_t count = transport_->read(
            report.data(), report.size(), static_cast<int>(std::max<int64_t>(1, quiet.count())));
        if (count == 0) return none;
        if (count < 0) {
            noteTransportState();
            return false;
        }
        none = false;
        noteStrayLocked(std::span(report.data(), std::min<std::size_t>(count, report.size())),
                        checking);
    }
    return false;
}

bool UsbDevice::lineStaysQuiet() {
    const UsbTiming pacing = timing();
    std::lock_guard lock(ioMutex_);
    if (!transport_) return false;
    if (ledger_.unconfirmed()) {
        const bool quiet =
            waitQuietLocked(ledger_.quietWindow(pacing.replyTimeout, pacing.quietMargin), true);
        if (quiet && !ledger_.outOfStep()) ledger_.confirmed();
    }
    return !ledger_.outOfStep() && !ledger_.unconfirmed();
}

void UsbDevice::pauseOnLine(std::chrono::microseconds duration) {
    if (duration.count() <= 0) return;
    std::lock_guard lock(ioMutex_);
    if (transport_) {
        transport_->sleepUntil(transport_->now() +
                               std::chrono::duration_cast<HidTransport::Clock::duration>(duration));
    } else {
        std::this_thread::sleep_for(duration);
    }
}

HidTransport::Clock::time_point UsbDevice::lineNow() const {
    std::lock_guard lock(ioMutex_);
    return transport_ ? transport_->now() : HidTransport::Clock::now();
}

int32_t UsbDevice::receiveReport(ReportBuffer& buffer) {
    return receiveReport(buffer, static_cast<int>(timing().replyTimeout.count()));
}

int32_t UsbDevice::receiveReport(ReportBuffer& buffer, int timeoutMs) {
    std::lock_guard lock(ioMutex_);
    if (!transport_ || isUnplugged()) return -1;
    const int32_t count = transport_->read(buffer.data(), buffer.size(), timeoutMs);
    if (count < 0) noteTransportState();
    return count;
}

bool UsbDevice::answers(const HidPacket::Reply& reply, std::span<const uint8_t> request) {
    if (request.size() < HidPacket::kHeaderSize) return true;
    const auto address = static_cast<uint16_t>((request[7] << 8) | request[8]);
    return reply.command == request[4] && reply.subCommand == request[5] &&
           reply.address == address;
}

bool UsbDevice::namesAnotherRequest(const HidPacket::Reply& reply, std::span<const uint8_t> request,
                                    bool echoes) {
    if (request.size() < HidPacket::kHeaderSize) return false;
    // A command byte of 0 names nothing; another command names another request.
    if (reply.command == 0) return false;
    if (reply.command != request[4]) return true;
    // An address the logger wrote (not 0) names its request; 0, and the sub-command, name one
    // only on a logger known to echo them.
    const auto address = static_cast<uint16_t>((request[7] << 8) | request[8]);
    if (reply.address != 0 && reply.address != address) return true;
    return echoes && !answers(reply, request);
}

UsbDevice::ExchangeResult UsbDevice::receiveReply(ReportBuffer& buffer,
                                                  const HidPacket::Limits& limits,
                                                  std::span<const uint8_t> request) {
    const UsbTiming pacing = timing();
    const auto deadline = lineNow() + pacing.replyTimeout;
    ExchangeResult result;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - lineNow());
        // The first wait is the whole limit; a reply to an earlier request does not extend it.
        const int32_t count = receiveReport(
            buffer, static_cast<int>(std::max<int64_t>(1, static_cast<int64_t>(left.count()))));
        if (count == 0) {
            result.status = ExchangeStatus::NoReply;
            std::lock_guard lock(ioMutex_);
            ledger_.replyMissing();
            return result;
        }
        if (count < 0) {
            result.status =
                isUnplugged() ? ExchangeStatus::NotConnected : ExchangeStatus::ReadFailed;
            return result;
        }
        const std::size_t received =
            std::min<std::size_t>(static_cast<std::size_t>(count), buffer.size());
        const std::span<const uint8_t> bytes(buffer.data(), received);
        // Matched by its header before its length is held against this request's limits: a
        // late reply to another request may carry more than this one may.
        const HidPacket::Reply framed = HidPacket::parseReply(bytes, HidPacket::Limits{0, 0xFFFF});
        if (framed.ok() && namesAnotherRequest(framed, request, echoes_.load())) {
            qWarning("usb: a late reply (command %02x/%02x, address %u) was dropped",
                     framed.command, framed.subCommand, unsigned(framed.address));
            // A logger that wrote an address names its replies.
            if (framed.command != 0 && framed.address != 0) echoes_.store(true);
            {
                std::lock_guard lock(ioMutex_);
                noteStrayLocked(bytes, false);
            }
            if (lineNow() >= deadline) {
                result.status = ExchangeStatus::NoReply;
                std::lock_guard lock(ioMutex_);
                ledger_.replyMissing();
                return result;
            }
            continue;
        }
        result.reply = HidPacket::parseReply(bytes, limits);
        result.status = result.reply.ok() ? ExchangeStatus::Ok : ExchangeStatus::BadReply;
        // A logger that puts a request's own address in its reply names its replies: from then
        // on a reply naming another address is another request's.
        if (result.reply.ok() && request.size() >= HidPacket::kHeaderSize &&
            ((request[7] << 8) | request[8]) != 0 && answers(result.reply, request))
            echoes_.store(true);
        std::lock_guard lock(ioMutex_);
        if (!result.ok()) {
            // Refused: it may have been an earlier request's late reply, this one's still to come.
            ledger_.replyMissing();
            return result;
        }
        const bool named = echoes_.load() && answers(result.reply, request);
        // A reply naming another address of this command, taken by timing before the logger
        // showed that it names its replies, was another request's after all.
        if (result.reply.command != 0 && !answers(result.reply, request)) takenMisnamed_ = true;
        if (takenMisnamed_ && echoes_.load()) ledger_.markOutOfStep();
        ledger_.replyTaken(transport_ ? transport_->now() : HidTransport::Clock::now(), named);
        lastTakenSize_ = received;
        std::copy(bytes.begin(), bytes.end(), lastTaken_.begin());
        if (!named && ledger_.inDoubt()) {
            // A reply given up on earlier may have come only now, ahead of this request's own:
            // this one counts once the line stays quiet after it.
            if (waitQuietLocked(ledger_.doubtWindow(pacing.replyTimeout, pacing.quietMargin),
                                true) &&
                !ledger_.outOfStep()) {
                ledger_.believed();
                ledger_.confirmed();
            }
        }
        if (ledger_.outOfStep()) result.status = ExchangeStatus::OutOfStep;
        return result;
    }
}

UsbDevice::ExchangeResult UsbDevice::exchange(std::span<const uint8_t> request,
                                              ReportBuffer& buffer,
                                              const HidPacket::Limits& limits) {
    if (!sendReport(request)) {
        ExchangeResult result;
        result.status = isUnplugged() || !hasTransport() ? ExchangeStatus::NotConnected
                                                         : ExchangeStatus::WriteFailed;
        return result;
    }
    return receiveReply(buffer, limits, request);
}

int32_t UsbDevice::parsingPacket(const uint8_t* reply, int32_t received) {
    if (!reply || received <= 0) return -1;
    const auto checked =
        HidPacket::parseReply(std::span<const uint8_t>(reply, static_cast<std::size_t>(received)),
                              HidPacket::Limits{0, 0xFFFF});
    return checked.ok() ? checked.count : -1;
}

int32_t UsbDevice::read(uint8_t* buffer, int32_t length) {
    if (!buffer || length <= 0) return -1;
    const int timeoutMs = static_cast<int>(timing().replyTimeout.count());
    std::lock_guard lock(ioMutex_);
    if (!transport_ || isUnplugged()) return -1;
    const int32_t count = transport_->read(buffer, static_cast<std::size_t>(length), timeoutMs);
    if (count < 0) noteTransportState();
    return count;
}

int32_t UsbDevice::write(const uint8_t* buffer, int32_t length) {
    if (!buffer || length <= 0) return -1;
    std::lock_guard lock(ioMutex_);
    if (!transport_ || isUnplugged()) return -1;
    const int32_t written = transport_->write(buffer, static_cast<std::size_t>(length));
    if (written < 0) noteTransportState();
    return written;
}

// ---- configuration read ----

bool UsbDevice::readConfigurationBlock(std::span<uint8_t> block) {
    lastReadAnswered_.store(false);
    std::size_t offset = 0;
    ReportBuffer request{};
    ReportBuffer reply{};
    for (int chunk = 0; chunk < kConfigChunks && offset < block.size(); ++chunk) {
        const std::size_t room = block.size() - offset;
        const auto asked = static_cast<uint16_t>(std::min(kConfigChunk, room));
        const std::size_t length = HidPacket::initializePacket(
            request, HidPacket::kReadConfig, 0, static_cast<uint32_t>(offset), asked);
        const ExchangeResult result =
            exchange(std::span(request.data(), length), reply, HidPacket::Limits{1, room});
        if (!result.ok()) {
            warnExchange("configuration read", chunk, result);
            return false;
        }
        lastReadAnswered_.store(true);
        if (result.reply.count == 0) break;
        std::copy(result.reply.payload.begin(), result.reply.payload.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += result.reply.count;
    }
    // A block cut short would decode into made-up settings (zeros), which a later write would
    // put on the logger in place of its real ones.
    if (offset < block.size()) {
        qWarning() << "usb: configuration read ended after" << offset << "of" << block.size()
                   << "bytes";
        return false;
    }
    if (!lineStaysQuiet()) {
        qWarning() << "usb: configuration read out of step: a reply came that nothing asked for";
        return false;
    }
    return true;
}

void UsbDevice::beginOperation() {
    std::lock_guard lock(ioMutex_);
    ledger_.beginOperation();
    takenMisnamed_ = false;
}

bool UsbDevice::repliesConfirmed() const {
    std::lock_guard lock(ioMutex_);
    return !ledger_.unconfirmed() && !ledger_.outOfStep();
}

bool UsbDevice::readSetting() {
    beginOperation();
    std::vector<uint8_t> block(UsbConfigCodec::kBlockSize, 0);
    // A configuration that could not be read again no longer says what the logger holds: the
    // read that follows is refused rather than made under an earlier trip's settings.
    if (!readConfigurationBlock(block)) {
        setConfigDecoded(false);
        return false;
    }
    auto config = UsbConfigCodec::initWithBuf(block, hasHumidity());
    if (!config) {
        setConfigDecoded(false);
        return false;
    }
    setConfig(std::move(config));
    setConfigDecoded(true);
    rememberConfigBlock(block);
    return true;
}

void UsbDevice::rememberConfigBlock(std::span<const uint8_t> block) {
    std::lock_guard lock(configBlockMutex_);
    const std::size_t size = std::min(block.size(), UsbConfigCodec::kWriteSize);
    configBlock_.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
}

std::vector<uint8_t> UsbDevice::writeBase() const {
    std::lock_guard lock(configBlockMutex_);
    std::vector<uint8_t> block(UsbConfigCodec::kWriteSize, 0);
    std::copy(configBlock_.begin(), configBlock_.end(), block.begin());
    return block;
}

// ---- statistics read ----

bool UsbDevice::readStatisticsBlock(std::span<uint8_t> block) {
    const UsbTiming pacing = timing();
    std::size_t offset = 0;
    ReportBuffer request{};
    ReportBuffer reply{};
    for (int chunk = 0; chunk < kStatisticsChunks && offset < block.size(); ++chunk) {
        const std::size_t room = block.size() - offset;
        const std::size_t size = chunk == 2 ? kStatisticsShortChunk : kStatisticsChunk;
        const auto asked = static_cast<uint16_t>(std::min(size, room));
        const std::size_t length = HidPacket::initializePacket(
            request, HidPacket::kReadStatistics, 0, static_cast<uint32_t>(offset), asked);
        pauseOnLine(pacing.statisticsPause);
        if (!sendReport(std::span(request.data(), length))) {
            ExchangeResult failed;
            failed.status =
                isUnplugged() ? ExchangeStatus::NotConnected : ExchangeStatus::WriteFailed;
            warnExchange("statistics read", chunk, failed);
            return false;
        }
        pauseOnLine(pacing.statisticsPause);
        const ExchangeResult result =
            receiveReply(reply, HidPacket::Limits{1, room}, std::span(request.data(), length));
        if (!result.ok()) {
            warnExchange("statistics read", chunk, result);
            return false;
        }
        if (result.reply.count == 0) break;
        std::copy(result.reply.payload.begin(), result.reply.payload.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += result.reply.count;
        pauseOnLine(pacing.statisticsPause);
    }
    // A block cut short would decode into a made-up summary: a count of 0 readings, zones never
    // entered, for a logger that holds readings.
    if (offset < block.size()) {
        qWarning() << "usb: statistics read ended after" << offset << "of" << block.size()
                   << "bytes";
        return false;
    }
    if (!lineStaysQuiet()) {
        qWarning() << "usb: statistics read out of step: a reply came that nothing asked for";
        return false;
    }
    return true;
}

bool UsbDevice::readStatistics() {
    // Until the block is read, an earlier count no longer says what the logger holds.
    statisticsRead_.store(false);
    beginOperation();
    std::vector<uint8_t> block(UsbStatisticsCodec::kBlockSize, 0);
    if (!readStatisticsBlock(block)) return false;

    const DeviceConfigPtr currentConfig = config();
    // Firmware 1.3 (compared as a decimal number) lays out the humidity zones differently.
    const bool is13 = currentConfig->FirmwareVer &&
                      std::lround(static_cast<double>(*currentConfig->FirmwareVer) * 10.0) == 13;
    const ModelRules rules = modelRules();
    auto statistics = is13 ? UsbStatisticsCodec::initWithBuf13(block, currentConfig.get(), rules)
                           : UsbStatisticsCodec::initWithBuf(block, currentConfig.get(), rules);
    if (!statistics) return false;
    statistics->config = currentConfig;
    std::vector<DeviceDataRecordPtr> tags = statistics->tagRecords();
    setStatistics(std::move(statistics));
    setTagRecordList(std::move(tags));
    statisticsRead_.store(true);
    return true;
}

// ---- record download ----

bool UsbDevice::readData() {
    beginOperation();
    clearRecordList();
    setReadFailure(std::nullopt);
    if (!statisticsRead_.load()) {
        // The last statistics read failed: the count it left is an earlier read's, and a
        // download by it would pass for the logger's whole recording.
        qWarning() << "usb: no download without the statistics";
        setReadFailure(ReadFailure{-1, 0, localizedString("无法读取记录仪的记录数")});
        return false;
    }
    const DeviceConfigPtr currentConfig = config();
    const DeviceStatisticsPtr currentStatistics = statistics();

    int64_t total = currentStatistics->RecordCount.value_or(0);
    if (isReadShadowData()) total += currentConfig->numberAfterStop.value_or(0);
    const int64_t chunks = (total + kRecordsPerChunk - 1) / kRecordsPerChunk;
    if (chunks <= 0 || total <= 0) return true;
    // A chunk is asked for by the index of its first record, in 16 bits. Chunks beyond that are
    // left out rather than asked for with a wrapped address, which fetches earlier readings.
    const int64_t addressableChunks =
        std::min(chunks, kLastAddressableRecord / kRecordsPerChunk + 1);

    const bool fahrenheit = currentConfig->TempUnits.value_or(0) == 1;
    const bool probeRule = modelRules().probeFaultReading;
    const int interval = currentConfig->Interval.value_or(0);
    const std::optional<QDateTime> startDate = currentStatistics->StartRecordTime
                                                   ? currentStatistics->StartRecordTime
                                                   : currentStatistics->StartTime;
    // The date of the reading before, as UTC milliseconds.
    std::optional<int64_t> previousDate;
    if (startDate && startDate->isValid()) previousDate = startDate->toMSecsSinceEpoch();
    bool first = true;

    // The count comes from the logger: the room made ahead is bounded, a larger read grows.
    constexpr int64_t kReservedAtMost = int64_t{1} << 20;
    reserveReadings(size_t(std::min(total, kReservedAtMost)));

    ReportBuffer request{};
    ReportBuffer reply{};
    std::vector<ReadingRow> batch;
    batch.reserve(kRecordsPerChunk);
    DateHelper::LocalToUtc clock;
    int64_t held = 0;
    // The readings proven to be the logger's own: each chunk whose reply named its request, and
    // every chunk before a check that the line stayed quiet. A failed download keeps only these.
    int64_t proven = 0;
    const auto keepProven = [&] {
        truncateReadings(static_cast<size_t>(proven));
        return proven;
    };
    bool endedByLogger = false;
    for (int64_t chunk = 0; chunk < addressableChunks; ++chunk) {
        if (isCancelRequested()) {
            setReadFailure(ReadFailure{total, keepProven(), localizedString("读取已取消")});
            return false;
        }
        if (chunk > 0 && chunk % kChunksBetweenChecks == 0 && !lineStaysQuiet()) {
            qWarning() << "usb: record download out of step: a reply came that nothing asked for";
            setReadFailure(
                ReadFailure{total, keepProven(), localizedString("记录仪已断开或停止响应")});
            return false;
        }
        if (repliesConfirmed()) proven = held;
        const std::size_t length = HidPacket::initializeReadDataPacket(
            request, static_cast<uint32_t>(chunk * kRecordsPerChunk), kRecordsPerChunk);
        const ExchangeResult result = exchange(std::span(request.data(), length), reply,
                                               HidPacket::Limits{kRecordSize, kRecordsPerChunk});
        if (!result.ok()) {
            warnExchange("record download", static_cast<int>(chunk), result);
            // The readings proven so far stay in RecordList; the read says it is incomplete.
            setReadFailure(
                ReadFailure{total, keepProven(), localizedString("记录仪已断开或停止响应")});
            return false;
        }
        int64_t count = result.reply.count;
        if (count == 0) {
            endedByLogger = true;
            break;
        }
        if (held + count > total) count = total - held;

        batch.clear();
        for (int64_t i = 0; i < count; ++i) {
            const uint8_t* bytes = result.reply.payload.data() + i * kRecordSize;
            ReadingRow reading = ReadingRow::fromPacked(bytes, clock);
            if (reading.hasDate()) {
                applyReadingRules(reading, fahrenheit, probeRule);
            } else {
                // An undecodable reading keeps its place in the series, one interval after the
                // one before (the first one at the start of the recording).
                reading = ReadingRow();
                if (previousDate) {
                    reading.setUtcMsecs(first ? *previousDate
                                              : *previousDate + int64_t{interval} * 1000);
                }
            }
            previousDate =
                reading.hasDate() ? std::optional<int64_t>(reading.utcMsecs()) : std::nullopt;
            first = false;
            batch.push_back(reading);
        }
        appendReadings(batch);
        held += count;
        reportReadDataProgress(total, recordCount());
        if (held >= total) break;
    }
    if (!lineStaysQuiet()) {
        qWarning() << "usb: record download out of step: a reply came that nothing asked for";
        setReadFailure(ReadFailure{total, keepProven(), localizedString("记录仪已断开或停止响应")});
        return false;
    }
    if (held < total && !endedByLogger && addressableChunks < chunks) {
        // What the logger holds beyond the addressable records cannot be asked for yet: what
        // came is kept, and the read says why the rest is missing.
        qWarning() << "usb: the logger holds" << total << "readings; only those up to index"
                   << kLastAddressableRecord << "can be addressed";
        setReadFailure(ReadFailure{
            total, held, localizedString("记录仪的记录超过可寻址的数量，其余记录无法读取")});
    } else if (held < total) {
        // The logger ended the download early: what came is kept, and the read says so.
        setReadFailure(ReadFailure{total, held, localizedString("记录仪提供的数据少于其记录数")});
    }
    Device::readData();
    return true;
}

// ---- configuration write ----

QStringList UsbDevice::lastWriteDifferences() const {
    std::lock_guard lock(configBlockMutex_);
    return lastWriteDifferences_;
}

bool UsbDevice::writeSetting() {
    lastWriteOutcome_.store(WriteOutcome::Failed);
    beginOperation();
    {
        std::lock_guard lock(configBlockMutex_);
        lastWriteDifferences_.clear();
    }
    if (isUnplugged()) return false;
    const UsbTiming pacing = timing();

    // The encoder changes the record it encodes (an off lower limit becomes -L); the change is
    // made on a copy that then replaces the logger's configuration.
    auto encoded = std::make_shared<DeviceConfig>(*config());
    // The encoder writes only the fields whose values changed; every other byte and bit goes
    // back as the logger last sent it.
    std::vector<uint8_t> block = writeBase();
    if (!UsbConfigCodec::toBuf(*encoded, block, hasHumidity())) return false;

    ReportBuffer request{};
    ReportBuffer reply{};
    for (int chunk = 0; chunk < kWriteChunks; ++chunk) {
        const std::size_t offset = static_cast<std::size_t>(chunk) * kConfigChunk;
        HidPacket::initializePacket(request, HidPacket::kWriteConfig, 0,
                                    static_cast<uint32_t>(offset), kConfigChunk,
                                    std::span<const uint8_t>(block).subspan(offset, kConfigChunk));
        // The whole report goes out, the zero bytes after the packet included.
        const ExchangeResult result =
            exchange(request, reply, HidPacket::Limits{0, HidPacket::kReportSize});
        if (!result.ok()) {
            warnExchange("configuration write", chunk, result);
            return false;
        }
        // The logger says it has what it needs; the read-back below tells whether it took it.
        if (result.reply.count == 0) break;
        pauseOnLine(pacing.configWritePause);
    }

    // The apply request goes out as a whole report too. Its reply is not defined, and a logger
    // that leaves the bus to apply sends none: the read-back decides.
    request.fill(0);
    const auto apply = HidPacket::applyRequest();
    std::copy(apply.begin(), apply.end(), request.begin());
    if (!sendReport(request)) {
        qWarning() << "usb: apply request could not be sent";
        return false;
    }
    // Only the apply reply itself is taken here; one that comes later still is dropped by the
    // read-back's first exchange, never taken for its first chunk.
    if (!receiveReply(reply, HidPacket::Limits{0, HidPacket::kReportSize},
                      std::span(request.data(), apply.size()))
             .ok())
        qWarning() << "usb: apply request got no reply";
    // The apply reply is not defined: whatever it was does not count against the read-back,
    // which first waits out a reply the apply may still owe.
    beginOperation();

    std::vector<uint8_t> back(UsbConfigCodec::kBlockSize, 0);
    if (isUnplugged() || !readConfigurationBlock(back)) {
        // Gone only when the transport saw it go: an auto-disconnecting model that stays on the
        // bus and does not answer did not show that it took anything.
        if (isUnplugged()) {
            qInfo() << "usb: settings sent; the logger left the bus before they could be checked";
            // The record's own copy of the block follows what was written, as the write base
            // does: texts the user just replaced are no longer taken for the unreadable ones.
            if (encoded->readBlock.size() >= block.size())
                std::copy(block.begin(), block.end(), encoded->readBlock.begin());
            setConfig(encoded);
            rememberConfigBlock(block);
            lastWriteOutcome_.store(WriteOutcome::SentLoggerLeft);
            return true;
        }
        qWarning() << "usb: the configuration could not be read back after the write";
        return false;
    }
    const auto taken = UsbConfigCodec::initWithBuf(back, hasHumidity());
    if (!taken) return false;
    // Everything the write set is compared, not only the settings a screen shows: the views
    // then show what the logger really holds, whichever way the comparison goes.
    const QStringList differences = UsbConfigCodec::differingSettings(block, back, hasHumidity());
    setConfig(taken);
    rememberConfigBlock(back);
    if (!differences.isEmpty()) {
        qWarning() << "usb: the logger reports other settings than were written:" << differences;
        {
            std::lock_guard lock(configBlockMutex_);
            lastWriteDifferences_ = differences;
        }
        lastWriteOutcome_.store(WriteOutcome::ReadBackDiffers);
        return false;
    }
    lastWriteOutcome_.store(WriteOutcome::Verified);
    return true;
}

// ---- stop ----

bool UsbDevice::stopLogging() {
    lastStopOutcome_.store(WriteOutcome::Failed);
    beginOperation();
    const auto request = HidPacket::stopRequest();
    if (!sendReport(request)) {
        qWarning() << "usb: stop request could not be sent";
        return false;
    }
    ReportBuffer reply{};
    if (!receiveReply(reply, HidPacket::Limits{0, HidPacket::kReportSize}, request).ok())
        qWarning() << "usb: stop request got no reply";
    // The stop reply is not defined either (see the apply request of writeSetting).
    beginOperation();
    // The reply's content is not defined: the logger's own status says whether it stopped.
    std::vector<uint8_t> back(UsbConfigCodec::kBlockSize, 0);
    if (isUnplugged() || !readConfigurationBlock(back)) {
        // The same rule as a configuration write: the request went out and the transport then
        // saw the logger leave, so the stop was sent and is to be checked on reconnection.
        // Still present and silent: nothing was shown to have happened.
        if (!isUnplugged()) return false;
        qInfo() << "usb: stop sent; the logger left the bus before it could be checked";
        lastStopOutcome_.store(WriteOutcome::SentLoggerLeft);
        return true;
    }
    const auto now = UsbConfigCodec::initWithBuf(back, hasHumidity());
    if (!now) return false;
    setConfig(now);
    rememberConfigBlock(back);
    if (now->DeviceStatus.value_or(-1) != kStatusStopped) return false;
    lastStopOutcome_.store(WriteOutcome::Verified);
    return true;
}
