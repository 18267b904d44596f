/*
 * Poses as a serial logger on a pseudo-terminal, so that the program's serial code can talk to it
 * through a real tty path. start() opens the pty pair, keeps the slave end open in raw mode and
 * runs a serving thread that polls the master end and an eventfd used to wake it. Bytes read there
 * gather in a buffer; process() cuts whole requests out of it by their head and command byte, and
 * serve() checks each checksum, records the request, applies the configured faults and builds the
 * answer. A reply is written at once, one byte at a time, or held back until it is due. Every
 * piece of state that tests set or read is guarded by mutex_.
 */
#include "devices/com/ComLoggerSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "devices/com/ComModels.h"
#include "devices/com/ComProtocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// A request that stops arriving part-way is dropped after this much silence.
constexpr int kIncompleteFrameMs = 100;
// 0x00 through 0x9e is 159 block bytes; with the checksum that makes 160 (0xA0). The additional
// block is sized the same way: 31 bytes and a checksum, 32.
constexpr int kSettingReplySize = 0xA0;     // the block (0x00-0x9e) and a checksum byte
constexpr int kAdditionalReplySize = 0x20;  // the block (0x00-0x1e) and a checksum byte
constexpr int16_t kNotMeasured = 8888;
// The state a serial logger reports once stopped.
constexpr int kStatusStopped = 2;

// Big-endian, two's complement, low 16 bits only: for example -5 becomes 0xFFFB, so b[at] is 0xFF
// and b[at+1] is 0xFB.
void put16(std::vector<uint8_t>& b, std::size_t at, int v) {
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    b[at] = static_cast<uint8_t>(u >> 8);
    b[at + 1] = static_cast<uint8_t>(u & 0xFF);
}

// The reverse of put16: the bytes 0xFF and 0xFB read back as -5.
int16_t get16(const std::vector<uint8_t>& b, std::size_t at) {
    return static_cast<int16_t>(static_cast<uint16_t>((b[at] << 8) | b[at + 1]));
}

// Copies at most `field` bytes and adds no terminator. Longer text is cut short, and the bytes
// after shorter text keep their value, which is zero in a fresh block.
void putText(std::vector<uint8_t>& b, std::size_t at, const QByteArray& text, std::size_t field) {
    const std::size_t n = std::min<std::size_t>(field, static_cast<std::size_t>(text.size()));
    std::memcpy(b.data() + at, text.constData(), n);
}

// Seven bytes in local time: the year as two big-endian bytes, then month, day, hour, minute and
// second, one byte each. A missing or invalid time leaves the bytes untouched.
void putSerialDate(std::vector<uint8_t>& b, std::size_t at, const std::optional<QDateTime>& t) {
    if (!t || !t->isValid()) return;  // a cleared date
    const QDateTime local = t->toLocalTime();
    put16(b, at, local.date().year());
    b[at + 2] = static_cast<uint8_t>(local.date().month());
    b[at + 3] = static_cast<uint8_t>(local.date().day());
    b[at + 4] = static_cast<uint8_t>(local.time().hour());
    b[at + 5] = static_cast<uint8_t>(local.time().minute());
    b[at + 6] = static_cast<uint8_t>(local.time().second());
}

// An acknowledgement: the station, the code, a checksum.
std::vector<uint8_t> ack(int station, uint8_t code) {
    // Three bytes: the checksum covers only the first two.
    std::vector<uint8_t> reply{static_cast<uint8_t>(station & 0xFF), code, 0};
    reply[2] = ComProtocol::checksum({reply.data(), 2});
    return reply;
}

void appendChecksum(std::vector<uint8_t>& reply) {
    reply.push_back(ComProtocol::checksum(reply));
}

// Decrements a fault counter that is not "always" (-1); answers whether it applied.
bool takeCount(int& counter) {
    // A counter of 0 never applies. A positive counter applies that many times; for example 2
    // gives true, true, then false. A negative counter is never decremented, so it applies every
    // time.
    if (counter == 0) return false;
    if (counter > 0) --counter;
    return true;
}

}  // namespace

// Built once, on first use. Each trait a row leaves empty takes the value of a default-constructed
// Model.
const QList<ComLoggerSimulator::Model>& ComLoggerSimulator::serialModels() {
    // The wire facts of every row of the serial model table; where a row leaves an answer to
    // the transport, the unknown model's (which is the transport's) holds.
    static const QList<Model> models = [] {
        const Model unknown;
        QList<Model> list;
        for (const ComModelTraits& row : com_model_table::kRows) {
            list.append({row.code, QString::fromUtf8(row.deviceName),
                         row.hasHumidity.value_or(unknown.hasHumidity),
                         row.isSupportAdditional.value_or(unknown.isSupportAdditional),
                         row.getCountPerGroup.value_or(unknown.countPerGroup)});
        }
        return list;
    }();
    return models;
}

// An unlisted code still gets a Model, with the default traits and that code, so the simulator can
// report any code.
ComLoggerSimulator::Model ComLoggerSimulator::modelFor(int code) {
    for (const Model& m : serialModels()) {
        if (m.code == code) return m;
    }
    Model unknown;
    unknown.code = code;
    return unknown;
}

ComLoggerSimulator::ComLoggerSimulator(int modelCode)
    : model_(modelFor(modelCode)), clockSetAt_(Clock::now()) {}

ComLoggerSimulator::~ComLoggerSimulator() {
    stop();
}

// Calling start() again while the thread runs does nothing. On any failure, `fail` puts the step
// name and errno text into `error` and closes every descriptor opened so far.
bool ComLoggerSimulator::start(QString* error) {
    if (thread_.joinable()) return true;
    auto fail = [&](const char* what) {
        if (error)
            *error = QString::fromLatin1(what) + QStringLiteral(": ") +
                     QString::fromLocal8Bit(std::strerror(errno));
        closeAll();
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return fail("posix_openpt");
    if (::grantpt(master_) != 0) return fail("grantpt");
    if (::unlockpt(master_) != 0) return fail("unlockpt");
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
    // The slave stays open here, so that reads on the master do not report a closed slave before
    // the program opens the port.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slaveHold_ < 0) return fail("open slave");
    // Raw from the start: no echo of requests, no line editing, whoever opens the slave later.
    termios options{};
    if (::tcgetattr(slaveHold_, &options) == 0) {
        ::cfmakeraw(&options);
        ::tcsetattr(slaveHold_, TCSANOW, &options);
    }
    // The master is non-blocking: the serving thread must never stall in read or write, and
    // writeBytes depends on EAGAIN to wait for room.
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return fail("fcntl");
    // stop() writes to this descriptor to end the thread's poll.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return fail("eventfd");
    {
        std::lock_guard lock(mutex_);
        slavePath_ = QString::fromLocal8Bit(name);
    }
    // The thread starts only after every descriptor is valid. It reads them without mutex_.
    thread_ = std::thread([this] { run(); });
    return true;
}

// Wakes the thread and joins it before closing descriptors the thread polls. A second call finds
// nothing joinable and nothing open.
void ComLoggerSimulator::stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    closeAll();
}

void ComLoggerSimulator::closeAll() {
    // Each descriptor is set to -1 once closed, so later calls skip it.
    for (int* fd : {&master_, &slaveHold_, &wake_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

bool ComLoggerSimulator::isRunning() const {
    return thread_.joinable();
}

QString ComLoggerSimulator::slavePath() const {
    std::lock_guard lock(mutex_);
    return slavePath_;
}

// After this, once the program's side closes as well, the master reports an error, and run() backs
// off in 10 ms waits instead of spinning.
void ComLoggerSimulator::releaseSlave() {
    // Only start() and stop() touch the descriptor besides this; the serving thread never does.
    if (slaveHold_ >= 0) ::close(slaveHold_);
    slaveHold_ = -1;
}

ComLoggerSimulator::Model ComLoggerSimulator::model() const {
    std::lock_guard lock(mutex_);
    return model_;
}

void ComLoggerSimulator::setModel(const Model& model) {
    std::lock_guard lock(mutex_);
    model_ = model;
}

void ComLoggerSimulator::setModelCode(int code) {
    setModel(modelFor(code));
}

// The getters and setters below copy state under mutex_, because the serving thread reads and
// changes the same fields while answering.
ComLoggerSimulator::Settings ComLoggerSimulator::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void ComLoggerSimulator::setSettings(const Settings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void ComLoggerSimulator::setReadings(std::vector<Reading> readings,
                                     std::optional<QDateTime> firstRecordTime) {
    std::lock_guard lock(mutex_);
    readings_ = std::move(readings);
    firstRecordTime_ = std::move(firstRecordTime);
}

std::vector<ComLoggerSimulator::Reading> ComLoggerSimulator::readings() const {
    std::lock_guard lock(mutex_);
    return readings_;
}

// With no count set, statistics replies report the number of stored readings.
void ComLoggerSimulator::setReportedRecordCount(std::optional<int> count) {
    std::lock_guard lock(mutex_);
    reportedRecordCount_ = count;
}

// Before setClock this is wall time. After it, the clock is the set time plus the whole seconds
// elapsed since it was set.
QDateTime ComLoggerSimulator::clock() const {
    std::lock_guard lock(mutex_);
    if (!clockBase_) return QDateTime::currentDateTime();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - clockSetAt_);
    return clockBase_->addSecs(elapsed.count());
}

void ComLoggerSimulator::setClock(const QDateTime& time) {
    std::lock_guard lock(mutex_);
    clockBase_ = time;
    clockSetAt_ = Clock::now();
}

ComLoggerSimulator::Faults ComLoggerSimulator::faults() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

void ComLoggerSimulator::setFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

std::vector<std::vector<uint8_t>> ComLoggerSimulator::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Also resets the rejected count, so a test can count from a clean start.
void ComLoggerSimulator::clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
    rejected_ = 0;
}

int ComLoggerSimulator::rejectedCount() const {
    std::lock_guard lock(mutex_);
    return rejected_;
}

int ComLoggerSimulator::stopCount() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

// One full sine cycle every 288 readings. Temperature runs 250±70 tenths and humidity 550±150. For
// example, i = 72 gives a phase of π/2, so temperature is 320 and humidity 550. A count of zero or
// less yields no readings.
std::vector<ComLoggerSimulator::Reading> ComLoggerSimulator::sampleReadings(int count,
                                                                            bool hasHumidity) {
    std::vector<Reading> out;
    out.reserve(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i) {
        const double phase = i * 2.0 * M_PI / 288.0;  // a day at 5-minute intervals
        Reading r;
        r.temperature = static_cast<int16_t>(std::lround(250.0 + 70.0 * std::sin(phase)));
        if (hasHumidity) {
            r.humidity = static_cast<int16_t>(std::lround(550.0 + 150.0 * std::cos(phase)));
        }
        out.push_back(r);
    }
    return out;
}

// ---- serving ----

void ComLoggerSimulator::run() {
    std::vector<uint8_t> pending;
    uint8_t chunk[4096];
    for (;;) {
        // The poll waits forever when nothing is pending and nothing is held back. It waits 100 ms
        // while part of a request is pending. With a reply held back, the wait shrinks to that
        // reply's due time: for example, a reply due in 40 ms with no fragment gives a timeout of
        // 40.
        int timeout = pending.empty() ? -1 : kIncompleteFrameMs;
        if (!late_.empty()) {
            const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 late_.front().first - Clock::now())
                                 .count();
            const int wait = static_cast<int>(std::max<long long>(0, due));
            timeout = timeout < 0 ? wait : std::min(timeout, wait);
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        const int rc = ::poll(fds, 2, timeout);
        if (rc < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Any event on the wake descriptor ends the thread, even if held-back replies are still
        // unsent.
        if (fds[1].revents != 0) return;
        // Replies that have come due go out before new input is read, in the order they fall due.
        while (!late_.empty() && late_.front().first <= Clock::now()) {
            writeReply(late_.front().second);
            late_.erase(late_.begin());
        }
        if (rc == 0) {
            // Only a timeout with nothing held back counts as the fragment's silence. A wake-up
            // for a due reply does not drop the fragment.
            if (!pending.empty() && late_.empty()) {
                // A request that stopped arriving part-way: a real logger would time out too.
                std::lock_guard lock(mutex_);
                ++rejected_;
                pending.clear();
            }
            continue;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n > 0) {
                pending.insert(pending.end(), chunk, chunk + n);
                process(pending);
                // The master is closed so the program's side sees the hang-up. The thread ends,
                // and whatever is pending or held back is dropped.
                if (hungUp_) {
                    // Unplugged: the program's side of the line sees the hang-up.
                    ::close(master_);
                    master_ = -1;
                    return;
                }
            } else if (n < 0 && errno == EIO) {
                // Nobody has the slave open any more (only after releaseSlave()): do not spin.
                ::poll(fds + 1, 1, 10);
            }
        } else if (fds[0].revents & (POLLERR | POLLHUP)) {
            // Nobody has the slave open (only after releaseSlave()): do not spin meanwhile.
            ::poll(fds + 1, 1, 10);
        }
    }
}

// A 24-byte body for models without the additional block. With it, the body is 29 bytes, or 30
// from firmwareTenths 27 up; the checksum adds one. For example, firmware 27 gives 31. The caller
// holds mutex_.
int ComLoggerSimulator::settingFrameLength() const {
    // The body the program sends for this model, and the checksum.
    if (!model_.isSupportAdditional) return 24 + 1;
    return (settings_.firmwareTenths >= 27 ? 30 : 29) + 1;
}

void ComLoggerSimulator::process(std::vector<uint8_t>& pending) {
    // A query has a fixed size. A station frame needs its third byte before its length is known. A
    // byte that starts no known request is dropped alone, so the parser finds its place again. An
    // incomplete request stays in `pending` for the next read.
    while (!pending.empty()) {
        std::size_t length = 0;
        if (pending[0] == ComProtocol::kQueryHead) {
            length = ComProtocol::kQuerySize;
        } else if (pending[0] == ComProtocol::kFrameHead) {
            if (pending.size() < 3) return;
            switch (pending[2]) {
                case ComProtocol::kStop:
                    length = ComProtocol::kStopFrameSize;
                    break;
                case ComProtocol::kClock:
                    length = ComProtocol::kClockFrameSize;
                    break;
                case ComProtocol::kUserInfo:
                    length = ComProtocol::kUserInfoFrameSize;
                    break;
                case ComProtocol::kWriteSetting: {
                    std::lock_guard lock(mutex_);
                    length = static_cast<std::size_t>(settingFrameLength());
                    break;
                }
                default:
                    break;
            }
        }
        if (length == 0) {  // line noise: look for the next request
            pending.erase(pending.begin());
            continue;
        }
        if (pending.size() < length) return;
        std::vector<uint8_t> frame(pending.begin(), pending.begin() + length);
        pending.erase(pending.begin(), pending.begin() + length);

        Served served = serve(frame);
        // Bytes left after the request that hangs up are never answered.
        if (served.hangUp) {
            hungUp_ = true;
            return;
        }
        if (served.reply.empty()) continue;
        // The stable sort keeps replies with equal due times in request order. A later request's
        // on-time reply can still overtake a held-back one.
        if (served.lateBy.count() > 0) {
            late_.emplace_back(Clock::now() + served.lateBy, std::move(served.reply));
            // Held back in the order they are due.
            std::stable_sort(late_.begin(), late_.end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            continue;
        }
        writeReply(served.reply);
    }
}

// Frames shorter than two bytes are ignored without counting. A bad checksum is counted as
// rejected and not recorded. Byte 3 of a group query is its group number, used by the hang-up and
// lateness faults. Because of the short-circuit, a per-group late count is used before the general
// one, and only one of them is consumed per reply.
ComLoggerSimulator::Served ComLoggerSimulator::serve(const std::vector<uint8_t>& frame) {
    Served served;
    if (frame.size() < 2) return served;
    std::lock_guard lock(mutex_);
    if (ComProtocol::checksum({frame.data(), frame.size() - 1}) != frame.back()) {
        ++rejected_;
        return served;
    }
    received_.push_back(frame);
    const bool groupQuery =
        frame[0] == ComProtocol::kQueryHead && frame[2] == ComProtocol::kRecordGroup;
    if (groupQuery && faults_.hangUpAtGroup == frame[3]) {
        served.hangUp = true;
        return served;
    }
    served.reply =
        frame[0] == ComProtocol::kQueryHead ? answerQuery(frame) : answerStationFrame(frame);
    const auto lateGroup =
        groupQuery ? faults_.lateGroups.find(frame[3]) : faults_.lateGroups.end();
    if (!served.reply.empty() && groupQuery &&
        ((lateGroup != faults_.lateGroups.end() && takeCount(lateGroup->second)) ||
         takeCount(faults_.lateGroupReplies)))
        served.lateBy = faults_.lateGroupDelay;
    served.oneByte = faults_.oneByteWrites;
    served.byteGap = faults_.byteGap;
    return served;
}

// Answers one request directly to the caller, with the same checks and recording as serve() but
// without the hang-up, lateness and pacing faults.
std::vector<uint8_t> ComLoggerSimulator::replyTo(const std::vector<uint8_t>& request) {
    if (request.size() < 2) return {};
    std::lock_guard lock(mutex_);
    if (ComProtocol::checksum({request.data(), request.size() - 1}) != request.back()) {
        ++rejected_;
        return {};
    }
    received_.push_back(request);
    return request[0] == ComProtocol::kQueryHead ? answerQuery(request)
                                                 : answerStationFrame(request);
}

// A per-command silence counter, consumed as takeCount describes.
bool ComLoggerSimulator::takeSilent(uint8_t command) {
    const auto it = faults_.silent.find(command);
    return it != faults_.silent.end() && takeCount(it->second);
}

// An empty reply means nothing is written: the logger stays silent.
std::vector<uint8_t> ComLoggerSimulator::answerQuery(const std::vector<uint8_t>& frame) {
    const uint8_t command = frame[2];
    if (takeSilent(command)) return {};
    switch (command) {
        case ComProtocol::kHandshake: {
            if (faults_.noHandshake) return {};
            std::vector<uint8_t> reply{ComProtocol::kDataReply, ComProtocol::kHandshakeAck};
            appendChecksum(reply);
            return reply;
        }
        case ComProtocol::kSetting: {
            auto reply = settingBlock();
            // A positive size cuts the reply short. Zero or less leaves it whole.
            if (faults_.settingReplySize > 0) {
                reply.resize(std::min<std::size_t>(
                    reply.size(), static_cast<std::size_t>(faults_.settingReplySize)));
            }
            return reply;
        }
        case ComProtocol::kAdditional:
            // A logger without the block does not know the query.
            return model_.isSupportAdditional ? additionalBlock() : std::vector<uint8_t>{};
        case ComProtocol::kStatistics: {
            std::vector<uint8_t> reply(ComProtocol::kStatisticsReplySize, 0);
            reply[0] = faults_.garbleStatistics ? 0xA5 : ComProtocol::kDataReply;
            // The count goes through put16, so only its low 16 bits are sent.
            put16(reply, 1, reportedRecordCount_.value_or(static_cast<int>(readings_.size())));
            putSerialDate(reply, 3, firstRecordTime_);
            if (faults_.statisticsReplySize > 0)
                reply.resize(std::min<std::size_t>(
                    reply.size(), static_cast<std::size_t>(faults_.statisticsReplySize)));
            return reply;
        }
        case ComProtocol::kRecordGroup: {
            const auto it = faults_.silentGroups.find(frame[3]);
            if (it != faults_.silentGroups.end() && takeCount(it->second)) return {};
            return groupReply(frame[3]);
        }
        default:
            return {};
    }
}

// A zero-filled block with fields at fixed offsets and the checksum as its last byte. The interval
// is split into hours, minutes and seconds: 3725 s gives 1, 2 and 5.
std::vector<uint8_t> ComLoggerSimulator::settingBlock() const {
    const Settings& s = settings_;
    std::vector<uint8_t> b(kSettingReplySize, 0);
    b[0x00] = ComProtocol::kDataReply;
    b[0x01] = static_cast<uint8_t>(s.station);
    b[0x03] = static_cast<uint8_t>(model_.code);
    b[0x04] = static_cast<uint8_t>(s.firmwareTenths);
    b[0x05] = static_cast<uint8_t>(s.intervalSeconds / 3600);
    b[0x06] = static_cast<uint8_t>((s.intervalSeconds % 3600) / 60);
    b[0x07] = static_cast<uint8_t>(s.intervalSeconds % 60);
    put16(b, 0x08, s.tempHighTenths);
    put16(b, 0x0a, s.tempLowTenths);
    b[0x13] = static_cast<uint8_t>(s.deviceStatus);
    b[0x1b] = static_cast<uint8_t>(s.stopMode);
    b[0x1c] = static_cast<uint8_t>(s.power);
    std::optional<QDateTime> now;
    // This is the same time as clock(), worked out here because clock() takes mutex_, which the
    // callers already hold.
    if (clockBase_) {
        now = clockBase_->addSecs(
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - clockSetAt_).count());
    } else {
        now = QDateTime::currentDateTime();
    }
    putSerialDate(b, 0x1f, now);
    putText(b, 0x26, s.travelDesc, ComProtocol::kTravelDescBytes);
    putText(b, 0x8a, s.serial, 10);
    b[0x94] = static_cast<uint8_t>(s.startDelay);
    b[0x95] = static_cast<uint8_t>(s.keyTone);
    b[0x96] = static_cast<uint8_t>(s.alarmTone);
    b[0x97] = static_cast<uint8_t>(s.tempUnits);
    b[0x98] = static_cast<uint8_t>(static_cast<int8_t>(s.calibrationTempTenths));
    put16(b, 0x99, s.humiHighTenths);
    put16(b, 0x9b, s.humiLowTenths);
    put16(b, 0x9d, s.calibrationHumiTenths);
    b[kSettingReplySize - 1] = ComProtocol::checksum({b.data(), kSettingReplySize - 1});
    return b;
}

std::vector<uint8_t> ComLoggerSimulator::additionalBlock() const {
    const Settings& s = settings_;
    std::vector<uint8_t> b(kAdditionalReplySize, 0);
    b[0x00] = ComProtocol::kDataReply;
    b[0x05] = static_cast<uint8_t>(s.storageMode);
    b[0x06] = static_cast<uint8_t>(s.sensorType);
    b[0x07] = static_cast<uint8_t>(s.intervalShortened);
    // The logger's own summary of its readings (tenths, as stored).
    auto summarise = [this](bool humidity, std::size_t at, std::vector<uint8_t>& out) {
        int count = 0;
        int lo = 0, hi = 0;
        long sum = 0;
        for (const Reading& r : readings_) {
            const int16_t v = humidity ? r.humidity : r.temperature;
            if (v == kNotMeasured) continue;
            lo = count == 0 ? v : std::min<int>(lo, v);
            hi = count == 0 ? v : std::max<int>(hi, v);
            sum += v;
            ++count;
        }
        if (count == 0) lo = hi = kNotMeasured;
        put16(out, at, hi);
        put16(out, at + 2, lo);
        put16(out, at + 4, count ? static_cast<int>(sum / count) : kNotMeasured);
        put16(out, at + 6, kNotMeasured);  // no kinetic value of its own
    };
    summarise(false, 0x0c, b);
    summarise(true, 0x14, b);
    b[0x1c] = static_cast<uint8_t>(s.timeShow);
    b[0x1d] = static_cast<uint8_t>(s.warningInterval);
    b[0x1e] = static_cast<uint8_t>(s.dailyExtremum);
    b[kAdditionalReplySize - 1] = ComProtocol::checksum({b.data(), kAdditionalReplySize - 1});
    return b;
}

// Group g covers readings g·per onward, clamped to what exists. With 250 readings at 100 per
// group, group 2 holds 50 and group 3 holds none: just the lead byte and checksum. shortGroupBy
// trims records from the end, and otherLayoutGroups flips the record layout for one reply.
std::vector<uint8_t> ComLoggerSimulator::groupReply(int group) {
    const int per = std::max(1, model_.countPerGroup);
    const int total = static_cast<int>(readings_.size());
    const int first = group * per;
    int count = std::clamp(total - first, 0, per);
    count = std::max(0, count - faults_.shortGroupBy);
    const bool humidityLayout =
        takeCount(faults_.otherLayoutGroups) ? !model_.hasHumidity : model_.hasHumidity;
    const int size = ComProtocol::recordSize(humidityLayout);
    std::vector<uint8_t> reply;
    reply.reserve(static_cast<std::size_t>(2 + count * size));
    reply.push_back(ComProtocol::kDataReply);
    for (int i = 0; i < count; ++i) {
        const Reading& r = readings_[static_cast<std::size_t>(first + i)];
        const auto t = static_cast<uint16_t>(r.temperature);
        reply.push_back(static_cast<uint8_t>(t >> 8));
        reply.push_back(static_cast<uint8_t>(t & 0xFF));
        if (humidityLayout) {
            const auto h = static_cast<uint16_t>(r.humidity);
            reply.push_back(static_cast<uint8_t>(h >> 8));
            reply.push_back(static_cast<uint8_t>(h & 0xFF));
        }
    }
    appendChecksum(reply);
    // XOR with a nonzero constant always changes the byte, so the checksum no longer matches.
    if (takeCount(faults_.badChecksumGroups)) reply.back() ^= 0x5A;
    return reply;
}

std::vector<uint8_t> ComLoggerSimulator::answerStationFrame(const std::vector<uint8_t>& frame) {
    const int addressed = frame[1];
    // Frames for other stations get no answer. wrongStation shifts this logger's station by one,
    // so frames for its configured station are ignored.
    const int own = (settings_.station + (faults_.wrongStation ? 1 : 0)) & 0xFF;
    if (addressed != own) return {};  // another logger's frame
    const uint8_t command = frame[2];
    if (takeSilent(command)) return {};
    switch (command) {
        case ComProtocol::kStop:
            ++stops_;
            settings_.deviceStatus = kStatusStopped;
            return ack(own, ComProtocol::kStopAck);
        case ComProtocol::kClock: {
            // The year is big-endian in bytes 4 and 5, and bytes 6 to 10 hold month through
            // second. An invalid date gets no acknowledgement and leaves the clock as it was.
            const int year = (frame[4] << 8) | frame[5];
            const QDateTime set(QDate(year, frame[6], frame[7]),
                                QTime(frame[8], frame[9], frame[10]));
            if (!set.isValid()) return {};
            clockBase_ = set;
            clockSetAt_ = Clock::now();
            return ack(own, ComProtocol::kClockAck);
        }
        case ComProtocol::kUserInfo: {
            // The text starts at byte 4 and ends at the first zero byte or after kTravelDescBytes
            // bytes.
            const auto* text = reinterpret_cast<const char*>(frame.data() + 4);
            const auto length = static_cast<qsizetype>(
                strnlen(text, static_cast<std::size_t>(ComProtocol::kTravelDescBytes)));
            settings_.travelDesc = QByteArray(text, length);
            return ack(own, ComProtocol::kUserInfoAck);
        }
        case ComProtocol::kWriteSetting: {
            Settings& s = settings_;
            s.intervalSeconds = frame[4] * 3600 + frame[5] * 60 + frame[6];
            s.tempHighTenths = get16(frame, 7);
            s.tempLowTenths = get16(frame, 9);
            s.station = frame[11];
            s.stopMode = frame[12];
            s.startDelay = frame[13];
            s.keyTone = frame[14];
            s.alarmTone = frame[15];
            s.tempUnits = frame[16];
            s.calibrationTempTenths = static_cast<int8_t>(frame[17]);
            s.humiHighTenths = get16(frame, 18);
            s.humiLowTenths = get16(frame, 20);
            s.calibrationHumiTenths = get16(frame, 22);
            // settingFrameLength fixed the frame size, so the body is 24, 29 or 30 bytes. Only the
            // longer bodies carry the additional fields, and only a 30-byte body carries
            // dailyExtremum.
            const std::size_t body = frame.size() - 1;
            if (body >= 29) {
                s.storageMode = frame[24];
                s.sensorType = frame[25];
                s.intervalShortened = frame[26];
                s.timeShow = frame[27];
                s.warningInterval = frame[28];
            }
            if (body >= 30) s.dailyExtremum = frame[29];
            return ack(own, ComProtocol::kWriteSettingAck);
        }
        default:
            return {};
    }
}

// The pacing faults are read under the lock, but the writing happens outside it, so a reply spread
// out by byte gaps does not block test calls.
void ComLoggerSimulator::writeReply(const std::vector<uint8_t>& reply) {
    bool oneByte = false;
    std::chrono::milliseconds gap{0};
    {
        std::lock_guard lock(mutex_);
        oneByte = faults_.oneByteWrites;
        gap = faults_.byteGap;
    }
    if (oneByte) {
        for (std::size_t i = 0; i < reply.size(); ++i) {
            if (i > 0 && gap.count() > 0) std::this_thread::sleep_for(gap);
            writeBytes({reply[i]});
        }
        return;
    }
    writeBytes(reply);
}

// Retries on EINTR and waits for room in 10 ms polls while the master is full. It gives up on any
// other error or after 2 seconds, which can leave part of a reply on the line.
void ComLoggerSimulator::writeBytes(const std::vector<uint8_t>& reply) {
    std::size_t done = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (done < reply.size()) {
        const ssize_t n = ::write(master_, reply.data() + done, reply.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
        if (Clock::now() >= deadline) return;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}
