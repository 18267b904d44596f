// The pacing rule of a serial connection over made-up times: what it learns from replies, when a
// reply must be doubted, and when the line counts as settled.
#include "devices/com/ComPacer.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace std::chrono_literals;
using Clock = ComPacer::Clock;

ComTiming pace() {
    ComTiming t;
    t.drainQuiet = 100ms;       // the margin
    t.latencyCeiling = 3000ms;  // the longest any reply is taken to take
    return t;
}

const std::array<uint8_t, 5> kGroup0{0xCC, 0x00, 0x02, 0x00, 0xCE};
const std::array<uint8_t, 5> kGroup1{0xCC, 0x00, 0x02, 0x01, 0xCF};
const Clock::time_point t0{};  // a made-up origin
const auto kBase = 900ms;      // the protocol's own wait for a group

}  // namespace

TEST(ComPacerTest, LearnsTheWorstLatencyAndWaitsHalfAsLongAgain) {
    ComPacer pacer(pace());
    EXPECT_EQ(pacer.bound(kBase), 1000ms);  // nothing learned: the protocol's wait and the margin

    pacer.requestSent(t0, kGroup0);
    EXPECT_FALSE(pacer.replyCame(t0 + 1200ms));
    EXPECT_EQ(pacer.worstLatency(), 1200ms);
    EXPECT_EQ(pacer.bound(kBase), 1900ms);
    pacer.requestSent(t0 + 2000ms, kGroup1);
    EXPECT_FALSE(pacer.replyCame(t0 + 2300ms));  // a quicker reply does not lower it
    EXPECT_EQ(pacer.worstLatency(), 1200ms);
    EXPECT_FALSE(pacer.mustSettleBefore(kGroup0, t0 + 2300ms));

    // Settled a bound after the later of the last request and the last byte.
    EXPECT_EQ(pacer.settlesAt(kBase, kGroup0), t0 + 2300ms + 1900ms);
    // Input long after the last request teaches nothing, but pushes the settling out.
    pacer.bytesArrived(t0 + 60000ms);
    EXPECT_EQ(pacer.worstLatency(), 1200ms);
    EXPECT_EQ(pacer.settlesAt(kBase, kGroup0), t0 + 61900ms);

    // A logger that would need more than the ceiling cannot be waited for.
    EXPECT_TRUE(pacer.withinCeiling(kBase));
    pacer.requestSent(t0 + 70000ms, kGroup0);
    pacer.bytesArrived(t0 + 72000ms);
    EXPECT_FALSE(pacer.withinCeiling(kBase));
    pacer.reset();
    EXPECT_EQ(pacer.worstLatency(), 0ms);
    EXPECT_FALSE(pacer.mustSettleBefore(kGroup1, t0));
}

// Group 0's query goes unanswered at first; what may go out when, and when its reply counts.
TEST(ComPacerTest, AMissingReplyMayStillComeUntilTheCeiling) {
    ComPacer pacer(pace());
    pacer.requestSent(t0, kGroup0);
    pacer.replyMissing();
    // Its copy may go out once the line is quiet; another request not before the ceiling.
    EXPECT_TRUE(pacer.mustSettleBefore(kGroup0, t0 + 1000ms));
    EXPECT_EQ(pacer.settlesAt(kBase, kGroup0), t0 + 1000ms);
    EXPECT_EQ(pacer.settlesAt(kBase, kGroup1), t0 + 3000ms);
    pacer.settled(t0 + 1000ms);
    EXPECT_FALSE(pacer.mustSettleBefore(kGroup0, t0 + 1000ms));
    EXPECT_TRUE(pacer.mustSettleBefore(kGroup1, t0 + 1000ms));

    // The copy's reply may be the first one's: believed only after the copy's ceiling too.
    pacer.requestSent(t0 + 1000ms, kGroup0);
    EXPECT_TRUE(pacer.replyCame(t0 + 1100ms));
    EXPECT_TRUE(pacer.mustSettleBefore(kGroup1, t0 + 1100ms));
    EXPECT_EQ(pacer.settlesAt(kBase, std::nullopt), t0 + 4000ms);
    // The straggler comes and teaches its latency (from the copy, a lower bound).
    pacer.bytesArrived(t0 + 2500ms);
    EXPECT_EQ(pacer.worstLatency(), 1500ms);
    EXPECT_EQ(pacer.settlesAt(kBase, std::nullopt), t0 + 2500ms + 2350ms);
    pacer.settled(t0 + 4850ms);
    EXPECT_FALSE(pacer.mustSettleBefore(kGroup1, t0 + 4850ms));

    // Past the ceiling nothing is doubted any more: the next reply is believed at once.
    pacer.requestSent(t0 + 5000ms, kGroup1);
    EXPECT_FALSE(pacer.replyCame(t0 + 5100ms));
}
