// The program's UsbDevice against an independent in-order USB logger (InOrderUsbLogger), written
// from the protocol and the fault table alone: every operation ends exact, or visibly failed
// keeping an exact prefix; nothing else (UsbInOrderProperty). Fixed seeds over every logger kind
// and fault rate, the seeds the soak found wrong, and directed cases: one lost reply in a
// 65,000-reading download, a logger that sends every report twice, and the two cases the issue
// names (a zero-header copy of record chunk 40's reply on an echoing logger; a copy 1.3 s late
// plus a reply 2.9 s late on a logger that does not echo).
#include "support/UsbInOrderProperty.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "base/AuditRecorder.h"
#include "support/QuietMessages.h"

namespace {

using usbinorder::Fault;
using usbinorder::HeaderStyle;
using usbinorder::Outcome;
using usbinorder::ScriptedFault;
using usbinorder::SessionPlan;
using usbinorder::SessionResult;

// Downloads end in an audit entry; these sessions need none written.
class InOrderQuietAudit {
  public:
    InOrderQuietAudit() : previous_(AuditRecorder::setWriter([](int, int, const QString&) {})) {}
    ~InOrderQuietAudit() { AuditRecorder::setWriter(previous_); }
    InOrderQuietAudit(const InOrderQuietAudit&) = delete;
    InOrderQuietAudit& operator=(const InOrderQuietAudit&) = delete;

  private:
    AuditRecorder::Writer previous_;
};

// A plan with no drawn faults: the logger of `style` holding `readings`, faults only as given.
SessionPlan inOrderDirectedPlan(uint64_t seed, HeaderStyle style, int readings,
                                std::vector<ScriptedFault> faults) {
    SessionPlan plan = usbinorder::drawSession(seed, style, 0.0);
    plan.logger.slow = false;
    plan.logger.doubled = false;
    plan.logger.unplugAtRequest.reset();
    plan.logger.controlSubZero = false;
    plan.logger.scripted = std::move(faults);
    plan.readings = readings;
    return plan;
}

// Runs the sessions and fails with the story of every one that ended wrong or silent.
void inOrderExpectNoWrongNorSilent(const std::vector<SessionPlan>& plans) {
    QuietMessages quiet;
    InOrderQuietAudit audit;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    int failures = 0;
    std::string report;
    for (const SessionPlan& plan : plans) {
        const SessionResult r = usbinorder::runSession(plan, work.path());
        // QUILLMERE_INORDER_VERBOSE=1 tells every session, not only the failing ones.
        if (qEnvironmentVariableIsSet("QUILLMERE_INORDER_VERBOSE"))
            std::printf("%s\n", r.describe().c_str());
        if (r.worst == Outcome::Wrong || r.worst == Outcome::Silent) {
            if (++failures <= 8) report += r.describe() + "\n";
        }
    }
    EXPECT_EQ(failures, 0) << failures << " of " << plans.size()
                           << " sessions ended wrong or silent; the first of them:\n"
                           << report;
}

std::vector<SessionPlan> inOrderSeeds(uint64_t first, uint64_t count) {
    std::vector<SessionPlan> plans;
    for (uint64_t seed = first; seed < first + count; ++seed) {
        plans.push_back(usbinorder::drawSession(seed));
    }
    return plans;
}

}  // namespace

namespace usbinorder {
// Outcomes by name in the test's messages.
void PrintTo(Outcome outcome, std::ostream* os) {
    *os << outcomeName(outcome);
}
}  // namespace usbinorder

// 1,800 seeds: 200 for each logger kind (echo, command only, zero header) at each fault rate
// (0.003, 0.02, 0.08), one in eight slow throughout, doubled, unplugged.
TEST(UsbInOrderProperty, FixedSeedsEndExactOrVisiblyFailed) {
    inOrderExpectNoWrongNorSilent(inOrderSeeds(1, 1800));
}

// Seeds on which the 100,000-seed soak found an operation wrong or silent. On the program as it
// stood when the model was written (dce4812), one of each kind: a configuration, statistics or
// download taking a copy, a stray or the next chunk's reply for the one awaited (467, 656, 572,
// 15, 2312, 398), the statistics read ended by a count-0 report and the download then
// "complete" with none of the logger's readings (9834, 8853), a write whose read-back left the
// object's configuration at a block the logger never held (1329), and a stop verified on such a
// block (231). On the first commit of the rewrite (300f2ea) and a state of the working tree
// before it: a configuration read shifted by a doubled report or a copy on loggers that do not
// echo (1858, 2119, 2945, 28618, 11330, 38173, 5579), statistics missing the humidity summary and
// the last reading (2222, 96794), a write's read-back taking an echoed copy of an earlier
// identical reply (42402), a stop verified on a shifted block (14857), and a failed stop that left
// the object's configuration at a block from before it (22218).
TEST(UsbInOrderProperty, SeedsTheSoakFoundWrong) {
    std::vector<SessionPlan> plans;
    for (const uint64_t seed :
         {467ull,  656ull,  572ull,   15ull,    2312ull,  398ull,   9834ull,  8853ull,
          1329ull, 231ull,  1858ull,  2119ull,  2945ull,  28618ull, 11330ull, 38173ull,
          5579ull, 2222ull, 96794ull, 42402ull, 14857ull, 22218ull}) {
        plans.push_back(usbinorder::drawSession(seed));
    }
    inOrderExpectNoWrongNorSilent(plans);
}

// One lost reply anywhere in a 65,000-reading download: the read ends exact, whatever the
// logger's header style.
TEST(UsbInOrderProperty, OneLostReplyInA65000ReadingDownloadEndsExact) {
    QuietMessages quiet;
    InOrderQuietAudit audit;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    constexpr int kReadings = 65'000;
    constexpr int kChunks = (kReadings + 5) / 6;
    for (const HeaderStyle style : usbinorder::allHeaderStyles()) {
        for (const int chunk : {0, 4'321 + 977 * static_cast<int>(style), kChunks - 1}) {
            ScriptedFault drop;
            drop.kind = Fault::Drop;
            drop.command = 0x01;
            drop.address = static_cast<uint16_t>(chunk * 6);
            SessionPlan plan = inOrderDirectedPlan(65'000 + chunk, style, kReadings, {drop});
            plan.intervalSeconds = 60;
            plan.blockRecordCount = false;  // 65,000 does not fit the block's 16-bit signed count
            plan.plugInOnly = true;
            const SessionResult r = usbinorder::runSession(plan, work.path());
            for (const char* step : {"plug.config", "plug.statistics", "plug.data"}) {
                EXPECT_EQ(r.outcomeOf(step), Outcome::Exact)
                    << usbinorder::headerStyleName(style) << ", reply to chunk " << chunk
                    << " lost, " << step << ":\n"
                    << r.describe();
            }
            ASSERT_EQ(r.census.faults.size(), 1u);
            EXPECT_TRUE(r.census.faults[0].received) << r.describe();
        }
    }
}

// A logger that sends every report twice (0-20 ms apart) opens and reads exact, echoing or not;
// nothing it does after is wrong or silent.
TEST(UsbInOrderProperty, EveryReportTwiceOpensAndReadsExact) {
    QuietMessages quiet;
    InOrderQuietAudit audit;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    for (const HeaderStyle style : usbinorder::allHeaderStyles()) {
        for (const uint64_t seed : {11ull, 12ull, 13ull}) {
            SessionPlan plan = inOrderDirectedPlan(seed, style, 300, {});
            plan.logger.doubled = true;
            const SessionResult r = usbinorder::runSession(plan, work.path());
            for (const char* step : {"plug.config", "plug.statistics", "plug.data", "reread.config",
                                     "reread.statistics", "reread.data"}) {
                EXPECT_EQ(r.outcomeOf(step), Outcome::Exact)
                    << usbinorder::headerStyleName(style) << " " << step << ":\n"
                    << r.describe();
            }
            EXPECT_NE(r.worst, Outcome::Wrong) << r.describe();
            EXPECT_NE(r.worst, Outcome::Silent) << r.describe();
        }
    }
}

// The first case: an echoing logger, and a copy of one reply with bytes 4-8 zeroed
// 0.3 s after it: record chunk 40's (readings 240-245 of 300), a configuration chunk's, a
// statistics chunk's. On a logger that answers in milliseconds a copy 0.3 s late comes after the
// next chunks were taken, so the copies also come 1 (and 5) ms after the reply, while the next
// chunk is awaited, and 0.3 s after it on a logger slow throughout. Exact or visibly failed,
// never wrong.
TEST(UsbInOrderProperty, ZeroHeaderCopyOnAnEchoingLoggerIsNeverTaken) {
    std::vector<SessionPlan> plans;
    auto copy = [](uint8_t command, uint16_t address, int afterMs = 300) {
        ScriptedFault f;
        f.kind = Fault::Copy;
        f.command = command;
        f.address = address;
        f.after = usbinorder::ms{afterMs};
        f.zeroHeader = true;
        return f;
    };
    for (const int afterMs : {300, 1, 5}) {
        plans.push_back(
            inOrderDirectedPlan(40, HeaderStyle::FullEcho, 300, {copy(0x01, 240, afterMs)}));
    }
    SessionPlan slow = inOrderDirectedPlan(40, HeaderStyle::FullEcho, 300, {copy(0x01, 240)});
    slow.logger.slow = true;
    plans.push_back(slow);
    for (const int afterMs : {300, 1}) {
        for (const uint16_t chunk : {0, 1, 4, 7}) {
            plans.push_back(inOrderDirectedPlan(41 + chunk, HeaderStyle::FullEcho, 300,
                                                {copy(0x03, 50 * chunk, afterMs)}));
        }
    }
    // Statistics chunks are 48 bytes but the third, of 32.
    for (const uint16_t chunk : {0, 2, 3, 6, 10}) {
        const uint16_t offset = chunk <= 2 ? 48 * chunk : 48 * chunk - 16;
        plans.push_back(
            inOrderDirectedPlan(51 + chunk, HeaderStyle::FullEcho, 300, {copy(0x05, offset)}));
    }
    // Chunk 40's copy once more, on a logger that also answers apply and stop with sub-command 0.
    SessionPlan subZero = inOrderDirectedPlan(62, HeaderStyle::FullEcho, 300, {copy(0x01, 240)});
    subZero.logger.controlSubZero = true;
    plans.push_back(subZero);
    inOrderExpectNoWrongNorSilent(plans);
}

// The second case: a logger that does not echo, a record reply copied 1.3 s later (after
// the next request went out), and a later real reply 2.9 s late. Exact or visibly failed.
TEST(UsbInOrderProperty, CopyThenLateReplyOnALoggerThatDoesNotEchoDoesNotShiftTheRead) {
    std::vector<SessionPlan> plans;
    for (const HeaderStyle style : {HeaderStyle::CommandOnly, HeaderStyle::Zero}) {
        for (const int copied : {10, 30}) {
            for (const int late : {copied + 1, copied + 5, 49}) {
                ScriptedFault copy;
                copy.kind = Fault::Copy;
                copy.command = 0x01;
                copy.address = static_cast<uint16_t>(6 * copied);
                copy.after = usbinorder::ms{1300};
                ScriptedFault delay;
                delay.kind = Fault::Delay;
                delay.command = 0x01;
                delay.address = static_cast<uint16_t>(6 * late);
                delay.delay = usbinorder::ms{2900};
                plans.push_back(
                    inOrderDirectedPlan(100 + copied * 100 + late, style, 300, {copy, delay}));
            }
        }
    }
    inOrderExpectNoWrongNorSilent(plans);
}
