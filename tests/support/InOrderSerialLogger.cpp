/*
 * Simulates a serial logger that takes five-byte queries in arrival order and schedules its
 * replies on the line's virtual clock, with faults drawn from a seeded plan. A line calls attach()
 * when it opens and receive() on each write. receive() clocks the written bytes in at 87 µs each,
 * parses whole queries and hands each one to take(). take() decides from the plan whether and how
 * the reply goes out, and appends timed bytes to the Output through send(). busyUntil_ chains the
 * requests, so a reply starts no earlier than the previous one ended. Events go to a bounded
 * story, and the census sets planned faults against acted ones, all under one mutex.
 */
#include "support/InOrderSerialLogger.h"

#include <algorithm>
#include <random>

#include "devices/com/ComLoggerSimulator.h"

namespace {

using Clock = InOrderSerialLogger::Clock;
using ms = InOrderSerialLogger::ms;
using us = std::chrono::microseconds;

// 115200 baud, ten bits a byte.
constexpr us kByteTime{87};
// A query starts with this byte; receive() discards any other leading byte until it sees one.
constexpr uint8_t kQueryHead = 0xCC;
constexpr uint8_t kDataReply = 0x55;
constexpr uint8_t kHandshakeAck = 0xA5;
// A query is five bytes: the head at 0, the command at 2, the group number at 3 for group queries,
// and at 4 the low eight bits of the sum of bytes 0 to 3.
constexpr int kQueryLength = 5;
// In Pieces pace, send() puts byte i of a reply at start + 60 ms × (i / 100) + 87 µs × (i % 100 +
// 1). Byte 150 therefore lands at start + 60 ms + 4437 µs.
constexpr int kPieceSize = 100;
constexpr ms kPieceGap{60};
// In Trickle pace, the gap between consecutive reply bytes is drawn uniformly from this range,
// once per byte.
constexpr ms kTrickleMin{5};
constexpr ms kTrickleMax{20};
// A logger that restarts prints its banner, then takes a moment before it answers.
constexpr ms kAfterBanner{20};
// story_ keeps at most this many lines; note() only counts the rest in droppedStoryLines_.
constexpr int kStoryLimit = 800;

// Texts for Banner and BannerInstead. take() picks one by salt modulo the count, so a seed gives
// the same text for the same request index.
const char* const kBanners[] = {
    "\r\nTH LOGGER BOOT V2.7\r\n",
    "RESET\r\n",
    "\r\n*** LOGGER READY ***\r\nFW 2.6 BUILD 0412\r\n",
};

// Upper-case hex pairs of at most limit bytes, with an ellipsis when more were given; {0xCC, 0x0A}
// gives "CC 0A".
QString hex(const std::vector<uint8_t>& bytes, std::size_t limit = 8) {
    QStringList parts;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i)
        parts << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    if (bytes.size() > limit) parts << QStringLiteral("...");
    return parts.join(QLatin1Char(' '));
}

// Shows milliseconds as seconds with three decimals: 1500 ms gives "1.500 s".
QString seconds(ms value) {
    return QString::number(value.count() / 1000.0, 'f', 3) + QStringLiteral(" s");
}

// group is shown only for group queries; the other commands ignore it.
QString requestName(uint8_t command, int group) {
    switch (command) {
        case InOrderSerialLogger::kHandshake:
            return QStringLiteral("handshake");
        case InOrderSerialLogger::kSetting:
            return QStringLiteral("setting (model code) query");
        case InOrderSerialLogger::kAdditional:
            return QStringLiteral("additional query");
        case InOrderSerialLogger::kStatistics:
            return QStringLiteral("statistics query");
        case InOrderSerialLogger::kGroup:
            return QStringLiteral("group %1 query").arg(group);
        default:
            return QStringLiteral("command %1").arg(command, 2, 16, QLatin1Char('0'));
    }
}

// A target by index wins over one by command. A command target without a command prints as command
// 0, and one without a group prints as group -1.
QString targetText(const InOrderSerialLogger::Target& target) {
    if (target.index) return QStringLiteral("request #%1").arg(*target.index);
    QString text = requestName(target.command.value_or(0), target.group.value_or(-1));
    return QStringLiteral("%1 (occurrence %2)").arg(text).arg(target.occurrence);
}

}  // namespace

QString InOrderSerialLogger::faultName(Fault fault) {
    switch (fault) {
        case Fault::Banner:
            return QStringLiteral("banner");
        case Fault::BannerInstead:
            return QStringLiteral("banner-instead");
        case Fault::Noise:
            return QStringLiteral("noise");
        case Fault::Twice:
            return QStringLiteral("twice");
        case Fault::Late:
            return QStringLiteral("late");
        case Fault::Drop:
            return QStringLiteral("drop");
        case Fault::Stray:
            return QStringLiteral("stray");
        case Fault::Unplug:
            return QStringLiteral("unplug");
        case Fault::StopAnswering:
            return QStringLiteral("stop-answering");
        case Fault::SlowThroughout:
            return QStringLiteral("slow-throughout");
        case Fault::HandshakeLate:
            return QStringLiteral("handshake-late");
        case Fault::Trickle:
            return QStringLiteral("trickle");
        case Fault::Pieces:
            return QStringLiteral("pieces");
    }
    // Reached only for a value outside the enum's named cases.
    return QStringLiteral("?");
}

// Built once, on the first call, in declaration order.
const std::vector<InOrderSerialLogger::Fault>& InOrderSerialLogger::allFaults() {
    static const std::vector<Fault> all = {
        Fault::Banner,        Fault::BannerInstead,  Fault::Noise,         Fault::Twice,
        Fault::Late,          Fault::Drop,           Fault::Stray,         Fault::Unplug,
        Fault::StopAnswering, Fault::SlowThroughout, Fault::HandshakeLate, Fault::Trickle,
        Fault::Pieces,
    };
    return all;
}

QString InOrderSerialLogger::Plan::describe() const {
    QStringList parts;
    parts << QStringLiteral("seed %1").arg(seed);
    parts << (slowThroughout
                  ? QStringLiteral("slow throughout, every reply %1 late").arg(seconds(latency))
                  : QStringLiteral("answers after %1").arg(seconds(latency)));
    // The handshake delay and the pace are mentioned only when they differ from the defaults.
    if (handshakeLate > ms{0})
        parts << QStringLiteral("first handshake %1 late").arg(seconds(handshakeLate));
    if (pace == Pace::Trickle) parts << QStringLiteral("replies trickled 5-20 ms a byte");
    if (pace == Pace::Pieces) parts << QStringLiteral("replies in 100-byte pieces 60 ms apart");
    for (const Disturbance& d : disturbances) {
        QString text = faultName(d.fault) + QStringLiteral(" on ") + targetText(d.target);
        switch (d.fault) {
            case Fault::Late:
                text += QStringLiteral(", %1 late").arg(seconds(d.delay));
                break;
            case Fault::Twice:
                text += QStringLiteral(", copies %1 apart").arg(seconds(d.delay));
                break;
            case Fault::Stray:
                text += QStringLiteral(", %1 bytes %2 after the reply")
                            .arg(d.bytes)
                            .arg(seconds(d.delay));
                break;
            case Fault::Noise:
                text += QStringLiteral(", %1 bytes").arg(d.bytes);
                break;
            case Fault::Unplug:
                text += QStringLiteral(", %1 after taking it up").arg(seconds(d.delay));
                break;
            default:
                break;
        }
        parts << text;
    }
    if (disturbances.empty()) parts << QStringLiteral("no fault on single requests");
    return parts.join(QStringLiteral("; "));
}

// Every random value comes from one mt19937 seeded with seed, drawn in a fixed order, so the same
// seed and expectedRequests always yield the same plan. Adding, removing or reordering draws here
// changes every seeded plan.
InOrderSerialLogger::Plan InOrderSerialLogger::draw(uint32_t seed, int expectedRequests) {
    std::mt19937 rng(seed);
    const auto chance = [&rng](double p) {
        return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
    };
    const auto between = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };

    Plan plan;
    plan.seed = seed;
    const double pace = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    // Pace comes from one uniform draw: below 0.70 Steady, below 0.85 Trickle, otherwise Pieces,
    // that is 70, 15 and 15 percent.
    plan.pace = pace < 0.70 ? Pace::Steady : pace < 0.85 ? Pace::Trickle : Pace::Pieces;
    plan.slowThroughout = chance(0.12);
    // A slow logger's latency is 300 to 3500 ms; otherwise it is 5 to 250 ms.
    plan.latency = plan.slowThroughout ? ms{between(300, 3500)} : ms{between(5, 250)};
    // One plan in ten delays the first handshake by 1.5 to 4 s; take() then uses the larger of
    // this and latency.
    if (chance(0.10)) plan.handshakeLate = ms{between(1500, 4000)};

    struct Weighted {
        Fault fault;
        int weight;
    };
    // Only per-request faults are drawn from this table; the plan-wide kinds come from the fields
    // set above.
    static const Weighted kinds[] = {
        {Fault::Banner, 8}, {Fault::BannerInstead, 5}, {Fault::Noise, 10},
        {Fault::Twice, 10}, {Fault::Late, 14},         {Fault::Drop, 10},
        {Fault::Stray, 10}, {Fault::Unplug, 5},        {Fault::StopAnswering, 5},
    };
    int total = 0;
    for (const Weighted& k : kinds) total += k.weight;
    // Three plans in ten have no disturbance, and the rest have one to three, possibly of the same
    // kind.
    const int count = chance(0.30) ? 0 : between(1, 3);
    for (int i = 0; i < count; ++i) {
        // Roulette pick over weights summing to 77. Pick 20 passes Banner (20 - 8 = 12) and
        // BannerInstead (12 - 5 = 7), and since 7 < 10 it selects Noise.
        int pick = between(0, total - 1);
        Fault fault = kinds[0].fault;
        for (const Weighted& k : kinds) {
            if (pick < k.weight) {
                fault = k.fault;
                break;
            }
            pick -= k.weight;
        }
        // Targets are always by index: 0 to 2 with 35 percent, otherwise 0 to max(2,
        // expectedRequests + 1). With 10 expected requests that reaches index 11, and a target
        // past the last request taken never acts.
        Disturbance d;
        d.fault = fault;
        // The identification (handshake, model code, settings) gets a good share.
        d.target.index =
            chance(0.35) ? between(0, 2) : between(0, std::max(2, expectedRequests + 1));
        switch (fault) {
            case Fault::Late:
                d.delay = ms{between(1000, 7500)};
                break;
            case Fault::Twice:
                d.delay = ms{between(200, 500)};
                break;
            case Fault::Stray:
                d.delay = ms{between(50, 400)};
                d.bytes = between(1, 6);
                break;
            case Fault::Noise:
                d.bytes = between(4, 12);
                break;
            case Fault::Unplug:
                // The unplug lands between taking the request up and 300 ms past the plan's
                // latency, so it can come before, during or after the reply.
                d.delay = ms{between(0, static_cast<int>(plan.latency.count()) + 300)};
                break;
            default:
                break;
        }
        plan.disturbances.push_back(d);
    }
    return plan;
}

// Counts the planned faults once, plan-wide kinds included, so census().drawn can be compared with
// acted.
InOrderSerialLogger::InOrderSerialLogger(Plan plan, std::shared_ptr<ComLoggerSimulator> content)
    : plan_(std::move(plan)), content_(std::move(content)) {
    for (const Disturbance& d : plan_.disturbances) ++census_.drawn[d.fault];
    if (plan_.slowThroughout) ++census_.drawn[Fault::SlowThroughout];
    if (plan_.handshakeLate > ms{0}) ++census_.drawn[Fault::HandshakeLate];
    if (plan_.pace == Pace::Trickle) ++census_.drawn[Fault::Trickle];
    if (plan_.pace == Pace::Pieces) ++census_.drawn[Fault::Pieces];
}

// ---- the line's side ----

bool InOrderSerialLogger::attach(Clock::time_point origin) {
    std::lock_guard lock(mutex_);
    // Reads of the previous line are logged before this opening.
    flushReads();
    // Once pulled_ is set, no later opening succeeds. This note goes straight into story_, with no
    // time and regardless of kStoryLimit.
    if (pulled_) {
        story_ << QStringLiteral("the port was opened again, but the cable is out");
        return false;
    }
    // openings numbers the lines, and at() prefixes every time with it.
    ++census_.openings;
    origin_ = origin;
    inputFreeAt_ = origin;
    busyUntil_ = origin;
    // Half-received bytes, the input and busy clocks and a pending hang-up belong to the old line
    // and are reset. stopped_, taken_ and seen_ carry over, so request indices and occurrences
    // continue across openings.
    input_.clear();
    hangUpAt_.reset();
    note(origin, QStringLiteral("line %1 opened").arg(census_.openings));
    return true;
}

InOrderSerialLogger::Output InOrderSerialLogger::receive(const uint8_t* data, int32_t length,
                                                         Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Reads are summed until some other event, so they are flushed first to keep the story in
    // order.
    flushReads();
    Output out;
    if (!data || length <= 0) return out;
    const std::vector<uint8_t> written(data, data + length);
    note(now, QStringLiteral("program wrote %1").arg(hex(written, 12)));
    // The bytes reach the logger one after another at the line's speed.
    Clock::time_point arrival = std::max(now, inputFreeAt_);
    for (uint8_t byte : written) {
        arrival += kByteTime;
        input_.push_back(byte);
        inputFreeAt_ = arrival;
        // A whole query is taken up (in its turn) as soon as its last byte is in.
        while (!input_.empty()) {
            // Bytes before a head are dropped one at a time, so parsing resumes at the next head.
            if (input_.front() != kQueryHead) {
                note(arrival, QStringLiteral("logger ignored byte %1 (not a query)")
                                  .arg(input_.front(), 2, 16, QLatin1Char('0')));
                input_.erase(input_.begin());
                continue;
            }
            // The query is incomplete; the rest may come from this write or a later one.
            if (input_.size() < std::size_t(kQueryLength)) break;
            // The checksum is the low byte of the sum: CC 00 0A 00 needs D6.
            const uint8_t sum = static_cast<uint8_t>(input_[0] + input_[1] + input_[2] + input_[3]);
            if (input_[4] != sum) {
                note(arrival, QStringLiteral("logger ignored a query with a wrong checksum: %1")
                                  .arg(hex(std::vector<uint8_t>(input_.begin(),
                                                                input_.begin() + kQueryLength))));
                // On a bad checksum only the head is dropped, so a head inside the rejected five
                // bytes can still start a query.
                input_.erase(input_.begin());
                continue;
            }
            Request request;
            request.bytes.assign(input_.begin(), input_.begin() + kQueryLength);
            request.command = request.bytes[2];
            if (request.command == kGroup) request.group = request.bytes[3];
            input_.erase(input_.begin(), input_.begin() + kQueryLength);
            // The logger starts on this request at the later of its arrival and the end of the
            // previous reply.
            busyUntil_ = std::max(busyUntil_, arrival);
            take(out, request);
        }
    }
    // Once set, the hang-up time is returned on every write, including writes made after it.
    out.hangUpAt = hangUpAt_;
    return out;
}

void InOrderSerialLogger::take(Output& out, const Request& request) {
    // index counts requests over the logger's whole life, and occurrence counts per (command,
    // group) pair, with group -1 for non-group queries. Targets are matched against these.
    const int index = taken_++;
    const int occurrence = seen_[{request.command, request.group}]++;
    ++census_.requests;
    const Clock::time_point begin = busyUntil_;
    const QString name = QStringLiteral("request #%1, %2 (%3)")
                             .arg(index)
                             .arg(requestName(request.command, request.group))
                             .arg(hex(request.bytes));

    // Collects every disturbance aimed at this request. hit() returns the first of a kind, so
    // duplicates of one kind act once.
    std::vector<const Disturbance*> hits;
    for (const Disturbance& d : plan_.disturbances) {
        const Target& t = d.target;
        const bool matches =
            t.index ? *t.index == index
                    : (t.command && *t.command == request.command &&
                       (!t.group || *t.group == request.group) && t.occurrence == occurrence);
        if (matches) hits.push_back(&d);
    }
    const auto hit = [&hits](Fault fault) -> const Disturbance* {
        for (const Disturbance* d : hits)
            if (d->fault == fault) return d;
        return nullptr;
    };
    const auto acted = [this](Fault fault) { ++census_.acted[fault]; };

    // After StopAnswering, each later request is only logged, and busyUntil_ does not move.
    if (stopped_) {
        note(begin, name + QStringLiteral(": taken up, not answered (the logger stopped "
                                          "answering)"));
        return;
    }
    if (hit(Fault::StopAnswering)) {
        acted(Fault::StopAnswering);
        stopped_ = true;
        note(begin, name + QStringLiteral(": taken up; the logger stops answering from here on"));
        return;
    }
    // An unplug does not stop the reply. It keeps the earliest hang-up time and marks the cable
    // out, so later attach() calls fail.
    if (const Disturbance* unplug = hit(Fault::Unplug)) {
        const Clock::time_point when = begin + unplug->delay;
        if (!hangUpAt_ || when < *hangUpAt_) hangUpAt_ = when;
        pulled_ = true;
        acted(Fault::Unplug);
        note(begin, name + QStringLiteral(": the cable will be pulled at %1").arg(at(when)));
    }

    // Latency is the largest of the plan's latency, the first handshake's delay and a Late delay.
    // With latency 30 ms and Late 2000 ms, the reply starts at begin + 2 s.
    ms latency = plan_.latency;
    if (plan_.slowThroughout && index == 0) acted(Fault::SlowThroughout);
    if (request.command == kHandshake && occurrence == 0 && plan_.handshakeLate > ms{0}) {
        latency = std::max(latency, plan_.handshakeLate);
        acted(Fault::HandshakeLate);
    }
    if (const Disturbance* late = hit(Fault::Late)) {
        latency = std::max(latency, late->delay);
        acted(Fault::Late);
    }
    Clock::time_point t = begin + latency;

    // A dropped reply still keeps the logger busy until the reply would have started, so the next
    // request waits that long.
    if (hit(Fault::Drop)) {
        acted(Fault::Drop);
        busyUntil_ = t;
        note(begin, name + QStringLiteral(": taken up, reply dropped"));
        return;
    }
    const std::vector<uint8_t> reply = content_->replyTo(request.bytes);
    // The salt makes the banner choice, noise bytes and trickle gaps depend only on the seed and
    // the request index.
    const uint32_t salt = plan_.seed * 7919u + static_cast<uint32_t>(index) * 104729u;
    // The banner goes out at line speed in place of the reply, and the logger stays busy until its
    // last byte.
    if (hit(Fault::BannerInstead)) {
        acted(Fault::BannerInstead);
        const char* banner = kBanners[salt % std::size(kBanners)];
        const std::vector<uint8_t> text(banner, banner + qstrlen(banner));
        busyUntil_ = send(out, text, t, salt, false);
        note(t, name + QStringLiteral(": the logger restarted: banner of %1 bytes, no reply")
                           .arg(text.size()));
        return;
    }
    // When the content has no reply to a query, the logger stays busy until the latency ends and
    // sends nothing.
    if (reply.empty()) {
        busyUntil_ = t;
        note(begin, name + QStringLiteral(": taken up, the logger has no reply to it"));
        return;
    }
    QStringList extras;
    if (hit(Fault::Banner)) {
        acted(Fault::Banner);
        const char* banner = kBanners[salt % std::size(kBanners)];
        const std::vector<uint8_t> text(banner, banner + qstrlen(banner));
        // After a banner, the reply waits a further 20 ms past the banner's last byte.
        t = send(out, text, t, salt, false) + kAfterBanner;
        extras << QStringLiteral("after a banner of %1 bytes").arg(text.size());
    }
    if (const Disturbance* n = hit(Fault::Noise)) {
        acted(Fault::Noise);
        const std::vector<uint8_t> bytes = noise(n->bytes, salt);
        t = send(out, bytes, t, salt, false);
        extras << QStringLiteral("after noise %1").arg(hex(bytes, 12));
    }
    if (plan_.pace == Pace::Trickle) acted(Fault::Trickle);
    if (plan_.pace == Pace::Pieces) acted(Fault::Pieces);
    const Clock::time_point start = t;
    // Only the reply itself takes the plan's pace; banner, noise and stray bytes go at line speed.
    Clock::time_point end = send(out, reply, t, salt, true);
    ++census_.replies;
    // A reply whose second byte is the handshake acknowledgement counts as one.
    const bool acknowledges = reply.size() >= 2 && reply[1] == kHandshakeAck;
    const auto whole = [this](Clock::time_point last) { return !hangUpAt_ || last < *hangUpAt_; };
    // Recorded only when the last byte lands before the hang-up time, so a reply cut off by the
    // unplug does not count for answeredHandshake().
    if (whole(end)) sent_.push_back({census_.openings, request.command, acknowledges});
    if (const Disturbance* twice = hit(Fault::Twice)) {
        acted(Fault::Twice);
        const Clock::time_point again = end + twice->delay;
        // The copy starts delay after the first copy's end, with salt + 1 so its trickle gaps
        // differ; busyUntil_ then covers both copies.
        end = send(out, reply, again, salt + 1, true);
        extras << QStringLiteral("sent again at %1").arg(at(again));
    }
    busyUntil_ = end;
    note(start, name + QStringLiteral(": reply %1 bytes [%2] from %3 to %4%5%6")
                           .arg(reply.size())
                           .arg(hex(reply))
                           .arg(at(start))
                           .arg(at(end))
                           .arg(extras.isEmpty() ? QString() : QStringLiteral(", "))
                           .arg(extras.join(QStringLiteral(", "))));
    // Stray bytes come after busyUntil_ is set, so they do not delay the next request's turn.
    if (const Disturbance* stray = hit(Fault::Stray)) {
        acted(Fault::Stray);
        const std::vector<uint8_t> bytes = noise(stray->bytes, salt + 2);
        const Clock::time_point when = end + stray->delay;
        send(out, bytes, when, salt, false);
        note(when, QStringLiteral("stray bytes on the line: %1").arg(hex(bytes)));
    }
}

Clock::time_point InOrderSerialLogger::send(Output& out, const std::vector<uint8_t>& bytes,
                                            Clock::time_point start, uint32_t salt,
                                            bool paced) const {
    // Each call reseeds from salt, so the same salt repeats the same trickle gaps.
    std::mt19937 rng(salt);
    Clock::time_point t = start;
    const Pace pace = paced ? plan_.pace : Pace::Steady;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        switch (pace) {
            case Pace::Steady:
                // Byte i lands at start + 87 µs × (i + 1), so a 10-byte reply ends at start + 870
                // µs.
                t = start + kByteTime * static_cast<int>(i + 1);
                break;
            case Pace::Trickle:
                // The first byte lands one byte time after start, and each later one 5 to 20 ms
                // after the previous byte.
                if (i > 0)
                    t += ms{std::uniform_int_distribution<int>(
                        static_cast<int>(kTrickleMin.count()),
                        static_cast<int>(kTrickleMax.count()))(rng)};
                else
                    t = start + kByteTime;
                break;
            case Pace::Pieces:
                t = start + kPieceGap * static_cast<int>(i / kPieceSize) +
                    kByteTime * static_cast<int>(i % kPieceSize + 1);
                break;
        }
        out.bytes.emplace_back(t, bytes[i]);
    }
    // With no bytes to send, the answer is start itself.
    return t;
}

std::vector<uint8_t> InOrderSerialLogger::noise(int count, uint32_t salt) const {
    // Seeds its own generator from the salt, so the same count and salt always give the same
    // bytes.
    std::mt19937 rng(salt ^ 0x9E3779B9u);
    // What a quiet logger's line shows when it settles: idle levels and framing errors.
    static const uint8_t kLineNoise[] = {0x00, 0xFF, 0xF0, 0x80, 0xFE, 0xE0, 0xF8, 0xC0};
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        // When noiseMayLookLikeReply is false, every byte comes from kLineNoise.
        if (plan_.noiseMayLookLikeReply)
            bytes.push_back(static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng)));
        else
            bytes.push_back(kLineNoise[std::uniform_int_distribution<std::size_t>(
                0, std::size(kLineNoise) - 1)(rng)]);
    }
    return bytes;
}

void InOrderSerialLogger::lineRead(Clock::time_point now, int32_t count) {
    std::lock_guard lock(mutex_);
    // Empty or failed reads are not counted. The others are tallied here, and flushReads() turns
    // the run into one story line at the next other event.
    if (count <= 0) return;
    census_.bytesRead += count;
    if (reads_.calls == 0) reads_.first = now;
    ++reads_.calls;
    reads_.bytes += count;
    reads_.last = now;
}

void InOrderSerialLogger::lineHungUp(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // hungUp_ is never reset, so only the first hang-up over all openings is noted.
    if (hungUp_) return;
    flushReads();
    hungUp_ = true;
    census_.hungUp = true;
    note(now, QStringLiteral("the line hung up (cable pulled)"));
}

void InOrderSerialLogger::lineClosed(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    flushReads();
    note(now, QStringLiteral("program closed line %1").arg(census_.openings));
}

// ---- the test's side ----

bool InOrderSerialLogger::hasHungUp() const {
    std::lock_guard lock(mutex_);
    return hungUp_;
}

bool InOrderSerialLogger::answeredHandshake() const {
    std::lock_guard lock(mutex_);
    // True when any reply counted as whole in sent_ acknowledged a handshake, on any opening.
    return std::any_of(sent_.begin(), sent_.end(), [](const Sent& s) { return s.acknowledges; });
}

bool InOrderSerialLogger::stoppedAnswering() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

InOrderSerialLogger::Census InOrderSerialLogger::census() const {
    std::lock_guard lock(mutex_);
    return census_;
}

QStringList InOrderSerialLogger::story() const {
    std::lock_guard lock(mutex_);
    // Unflushed reads and the count of dropped lines are appended to a copy, so asking for the
    // story changes no state.
    QStringList lines = story_;
    if (reads_.calls > 0)
        lines << QStringLiteral("program read %1 bytes in %2 reads")
                     .arg(reads_.bytes)
                     .arg(reads_.calls);
    if (droppedStoryLines_ > 0)
        lines << QStringLiteral("... %1 more events not kept").arg(droppedStoryLines_);
    return lines;
}

void InOrderSerialLogger::flushReads() {
    if (reads_.calls == 0) return;
    const Reads reads = reads_;
    // Copied and reset before note(), which logs at the first read's time with the last read's
    // time in the text.
    reads_ = {};
    note(reads.first, QStringLiteral("program read %1 bytes in %2 reads, until %3")
                          .arg(reads.bytes)
                          .arg(reads.calls)
                          .arg(at(reads.last)));
}

void InOrderSerialLogger::note(Clock::time_point when, const QString& text) {
    if (story_.size() >= kStoryLimit) {
        ++droppedStoryLines_;
        return;
    }
    story_ << QStringLiteral("[%1] %2").arg(at(when), text);
}

QString InOrderSerialLogger::at(Clock::time_point t) const {
    const auto since = std::chrono::duration_cast<us>(t - origin_).count();
    return QStringLiteral("%1 +%2s")
        .arg(census_.openings)
        .arg(QString::number(static_cast<double>(since) / 1e6, 'f', 3));
}
