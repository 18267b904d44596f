/*
 * Simulates a temperature and humidity logger behind a HID-style line for tests, on a made-up
 * clock that moves only through pause, advanceTo and lineRead. makeContent builds the readings,
 * the configuration block and the statistics block from one seed. InOrderUsbLogger answers each
 * well-formed request in lineWrite, queues the reply in time order and may add a scripted or
 * randomly drawn fault: delay, drop, copy, stray packet, doubling, slowness or unplug. lineRead
 * hands out queued packets as the clock reaches them, and every logger method holds one mutex.
 * InOrderUsbLine forwards to the logger, and tests afterwards inspect the census, write log,
 * firmware log and story.
 */
#include "support/InOrderUsbLogger.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstdio>

#include "devices/usb/UsbBlockBuilder.h"
#include "support/SplitMixRng.h"

namespace usbinorder {

namespace {

// Size of each reply report; replies and stray packets are built in arrays of this size.
constexpr std::size_t kReport = 64;
// Number of configuration offsets a write request may stage and an apply walks when committing.
constexpr std::size_t kWriteSize = 300;
// Largest payload in one reply: 64 bytes less 11 header bytes and the checksum byte, so 12 + 52
// bytes just fills a report.
constexpr std::size_t kMaxPayload = 52;
// Made-up time past which a session counts as running away.
constexpr auto kTimeLimit = std::chrono::hours{24};

// One output of a SplitMixRng seeded with x, used as a hash to spread seeds.
uint64_t splitmix(uint64_t x) {
    return SplitMixRng(x).next();
}

// Folds three values into one seed, so for example the latency draw and the fault draw of request
// 5, which differ only in salt, get unrelated but repeatable streams.
uint64_t mixOf(uint64_t a, uint64_t b, uint64_t c) {
    return splitmix(splitmix(splitmix(a) ^ b) ^ c);
}

using Rng = SplitMixRng;

// Salts of the per-request draws.
constexpr uint64_t kSaltLatency = 0x1A7E;
constexpr uint64_t kSaltFault = 0xFA17;
constexpr uint64_t kSaltDouble = 0xD0B1;
constexpr uint64_t kSaltStray = 0x57AA;

// Big-endian 16-bit read, used for packet lengths, addresses and counts; e.g. bytes 0x01 0x2C give
// 300.
uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
// Big-endian 32-bit read; the firmware announcement carries its size and word this way.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Checksum: the low 8 bits of the byte sum, e.g. 0xFF + 0x02 = 0x101 gives 0x01.
uint8_t sum8(const uint8_t* p, std::size_t n) {
    unsigned s = 0;
    for (std::size_t i = 0; i < n; ++i) s += p[i];
    return static_cast<uint8_t>(s);
}

// Bytes 4-8 zeroed and the checksum made right again: still a well-formed packet.
std::array<uint8_t, kReport> zeroHeader(std::array<uint8_t, kReport> report) {
    // The checksum sits at offset total-1; only declared totals from 12 to 64 get a new checksum,
    // any other keeps the checksum byte as it was.
    const std::size_t total = be16(report.data() + 2);
    for (std::size_t i = 4; i <= 8; ++i) report[i] = 0;
    if (total >= 12 && total <= kReport) report[total - 1] = sum8(report.data(), total - 1);
    return report;
}

// Turns seconds since midnight 1 January 2000 UTC into the logger's date fields; e.g. 90061 gives
// 2000-01-02 01:01:01.
usbfixture::LoggerDate civil(int64_t secondsSince2000) {
    const QDateTime t =
        QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).addSecs(secondsSince2000);
    return {t.date().year(), t.date().month(),  t.date().day(),
            t.time().hour(), t.time().minute(), t.time().second()};
}

// Regenerates one reading from its index alone: the stream is seeded from the reading seed and the
// index, so the same index yields the same values and appendReadings or the statistics block can
// rebuild any reading without the others.
usbfixture::PackedReading readingFields(uint64_t seed, int64_t firstSecs, int interval,
                                        int64_t index) {
    Rng r(mixOf(seed, static_cast<uint64_t>(index), 0x4EAD));
    usbfixture::PackedReading reading;
    reading.date = civil(firstSecs + index * interval);
    // Tenths drawn from -250 to 450 and 100 to 950, so temperatures run from -25.0 to 45.0 and
    // humidity from 10.0 to 95.0.
    reading.temperature = static_cast<double>(r.between(-250, 450)) / 10.0;
    reading.humidity = static_cast<double>(r.between(100, 950)) / 10.0;
    reading.flags = r.chance(1.0 / 64) ? 0x01 : 0x00;  // a mark now and then
    return reading;
}

// Upper-case hex bytes separated by spaces for the story, e.g. {0xAB, 0x0C} gives "AB 0C"; the
// 4-byte buffer holds two digits and the terminator.
std::string hex(const uint8_t* p, std::size_t n) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        if (i) s += ' ';
        s += b;
    }
    return s;
}

}  // namespace

// Short name of a header style, used by describe(); an unknown value gives "?".
const char* headerStyleName(HeaderStyle style) {
    switch (style) {
        case HeaderStyle::FullEcho:
            return "echo";
        case HeaderStyle::CommandOnly:
            return "command-only";
        case HeaderStyle::Zero:
            return "zero-header";
    }
    return "?";
}

// Every header style once, so a test can loop the same scenario over each.
const std::vector<HeaderStyle>& allHeaderStyles() {
    static const std::vector<HeaderStyle> all{HeaderStyle::FullEcho, HeaderStyle::CommandOnly,
                                              HeaderStyle::Zero};
    return all;
}

// Name of a fault kind as it appears in story lines.
const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::Delay:
            return "delay";
        case Fault::Drop:
            return "drop";
        case Fault::Copy:
            return "copy";
        case Fault::Stray:
            return "stray";
        case Fault::LateCopy:
            return "late+copy";
        case Fault::Doubled:
            return "doubled";
        case Fault::Slow:
            return "slow";
        case Fault::Unplug:
            return "unplug";
    }
    return "?";
}

// All eight fault kinds in one list, for iterating.
const std::vector<Fault>& allFaults() {
    static const std::vector<Fault> all{Fault::Delay, Fault::Drop,     Fault::Copy,
                                        Fault::Stray, Fault::LateCopy, Fault::Doubled,
                                        Fault::Slow,  Fault::Unplug};
    return all;
}

// Name of a stray packet shape, used in fault details and story lines.
const char* strayShapeName(StrayShape shape) {
    switch (shape) {
        case StrayShape::ZeroHeaderRandom:
            return "zero header, random payload";
        case StrayShape::Garbage:
            return "garbage";
        case StrayShape::StatisticsCountZero:
            return "statistics-shaped, count 0";
    }
    return "?";
}

// One-line summary of the plan, e.g. "seed 7, echo, rate 0.050, slow throughout"; optional parts
// appear only when set.
std::string LoggerPlan::describe() const {
    std::string s = "seed " + std::to_string(seed) + ", " + headerStyleName(style);
    if (controlSubZero) s += " (apply/stop answered with sub-command 0)";
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, ", rate %.3f", rate);
    s += rateText;
    if (slow) s += ", slow throughout";
    if (doubled) s += ", every reply doubled";
    if (unplugAtRequest) {
        s += ", unplug at request " + std::to_string(*unplugAtRequest) + " +" +
             std::to_string(unplugAfter.count()) + " ms";
    }
    if (!scripted.empty()) s += ", " + std::to_string(scripted.size()) + " scripted fault(s)";
    return s;
}

// Packed 8-byte record of one reading, repeatable from the same arguments, so tests can compare a
// download against it.
std::array<uint8_t, 8> readingAt(uint64_t seed, int64_t firstReadingSecs, int intervalSeconds,
                                 int64_t index) {
    return usbfixture::packReading(readingFields(seed, firstReadingSecs, intervalSeconds, index));
}

// Builds a consistent logger image from a seed: count readings at the given interval, plus
// configuration and statistics blocks that describe them. The start draws and the reading seed
// come from different mixes of the seed.
LoggerContent makeContent(uint64_t seed, int count, int intervalSeconds) {
    LoggerContent c;
    Rng r(mixOf(seed, 0xC0A7, 1));
    c.readingSeed = mixOf(seed, 0x5EED, 2);
    c.intervalSeconds = intervalSeconds;
    // A January recording (no daylight-saving change in the weeks a download spans).
    const QDateTime start(
        QDate(2024, 1, static_cast<int>(r.between(2, 9))),
        QTime(static_cast<int>(r.between(0, 23)), static_cast<int>(r.between(0, 59)), 0), Qt::UTC);
    // Start as seconds since 2000 UTC; e.g. 2 January 2024 00:00 gives 757,468,800.
    c.firstReadingSecs = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC).secsTo(start);
    c.readings.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        c.readings.push_back(readingAt(c.readingSeed, c.firstReadingSecs, intervalSeconds, i));
    }

    usbfixture::UsbConfigFields config;
    config.intervalSeconds = intervalSeconds;
    config.actualNumber = count;
    // Capacity is at least 32,000 and always 10,000 above the count; e.g. 25,000 readings give
    // 35,000.
    config.capacity = std::max(count + 10'000, 32'000);
    // The logger counts as started half an hour (1800 s) before its first reading.
    config.startTime = civil(c.firstReadingSecs - 1800);
    // Serial from the seed's last eight decimal digits, e.g. seed 7 gives QM2400000007 and seed
    // 123456789 gives QM2423456789.
    config.serial = "QM" + std::to_string(2400000000ull + seed % 100000000ull);
    config.travelDesc = "In-order logger " + std::to_string(seed);
    c.config = usbfixture::buildUsbConfigBlock(config);

    usbfixture::UsbStatisticsFields stats;
    stats.startTime = civil(c.firstReadingSecs - 1800);
    stats.startRecordTime = civil(c.firstReadingSecs);
    // Index of the last reading, 0 for an empty log, so an empty log's stop time equals its start
    // time.
    const int64_t last = std::max(count - 1, 0);
    stats.stopRecordTime = civil(c.firstReadingSecs + last * intervalSeconds);
    // Elapsed is count times interval, e.g. 100 readings at 60 s give 6000.
    stats.elapsedSeconds = static_cast<int32_t>(int64_t{count} * intervalSeconds);
    // Through uint16, so counts above 32767 keep their low 16 bits; e.g. 40,000 is stored as the
    // bit pattern 0x9C40.
    stats.recordCount = static_cast<int16_t>(static_cast<uint16_t>(count));
    if (count > 0) {
        stats.lastRecord = readingFields(c.readingSeed, c.firstReadingSecs, intervalSeconds, last);
    } else {
        stats.lastRecord.reset();
    }
    c.statistics = usbfixture::buildUsbStatisticsBlock(stats);
    return c;
}

// ---- the logger ------------------------------------------------------------------------------

InOrderUsbLogger::InOrderUsbLogger(LoggerPlan plan, LoggerContent content)
    : plan_(std::move(plan)), content_(std::move(content)) {
    // Made-up time starts well away from the epoch of the steady clock.
    origin_ = Clock::time_point{} + std::chrono::hours{1000};
    // The clock and the time the line is next free both start at the origin; atLocked measures
    // story times from it.
    now_ = origin_;
    freeAt_ = origin_;
    // One counter per scripted fault of how many matching requests it has seen.
    scriptedSeen_.assign(plan_.scripted.size(), 0);
    // Firmware block acknowledgement starts from the plan and can be changed later by
    // setAckFirmwareBlocks.
    ackBlocks_ = plan_.ackFirmwareBlocks;
    // Session-wide faults are listed in the census from the start with request -1; lineRead marks
    // them received when a doubled twin or, for slowness, a genuine reply is delivered.
    if (plan_.doubled) {
        doubledEvent_ = addEventLocked({Fault::Doubled, -1, 0, 0, "session", true, false, ""});
    }
    if (plan_.slow)
        slowEvent_ = addEventLocked({Fault::Slow, -1, 0, 0, "session", true, false, ""});
    // The unplug event is registered now under its request number; lineWrite fills in command,
    // address and step when that request arrives, and moveToLocked marks it once the clock reaches
    // the unplug time.
    if (plan_.unplugAtRequest) {
        unplugEvent_ =
            addEventLocked({Fault::Unplug, *plan_.unplugAtRequest, 0, 0, "", false, false,
                            "at request " + std::to_string(*plan_.unplugAtRequest)});
    }
}

// Each line shares ownership of the logger, so the logger must itself be held by a shared_ptr for
// shared_from_this to work.
std::unique_ptr<HidTransport> InOrderUsbLogger::connect() {
    return std::make_unique<InOrderUsbLine>(shared_from_this());
}

// Current made-up time, not the wall clock.
Clock::time_point InOrderUsbLogger::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// The test's own wait: noted in the story, then the clock jumps ahead; a zero or negative duration
// leaves the clock where it is.
void InOrderUsbLogger::pause(ms duration) {
    std::lock_guard lock(mutex_);
    noteLocked("test pauses " + std::to_string(duration.count()) + " ms");
    moveToLocked(now_ + duration);
}

// Forward-only; a time at or before now is ignored.
void InOrderUsbLogger::advanceTo(Clock::time_point until) {
    std::lock_guard lock(mutex_);
    if (until > now_) moveToLocked(until);
}

// The label goes into every fault event recorded from now on and into the story as a divider.
void InOrderUsbLogger::setStep(const std::string& step) {
    std::lock_guard lock(mutex_);
    step_ = step;
    noteLocked("---- " + step);
}

// With false, firmware block requests get no reply, so the host's reads for them time out.
void InOrderUsbLogger::setAckFirmwareBlocks(bool ack) {
    std::lock_guard lock(mutex_);
    ackBlocks_ = ack;
}

// Appends readings with the next indices and patches the blocks to describe the longer log: count
// at 0x84, stop time at 0x12, elapsed seconds at 0x80 and last record at 0xC2 in statistics, and
// the count at 0x46 in configuration.
void InOrderUsbLogger::appendReadings(int count) {
    std::lock_guard lock(mutex_);
    // A non-positive count changes nothing and notes nothing.
    if (count <= 0) return;
    const int64_t before = static_cast<int64_t>(content_.readings.size());
    for (int i = 0; i < count; ++i) {
        content_.readings.push_back(readingAt(content_.readingSeed, content_.firstReadingSecs,
                                              content_.intervalSeconds, before + i));
    }
    const int64_t n = before + count;
    const int64_t last = n - 1;
    auto& s = content_.statistics;
    usbfixture::putU16(s, 0x84, static_cast<uint16_t>(n));
    usbfixture::putDeviceDate(s, 0x12,
                              civil(content_.firstReadingSecs + last * content_.intervalSeconds));
    // Elapsed uses n times interval as makeContent does, e.g. 10 readings at 60 s give 600.
    usbfixture::putI32(s, 0x80, static_cast<int32_t>(n * content_.intervalSeconds));
    usbfixture::putPackedReading(s, 0xC2,
                                 readingFields(content_.readingSeed, content_.firstReadingSecs,
                                               content_.intervalSeconds, last));
    usbfixture::putI32(content_.config, 0x46, static_cast<int32_t>(n));
    noteLocked("records " + std::to_string(count) + " more: " + std::to_string(n) + " readings");
}

std::vector<uint8_t> InOrderUsbLogger::configBlock() const {
    std::lock_guard lock(mutex_);
    return content_.config;
}

std::vector<uint8_t> InOrderUsbLogger::statisticsBlock() const {
    std::lock_guard lock(mutex_);
    return content_.statistics;
}

std::vector<std::array<uint8_t, 8>> InOrderUsbLogger::readings() const {
    std::lock_guard lock(mutex_);
    return content_.readings;
}

int64_t InOrderUsbLogger::readingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int64_t>(content_.readings.size());
}

// Status is the low five bits of configuration byte 0x25; commitLocked keeps its low nibble and
// the stop command keeps its top three bits.
int InOrderUsbLogger::deviceStatus() const {
    std::lock_guard lock(mutex_);
    return content_.config[0x25] & 0x1F;
}

// True once the clock reaches the unplug time set by lineWrite; false before the planned request
// has arrived.
bool InOrderUsbLogger::unplugged() const {
    std::lock_guard lock(mutex_);
    return unpluggedAtLocked(now_);
}

InOrderUsbLogger::WriteLog InOrderUsbLogger::writeLog() const {
    std::lock_guard lock(mutex_);
    return writeLog_;
}

InOrderUsbLogger::FirmwareLog InOrderUsbLogger::firmware() const {
    std::lock_guard lock(mutex_);
    return firmware_;
}

InOrderUsbLogger::Census InOrderUsbLogger::census() const {
    std::lock_guard lock(mutex_);
    return census_;
}

QStringList InOrderUsbLogger::story() const {
    std::lock_guard lock(mutex_);
    return story_;
}

bool InOrderUsbLogger::lineSawUnplug() const {
    std::lock_guard lock(mutex_);
    return unplugSeen_;
}

// No unplug time yet means plugged in, whatever the plan says.
bool InOrderUsbLogger::unpluggedAtLocked(Clock::time_point t) const {
    return unplugAt_ && t >= *unplugAt_;
}

// Story lines are kept only when the plan asks for them, and at most 20,000; later notes are
// dropped.
void InOrderUsbLogger::noteLocked(const std::string& text) {
    if (!plan_.keepStory) return;
    if (story_.size() >= 20000) return;
    story_.append(QString::fromStdString(atLocked(now_) + " " + text));
}

// Seconds since the origin, 10 wide with 4 decimals, e.g. 1.5 s gives "    1.5000".
std::string InOrderUsbLogger::atLocked(Clock::time_point t) const {
    const double s = std::chrono::duration<double>(t - origin_).count();
    char b[32];
    std::snprintf(b, sizeof b, "%10.4f", s);
    return b;
}

// Returns the event's index in census_.faults, which callers keep to mark the event later.
int InOrderUsbLogger::addEventLocked(FaultEvent event) {
    census_.faults.push_back(std::move(event));
    return static_cast<int>(census_.faults.size()) - 1;
}

// Forward-only; any real advance resets the zero-wait read counter and, once the unplug time is
// reached, marks the unplug event as happened.
void InOrderUsbLogger::moveToLocked(Clock::time_point to) {
    if (to <= now_) return;
    now_ = to;
    zeroReads_ = 0;
    if (unplugEvent_ >= 0 && unpluggedAtLocked(now_) && !census_.faults[unplugEvent_].happened) {
        census_.faults[unplugEvent_].happened = true;
    }
}

// A dropped reply has no packet to deliver, so its event counts as received once the clock passes
// the time it would have arrived; only drops due by 'to' are removed.
void InOrderUsbLogger::coverLocked(Clock::time_point to) {
    for (auto it = drops_.begin(); it != drops_.end();) {
        if (it->at <= to) {
            census_.faults[it->event].received = true;
            it = drops_.erase(it);
        } else {
            ++it;
        }
    }
}

// Keeps pending_ sorted by due time; the running order number breaks ties, so packets due at the
// same moment, such as a reply and a copy with zero gap, come out in the order scheduled.
void InOrderUsbLogger::scheduleLocked(Pending pending) {
    pending.order = order_++;
    auto pos = std::upper_bound(pending_.begin(), pending_.end(), pending,
                                [](const Pending& a, const Pending& b) {
                                    return a.at < b.at || (a.at == b.at && a.order < b.order);
                                });
    pending_.insert(pos, std::move(pending));
}

// Builds a reply report: lead bytes, big-endian total of 12 plus payload, bytes 4 to 8 by header
// style, byte 9 zero, count at 10, payload from 11 and checksum last; e.g. 6 records give 48
// bytes, total 60, checksum at 59. Bytes past the total stay zero.
std::array<uint8_t, 64> InOrderUsbLogger::replyLocked(const uint8_t* request, uint8_t count,
                                                      const uint8_t* payload,
                                                      std::size_t payloadSize) const {
    std::array<uint8_t, kReport> r{};
    const std::size_t total = 12 + payloadSize;
    r[0] = 0x33;
    r[1] = 0xCC;
    r[2] = static_cast<uint8_t>(total >> 8);
    r[3] = static_cast<uint8_t>(total);
    switch (plan_.style) {
        case HeaderStyle::FullEcho:
            // A request shorter than 12 bytes (the firmware end packet) names no address.
            for (std::size_t i = 4; i <= (be16(request + 2) >= 12 ? 8u : 6u); ++i) {
                r[i] = request[i];
            }
            // With controlSubZero, replies to command 0xC0 (apply and stop) carry sub-command 0
            // instead of the echoed one.
            if (plan_.controlSubZero && request[4] == 0xC0) r[5] = 0;
            break;
        // Only the command byte is echoed; bytes 5 to 8 stay zero.
        case HeaderStyle::CommandOnly:
            r[4] = request[4];
            break;
        // Bytes 4 to 8 all stay zero.
        case HeaderStyle::Zero:
            break;
    }
    r[9] = 0;
    r[10] = count;
    for (std::size_t i = 0; i < payloadSize; ++i) r[11 + i] = payload[i];
    r[total - 1] = sum8(r.data(), total - 1);
    return r;
}

// Applies staged configuration bytes. Every call counts as an apply, but only one with staged
// bytes counts as a commit. Written offsets that are multiples of 50 are recorded as chunk starts,
// e.g. writes covering 0 to 120 give 0, 50 and 100.
void InOrderUsbLogger::commitLocked() {
    ++writeLog_.applies;
    bool any = false;
    std::vector<int> chunks;
    // Copy taken before writing so the protected bytes below can be restored.
    const std::vector<uint8_t> old = content_.config;
    for (std::size_t i = 0; i < kWriteSize; ++i) {
        if (!pendingMask_[i]) continue;
        any = true;
        content_.config[i] = pendingWrite_[i];
        if (i % 50 == 0) chunks.push_back(static_cast<int>(i));
    }
    if (!any) return;
    // What the logger keeps of its own whatever is written: its firmware version, status,
    // battery, counts, clock and protocol byte.
    auto& c = content_.config;
    c[0x1f] = old[0x1f];
    // Bytes 0x25 and 0x27 take the written high nibble but keep their own low nibble, e.g. old
    // 0x13 written as 0xA5 becomes 0xA3.
    c[0x25] = static_cast<uint8_t>((c[0x25] & 0xF0) | (old[0x25] & 0x0F));
    c[0x27] = static_cast<uint8_t>((c[0x27] & 0xF0) | (old[0x27] & 0x0F));
    for (std::size_t i = 0x46; i < 0x4c; ++i) c[i] = old[i];
    for (std::size_t i = 0x88; i < 0x8f; ++i) c[i] = old[i];
    c[0x95] = old[0x95];
    ++writeLog_.commits;
    writeLog_.lastChunks = chunks;
    // Clearing the mask means the next apply commits only bytes staged after this one; the staged
    // values themselves remain.
    pendingMask_.fill(false);
}

// Answers one well-formed request against the current content; an empty result means the logger
// stays silent. Packets shorter than 12 bytes carry no address, length or data, so those read as
// zero.
std::optional<std::vector<uint8_t>> InOrderUsbLogger::answerLocked(const uint8_t* q,
                                                                   std::size_t total) {
    const uint8_t command = q[4];
    const uint8_t sub = q[5];
    const uint16_t address = total >= 12 ? be16(q + 7) : 0;
    const uint16_t length = total >= 12 ? be16(q + 9) : 0;
    const uint8_t* data = q + 11;
    const std::size_t dataSize = total >= 12 ? total - 12 : 0;
    auto out = [](const std::array<uint8_t, kReport>& r) {
        return std::optional<std::vector<uint8_t>>(std::vector<uint8_t>(r.begin(), r.end()));
    };
    // Block reads return at most 52 bytes from the address, and an address past the end gives
    // count 0; e.g. a 100-byte block read at 60 with length 64 returns 40 bytes.
    auto blockRead = [&](const std::vector<uint8_t>& block) {
        std::size_t n = 0;
        if (address < block.size()) {
            n = std::min<std::size_t>({length, block.size() - address, kMaxPayload});
        }
        return out(replyLocked(q, static_cast<uint8_t>(n),
                               block.data() + std::min<std::size_t>(address, block.size()), n));
    };
    switch (command) {
        case 0x03:
            return blockRead(content_.config);
        case 0x05:
            return blockRead(content_.statistics);
        // Record read: the address is a record index and the length a record count, 0 meaning 6,
        // capped at 6 so 48 bytes fit; e.g. 10 records held and address 8 give 2.
        case 0x01: {
            const int64_t held = static_cast<int64_t>(content_.readings.size());
            const int asked = std::min<int>(length == 0 ? 6 : length, 6);
            const int64_t n = address < held ? std::min<int64_t>(asked, held - address) : 0;
            std::array<uint8_t, 48> payload{};
            for (int64_t i = 0; i < n; ++i) {
                const auto& rec = content_.readings[static_cast<std::size_t>(address + i)];
                std::copy(rec.begin(), rec.end(), payload.begin() + 8 * i);
            }
            return out(replyLocked(q, static_cast<uint8_t>(n), payload.data(),
                                   static_cast<std::size_t>(8 * n)));
        }
        // Write: stages bytes for a later apply without touching the configuration, taking the
        // smaller of the declared length and the data sent. An empty write or one reaching past
        // offset 300, e.g. 10 bytes at 295, is answered with count 0.
        case 0x04: {
            const std::size_t n = std::min<std::size_t>(length, dataSize);
            if (address + n > kWriteSize || n == 0) return out(replyLocked(q, 0, nullptr, 0));
            for (std::size_t i = 0; i < n; ++i) {
                pendingWrite_[address + i] = data[i];
                pendingMask_[address + i] = true;
            }
            return out(replyLocked(q, static_cast<uint8_t>(n), data, n));
        }
        // Control: sub-command 2 commits the staged write, 3 sets the stopped status keeping the
        // top three bits, any other gets no reply. The reply echoes the first data byte, or 0 when
        // there is none.
        case 0xC0: {
            if (sub == 0x02) {
                commitLocked();
            } else if (sub == 0x03) {
                content_.config[0x25] =
                    static_cast<uint8_t>((content_.config[0x25] & 0xE0) | kStatusStopped);
            } else {
                return std::nullopt;
            }
            const uint8_t echo = dataSize > 0 ? data[0] : 0;
            return out(replyLocked(q, 1, &echo, 1));
        }
        // Firmware: sub-command 1 announces an update and clears the firmware log, reading size
        // and word only when the packet is long enough; 2 delivers a block; 3 ends the transfer.
        case 0x11: {
            if (sub == 0x01) {
                ++firmware_.announcements;
                firmware_.blocks.clear();
                firmware_.ended = false;
                firmware_.blocksAfterEnd = 0;
                if (total >= 20) {
                    firmware_.announcedSize = be32(q + 11);
                    firmware_.announcedWord = be32(q + 15);
                }
                return out(replyLocked(q, 0, nullptr, 0));
            }
            if (sub == 0x02) {
                // A block's data is kept only when its declared length n fills the packet exactly
                // (n + 16 == total); otherwise it is logged with its index and no data. Blocks
                // after the end packet are also counted separately.
                if (total >= 16) {
                    FirmwareLog::Block block;
                    block.index = be16(q + 11);
                    const std::size_t n = be16(q + 13);
                    if (n + 16 == total) block.data.assign(q + 15, q + 15 + n);
                    firmware_.blocks.push_back(std::move(block));
                    if (firmware_.ended) ++firmware_.blocksAfterEnd;
                }
                // The block is logged even when it goes unacknowledged.
                if (!ackBlocks_) return std::nullopt;
                return out(replyLocked(q, 0, nullptr, 0));
            }
            if (sub == 0x03) {
                firmware_.ended = true;
                return out(replyLocked(q, 0, nullptr, 0));
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

// Takes one request. The reply is computed at once from the current content, then queued at a time
// set by latency, faults and when the previous reply went out, so genuine replies return in
// request order while copies, twins and strays may land between them. Returns the length taken, or
// -1 when cut off or unplugged.
int32_t InOrderUsbLogger::lineWrite(const uint8_t* data, std::size_t length) {
    std::lock_guard lock(mutex_);
    // Once cut off, the session stays cut off.
    if (census_.runaway) return -1;
    // Writes at or after the unplug time are refused and counted, and they confirm the unplug
    // event.
    if (unpluggedAtLocked(now_)) {
        unplugSeen_ = true;
        ++census_.writesAfterUnplug;
        if (unplugEvent_ >= 0) census_.faults[unplugEvent_].received = true;
        noteLocked("write refused: unplugged");
        return -1;
    }
    // Host activity, so the counter of zero-wait reads starts over.
    zeroReads_ = 0;
    // A request is a well-formed packet; anything else is taken and ignored. Requests are 12
    // bytes at least, but the firmware's end packet, which is 8.
    const std::size_t total = length >= 4 ? be16(data + 2) : 0;
    const bool endPacket = total == 8 && length >= 8 && data[4] == 0x11 && data[5] == 0x03;
    // Malformed writes are counted and reported as taken, with no reply and no request number, so
    // they shift neither scripted faults nor the unplug request.
    if (length < 8 || data[0] != 0x33 || data[1] != 0xCC || (total < 12 && !endPacket) ||
        total > length || data[total - 1] != sum8(data, total - 1)) {
        ++census_.malformedRequests;
        noteLocked("malformed request: " + hex(data, std::min<std::size_t>(length, 16)));
        return static_cast<int32_t>(length);
    }
    // Only well-formed requests get an index; seeds, scripted matches and the unplug request all
    // key on it.
    const int index = requestIndex_++;
    ++census_.requests;
    // Past kRequestLimit requests or 24 made-up hours the session is marked runaway and every
    // later read and write fails.
    if (census_.requests > kRequestLimit || now_ - origin_ > kTimeLimit) {
        census_.runaway = true;
        noteLocked("runaway: cut off");
        return -1;
    }
    const uint8_t command = data[4];
    const uint8_t sub = data[5];
    const uint16_t address = total >= 12 ? be16(data + 7) : 0;

    // The planned request starts the unplug countdown: the logger leaves the bus unplugAfter
    // later, and this request's reply is delivered only if it is due before then.
    if (plan_.unplugAtRequest && *plan_.unplugAtRequest == index && !unplugAt_) {
        unplugAt_ = now_ + plan_.unplugAfter;
        auto& e = census_.faults[unplugEvent_];
        e.command = command;
        e.address = address;
        e.step = step_;
        noteLocked("the logger will leave the bus at " + atLocked(*unplugAt_));
    }

    // The logger handles one request at a time: a request sent at 1.000 s while the previous reply
    // is due at 1.010 s starts at 1.010 s.
    const Clock::time_point start = std::max(now_, freeAt_);
    Rng lat(mixOf(plan_.seed, static_cast<uint64_t>(index), kSaltLatency));
    // Latency is 2 to 12 ms normally and 0.3 to 2.3 s in a slow session, repeatable per seed and
    // request.
    const auto latency = plan_.slow ? std::chrono::microseconds{lat.between(300'000, 2'300'000)}
                                    : std::chrono::microseconds{lat.between(2'000, 12'000)};
    const auto replyBytes = answerLocked(data, total);
    noteLocked("request #" + std::to_string(index) + ": " +
               hex(data, std::min<std::size_t>(total, 16)) + (replyBytes ? "" : " (no reply)"));
    // No reply: the line stays busy for the latency, but nothing is queued and no fault is drawn.
    if (!replyBytes) {
        freeAt_ = start + latency;
        return static_cast<int32_t>(length);
    }
    ++census_.replies;
    std::array<uint8_t, kReport> reply{};
    std::copy(replyBytes->begin(), replyBytes->end(), reply.begin());

    // The fault of this request: a scripted one aimed at it, else a draw at the session's rate.
    std::optional<ScriptedFault> fault;
    // Scripted faults match on command and, when given, sub-command and address; each counts its
    // matches and fires on the match whose count equals its occurrence, 0 for the first. The first
    // to fire wins, and later entries are not counted for this request.
    for (std::size_t i = 0; i < plan_.scripted.size() && !fault; ++i) {
        const ScriptedFault& s = plan_.scripted[i];
        if (s.command != command) continue;
        if (s.subCommand && *s.subCommand != sub) continue;
        if (s.address && *s.address != address) continue;
        if (scriptedSeen_[i]++ == s.occurrence) fault = s;
    }
    // Random faults are drawn only when no scripted fault fired: one of five per-request kinds, a
    // delay of 300 to 3500 ms, a gap of 0 to 3000 ms, a header choice and a stray shape, all drawn
    // in a fixed order even when unused.
    Rng fr(mixOf(plan_.seed, static_cast<uint64_t>(index), kSaltFault));
    if (!fault && plan_.rate > 0 && fr.chance(plan_.rate)) {
        ScriptedFault d;
        static constexpr Fault kinds[] = {Fault::Delay, Fault::Drop, Fault::Copy, Fault::Stray,
                                          Fault::LateCopy};
        d.kind = kinds[fr.between(0, 4)];
        d.delay = ms{fr.between(300, 3500)};
        d.after = ms{fr.between(0, 3000)};
        d.zeroHeader = fr.chance(0.5);
        d.shape = static_cast<StrayShape>(fr.between(0, 2));
        fault = d;
    }

    // Delay and LateCopy push the reply back by the drawn delay; freeAt_ follows, so later
    // requests wait behind the late reply.
    Clock::time_point replyAt = start + latency;
    int event = -1;
    if (fault) {
        FaultEvent e{fault->kind, index, command, address, step_, true, false, ""};
        switch (fault->kind) {
            case Fault::Delay:
                e.detail = "+" + std::to_string(fault->delay.count()) + " ms";
                break;
            case Fault::Copy:
                e.detail = std::string(fault->zeroHeader ? "zeroed" : "kept") + " header, +" +
                           std::to_string(fault->after.count()) + " ms";
                break;
            case Fault::LateCopy:
                e.detail = "+" + std::to_string(fault->delay.count()) + " ms, copy " +
                           (fault->zeroHeader ? "zeroed" : "kept") + " +" +
                           std::to_string(fault->after.count()) + " ms";
                break;
            case Fault::Stray:
                e.detail = std::string(strayShapeName(fault->shape)) + ", +" +
                           std::to_string(fault->after.count()) + " ms";
                break;
            default:
                break;
        }
        event = addEventLocked(std::move(e));
        if (fault->kind == Fault::Delay || fault->kind == Fault::LateCopy) replyAt += fault->delay;
        noteLocked(std::string("  fault: ") + faultName(fault->kind) + " " +
                   census_.faults[event].detail);
    }
    freeAt_ = replyAt;

    // A dropped reply is never queued; its due time is kept so coverLocked can mark it received
    // once a read has waited past it.
    if (fault && fault->kind == Fault::Drop) {
        drops_.push_back({replyAt, event});
    } else {
        Pending p;
        p.at = replyAt;
        p.bytes = reply;
        p.genuine = true;
        p.what = "reply to #" + std::to_string(index);
        if (fault && (fault->kind == Fault::Delay || fault->kind == Fault::LateCopy)) {
            p.event = event;
            p.what += " (late)";
        }
        scheduleLocked(p);
        // In a doubled session each genuine reply gets a twin 0 to 20 ms later, marked duplicate
        // rather than genuine and tied to the session's doubled event.
        if (plan_.doubled) {
            Rng dr(mixOf(plan_.seed, static_cast<uint64_t>(index), kSaltDouble));
            Pending twin = p;
            twin.at = replyAt + std::chrono::microseconds{dr.between(0, 20'000)};
            twin.genuine = false;
            twin.duplicate = true;
            twin.event = doubledEvent_;
            twin.what = "reply to #" + std::to_string(index) + " again (doubled)";
            scheduleLocked(twin);
        }
    }
    // Copy and LateCopy queue a second copy fault->after past the reply, either as sent or with
    // bytes 4 to 8 zeroed and the checksum redone.
    if (fault && (fault->kind == Fault::Copy || fault->kind == Fault::LateCopy)) {
        Pending c;
        c.at = replyAt + fault->after;
        c.bytes = fault->zeroHeader ? zeroHeader(reply) : reply;
        c.event = event;
        c.what = "copy of the reply to #" + std::to_string(index) +
                 (fault->zeroHeader ? " (header zeroed)" : "");
        scheduleLocked(c);
    }
    // A stray packet unrelated to the request arrives fault->after past the reply, built from its
    // own seeded stream.
    if (fault && fault->kind == Fault::Stray) {
        Rng sr(mixOf(plan_.seed, static_cast<uint64_t>(index), kSaltStray));
        Pending s;
        s.at = replyAt + fault->after;
        s.event = event;
        s.what = std::string("stray (") + strayShapeName(fault->shape) + ")";
        auto& b = s.bytes;
        switch (fault->shape) {
            case StrayShape::Garbage:
                // Garbage fills all 64 bytes, so lead bytes, length and checksum are random too.
                for (auto& x : b) x = static_cast<uint8_t>(sr.next());
                break;
            case StrayShape::ZeroHeaderRandom: {
                // Shaped as a block chunk (count = bytes) or as records (count = records).
                const bool records = sr.chance(0.5);
                const int count = records ? static_cast<int>(sr.between(1, 6))
                                          : static_cast<int>(sr.between(1, 52));
                const std::size_t bytes = records ? std::size_t(8 * count) : std::size_t(count);
                // E.g. 3 records give 24 bytes, a total of 36 and the checksum at 35; 52 bytes
                // give 64, a full report.
                const std::size_t t = 12 + bytes;
                b[0] = 0x33;
                b[1] = 0xCC;
                b[2] = static_cast<uint8_t>(t >> 8);
                b[3] = static_cast<uint8_t>(t);
                b[10] = static_cast<uint8_t>(count);
                for (std::size_t i = 0; i < bytes; ++i) b[11 + i] = static_cast<uint8_t>(sr.next());
                b[t - 1] = sum8(b.data(), t - 1);
                break;
            }
            case StrayShape::StatisticsCountZero: {
                // A made-up statistics request whose reply carries count 0 and no payload, headed
                // in the session's style.
                std::array<uint8_t, 12> q{0x33, 0xCC, 0x00, 0x0C, 0x05, 0, 0, 0, 0, 0, 48, 0};
                // The offset of one of the twelve statistics chunks (48 bytes, the third 32).
                const int chunk = static_cast<int>(sr.between(0, 11));
                // Chunks 0 to 2 start at 0, 48 and 96; after the 32-byte third chunk the rest
                // start 16 earlier, e.g. chunk 3 at 128 and chunk 11 at 512.
                const auto offset =
                    static_cast<uint16_t>(chunk <= 2 ? 48 * chunk : 48 * chunk - 16);
                q[7] = static_cast<uint8_t>(offset >> 8);
                q[8] = static_cast<uint8_t>(offset);
                b = replyLocked(q.data(), 0, nullptr, 0);
                break;
            }
        }
        scheduleLocked(s);
    }
    return static_cast<int32_t>(length);
}

// Delivers the earliest queued packet if it is due within the timeout and before the unplug time,
// moving the clock to its due time; otherwise it reports the unplug or waits out the timeout.
// Returns bytes copied, 0 on timeout, -1 when unplugged or cut off.
int32_t InOrderUsbLogger::lineRead(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    std::lock_guard lock(mutex_);
    if (census_.runaway) return -1;
    if (unpluggedAtLocked(now_)) {
        unplugSeen_ = true;
        if (unplugEvent_ >= 0) census_.faults[unplugEvent_].received = true;
        return -1;
    }
    // A negative timeout waits up to one made-up hour.
    const Clock::time_point deadline =
        timeoutMs < 0 ? now_ + std::chrono::hours{1} : now_ + ms{timeoutMs};
    const bool deliverable = !pending_.empty() && pending_.front().at <= deadline &&
                             !(unplugAt_ && pending_.front().at >= *unplugAt_);
    if (deliverable) {
        Pending p = std::move(pending_.front());
        pending_.erase(pending_.begin());
        // The clock does not go back: a packet already due is delivered at the current time.
        moveToLocked(std::max(now_, p.at));
        coverLocked(now_);
        // One report per read, cut to the buffer's capacity.
        const std::size_t n = std::min(capacity, kReport);
        std::copy(p.bytes.begin(), p.bytes.begin() + static_cast<std::ptrdiff_t>(n), buffer);
        ++census_.delivered;
        if (p.event >= 0) census_.faults[p.event].received = true;
        // A genuine reply delivered in a slow session confirms the slow event.
        if (p.genuine && slowEvent_ >= 0) census_.faults[slowEvent_].received = true;
        zeroReads_ = 0;
        noteLocked("read -> " + p.what + ": " + hex(p.bytes.data(), 16));
        return static_cast<int32_t>(n);
    }
    // The unplug falls within the wait: the clock jumps to it, queued packets are discarded and -1
    // is returned.
    if (unplugAt_ && *unplugAt_ <= deadline) {
        moveToLocked(std::max(now_, *unplugAt_));
        coverLocked(now_);
        unplugSeen_ = true;
        if (unplugEvent_ >= 0) census_.faults[unplugEvent_].received = true;
        pending_.clear();
        noteLocked("read -> -1: the logger left the bus");
        return -1;
    }
    // Nothing due within a positive wait: the clock moves to the deadline and 0 is returned.
    if (deadline > now_) {
        moveToLocked(deadline);
        coverLocked(now_);
        noteLocked("read: nothing within " + std::to_string(timeoutMs) + " ms");
    } else if (++zeroReads_ >= 10'000) {
        // A program polling without waiting would stop time; move it on a little.
        ++census_.spins;
        moveToLocked(now_ + ms{1});
    }
    coverLocked(now_);
    return 0;
}

// ---- the line ------------------------------------------------------------------------------

InOrderUsbLine::InOrderUsbLine(std::shared_ptr<InOrderUsbLogger> logger)
    : logger_(std::move(logger)) {}

// A closed or marked line fails before reaching the logger, so nothing is counted.
int32_t InOrderUsbLine::write(const uint8_t* data, std::size_t length) {
    if (!open_.load() || marked_.load()) return -1;
    return logger_->lineWrite(data, length);
}

int32_t InOrderUsbLine::read(uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    if (!open_.load() || marked_.load()) return -1;
    return logger_->lineRead(buffer, capacity, timeoutMs);
}

// Closing marks only this line; the logger and its queue carry on, so a new line from connect()
// sees packets still queued.
void InOrderUsbLine::close() {
    open_.store(false);
}

bool InOrderUsbLine::isOpen() const {
    return open_.load();
}

// Unplugged if marked by the host side or if the logger refused any line after the unplug.
bool InOrderUsbLine::isUnplugged() const {
    return marked_.load() || logger_->lineSawUnplug();
}

// After this, reads and writes on this line fail at once.
void InOrderUsbLine::markUnplugged() {
    marked_.store(true);
}

Clock::time_point InOrderUsbLine::now() const {
    return logger_->now();
}

// Moves the made-up clock forward at once instead of blocking.
void InOrderUsbLine::sleepUntil(Clock::time_point until) {
    logger_->advanceTo(until);
}

}  // namespace usbinorder
