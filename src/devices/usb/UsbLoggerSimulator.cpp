/*
 * Simulates a USB logger over HID reports: receive() takes each host report, counts and optionally
 * records it, and checks its framing. For a well-framed report it works out a chunk number so
 * fault rules can match, then builds replies from the configuration and statistics blocks or the
 * readings, altering or holding them back as the matched fault says. Configuration writes collect
 * in pending_ until a control apply copies them into config_, with the logger-owned ranges kept.
 * All state is guarded by mutex_. Unplugging collects the live links under that lock and signals
 * them only after it is released, and command handlers also run without it.
 */
#include "devices/usb/UsbLoggerSimulator.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "devices/usb/HidPacket.h"

namespace {

// Configuration reads and writes fall into 50-byte chunks for fault matching: address 120 is chunk
// 2.
constexpr std::size_t kConfigChunk = 50;
// Each reading fills 8 payload bytes, and ExcessCount lengthens a record reply by one such unit.
constexpr std::size_t kRecordSize = 8;
constexpr std::size_t kMaxReport = HidPacket::kReportSize;

// Big-endian: the bytes 0x01 0x2C give 300. There is no bounds check, so offset + 1 must lie
// inside bytes.
uint16_t u16(const std::vector<uint8_t>& bytes, std::size_t offset) {
    return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// Pads with zeros or cuts the block down to size.
void sized(std::vector<uint8_t>& block, std::size_t size) {
    block.resize(size, 0);
}

// Packets shorter than the logger commands' 12 bytes exist (the firmware end packet has 8):
// framing, command, sub-command and checksum.
constexpr std::size_t kShortestPacket = 7;

// Only these commands carry address and count fields. Any other command byte gets a running chunk
// number in chunkOf.
bool isLoggerCommand(uint8_t command) {
    return command == HidPacket::kReadRecords || command == HidPacket::kReadConfig ||
           command == HidPacket::kWriteConfig || command == HidPacket::kReadStatistics ||
           command == HidPacket::kControl;
}

// A request is taken only when it is a whole, correctly summed packet, and a logger command
// only with its address and length fields.
bool wellFramed(const std::vector<uint8_t>& request) {
    if (request.size() < kShortestPacket) return false;
    if (request[0] != HidPacket::kMagic0 || request[1] != HidPacket::kMagic1) return false;
    // The length field counts the whole packet, checksum included. Bytes after it, such as report
    // padding, are ignored.
    const std::size_t total = u16(request, 2);
    if (total < kShortestPacket || total > request.size()) return false;
    // A logger command must at least reach the address and count fields, which later code reads
    // without checks.
    if (isLoggerCommand(request[4]) && total < HidPacket::kOverhead) return false;
    // The checksum covers every byte before the checksum byte at total - 1.
    return HidPacket::checksum(std::span(request.data(), total - 1)) == request[total - 1];
}

// Chunk of a statistics offset: 48, 48, 32, then 48 bytes a chunk.
int statisticsChunk(std::size_t offset) {
    // Offset 100 gives chunk 2, and offset 200 gives 3 + 72 / 48 = 4.
    if (offset < 96) return static_cast<int>(offset / 48);
    if (offset < 128) return 2;
    return 3 + static_cast<int>((offset - 128) / 48);
}

}  // namespace

// Both blocks are brought to their fixed sizes here, so later fixed-offset access (status byte,
// read-only ranges) stays in bounds.
UsbLoggerSimulator::UsbLoggerSimulator(std::vector<uint8_t> configBlock,
                                       std::vector<uint8_t> statisticsBlock,
                                       std::vector<Reading> readings)
    : config_(std::move(configBlock)),
      statistics_(std::move(statisticsBlock)),
      readings_(std::move(readings)) {
    sized(config_, kConfigBlockSize);
    sized(statistics_, kStatisticsBlockSize);
}

UsbLoggerSimulator::~UsbLoggerSimulator() = default;

// ---- contents ----

std::vector<uint8_t> UsbLoggerSimulator::configBlock() const {
    std::lock_guard lock(mutex_);
    return config_;
}

// The block is resized before the lock is taken, so the copying runs unlocked.
void UsbLoggerSimulator::setConfigBlock(std::vector<uint8_t> block) {
    sized(block, kConfigBlockSize);
    std::lock_guard lock(mutex_);
    config_ = std::move(block);
}

std::vector<uint8_t> UsbLoggerSimulator::statisticsBlock() const {
    std::lock_guard lock(mutex_);
    return statistics_;
}

void UsbLoggerSimulator::setStatisticsBlock(std::vector<uint8_t> block) {
    sized(block, kStatisticsBlockSize);
    std::lock_guard lock(mutex_);
    statistics_ = std::move(block);
}

std::vector<UsbLoggerSimulator::Reading> UsbLoggerSimulator::readings() const {
    std::lock_guard lock(mutex_);
    return readings_;
}

void UsbLoggerSimulator::setReadings(std::vector<Reading> readings) {
    std::lock_guard lock(mutex_);
    readings_ = std::move(readings);
}

void UsbLoggerSimulator::setUndecodableReadings(std::set<std::size_t> indexes) {
    std::lock_guard lock(mutex_);
    undecodable_ = std::move(indexes);
}

// ---- connections ----

std::unique_ptr<HidTransport> UsbLoggerSimulator::connect() {
    // The link is made before locking. It is simply dropped when the logger is unplugged.
    auto link = std::make_shared<SimulatedHidTransport::Link>();
    {
        std::lock_guard lock(mutex_);
        if (!pluggedIn_) return nullptr;
        // Expired weak pointers from closed connections are pruned, so links_ does not grow
        // without bound.
        std::erase_if(links_, [](const auto& weak) { return weak.expired(); });
        links_.push_back(link);
    }
    // shared_from_this needs the simulator to be owned by a shared_ptr.
    return std::make_unique<SimulatedHidTransport>(shared_from_this(), std::move(link));
}

// Must be called with mutex_ held. It hands the still-live links out so the caller can signal them
// after unlocking.
void UsbLoggerSimulator::unplugLocked(
    std::vector<std::shared_ptr<SimulatedHidTransport::Link>>& links) {
    pluggedIn_ = false;
    for (const auto& weak : links_) {
        if (auto link = weak.lock()) links.push_back(std::move(link));
    }
    links_.clear();
}

void UsbLoggerSimulator::unplug() {
    std::vector<std::shared_ptr<SimulatedHidTransport::Link>> links;
    {
        std::lock_guard lock(mutex_);
        unplugLocked(links);
    }
    // Each link's flag is set under its own mutex before notify_all, so a waiting read wakes and
    // sees it. mutex_ is no longer held here, so the two locks never nest.
    for (const auto& link : links) {
        {
            std::lock_guard lock(link->mutex);
            link->unplugged = true;
        }
        link->arrived.notify_all();
    }
}

// The unplug-after limit and the exchange counter are reset, so counting starts over after
// re-plugging.
void UsbLoggerSimulator::plugIn() {
    std::lock_guard lock(mutex_);
    pluggedIn_ = true;
    unplugAfter_.reset();
    exchanges_ = 0;
}

bool UsbLoggerSimulator::isPluggedIn() const {
    std::lock_guard lock(mutex_);
    return pluggedIn_;
}

// ---- faults ----

void UsbLoggerSimulator::addFault(const FaultRule& rule) {
    std::lock_guard lock(mutex_);
    // remaining starts at times. A value of -1 never reaches 0 and is never decremented, so such a
    // rule strikes on every match.
    faults_.push_back(ActiveFault{rule, rule.times});
}

void UsbLoggerSimulator::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    unplugAfter_.reset();
    undecodable_.clear();
}

void UsbLoggerSimulator::setUnplugAfterExchanges(std::optional<int> exchanges) {
    std::lock_guard lock(mutex_);
    unplugAfter_ = exchanges;
    exchanges_ = 0;
}

void UsbLoggerSimulator::setReplyDelay(std::chrono::microseconds delay) {
    replyDelay_.store(delay.count(), std::memory_order_relaxed);
}

// The first matching rule in the order of addition wins. Rules whose count is used up are skipped.
std::optional<UsbLoggerSimulator::Fault> UsbLoggerSimulator::takeFault(uint8_t command, int chunk) {
    for (auto& active : faults_) {
        if (active.remaining == 0) continue;
        if (active.rule.command != kAnyCommand && active.rule.command != command) continue;
        if (active.rule.chunk != kAnyChunk && active.rule.chunk != chunk) continue;
        if (active.remaining > 0) --active.remaining;
        return active.rule.fault;
    }
    return std::nullopt;
}

// ---- record of the host's requests ----

std::vector<UsbLoggerSimulator::Report> UsbLoggerSimulator::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void UsbLoggerSimulator::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// Switching recording off also discards what was recorded.
void UsbLoggerSimulator::setKeepRequests(bool keep) {
    std::lock_guard lock(mutex_);
    keepRequests_ = keep;
    if (!keep) requests_.clear();
}

int UsbLoggerSimulator::exchangeCount() const {
    std::lock_guard lock(mutex_);
    return exchanges_;
}

int UsbLoggerSimulator::badRequestCount() const {
    std::lock_guard lock(mutex_);
    return badRequests_;
}

int UsbLoggerSimulator::applyCount() const {
    std::lock_guard lock(mutex_);
    return applies_;
}

int UsbLoggerSimulator::stopCount() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

bool UsbLoggerSimulator::isStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::vector<uint8_t> UsbLoggerSimulator::pendingConfig() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

// An empty handler removes any handler for the command.
void UsbLoggerSimulator::setCommandHandler(uint8_t command, CommandHandler handler) {
    std::lock_guard lock(mutex_);
    if (handler) {
        handlers_[command] = std::move(handler);
    } else {
        handlers_.erase(command);
    }
}

// ---- replies ----

UsbLoggerSimulator::Report UsbLoggerSimulator::makeReply(uint8_t command, uint8_t subCommand,
                                                         uint16_t address, uint16_t count,
                                                         std::span<const uint8_t> payload) {
    // The reply is sized for the header, payload and checksum before initializePacket fills it.
    Report reply(HidPacket::kOverhead + payload.size(), 0);
    HidPacket::initializePacket(reply, command, subCommand, address, count, payload);
    return reply;
}

std::vector<UsbLoggerSimulator::Report> UsbLoggerSimulator::handleOtherCommand(const Report&) {
    return {};
}

UsbLoggerSimulator::Outcome UsbLoggerSimulator::receive(std::span<const uint8_t> report) {
    // Waited out without the lock, so that an unplug meanwhile is not held up.
    if (const auto delay = replyDelay_.load(std::memory_order_relaxed); delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
    Outcome outcome;
    // The request is copied so it can be recorded and passed to a handler after the lock is
    // released.
    const Report request(report.begin(), report.end());
    std::vector<std::shared_ptr<SimulatedHidTransport::Link>> unplugged;
    CommandHandler handler;
    {
        std::lock_guard lock(mutex_);
        // While unplugged the write fails: accepted stays false and no replies are given.
        if (!pluggedIn_) return outcome;
        // With a limit of 3, three requests are taken and the fourth unplugs the logger. That
        // request is not counted and its write fails.
        if (unplugAfter_ && exchanges_ >= *unplugAfter_) {
            unplugLocked(unplugged);
        } else {
            ++exchanges_;
            if (keepRequests_) requests_.push_back(request);
            // A badly framed request still counts as an exchange and is still recorded.
            if (!wellFramed(request)) {
                ++badRequests_;
                outcome.accepted = true;  // sent, but a logger ignores it
                return outcome;
            }
            const uint8_t command = request[4];
            std::size_t recordIndex = 0;
            // chunkOf also advances commandCounts_ for commands without an address, so it runs
            // once per well-framed request even when no rules exist.
            const int chunk = chunkOf(request, &recordIndex);
            const std::optional<Fault> fault = takeFault(command, chunk);
            // A failed write neither flushes late_ nor consumes it. The held replies wait for the
            // next accepted request.
            if (fault == Fault::WriteFails) return outcome;
            outcome.accepted = true;
            // Replies held back from the request before arrive now, ahead of this one's.
            outcome.replies = std::exchange(late_, {});
            // NoReply still delivers any held-back replies from the previous request.
            if (fault == Fault::NoReply) return outcome;
            if (const auto found = handlers_.find(command); found != handlers_.end()) {
                // Because the handler runs without the lock, it may call this simulator's methods.
                // Its replies are not altered by faults.
                handler = found->second;  // called below, without the lock
            } else {
                std::vector<Report> replies = answer(request, recordIndex);
                // The replies are emptied here, so the fault below is never applied to a held-back
                // reply.
                if (fault == Fault::LateReply) {
                    late_ = std::move(replies);
                    replies.clear();
                }
                if (fault && !replies.empty()) {
                    // The fault is applied to the one reply a logger command gets.
                    Report& reply = replies.front();
                    // The count the host asked for, from request bytes 9 and 10.
                    const uint16_t asked = u16(request, 9);
                    const std::size_t unit = command == HidPacket::kReadRecords ? kRecordSize : 1;
                    std::span<const uint8_t> source;
                    // Only the block reads get a source. Record and other replies get an empty
                    // span.
                    if (command == HidPacket::kReadConfig) source = config_;
                    if (command == HidPacket::kReadStatistics) source = statistics_;
                    applyFault(*fault, reply, asked, unit, source);
                }
                for (Report& reply : replies) outcome.replies.push_back(std::move(reply));
                // The resolved index is remembered even when the reply was faulted or held back,
                // so the next record address resolves near it.
                if (command == HidPacket::kReadRecords) lastRecordIndex_ = recordIndex;
            }
        }
    }
    for (const auto& link : unplugged) {
        {
            std::lock_guard lock(link->mutex);
            link->unplugged = true;
        }
        link->arrived.notify_all();
    }
    if (handler) {
        // Handler replies come after any late replies already in outcome.
        for (Report& reply : handler(request)) outcome.replies.push_back(std::move(reply));
    }
    return outcome;
}

// Example: with last = 65532 and address 2, page is 0, so the candidates are 2, 65538 and 131074.
// 65538 is nearest (distance 6) and is chosen.
std::size_t UsbLoggerSimulator::resolveRecordIndex(std::size_t address) const {
    // Record indexes travel modulo 65536. A download starts at 0 (index 0 is the only multiple
    // of six below 196,608 that goes out as 0); later requests take the index with these low
    // bits that lies nearest to the last one served, as a download moves forward in steps of six.
    if (address == 0) return 0;
    const std::size_t last = lastRecordIndex_;
    const auto distance = [last](std::size_t i) { return i > last ? i - last : last - i; };
    const std::size_t page = last >> 16;
    std::size_t best = address;
    // The pages below, at and above the last index are tried. On page 0 the loop starts at 0 and
    // not at -1.
    for (std::size_t k = page > 0 ? page - 1 : 0; k <= page + 1; ++k) {
        const std::size_t candidate = (k << 16) + address;
        if (distance(candidate) < distance(best)) best = candidate;
    }
    return best;
}

int UsbLoggerSimulator::chunkOf(const Report& request, std::size_t* recordIndex) {
    const uint8_t command = request[4];
    // The count for each command starts at 0, so its first request is chunk 0, its second chunk 1,
    // and so on.
    if (!isLoggerCommand(command)) return commandCounts_[command]++;
    const std::size_t address = u16(request, 7);
    switch (command) {
        case HidPacket::kReadConfig:
        case HidPacket::kWriteConfig:
            return static_cast<int>(address / kConfigChunk);
        case HidPacket::kReadStatistics:
            return statisticsChunk(address);
        case HidPacket::kReadRecords:
            *recordIndex = resolveRecordIndex(address);
            // Index 65538 is chunk 65538 / 6 = 10923.
            return static_cast<int>(*recordIndex / kRecordsPerReply);
        // kControl requests land here, so they too get running chunk numbers.
        default:
            return commandCounts_[command]++;
    }
}

std::vector<UsbLoggerSimulator::Report> UsbLoggerSimulator::answer(const Report& request,
                                                                   std::size_t recordIndex) {
    switch (request[4]) {
        case HidPacket::kReadConfig:
            return readBlock(request, config_);
        case HidPacket::kReadStatistics:
            return readBlock(request, statistics_);
        case HidPacket::kReadRecords:
            return readRecords(request, recordIndex);
        case HidPacket::kWriteConfig:
            return writeConfig(request);
        case HidPacket::kControl:
            return control(request);
        default:
            return handleOtherCommand(request);
    }
}

std::vector<UsbLoggerSimulator::Report> UsbLoggerSimulator::readBlock(
    const Report& request, const std::vector<uint8_t>& block) {
    // The count is clipped to the amount asked, the bytes left in the block and the largest
    // payload. An address past the end gives count 0 and an empty payload.
    const std::size_t address = u16(request, 7);
    const std::size_t asked = u16(request, 9);
    std::size_t count = 0;
    if (address < block.size()) {
        count = std::min({asked, block.size() - address, HidPacket::kMaxPayload});
    }
    const std::span<const uint8_t> payload(block.data() + std::min(address, block.size()), count);
    return {makeReply(request[4], request[5], static_cast<uint16_t>(address),
                      static_cast<uint16_t>(count), payload)};
}

std::vector<UsbLoggerSimulator::Report> UsbLoggerSimulator::readRecords(const Report& request,
                                                                        std::size_t firstIndex) {
    // At most six records go into one reply, whatever the host asks for.
    const std::size_t asked =
        std::min<std::size_t>(u16(request, 9), static_cast<std::size_t>(kRecordsPerReply));
    // A first index at or past the end yields a reply with no records.
    const std::size_t available = firstIndex < readings_.size() ? readings_.size() - firstIndex : 0;
    const std::size_t count = std::min(asked, available);
    // The payload is zero-filled, so skipped undecodable records stay eight zero bytes.
    std::vector<uint8_t> payload(count * kRecordSize, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t index = firstIndex + i;
        if (undecodable_.count(index)) continue;  // eight zero bytes: no valid date
        std::copy(readings_[index].begin(), readings_[index].end(),
                  payload.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize));
    }
    // The reply echoes the request's 16-bit address field, not the resolved index.
    return {makeReply(HidPacket::kReadRecords, request[5], u16(request, 7),
                      static_cast<uint16_t>(count), payload)};
}

std::vector<UsbLoggerSimulator::Report> UsbLoggerSimulator::writeConfig(const Report& request) {
    const std::size_t address = u16(request, 7);
    const std::size_t length = u16(request, 9);
    // wellFramed guarantees the length is at least kOverhead for this command, so this subtraction
    // cannot wrap.
    const std::size_t carried = u16(request, 2) - HidPacket::kOverhead;
    uint16_t taken = 0;
    // The data must really be in the packet and lie within the first 300 bytes. Address 280 with
    // length 30 reaches 310 and is refused with a count of 0.
    if (length > 0 && length <= carried && address + length <= kConfigWriteSize) {
        // The first write seeds pending_ from the current configuration, so later partial writes
        // keep the bytes they do not touch.
        if (pending_.empty()) pending_.assign(config_.begin(), config_.begin() + kConfigWriteSize);
        std::copy_n(request.begin() + HidPacket::kHeaderSize, length,
                    pending_.begin() + static_cast<std::ptrdiff_t>(address));
        taken = static_cast<uint16_t>(length);
    }
    return {makeReply(HidPacket::kWriteConfig, request[5], static_cast<uint16_t>(address), taken)};
}

// A byte of 0x85 with status 9 becomes 0x89.
void UsbLoggerSimulator::setStatus(int status) {
    // The state code sits in the low bits of the status byte; the other bits are options.
    config_[kStatusByte] = static_cast<uint8_t>((config_[kStatusByte] & 0xF0) | (status & 0x0F));
}

// A byte of 0xFF with reason 2 becomes 0xFA.
void UsbLoggerSimulator::setStopReason(int reason) {
    // The stop reason sits in the low three bits of the display byte.
    config_[kDisplayByte] = static_cast<uint8_t>((config_[kDisplayByte] & 0xF8) | (reason & 0x07));
}

std::vector<UsbLoggerSimulator::Report> UsbLoggerSimulator::control(const Report& request) {
    switch (request[5]) {
        case HidPacket::kControlApply:
            if (!pending_.empty()) {
                // A logger keeps what only it may change: model code and serial number, the
                // properties, firmware and protocol bytes, and its own state. The capacity is
                // written: a recording period is the number of readings to keep.
                const std::vector<uint8_t> before = config_;
                // pending_ is 300 bytes long, so only that prefix is replaced. Bytes 300 to 449
                // keep their values.
                std::copy(pending_.begin(), pending_.end(), config_.begin());
                pending_.clear();
                for (const auto& [offset, size] : kReadOnlyRanges) {
                    std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(offset), size,
                                config_.begin() + static_cast<std::ptrdiff_t>(offset));
                }
                // The logger keeps the low five property bits. The top three bits, the options,
                // come from the write.
                config_[kPropertiesByte] = static_cast<uint8_t>((config_[kPropertiesByte] & 0xE0) |
                                                                (before[kPropertiesByte] & 0x1F));
                // The state code is the logger's; the other bits of its byte are options.
                config_[kStatusByte] = static_cast<uint8_t>((config_[kStatusByte] & 0xF0) |
                                                            (before[kStatusByte] & 0x0F));
                if (stopped_) {
                    // A stopped logger that takes a configuration (a quick reset) is configured
                    // again and waits for its next start.
                    stopped_ = false;
                    setStatus(kStatusConfigured);
                    setStopReason(kStopReasonNone);
                }
            }
            // An apply with nothing pending is still counted and answered.
            ++applies_;
            return {makeReply(HidPacket::kControl, HidPacket::kControlApply, 0, 0)};
        case HidPacket::kControlStop:
            stopped_ = true;
            setStatus(kStatusStopped);
            // A logger stopped by the program says so: its stop reason is "software stop".
            setStopReason(kStopReasonSoftware);
            ++stops_;
            return {makeReply(HidPacket::kControl, HidPacket::kControlStop, 0, 0)};
        default:
            // An unknown control sub-command is treated like an unknown command.
            return handleOtherCommand(request);
    }
}

void UsbLoggerSimulator::applyFault(Fault fault, Report& reply, uint16_t asked, std::size_t unit,
                                    std::span<const uint8_t> source) const {
    const uint8_t command = reply[4];
    const uint8_t subCommand = reply[5];
    const uint16_t address = u16(reply, 7);
    switch (fault) {
        case Fault::BadChecksum:
            // The uint8_t cast wraps the value, so 0xFF becomes 0x00.
            reply.back() = static_cast<uint8_t>(reply.back() + 1);
            break;
        case Fault::ZeroCount:
            reply = makeReply(command, subCommand, address, 0);
            break;
        case Fault::OverlongReply: {
            // More bytes than one report carries, summed correctly over all of them.
            reply.pop_back();
            reply.resize(kMaxReport + 8, 0xA5);
            reply[2] = 0;
            reply[3] = static_cast<uint8_t>(reply.size() + 1);
            reply.push_back(HidPacket::checksum(reply));
            break;
        }
        case Fault::ExcessCount: {
            // Byte blocks are refilled from the source at the address, with zeros past its end.
            // For the configuration, address 440 with 10 asked gives a count of 11: bytes 440-449
            // plus one zero. For records, one zero record is added when it fits. The count field
            // says asked + 1 either way.
            const std::size_t count = static_cast<std::size_t>(asked) + 1;
            std::vector<uint8_t> payload(reply.begin() + HidPacket::kHeaderSize, reply.end() - 1);
            if (unit == 1) {
                payload.assign(std::min(count, HidPacket::kMaxPayload), 0);
                for (std::size_t i = 0; i < payload.size() && address + i < source.size(); ++i) {
                    payload[i] = source[address + i];
                }
            } else if (payload.size() + unit <= HidPacket::kMaxPayload) {
                payload.resize(payload.size() + unit, 0);
            }
            reply = makeReply(command, subCommand, address, static_cast<uint16_t>(count), payload);
            break;
        }
        case Fault::AnonymousHeader: {
            // Only the length and the count say what it is.
            std::vector<uint8_t> payload(reply.begin() + HidPacket::kHeaderSize, reply.end() - 1);
            reply = makeReply(0, 0, 0, u16(reply, 9), payload);
            break;
        }
        case Fault::NoReply:
        case Fault::WriteFails:
        case Fault::LateReply:
            break;  // handled before a reply is made
    }
}
