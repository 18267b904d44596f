/*
 * Runs one seeded USB session against a simulated in-order logger and grades each step against
 * what the logger really holds. drawSession turns a seed into a SessionPlan: header style, fault
 * rate, how many readings, the setting to write, two firmware sizes and sometimes an unplug point.
 * runSession builds the logger and a device model connected to it, then walks the steps in
 * sessionSteps order: configuration, statistics and data at plug-in, a pause with more readings
 * and a re-read, a settings write, a stop, and two firmware uploads. Judge or the step's own
 * checks turn each answer into an Outcome, and worse keeps the gravest one.
 * SessionResult::describe prints the plan, each step's outcome and time, and the logger's fault
 * census.
 */
#include "support/UsbInOrderProperty.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "base/KeyedArchiver.h"
#include "devices/ReadingRow.h"
#include "devices/UsbConfigCodec.h"
#include "devices/UsbStatisticsCodec.h"
#include "devices/usb/FirmwareUploadResult.h"
#include "devices/usb/UsbTiming.h"
#include "support/SplitMixRng.h"
#include "support/UsbSimulatorFixture.h"

namespace usbinorder {

namespace {

// Mixes two values into one well-spread seed, so each use (session draw, written value, firmware
// image) gets its own stream from the same session seed. The multiply and xorshift rounds spread
// every input bit over the whole result.
uint64_t mixSeed(uint64_t a, uint64_t b) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

using Draw = SplitMixRng;

// Seconds between two points on the logger's clock, negative if b comes before a.
double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Text naming where two blocks part, with b taken as the logger's. A size difference is reported
// alone, without comparing bytes. Example: a={01,02,03}, b={01,09,08} gives count 2, first 1, and
// "2 byte(s) differ, first at 0x1 (02, logger 09)".
std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) {
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    }
    // first starts at the size as a "none yet" mark, and only the first mismatch replaces it.
    std::size_t first = a.size();
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            if (first == a.size()) first = i;
            ++count;
        }
    }
    if (count == 0) return "equal";
    // snprintf cuts the text to the buffer if it would run longer.
    char text[96];
    std::snprintf(text, sizeof text, "%d byte(s) differ, first at 0x%zx (%02X, logger %02X)", count,
                  first, a[first], b[first]);
    return text;
}

// Whether two configuration blocks hold the same settings: equal but for what a logger keeps of
// its own whatever is written (firmware version, battery, counts, clock, protocol byte) and, with
// `maskStatus`, its status.
bool sameSettings(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool maskStatus) {
    // Blocks of different lengths never hold the same settings.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        uint8_t mask = 0xFF;
        // A zero mask skips an offset entirely. 0xF0 compares only the high nibble: 0x3A and 0x35
        // both give 0x30, so they match. With maskStatus, 0xE0 compares only the top three bits of
        // the status byte.
        if (i == 0x1f || i == 0x95 || (i >= 0x46 && i < 0x4c) || (i >= 0x88 && i < 0x8f)) mask = 0;
        if (i == 0x27) mask = 0xF0;
        if (i == 0x25 && maskStatus) mask = 0xE0;
        if ((a[i] & mask) != (b[i] & mask)) return false;
    }
    return true;
}

// Decoded objects are compared by their keyed archives, so any archived field that differs makes
// them unequal.
QByteArray archiveOf(const Archivable& object) {
    return KeyedArchiver::archivedDataWithRootObject(object);
}

// "absent" keeps an empty optional apart from every number.
std::string optionalText(const std::optional<int>& v) {
    return v ? std::to_string(*v) : std::string("absent");
}

std::string dateText(const std::optional<QDateTime>& d) {
    return d ? d->toString(Qt::ISODate).toStdString() : std::string("absent");
}

// A missing temperature or humidity prints as -999.0, so its absence shows in the text. The status
// prints as two hex digits. Text longer than the buffer is cut.
std::string rowText(const ReadingRow& r) {
    char b[128];
    const auto d = r.date();
    std::snprintf(b, sizeof b, "%s %.1f/%.1f st%02X",
                  d ? d->toString(Qt::ISODate).toStdString().c_str() : "no-date",
                  static_cast<double>(r.temperature().value_or(-999.f)),
                  static_cast<double>(r.humidity().value_or(-999.f)), r.status());
    return b;
}

// The fields in which a decoded statistics record differs from the logger's, as "name got
// (logger value)".
std::string statisticsDifferences(const DeviceStatistics& got, const DeviceStatistics& want) {
    // Each differing field is appended as "name got (logger want)", separated by commas. Fields
    // that print alike are left out.
    std::string out;
    auto add = [&](const char* name, const std::string& a, const std::string& b) {
        if (a == b) return;
        if (!out.empty()) out += ", ";
        out += std::string(name) + " " + a + " (logger " + b + ")";
    };
    // Generic over optional numbers. %g gives the short form, for example 21.5 as "21.5" and 3 as
    // "3".
    auto num = [](const auto& v) {
        if (!v) return std::string("absent");
        char b[32];
        std::snprintf(b, sizeof b, "%g", static_cast<double>(*v));
        return std::string(b);
    };
    // Records are compared through their row text, so two records that print alike count as equal
    // here.
    auto rec = [](const DeviceDataRecordPtr& r) {
        if (!r) return std::string("absent");
        return rowText(ReadingRow::fromRecord(*r));
    };
    add("RecordCount", num(got.RecordCount), num(want.RecordCount));
    add("StartTime", dateText(got.StartTime), dateText(want.StartTime));
    add("StartRecordTime", dateText(got.StartRecordTime), dateText(want.StartRecordTime));
    add("StopRecordTime", dateText(got.StopRecordTime), dateText(want.StopRecordTime));
    add("ElapsedTime", num(got.ElapsedTime), num(want.ElapsedTime));
    add("MaxTemp", num(got.MaxTemp), num(want.MaxTemp));
    add("MinTemp", num(got.MinTemp), num(want.MinTemp));
    add("AvgTemp", num(got.AvgTemp), num(want.AvgTemp));
    add("MeanKineticTemp", num(got.MeanKineticTemp), num(want.MeanKineticTemp));
    add("MaxHumi", num(got.MaxHumi), num(want.MaxHumi));
    add("MinHumi", num(got.MinHumi), num(want.MinHumi));
    add("AvgHumi", num(got.AvgHumi), num(want.AvgHumi));
    add("TempNormal", num(got.TempNormal), num(want.TempNormal));
    add("HumiNormal", num(got.HumiNormal), num(want.HumiNormal));
    add("TH1Count", num(got.TH1Count), num(want.TH1Count));
    add("TH1Times", num(got.TH1Times), num(want.TH1Times));
    add("lastRecord", rec(got.lastRecord), rec(want.lastRecord));
    add("Record1", rec(got.Record1), rec(want.Record1));
    add("tempAlarmRecord", rec(got.tempAlarmRecord), rec(want.tempAlarmRecord));
    // Reached when the archives differ but no listed field does. The message then points at the
    // unlisted fields instead of coming back empty.
    if (out.empty()) out = "fields beyond those compared here (zones, tagged readings)";
    return out;
}

// The logger object of a session: the test model, the protocol's own timing.
std::shared_ptr<usbsim::TestUsbLogger> makeDevice(const SessionPlan& plan,
                                                  const std::shared_ptr<InOrderUsbLogger>& logger) {
    // The device model is built with fixed constructor arguments. It gets its rules and timing
    // before the transport is attached.
    auto device = std::make_shared<usbsim::TestUsbLogger>(QStringLiteral("Wexa477Q"), true);
    ModelRules rules;
    // The plan decides where the model takes the record count from: the statistics block or
    // actualNumber, as describe prints it.
    rules.blockRecordCount = plan.blockRecordCount;
    device->rules = rules;
    // The protocol's own timing, but no firmware pauses: at the commit the model was written
    // against (dce4812) they sleep on the real clock, not the line's, and would make each session
    // take seconds. The logger takes the blocks in order whatever their pace.
    UsbTiming timing = UsbTiming::standard();
    timing.firmwareAnnouncePause = UsbTiming::microseconds{0};
    timing.firmwareBlockPause = UsbTiming::microseconds{0};
    timing.firmwareBlockPauseWexa = UsbTiming::microseconds{0};
    timing.firmwareRetryPause1 = UsbTiming::microseconds{0};
    timing.firmwareRetryPause2 = UsbTiming::microseconds{0};
    timing.firmwareRetryPause3 = UsbTiming::microseconds{0};
    device->setTiming(timing);
    // The model talks only through this connection from the simulated logger, so its requests meet
    // the logger's faults and clock.
    device->attachTransport(logger->connect());
    return device;
}

// Holds references to one session's plan, logger and device model, so it must not outlive
// runSession's locals. Each method compares the device's state after a call with the logger's
// truth.
struct Judge {
    const SessionPlan& plan;
    InOrderUsbLogger& logger;
    usbsim::TestUsbLogger& device;

    // Decodes the logger's current block with the device's humidity flag. This is the
    // configuration a correct read would produce.
    std::shared_ptr<DeviceConfig> trueConfig() const {
        return UsbConfigCodec::initWithBuf(logger.configBlock(), device.hasHumidity());
    }

    // ok is the device's own answer. On success with a raw block kept, the block must equal the
    // logger's byte for byte. With no raw block, the decoded record must archive like the logger
    // block's decoding. On failure, the configuration must stay as it was or become exactly the
    // logger's; any other block is Wrong.
    OperationResult config(bool ok, const DeviceConfigPtr& before) const {
        OperationResult r;
        const std::vector<uint8_t> truth = logger.configBlock();
        const DeviceConfigPtr now = device.config();
        if (ok) {
            if (!now->readBlock.empty()) {
                if (now->readBlock == truth) {
                    r.outcome = Outcome::Exact;
                } else {
                    r.outcome = Outcome::Wrong;
                    r.detail = "YES, but the block decoded is not the logger's: " +
                               firstDifference(now->readBlock, truth);
                }
            } else {
                const auto expected = UsbConfigCodec::initWithBuf(truth, device.hasHumidity());
                r.outcome =
                    archiveOf(*now) == archiveOf(*expected) ? Outcome::Exact : Outcome::Wrong;
                if (r.outcome == Outcome::Wrong) r.detail = "YES, but the decoded record differs";
            }
            return r;
        }
        // Checked first, so if the old block already equals the logger's, a failed read is
        // reported as "left as it was".
        if (now == before || now->readBlock == before->readBlock) {
            r.outcome = Outcome::VisiblyFailed;
            r.detail = "NO, configuration left as it was";
        } else if (now->readBlock == truth) {
            r.outcome = Outcome::VisiblyFailed;
            r.detail = "NO, configuration now the logger's own";
        } else {
            r.outcome = Outcome::Wrong;
            r.detail = "NO, and the configuration became a block the logger does not hold: " +
                       firstDifference(now->readBlock, truth);
        }
        return r;
    }

    // A failed read must leave the statistics unchanged: the same object or the same archive. On
    // success, the expected record is decoded from the logger's statistics block using the
    // logger's true configuration and the device's model rules. A device that decoded with a stale
    // configuration therefore comes out Wrong.
    OperationResult statistics(bool ok, const DeviceStatisticsPtr& before) const {
        OperationResult r;
        const DeviceStatisticsPtr now = device.statistics();
        if (!ok) {
            if (now == before || archiveOf(*now) == archiveOf(*before)) {
                r.outcome = Outcome::VisiblyFailed;
                r.detail = "NO, statistics left as they were";
            } else {
                r.outcome = Outcome::Wrong;
                r.detail = "NO, but the statistics changed (RecordCount " +
                           optionalText(now->RecordCount) + ")";
            }
            return r;
        }
        const auto config = trueConfig();
        const auto expected = UsbStatisticsCodec::initWithBuf(logger.statisticsBlock(),
                                                              config.get(), device.modelRules());
        if (archiveOf(*now) == archiveOf(*expected)) {
            r.outcome = Outcome::Exact;
        } else {
            r.outcome = Outcome::Wrong;
            r.detail = "YES, but the statistics are not the logger's: " +
                       statisticsDifferences(*now, *expected);
        }
        return r;
    }

    // Kept readings are compared with the logger's position by position, up to the shorter count.
    // The first mismatch is Wrong whatever ok said. Keeping more readings than the logger holds is
    // also Wrong. Example: 100 held, 60 kept, a failure noted gives VisiblyFailed. The same 60
    // with ok true and no failure noted gives Silent.
    OperationResult data(bool ok) const {
        OperationResult r;
        const auto truth = logger.readings();
        const int64_t n = static_cast<int64_t>(truth.size());
        const ReadingStorePtr held = device.readings();
        const int64_t h = static_cast<int64_t>(held->size());
        const auto failure = device.readFailure();
        // A shorter prefix passes this loop. The shortfall is judged after it.
        const int64_t upTo = std::min(h, n);
        for (int64_t i = 0; i < upTo; ++i) {
            const ReadingRow expected =
                ReadingRow::fromPacked(truth[static_cast<std::size_t>(i)].data());
            const ReadingRow& got = (*held)[static_cast<std::size_t>(i)];
            if (!(got == expected)) {
                r.outcome = Outcome::Wrong;
                r.detail = std::string(ok ? "YES" : "NO") + ", " + std::to_string(h) + " of " +
                           std::to_string(n) + " kept, reading " + std::to_string(i) + " is " +
                           rowText(got) + ", the logger's is " + rowText(expected);
                // Where the kept reading really came from, when it is one of the logger's.
                for (int64_t j = 0; j < n; ++j) {
                    // The first match wins, so a repeated reading reports its earliest index.
                    if (ReadingRow::fromPacked(truth[static_cast<std::size_t>(j)].data()) == got) {
                        r.detail += " (the logger's reading " + std::to_string(j) + ")";
                        break;
                    }
                }
                return r;
            }
        }
        const std::string counts = std::to_string(h) + " of " + std::to_string(n);
        if (h > n) {
            r.outcome = Outcome::Wrong;
            r.detail = std::string(ok ? "YES" : "NO") + ", kept " + counts +
                       " readings: more than the logger holds";
            return r;
        }
        std::string noted;
        if (failure) {
            noted = ", failure noted (" + std::to_string(failure->expected) + " expected, " +
                    std::to_string(failure->read) + " read: " + failure->reason.toStdString() + ")";
        }
        // The order sets precedence. Exact needs ok, no failure and every reading. Next, a noted
        // failure outranks ok, so a YES with a failure noted is still VisiblyFailed.
        if (ok && !failure && h == n) {
            r.outcome = Outcome::Exact;
        } else if (failure) {
            r.outcome = Outcome::VisiblyFailed;
            r.detail = std::string(ok ? "YES" : "NO") + ", " + counts + " kept" + noted;
        } else if (!ok) {
            r.outcome = Outcome::Silent;
            r.detail = "NO, " + counts + " kept, and no failure noted";
        } else {
            r.outcome = Outcome::Silent;
            r.detail = "YES, " + counts + " kept, and no failure noted";
        }
        return r;
    }
};

// Names for detail text. "?" covers a value outside the listed ones.
const char* writeOutcomeName(UsbDevice::WriteOutcome o) {
    switch (o) {
        case UsbDevice::WriteOutcome::Verified:
            return "Verified";
        case UsbDevice::WriteOutcome::SentLoggerLeft:
            return "SentLoggerLeft";
        case UsbDevice::WriteOutcome::Failed:
            return "Failed";
        case UsbDevice::WriteOutcome::ReadBackDiffers:
            return "ReadBackDiffers";
    }
    return "?";
}

const char* firmwareStatusName(FirmwareUploadResult::Status s) {
    switch (s) {
        case FirmwareUploadResult::Status::Completed:
            return "Completed";
        case FirmwareUploadResult::Status::Unconfirmed:
            return "Unconfirmed";
        case FirmwareUploadResult::Status::Cancelled:
            return "Cancelled";
        case FirmwareUploadResult::Status::Failed:
            return "Failed";
    }
    return "?";
}

// Draws size bytes from a stream seeded by seed, keeping the low eight bits of each draw. The same
// seed and size rebuild the same image, which the checks below rely on.
std::vector<uint8_t> firmwareImage(uint64_t seed, int size) {
    Draw d(mixSeed(seed, 0xF1A5));
    std::vector<uint8_t> image(static_cast<std::size_t>(size));
    for (auto& b : image) b = static_cast<uint8_t>(d.next());
    return image;
}

}  // namespace

// SILENT and WRONG are in capitals so they stand out in describe's report.
const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Exact:
            return "exact";
        case Outcome::VisiblyFailed:
            return "visibly failed";
        case Outcome::Silent:
            return "SILENT";
        case Outcome::Wrong:
            return "WRONG";
        case Outcome::NotRun:
            return "not run";
    }
    return "?";
}

// Ranks NotRun < Exact < VisiblyFailed < Silent < Wrong and returns the higher. On a tie it
// returns a. Example: worse(Exact, Silent) is Silent. Folding from NotRun, the first real outcome
// replaces it.
Outcome worse(Outcome a, Outcome b) {
    auto rank = [](Outcome o) {
        switch (o) {
            case Outcome::NotRun:
                return 0;
            case Outcome::Exact:
                return 1;
            case Outcome::VisiblyFailed:
                return 2;
            case Outcome::Silent:
                return 3;
            case Outcome::Wrong:
                return 4;
        }
        return 0;
    };
    return rank(a) >= rank(b) ? a : b;
}

const std::vector<double>& faultRates() {
    // The three fault rates a seed can select, built once and shared by every call.
    static const std::vector<double> rates{0.003, 0.02, 0.08};
    return rates;
}

const std::vector<std::string>& sessionSteps() {
    // runSession marks skipped steps by index: from index 1 when the opening fails, from index 3
    // when plug-in only. Reordering this list would mark the wrong steps.
    static const std::vector<std::string> steps{
        "plug.config", "plug.statistics", "plug.data", "reread.config",  "reread.statistics",
        "reread.data", "write",           "stop",      "firmware.noack", "firmware.ack"};
    return steps;
}

std::string SessionPlan::describe() const {
    // Indexed by Setting's integer value, which drawSession draws from 0 to 2. The order here must
    // match Setting's.
    static const char* settings[] = {"TravelDesc", "Interval", "TempAlarmHigh1"};
    return logger.describe() + "; " + std::to_string(readings) + " readings every " +
           std::to_string(intervalSeconds) + " s, +" + std::to_string(recordsMore) +
           " during a pause of " + std::to_string(pause.count()) + " ms; count from " +
           (blockRecordCount ? "the statistics block" : "actualNumber") + "; write " +
           settings[static_cast<int>(setting)] + "; firmware " + std::to_string(firmwareSizeNoAck) +
           " and " + std::to_string(firmwareSizeAck) + " bytes" +
           (plugInOnly ? "; plug-in only" : "");
}

SessionPlan drawSession(uint64_t seed) {
    const auto& styles = allHeaderStyles();
    const auto& rates = faultRates();
    // The style is chosen by seed mod the style count, the rate by (seed/3) mod 3. Example: seed 7
    // takes rate index 2, that is 0.08.
    return drawSession(seed, styles[seed % styles.size()], rates[(seed / 3) % rates.size()]);
}

SessionPlan drawSession(uint64_t seed, HeaderStyle style, double rate) {
    // A stream of its own, so these draws do not follow the other uses of the seed.
    Draw d(mixSeed(seed, 0x5E55));
    SessionPlan p;
    p.logger.seed = seed;
    p.logger.style = style;
    p.logger.rate = rate;
    // chance is drawn only for FullEcho, because && short-circuits. Other styles therefore consume
    // one draw fewer, and every later value shifts.
    p.logger.controlSubZero = style == HeaderStyle::FullEcho && d.chance(0.5);
    p.logger.slow = d.chance(1.0 / 8);
    p.logger.doubled = d.chance(1.0 / 8);
    // The top 53 bits become a double in [0,1). About 3% of sessions get no readings, 22% get 1 to
    // 30, 65% get 31 to 400 and 10% get 401 to 2000.
    const double size = static_cast<double>(d.next() >> 11) * 0x1.0p-53;
    if (size < 0.03) {
        p.readings = 0;
    } else if (size < 0.25) {
        p.readings = static_cast<int>(d.between(1, 30));
    } else if (size < 0.90) {
        p.readings = static_cast<int>(d.between(31, 400));
    } else {
        p.readings = static_cast<int>(d.between(401, 2000));
    }
    // One session in ten adds no readings during the pause.
    p.recordsMore = d.chance(0.1) ? 0 : static_cast<int>(d.between(1, 40));
    p.pause = ms{d.between(200, 6000)};
    p.blockRecordCount = d.chance(0.75);
    p.setting = static_cast<Setting>(d.between(0, 2));
    p.firmwareSizeNoAck = static_cast<int>(d.between(12, 1500));
    p.firmwareSizeAck = static_cast<int>(d.between(12, 1500));
    // One session in eight is unplugged at a request drawn below a count built from readings in
    // sixes and firmware in 48-byte blocks. Example: 100 readings, 20 more, firmware 100 and 1000
    // bytes give 17 + 20 chunks and 3 + 21 blocks, so expected = 21+17+21+20+16+10+4+24 = 133, and
    // the unplug request is drawn from 0 to 132.
    if (d.chance(1.0 / 8)) {
        const int chunks = (p.readings + 5) / 6;
        const int more = (p.readings + p.recordsMore + 5) / 6;
        const int blocks = (p.firmwareSizeNoAck + 47) / 48 + (p.firmwareSizeAck + 47) / 48;
        const int expected = 21 + chunks + 21 + more + 16 + 10 + 4 + blocks;
        p.logger.unplugAtRequest = static_cast<int>(d.between(0, expected - 1));
        p.logger.unplugAfter = ms{d.between(0, 300)};
    }
    return p;
}

// The outcome of the first operation recorded under that step, or NotRun if none was.
Outcome SessionResult::outcomeOf(const std::string& step) const {
    for (const auto& op : operations) {
        if (op.step == step) return op.outcome;
    }
    return Outcome::NotRun;
}

// One line per operation, then each fault with its kind, request, command and address, step, and
// whether it happened and was received, then the request and reply totals.
std::string SessionResult::describe() const {
    std::string s = plan.describe() + "\n";
    for (const auto& op : operations) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f s", op.seconds);
        s += "  " + op.step + ": " + outcomeName(op.outcome) + " (" + t + ")";
        if (!op.detail.empty()) s += " - " + op.detail;
        s += "\n";
    }
    s += "  faults:";
    if (census.faults.empty()) s += " none";
    s += "\n";
    for (const auto& f : census.faults) {
        char h[16];
        std::snprintf(h, sizeof h, "0x%02X@%u", f.command, f.address);
        s += std::string("    ") + faultName(f.kind) + " at request " + std::to_string(f.request) +
             " (" + h + ", " + f.step + ")" + (f.detail.empty() ? "" : ": " + f.detail) +
             (f.happened ? "" : " [never happened]") +
             (f.received ? " [received]" : " [not received]") + "\n";
    }
    s += "  requests " + std::to_string(census.requests) + ", replies " +
         std::to_string(census.replies) + ", reports delivered " + std::to_string(census.delivered);
    if (census.runaway) s += ", RUNAWAY";
    if (census.spins) s += ", zero-time polls " + std::to_string(census.spins);
    s += "\n";
    return s;
}

SessionResult runSession(const SessionPlan& plan, const QString& workDir) {
    SessionResult result;
    result.plan = plan;
    // The logger holds content drawn from the seed, the reading count and the interval. The device
    // model connects to it once it exists.
    auto logger = std::make_shared<InOrderUsbLogger>(
        plan.logger, makeContent(plan.logger.seed, plan.readings, plan.intervalSeconds));
    auto device = makeDevice(plan, logger);
    Judge judge{plan, *logger, *device};

    // Tags the logger with the step, so faults and the census name it. The body is timed on the
    // logger's clock, its outcome is folded into worst, and the result is recorded.
    auto run = [&](const std::string& step, auto&& body) {
        logger->setStep(step);
        const auto start = logger->now();
        OperationResult r = body();
        r.step = step;
        r.seconds = secondsBetween(start, logger->now());
        result.worst = worse(result.worst, r.outcome);
        result.operations.push_back(r);
        return r.outcome;
    };
    // Recorded without touching worst; NotRun ranks lowest anyway.
    auto notRun = [&](const std::string& step) {
        OperationResult r;
        r.step = step;
        r.outcome = Outcome::NotRun;
        result.operations.push_back(r);
    };
    auto readConfig = [&] {
        // Captured before the read, so Judge can tell whether a failed read changed the
        // configuration.
        const auto before = device->config();
        const bool ok = device->readSetting();
        auto r = judge.config(ok, before);
        return std::make_pair(ok, r);
    };

    // ---- plug-in: the opening's configuration and statistics, then the download ----
    bool opened = false;
    run("plug.config", [&] {
        auto [ok, r] = readConfig();
        opened = ok;
        return r;
    });
    if (!opened) {
        // The opening failed (visibly: no logger object). Nothing more to do with this one.
        for (std::size_t i = 1; i < sessionSteps().size(); ++i) notRun(sessionSteps()[i]);
    } else {
        run("plug.statistics", [&] {
            const auto before = device->statistics();
            return judge.statistics(device->readStatistics(), before);
        });
        run("plug.data", [&] { return judge.data(device->readData()); });
    }

    if (opened && !plan.plugInOnly) {
        // ---- the logger records more while the user looks; then a re-read ----
        logger->pause(plan.pause);
        logger->appendReadings(plan.recordsMore);
        bool reread = false;
        run("reread.config", [&] {
            auto [ok, r] = readConfig();
            reread = ok;
            return r;
        });
        if (reread) {
            run("reread.statistics", [&] {
                const auto before = device->statistics();
                return judge.statistics(device->readStatistics(), before);
            });
            run("reread.data", [&] { return judge.data(device->readData()); });
        } else {
            notRun("reread.statistics");
            notRun("reread.data");
        }

        // ---- a settings write ----
        run("write", [&] {
            OperationResult r;
            // The new value comes from a stream of its own and is made to differ from the logger's
            // current setting. A write that never reaches the logger therefore cannot pass by
            // chance.
            const auto before = device->config()->readBlock;
            const auto current = judge.trueConfig();
            Draw d(mixSeed(plan.logger.seed, 0x3717));
            std::function<bool(const DeviceConfig&)> holds;
            std::string what;
            switch (plan.setting) {
                case Setting::TravelDesc: {
                    const QString text = QStringLiteral("Written %1 #%2")
                                             .arg(plan.logger.seed)
                                             .arg(d.between(1, 9999));
                    device->updateConfig([&](DeviceConfig& c) { c.TravelDesc = text; });
                    holds = [text](const DeviceConfig& c) { return c.TravelDesc == text; };
                    what = "TravelDesc \"" + text.toStdString() + "\"";
                    break;
                }
                case Setting::Interval: {
                    int interval = 60 * static_cast<int>(d.between(1, 30));
                    // Example: the logger holds 300 and the draw is 5, giving 300, so 360 is
                    // written instead.
                    if (current->Interval && *current->Interval == interval) interval += 60;
                    device->updateConfig([&](DeviceConfig& c) { c.Interval = interval; });
                    holds = [interval](const DeviceConfig& c) { return c.Interval == interval; };
                    what = "Interval " + std::to_string(interval);
                    break;
                }
                case Setting::TempAlarmHigh1: {
                    // Drawn from 5.0 to 15.0 in steps of 0.1. A value within 0.05 of the current
                    // limit is raised by 1.0.
                    float limit = static_cast<float>(d.between(50, 150)) / 10.0f;
                    if (current->TempAlarmHigh1 &&
                        std::fabs(*current->TempAlarmHigh1 - limit) < 0.05f) {
                        limit += 1.0f;
                    }
                    device->updateConfig([&](DeviceConfig& c) { c.TempAlarmHigh1 = limit; });
                    holds = [limit](const DeviceConfig& c) {
                        return c.TempAlarmHigh1 && std::fabs(*c.TempAlarmHigh1 - limit) < 0.05f;
                    };
                    char t[48];
                    std::snprintf(t, sizeof t, "TempAlarmHigh1 %.1f", static_cast<double>(limit));
                    what = t;
                    break;
                }
            }
            const bool ok = device->writeSetting();
            const auto outcome = device->lastWriteOutcome();
            const auto truthBlock = logger->configBlock();
            // Whether the logger's own block, once decoded, now holds the written value.
            const bool held =
                holds(*UsbConfigCodec::initWithBuf(truthBlock, device->hasHumidity()));
            const auto after = device->config()->readBlock;
            const bool afterIsTruth = after == truthBlock;
            // Not claiming to have read the logger, the object may keep its configuration or
            // hold the logger's settings (its counts and clock it cannot know).
            const bool afterIsKnown =
                afterIsTruth || after == before || sameSettings(after, truthBlock, true);
            r.detail = std::string(ok ? "YES " : "NO ") + writeOutcomeName(outcome) + ", " + what +
                       (held ? " held by the logger" : " not held by the logger") +
                       (afterIsTruth      ? ""
                        : after == before ? ", configuration as before"
                        : afterIsKnown    ? ", configuration holds the logger's settings"
                                          : ", configuration unknown to the logger: " +
                                             firstDifference(after, truthBlock));
            // A YES must come with Verified or SentLoggerLeft, and a NO with the others. Any
            // mismatch is Wrong before the outcome itself is weighed.
            const bool claims = outcome == UsbDevice::WriteOutcome::Verified ||
                                outcome == UsbDevice::WriteOutcome::SentLoggerLeft;
            if (ok != claims) {
                r.outcome = Outcome::Wrong;
                r.detail += " (answer and outcome disagree)";
                return r;
            }
            // Verified needs the logger to hold the value and the device to hold the logger's
            // exact block. SentLoggerLeft is acceptable only if the logger really unplugged.
            // ReadBackDiffers needs the logger's exact block, and Failed a known configuration.
            switch (outcome) {
                case UsbDevice::WriteOutcome::Verified:
                    r.outcome = held && afterIsTruth ? Outcome::Exact : Outcome::Wrong;
                    if (r.outcome == Outcome::Exact) r.detail.clear();
                    break;
                case UsbDevice::WriteOutcome::SentLoggerLeft:
                    r.outcome = logger->unplugged() && afterIsKnown ? Outcome::VisiblyFailed
                                                                    : Outcome::Wrong;
                    if (!logger->unplugged()) r.detail += " (the logger never left)";
                    break;
                case UsbDevice::WriteOutcome::ReadBackDiffers:
                    r.outcome = afterIsTruth ? Outcome::VisiblyFailed : Outcome::Wrong;
                    break;
                case UsbDevice::WriteOutcome::Failed:
                    r.outcome = afterIsKnown ? Outcome::VisiblyFailed : Outcome::Wrong;
                    break;
            }
            return r;
        });

        // ---- a stop ----
        run("stop", [&] {
            OperationResult r;
            const auto before = device->config()->readBlock;
            // Unlike the write, sameSettings here compares the status bits too. Stopped is read
            // from the logger's own status.
            const bool ok = device->stopLogging();
            const auto outcome = device->lastStopOutcome();
            const bool stopped = logger->deviceStatus() == InOrderUsbLogger::kStatusStopped;
            const auto truthBlock = logger->configBlock();
            const auto after = device->config()->readBlock;
            const bool afterIsTruth = after == truthBlock;
            const bool afterIsKnown =
                afterIsTruth || after == before || sameSettings(after, truthBlock, false);
            r.detail = std::string(ok ? "YES " : "NO ") + writeOutcomeName(outcome) +
                       (stopped ? ", the logger stopped" : ", the logger still running") +
                       (afterIsKnown ? ""
                                     : ", configuration unknown to the logger: " +
                                           firstDifference(after, truthBlock));
            const bool claims = outcome == UsbDevice::WriteOutcome::Verified ||
                                outcome == UsbDevice::WriteOutcome::SentLoggerLeft;
            if (ok != claims) {
                r.outcome = Outcome::Wrong;
                r.detail += " (answer and outcome disagree)";
                return r;
            }
            switch (outcome) {
                case UsbDevice::WriteOutcome::Verified:
                    r.outcome = stopped && afterIsKnown ? Outcome::Exact : Outcome::Wrong;
                    if (r.outcome == Outcome::Exact) r.detail.clear();
                    break;
                case UsbDevice::WriteOutcome::SentLoggerLeft:
                    r.outcome = logger->unplugged() && afterIsKnown ? Outcome::VisiblyFailed
                                                                    : Outcome::Wrong;
                    if (!logger->unplugged()) r.detail += " (the logger never left)";
                    break;
                // Failed and ReadBackDiffers are both acceptable only with a known configuration.
                default:
                    r.outcome = afterIsKnown ? Outcome::VisiblyFailed : Outcome::Wrong;
                    break;
            }
            return r;
        });

        // ---- firmware uploads, without and with block acknowledgements ----
        for (const bool ack : {false, true}) {
            // No-ack runs first, then ack. The images come from seeds one apart and are written
            // under names carrying the seed and the ack flag.
            const int size = ack ? plan.firmwareSizeAck : plan.firmwareSizeNoAck;
            run(ack ? "firmware.ack" : "firmware.noack", [&] {
                OperationResult r;
                // Set before the upload, so the logger answers each block according to this run's
                // mode.
                logger->setAckFirmwareBlocks(ack);
                const auto image = firmwareImage(plan.logger.seed + (ack ? 1 : 0), size);
                const QString path = QDir(workDir).filePath(
                    QStringLiteral("fw-%1-%2.bin").arg(plan.logger.seed).arg(ack ? 1 : 0));
                {
                    QFile file(path);
                    if (!file.open(QIODevice::WriteOnly) ||
                        file.write(reinterpret_cast<const char*>(image.data()),
                                   static_cast<qint64>(image.size())) !=
                            static_cast<qint64>(image.size())) {
                        r.outcome = Outcome::Wrong;
                        r.detail = "test could not write the image file";
                        return r;
                    }
                }
                // Cleared so no earlier cancel stops this upload. Nothing cancels here, so
                // Cancelled is judged Wrong.
                device->setCancelFwDown(false);
                const FirmwareUploadResult up = device->FWDownLoader(path, [](bool, double) {});
                QFile::remove(path);
                const auto fw = logger->firmware();
                // Rounds up to 48-byte blocks: 100 bytes give 3 blocks of 48, 48 and 4.
                const int64_t blocks = (size + 47) / 48;
                // How far the blocks the logger took go in order and exact (a block repeated
                // right after itself, byte for byte, is the same block written again).
                int64_t inOrder = 0;
                int repeats = 0;
                bool stray = false;
                // Each block must be the next index with the image's bytes, or an exact repeat of
                // the block just taken. Anything else stops the walk as stray. Example: indexes
                // 0,1,1,2 give inOrder 3 and repeats 1, while 0,2 is stray.
                for (std::size_t i = 0; i < fw.blocks.size(); ++i) {
                    const auto& b = fw.blocks[i];
                    const std::size_t from = static_cast<std::size_t>(b.index) * 48;
                    // The last block may be short: for 100 bytes, index 2 starts at 96 and must
                    // carry 4 bytes.
                    const bool exactData =
                        from < image.size() &&
                        b.data.size() == std::min<std::size_t>(48, image.size() - from) &&
                        std::equal(b.data.begin(), b.data.end(),
                                   image.begin() + static_cast<std::ptrdiff_t>(from));
                    if (b.index == inOrder && exactData) {
                        ++inOrder;
                    } else if (inOrder > 0 && b.index == inOrder - 1 && exactData) {
                        ++repeats;
                    } else {
                        stray = true;
                        break;
                    }
                }
                const bool announced =
                    fw.announcements > 0 && fw.announcedSize && *fw.announcedSize == image.size();
                const bool allTaken = announced && !stray && inOrder == blocks;
                // Beyond every block in order, complete also needs the end to be taken with no
                // block after it.
                const bool complete = allTaken && fw.ended && fw.blocksAfterEnd == 0;
                r.detail = std::string(firmwareStatusName(up.status)) +
                           ", program: " + std::to_string(up.blocksSent) + " of " +
                           std::to_string(up.blocks) + " sent; logger: " + std::to_string(inOrder) +
                           " of " + std::to_string(blocks) + " in order" +
                           (repeats ? ", " + std::to_string(repeats) + " repeated" : "") +
                           (stray ? ", a block out of order or not the image's" : "") +
                           (fw.ended ? ", end taken" : ", no end") +
                           (up.detail.isEmpty() ? "" : " (" + up.detail.toStdString() + ")");
                // Completed counts as Exact only when complete, and keeps its detail if blocks
                // were repeated. Unconfirmed is acceptable only if every block was taken. Failed
                // is acceptable when the program claims no more blocks sent than the logger took
                // in order.
                switch (up.status) {
                    case FirmwareUploadResult::Status::Completed:
                        r.outcome = complete ? Outcome::Exact : Outcome::Wrong;
                        if (complete && repeats == 0) r.detail.clear();
                        break;
                    case FirmwareUploadResult::Status::Unconfirmed:
                        r.outcome = allTaken ? Outcome::VisiblyFailed : Outcome::Wrong;
                        break;
                    case FirmwareUploadResult::Status::Cancelled:
                        r.outcome = Outcome::Wrong;
                        r.detail += " (nobody cancelled it)";
                        break;
                    case FirmwareUploadResult::Status::Failed:
                        r.outcome =
                            up.blocksSent <= inOrder ? Outcome::VisiblyFailed : Outcome::Wrong;
                        break;
                }
                return r;
            });
        }
    } else if (opened) {
        // Plug-in only: steps from reread.config on are recorded as not run.
        for (std::size_t i = 3; i < sessionSteps().size(); ++i) notRun(sessionSteps()[i]);
    }

    // Closed before the census is taken, so the census covers the whole session. The story is kept
    // only when the plan asks for it.
    device->close();
    result.census = logger->census();
    if (plan.logger.keepStory) result.story = logger->story();
    return result;
}

}  // namespace usbinorder
