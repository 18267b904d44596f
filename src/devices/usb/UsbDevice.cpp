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
#include "devices/usb/RecordContinuity.h"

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
            return "no reply in time, asked again or not";
        case UsbDevice::ExchangeStatus::ReadFailed:
            return "reply could not be read";
        case UsbDevice::ExchangeStatus::BadReply:
            return "bad reply";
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
    std::lock_guard lock(ioMutex_);
    if (!transport_ || isUnplugged() || report.empty()) return false;
    // A report that came before this request went out cannot be its reply, the logger answering
    // in order: a late reply, a copy, an acknowledgement nobody waits for. It is dropped.
    ReportBuffer stale;
    for (int i = 0; i < kMaxStaleReports; ++i) {
        const int32_t count = transport_->read(stale.data(), stale.size(), 0);
        if (count <= 0) break;
    }
    const int32_t written = transport_->write(report.data(), report.size());
    if (written < static_cast<int32_t>(report.size())) {
        noteTransportState();
        return false;
    }
    return true;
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

UsbReplyLedger::Request UsbDevice::requestKey(std::span<const uint8_t> request) {
    if (request.size() < HidPacket::kHeaderSize) return {};
    return UsbReplyLedger::Request{request[4], request[5],
                                   static_cast<uint16_t>((request[7] << 8) | request[8])};
}

UsbDevice::Verdict UsbDevice::judge(std::span<const uint8_t> bytes,
                                    std::span<const uint8_t> request,
                                    const Expectation& expectation,
                                    const std::vector<std::vector<uint8_t>>& earlier) const {
    // Not a logger's packet at all: whatever the awaited reply is, this is not it.
    const HidPacket::Reply framed = HidPacket::parseReply(bytes, HidPacket::Limits{0, 0xFFFF});
    if (!framed.ok()) return Verdict::NotAReply;
    const bool echoes = echoes_.load();
    const bool control = expectation.kind == ReplyKind::Control;
    // The replies to apply and stop are not defined beyond their command.
    if (namesAnotherRequest(framed, request, echoes && !control)) return Verdict::NotAReply;
    // A logger that names its replies never sends a reply with a header of zeros: such a
    // report is a copy or a stray, never the reply awaited.
    if (framed.command == 0 && (echoes || namesCommand_.load())) return Verdict::NotAReply;
    const HidPacket::Reply checked = HidPacket::parseReply(bytes, expectation.limits);
    const bool named = echoes && answers(framed, request);
    // The logger's own reply that breaks the rules fails the exchange; an unnamed one may be a
    // stray, and the reply may still come.
    if (!checked.ok()) return named ? Verdict::Refused : Verdict::NotAReply;
    if (control || expectation.kind == ReplyKind::Write) return Verdict::Take;
    // Readings are held to their place in the series even when named: a late copy of the same
    // request's reply from an earlier read names it too, with fewer readings than there are now.
    if (named && expectation.kind != ReplyKind::Records) return Verdict::Take;

    // Named by nothing but its content: the logger's answer is the same to the same request, a
    // copy is the same as the reply it copies.
    const std::span<const uint8_t> content = UsbReplyLedger::contentOf(bytes);
    const bool sameAsAnother = ledger_.sameAsAnother(requestKey(request), content);
    const bool records = expectation.kind == ReplyKind::Records;
    // Asked again after a settled line, the logger answered as it did before: that is its
    // answer. Never for readings the same as another chunk's: two chunks of one recording
    // differ by their dates.
    const bool agrees = std::any_of(earlier.begin(), earlier.end(), [&](const auto& before) {
        return std::equal(before.begin(), before.end(), content.begin(), content.end());
    });
    if (agrees && !(records && sameAsAnother)) return Verdict::Take;
    if (sameAsAnother && !named) return records ? Verdict::SetAside : Verdict::TakeIfAlone;
    // A block chunk whose header is the request's own is held to no more than its count, even
    // before the logger has shown that it echoes: nothing but a copy of the same chunk's reply
    // has that header, and a copy is told by its content above.
    const bool ownHeader = named || (expectation.kind == ReplyKind::Block && framed.command != 0 &&
                                     answers(framed, request));
    if (expectation.fits && !expectation.fits(checked, ownHeader)) return Verdict::SetAside;
    return Verdict::Take;
}

void UsbDevice::learnFrom(const HidPacket::Reply& reply, std::span<const uint8_t> request) {
    if (request.size() < HidPacket::kHeaderSize || reply.command == 0) return;
    if (reply.command != request[4]) return;
    namesCommand_.store(true);
    // A logger that puts a request's own address in its reply echoes the header: from then on
    // a reply naming another sub-command or address is another request's.
    const auto address = static_cast<uint16_t>((request[7] << 8) | request[8]);
    if (address != 0 && answers(reply, request)) echoes_.store(true);
}

UsbDevice::ExchangeResult UsbDevice::listen(std::span<const uint8_t> request, ReportBuffer& buffer,
                                            const Expectation& expectation, Listening how,
                                            const std::vector<std::vector<uint8_t>>& earlier,
                                            std::vector<std::vector<uint8_t>>& setAside,
                                            HidTransport::Clock::time_point askedAt) {
    const UsbTiming pacing = timing();
    using Clock = HidTransport::Clock;
    // A logger that lately answers slower than the time limit is given as long as it takes.
    const auto span = settleWindow(pacing);
    Clock::time_point deadline = lineNow() + span;
    // Replies the same as another request's, held until the line shows nothing better. Two that
    // differ leave it open which one is the reply: neither is taken.
    std::optional<ReportBuffer> held;
    std::size_t heldSize = 0;
    Clock::time_point heldAt{};
    bool heldTwoKinds = false;
    ExchangeResult result;

    const auto take = [&](const ReportBuffer& report, std::size_t size, Clock::time_point came) {
        if (&report != &buffer) std::copy(report.begin(), report.end(), buffer.begin());
        const std::span<const uint8_t> bytes(buffer.data(), size);
        result.reply = HidPacket::parseReply(bytes, expectation.limits);
        result.status = ExchangeStatus::Ok;
        const HidPacket::Reply framed = HidPacket::parseReply(bytes, HidPacket::Limits{0, 0xFFFF});
        result.headerMatched = framed.command != 0 && answers(framed, request);
        if (expectation.kind != ReplyKind::Control) learnFrom(framed, request);
        {
            std::lock_guard lock(ioMutex_);
            ledger_.replied(requestKey(request));
        }
        // Only what is read is held against copies: the answer to a written chunk may carry the
        // very bytes the configuration read then brings.
        if (expectation.kind == ReplyKind::Block || expectation.kind == ReplyKind::Records) {
            std::lock_guard lock(ioMutex_);
            const auto latency =
                std::chrono::duration_cast<std::chrono::milliseconds>(came - askedAt);
            ledger_.taken(requestKey(request), UsbReplyLedger::contentOf(bytes), latency);
        }
        return result;
    };

    for (int reports = 0; reports < kMaxReportsPerWait;) {
        // A reply the same as another's is taken once the logger has had time to send a
        // different one: half as long again as its slowest recent reply, whatever the time
        // limit; and once the line stayed quiet a moment after it.
        Clock::time_point heldDue{};
        if (held) {
            const std::chrono::milliseconds longest = [&] {
                std::lock_guard lock(ioMutex_);
                return ledger_.slowest();
            }();
            const auto wait = std::min<std::chrono::milliseconds>(
                longest + longest / 2 + pacing.quietMargin, pacing.replyTimeout * 3);
            heldDue = std::max(askedAt + wait, heldAt + pacing.quietMargin);
        }
        const Clock::time_point until = held ? heldDue : deadline;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - lineNow());
        ReportBuffer report{};
        const int32_t count =
            left.count() > 0 ? receiveReport(report, static_cast<int>(left.count())) : 0;
        if (count == 0) {
            const auto now = lineNow();
            if (held && now >= heldDue) {
                if (!heldTwoKinds) {
                    result.alone = true;
                    return take(*held, heldSize, heldAt);
                }
                result.status = ExchangeStatus::NoReply;
                return result;
            }
            if (!held && now >= deadline) {
                result.status = ExchangeStatus::NoReply;
                return result;
            }
            continue;
        }
        if (count < 0) {
            result.status =
                isUnplugged() ? ExchangeStatus::NotConnected : ExchangeStatus::ReadFailed;
            return result;
        }
        ++reports;
        const std::size_t size =
            std::min<std::size_t>(static_cast<std::size_t>(count), report.size());
        const std::span<const uint8_t> bytes(report.data(), size);
        if (how == Listening::UntilQuiet) deadline = lineNow() + span;
        const bool owed = [&] {
            const HidPacket::Reply framed =
                HidPacket::parseReply(bytes, HidPacket::Limits{0, 0xFFFF});
            if (!framed.ok() || namesAnotherRequest(framed, request, false)) return false;
            std::lock_guard lock(ioMutex_);
            return ledger_.settleOwed(UsbReplyLedger::contentOf(bytes));
        }();
        // An earlier request asked twice answers twice: the answer it still owed is dropped.
        if (owed) continue;
        Verdict verdict = judge(bytes, request, expectation, earlier);
        // While the line settles only the late reply itself is taken: one the same as another
        // request's is left for the asking again to confirm.
        if (verdict == Verdict::TakeIfAlone && how == Listening::UntilQuiet)
            verdict = Verdict::SetAside;
        switch (verdict) {
            case Verdict::NotAReply:
                qInfo("usb: a report that is not the reply awaited (command %02x) was dropped",
                      unsigned(bytes.size() > 4 ? bytes[4] : 0));
                break;
            case Verdict::SetAside: {
                const auto content = UsbReplyLedger::contentOf(bytes);
                setAside.emplace_back(content.begin(), content.end());
                break;
            }
            case Verdict::TakeIfAlone: {
                const auto content = UsbReplyLedger::contentOf(bytes);
                if (held) {
                    const auto before =
                        UsbReplyLedger::contentOf(std::span(held->data(), heldSize));
                    if (!std::equal(before.begin(), before.end(), content.begin(), content.end()))
                        heldTwoKinds = true;
                }
                // Whichever it is, asked again the logger answers the same.
                setAside.emplace_back(content.begin(), content.end());
                held = report;
                heldSize = size;
                heldAt = lineNow();
                break;
            }
            case Verdict::Refused:
                std::copy(report.begin(), report.end(), buffer.begin());
                result.reply =
                    HidPacket::parseReply(std::span(buffer.data(), size), expectation.limits);
                result.status = ExchangeStatus::BadReply;
                return result;
            case Verdict::Take:
                return take(report, size, lineNow());
        }
    }
    qWarning() << "usb: the line never fell quiet";
    result.status = ExchangeStatus::NoReply;
    return result;
}

std::chrono::milliseconds UsbDevice::copyWindow(const UsbTiming& pacing) {
    // A reply may come later than its time limit and the settling after it, and a copy of it
    // later still.
    return pacing.replyTimeout * 4;
}

std::chrono::milliseconds UsbDevice::settleWindow(const UsbTiming& pacing) const {
    // Quiet for as long as a reply may take, or as this logger's replies lately take when that
    // is longer: nothing the logger owes is then on its way.
    std::lock_guard lock(ioMutex_);
    return std::max(pacing.replyTimeout,
                    ledger_.quietWindow(pacing.replyTimeout * 3, pacing.quietMargin));
}

UsbDevice::ExchangeResult UsbDevice::settled(const ExchangeResult& result, int sent,
                                             std::span<const uint8_t> request,
                                             const ReportBuffer& buffer) {
    if (result.ok() && sent > 1) {
        const auto total = static_cast<std::size_t>((buffer[2] << 8) | buffer[3]);
        const std::span<const uint8_t> bytes(buffer.data(),
                                             std::min<std::size_t>(total, buffer.size()));
        std::lock_guard lock(ioMutex_);
        ledger_.owe(requestKey(request), UsbReplyLedger::contentOf(bytes), sent - 1);
    }
    return result;
}

UsbDevice::ExchangeResult UsbDevice::ask(std::span<const uint8_t> request, ReportBuffer& buffer,
                                         const Expectation& expectation) {
    // Apply and stop are sent once: their replies are not defined, and what the logger did is
    // read back afterwards.
    const int asks = expectation.kind == ReplyKind::Control ? 1 : kAsks;
    std::vector<std::vector<uint8_t>> earlier;
    std::vector<std::vector<uint8_t>> setAside;
    ExchangeResult result;
    HidTransport::Clock::time_point askedAt{};
    for (int attempt = 0; attempt < asks; ++attempt) {
        if (attempt > 0) {
            // The reply may only be late: until the line has settled it is still taken. Then
            // nothing is on its way, and the request is asked again.
            result = listen(request, buffer, expectation, Listening::UntilQuiet, earlier, setAside,
                            askedAt);
            if (result.status != ExchangeStatus::NoReply)
                return settled(result, attempt, request, buffer);
            earlier.insert(earlier.end(), setAside.begin(), setAside.end());
            setAside.clear();
            qWarning("usb: request %02x/%02x at %u asked again", unsigned(request[4]),
                     unsigned(request[5]),
                     request.size() >= HidPacket::kHeaderSize
                         ? unsigned((request[7] << 8) | request[8])
                         : 0u);
        }
        if (!sendReport(request)) {
            result = ExchangeResult{};
            result.status = isUnplugged() || !hasTransport() ? ExchangeStatus::NotConnected
                                                             : ExchangeStatus::WriteFailed;
            return result;
        }
        {
            const auto now = lineNow();
            std::lock_guard lock(ioMutex_);
            ledger_.asked(requestKey(request), now);
        }
        // The reply is timed from the end of our own pause: it measures the logger, not us.
        pauseOnLine(expectation.pauseAfterSend);
        askedAt = lineNow();
        result = listen(request, buffer, expectation, Listening::UntilDeadline, earlier, setAside,
                        askedAt);
        if (result.status != ExchangeStatus::NoReply)
            return settled(result, attempt + 1, request, buffer);
    }
    if (asks > 1) {
        // The last answer too is taken while the line settles, and what it repeats of an earlier
        // one agrees with it.
        earlier.insert(earlier.end(), setAside.begin(), setAside.end());
        setAside.clear();
        result =
            listen(request, buffer, expectation, Listening::UntilQuiet, earlier, setAside, askedAt);
        if (result.status != ExchangeStatus::NoReply) return settled(result, asks, request, buffer);
    }
    return result;
}

UsbDevice::ExchangeResult UsbDevice::exchange(std::span<const uint8_t> request,
                                              ReportBuffer& buffer,
                                              const HidPacket::Limits& limits) {
    Expectation expectation;
    expectation.limits = limits;
    expectation.kind = ReplyKind::Write;
    return ask(request, buffer, expectation);
}

bool UsbDevice::awaitControlReply(std::span<const uint8_t> request, ReportBuffer& buffer) {
    // The reply to apply and stop is not defined beyond its command, and a logger that leaves
    // the bus to act sends none: one report of that command (or, from a logger that does not
    // name its replies, any report) is taken, so that it cannot pass for the next request's
    // reply; none is not waited out further. The read-back that follows decides.
    Expectation expectation;
    expectation.limits = HidPacket::Limits{0, HidPacket::kReportSize};
    expectation.kind = ReplyKind::Control;
    std::vector<std::vector<uint8_t>> none;
    std::vector<std::vector<uint8_t>> setAside;
    return listen(request, buffer, expectation, Listening::UntilDeadline, none, setAside, lineNow())
        .ok();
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

// ---- block reads ----

bool UsbDevice::readBlockOnce(const BlockRead& read, std::span<uint8_t> block, bool& proven,
                              bool& alone) {
    const UsbTiming pacing = timing();
    std::size_t offset = 0;
    proven = true;
    alone = false;
    ReportBuffer request{};
    ReportBuffer reply{};
    for (int chunk = 0; chunk < read.chunks && offset < block.size(); ++chunk) {
        const std::size_t room = block.size() - offset;
        const auto asked = static_cast<uint16_t>(std::min(read.chunkSize(chunk), room));
        const std::size_t length = HidPacket::initializePacket(
            request, read.command, 0, static_cast<uint32_t>(offset), asked);
        if (read.paced) pauseOnLine(pacing.statisticsPause);
        // A late copy of an earlier read's reply to this chunk names it as well as the logger's
        // answer now, and the block may have changed since: such a chunk proves nothing alone.
        {
            const auto now = lineNow();
            std::lock_guard lock(ioMutex_);
            if (ledger_.askedLately(requestKey(std::span(request.data(), length)), now,
                                    copyWindow(pacing)))
                proven = false;
        }
        Expectation expectation;
        expectation.limits = HidPacket::Limits{1, room};
        expectation.kind = ReplyKind::Block;
        expectation.pauseAfterSend =
            read.paced ? pacing.statisticsPause : std::chrono::microseconds{0};
        // Named by nothing, a chunk is the logger's whole answer to what was asked: a report
        // of another count (nothing, one byte) may be a stray or another request's reply; the
        // logger's own is given again when asked again.
        expectation.fits = [asked](const HidPacket::Reply& r, bool ownHeader) {
            return ownHeader ? r.count > 0 : r.count == asked;
        };
        const ExchangeResult result = ask(std::span(request.data(), length), reply, expectation);
        if (!result.ok()) {
            warnExchange(read.what, chunk, result);
            return false;
        }
        lastReadAnswered_.store(true);
        proven = proven && result.headerMatched;
        alone = alone || result.alone;
        if (result.reply.count == 0) break;
        std::copy(result.reply.payload.begin(), result.reply.payload.end(),
                  block.begin() + static_cast<std::ptrdiff_t>(offset));
        offset += result.reply.count;
        if (read.paced) pauseOnLine(pacing.statisticsPause);
    }
    // A block cut short would decode into made-up values: settings of zeros, which a later write
    // would put on the logger, or a summary of 0 readings for a logger that holds some.
    if (offset < block.size()) {
        qWarning() << "usb:" << read.what << "ended after" << offset << "of" << block.size()
                   << "bytes";
        return false;
    }
    // Every chunk named its request, from a logger known to echo requests: nothing else could
    // have been taken for it.
    proven = proven && echoes_.load();
    return true;
}

bool UsbDevice::readBlock(const BlockRead& read, std::span<uint8_t> block) {
    lastReadAnswered_.store(false);
    // A logger that does not name its replies is read until two readings of the block agree: a
    // stray report taken for a chunk, or a copy, would have to strike the same chunk the same
    // way twice. A chunk taken only because nothing else came (the same as another chunk, as
    // blocks of zeros are) may have been a copy whose reply was late: readings with such chunks
    // must agree three times.
    struct Reading {
        std::vector<uint8_t> bytes;
        bool alone = false;
    };
    std::vector<Reading> readings;
    for (int pass = 0; pass < kBlockPasses; ++pass) {
        Reading got{std::vector<uint8_t>(block.size(), 0), false};
        bool proven = false;
        if (!readBlockOnce(read, got.bytes, proven, got.alone)) return false;
        int same = 0;
        bool firmPair = false;
        for (const Reading& before : readings) {
            if (before.bytes != got.bytes) continue;
            ++same;
            firmPair = firmPair || (!before.alone && !got.alone);
        }
        if (proven || firmPair || same >= 2) {
            std::copy(got.bytes.begin(), got.bytes.end(), block.begin());
            return true;
        }
        readings.push_back(std::move(got));
    }
    qWarning() << "usb:" << read.what << "gave another block at every reading";
    return false;
}

bool UsbDevice::readConfigurationBlock(std::span<uint8_t> block) {
    BlockRead read;
    read.command = HidPacket::kReadConfig;
    read.chunks = kConfigChunks;
    read.chunkSize = [](int) { return kConfigChunk; };
    read.what = "configuration read";
    return readBlock(read, block);
}

bool UsbDevice::readStatisticsBlock(std::span<uint8_t> block) {
    BlockRead read;
    read.command = HidPacket::kReadStatistics;
    read.chunks = kStatisticsChunks;
    read.chunkSize = [](int chunk) {
        return chunk == 2 ? kStatisticsShortChunk : kStatisticsChunk;
    };
    read.paced = true;
    read.what = "statistics read";
    return readBlock(read, block);
}

// ---- configuration read ----

bool UsbDevice::readSetting() {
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

bool UsbDevice::readStatistics() {
    // Until the block is read, an earlier count no longer says what the logger holds.
    statisticsRead_.store(false);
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
    // Where the logger's clock puts the first reading, which the first chunk must start from.
    std::optional<int64_t> firstReading;
    if (currentStatistics->StartRecordTime && currentStatistics->StartRecordTime->isValid()) {
        const QDate d = currentStatistics->StartRecordTime->date();
        const QTime t = currentStatistics->StartRecordTime->time();
        firstReading = RecordContinuity::clockSeconds(d.year(), d.month(), d.day(), t.hour(),
                                                      t.minute(), t.second());
    }
    RecordContinuity series(interval, firstReading);
    bool endedByLogger = false;
    for (int64_t chunk = 0; chunk < addressableChunks; ++chunk) {
        if (isCancelRequested()) {
            setReadFailure(ReadFailure{total, held, localizedString("读取已取消")});
            return false;
        }
        const std::size_t length = HidPacket::initializeReadDataPacket(
            request, static_cast<uint32_t>(chunk * kRecordsPerChunk), kRecordsPerChunk);
        // A chunk whose reply names no request is known by its readings: as many as are left
        // (six at most), continuing the ones before.
        const int64_t awaited = std::min<int64_t>(kRecordsPerChunk, total - held);
        Expectation expectation;
        expectation.limits = HidPacket::Limits{kRecordSize, kRecordsPerChunk};
        expectation.kind = ReplyKind::Records;
        expectation.fits = [&series, awaited](const HidPacket::Reply& r, bool named) {
            // Named, it is this chunk's reply, though perhaps a late copy from an earlier read,
            // when the logger held fewer readings.
            if (r.count < awaited) return false;
            return named || series.continues(
                                r.payload.first(static_cast<std::size_t>(awaited) * kRecordSize));
        };
        const ExchangeResult result = ask(std::span(request.data(), length), reply, expectation);
        if (!result.ok()) {
            warnExchange("record download", static_cast<int>(chunk), result);
            // Every reading kept was taken for its own chunk; the read says it is incomplete.
            setReadFailure(ReadFailure{total, held, localizedString("记录仪已断开或停止响应")});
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
        series.take(result.reply.payload.first(static_cast<std::size_t>(count) * kRecordSize));
        held += count;
        reportReadDataProgress(total, recordCount());
        if (held >= total) break;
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
        // The whole report goes out, the zero bytes after the packet included. What the reply
        // carries beyond its count is not used, and a chunk written twice is the same chunk.
        Expectation expectation;
        expectation.limits = HidPacket::Limits{0, HidPacket::kReportSize};
        expectation.kind = ReplyKind::Write;
        const ExchangeResult result = ask(request, reply, expectation);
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
    if (!awaitControlReply(std::span(request.data(), apply.size()), reply))
        qWarning() << "usb: apply request got no reply";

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
    const auto request = HidPacket::stopRequest();
    if (!sendReport(request)) {
        qWarning() << "usb: stop request could not be sent";
        return false;
    }
    ReportBuffer reply{};
    if (!awaitControlReply(request, reply)) qWarning() << "usb: stop request got no reply";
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
