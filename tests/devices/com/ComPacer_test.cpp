// The pacing rule of a serial connection over made-up times: what it learns from replies, how
// long an owed reply holds the line, and when the line counts as settled.
#include "devices/com/ComPacer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ComPacer::Clock;

ComTiming pace() {
    ComTiming t;
    t.drainQuiet = 100ms;       // the margin
    t.latencyCeiling = 3000ms;  // the longest any reply is taken to take
    return t;
}

const Clock::time_point t0{};  // a made-up origin
const auto kBase = 900ms;      // the protocol's own wait for a group

}  // namespace

TEST(ComPacerTest, LearnsTheWorstLatencyAndWaitsHalfAsLongAgain) {
    ComPacer pacer(pace());
    EXPECT_EQ(pacer.bound(kBase), 1000ms);  // nothing learned: the protocol's wait and the margin

    pacer.requestSent(t0);
    pacer.bytesArrived(t0 + 1200ms);
    EXPECT_EQ(pacer.worstLatency(), 1200ms);
    EXPECT_EQ(pacer.bound(kBase), 1900ms);
    pacer.requestSent(t0 + 2000ms);
    pacer.bytesArrived(t0 + 2300ms);  // a quicker reply does not lower it
    EXPECT_EQ(pacer.worstLatency(), 1200ms);
    EXPECT_FALSE(pacer.mustSettle());

    // Settled a bound after the later of the last request and the last byte.
    EXPECT_EQ(pacer.settlesAt(kBase), t0 + 2300ms + 1900ms);
    // Input long after the last request teaches nothing, but pushes the settling out.
    pacer.bytesArrived(t0 + 60000ms);
    EXPECT_EQ(pacer.worstLatency(), 1200ms);
    EXPECT_EQ(pacer.settlesAt(kBase), t0 + 61900ms);

    // A logger that would need more than the ceiling cannot be waited for.
    EXPECT_TRUE(pacer.withinCeiling(kBase));
    pacer.requestSent(t0 + 70000ms);
    pacer.bytesArrived(t0 + 72000ms);
    EXPECT_FALSE(pacer.withinCeiling(kBase));
    pacer.reset();
    EXPECT_EQ(pacer.worstLatency(), 0ms);
    EXPECT_FALSE(pacer.mustSettle());
}

// A request goes unanswered: nothing, not even its copy, goes out before its reply has come or
// never will, and a later owed reply keeps the line longer.
TEST(ComPacerTest, AnOwedReplyHoldsTheLineUntilTheCeiling) {
    ComPacer pacer(pace());
    pacer.requestSent(t0);
    pacer.replyOwed();
    EXPECT_TRUE(pacer.mustSettle());
    EXPECT_EQ(pacer.settlesAt(kBase), t0 + 3000ms);
    // Its reply comes late and teaches its latency; the line must still fall quiet after it.
    pacer.bytesArrived(t0 + 2500ms);
    EXPECT_EQ(pacer.worstLatency(), 2500ms);
    EXPECT_EQ(pacer.settlesAt(kBase), t0 + 2500ms + 3850ms);
    pacer.settled(t0 + 2600ms);  // too early for the ceiling: still owed
    EXPECT_TRUE(pacer.mustSettle());
    pacer.settled(t0 + 6350ms);
    EXPECT_FALSE(pacer.mustSettle());

    // Two owed replies: the later ceiling holds.
    pacer.reset();
    pacer.requestSent(t0);
    pacer.replyOwed();
    pacer.requestSent(t0 + 1000ms);
    pacer.replyOwed();
    EXPECT_EQ(pacer.settlesAt(kBase), t0 + 4000ms);
    pacer.settled(t0 + 3500ms);
    EXPECT_TRUE(pacer.mustSettle());

    // A refused reply may have been an earlier request's: this one's is owed as well.
    pacer.reset();
    pacer.requestSent(t0);
    pacer.bytesArrived(t0 + 100ms);
    pacer.replyRefused();
    EXPECT_TRUE(pacer.mustSettle());
    EXPECT_EQ(pacer.settlesAt(kBase), t0 + 3000ms);
    pacer.settled(t0 + 3000ms);
    EXPECT_FALSE(pacer.mustSettle());
    // Whatever came, this request's own reply is not known to have come.
    EXPECT_EQ(pacer.unansweredSince(), t0);
}

// An owed window passes without a byte: the reply to the copy that follows may be the first
// request's, from a logger slower than the ceiling, so the line must stay quiet after it as long
// again as it took from the first request.
TEST(ComPacerTest, AReplyNeverSeenMakesTheNextOneWaitAsLongAgain) {
    ComPacer pacer(pace());
    pacer.requestSent(t0);
    pacer.replyOwed(10);
    pacer.bytesArrived(t0 + 500ms, 3);  // stray bytes are no reply of ten
    pacer.settled(t0 + 3000ms);
    ASSERT_EQ(pacer.unansweredSince(), t0);
    const auto since = pacer.unansweredSince();
    pacer.requestSent(t0 + 3000ms);
    pacer.bytesArrived(t0 + 3200ms);
    // Perhaps the first request's reply: then the copy's has not come.
    EXPECT_EQ(pacer.unansweredSince(), t0 + 3000ms);
    // 3.2 s from the first request: 4.8 s and the margin, not the bound of 0.3 s latency.
    EXPECT_EQ(pacer.quietAfter(kBase, t0 + 3200ms, since), 4900ms);
    EXPECT_EQ(pacer.quietAfter(kBase, t0 + 3200ms, std::nullopt), 1000ms);
}
