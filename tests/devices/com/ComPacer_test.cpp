// The pacer's rules on made-up times: the pace a logger is learned at, how long the line must
// stay quiet where an exchange may be out of step, and the settling that goes before a request.
#include "devices/com/ComPacer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ComPacer::Clock;

ComTiming timing() {
    ComTiming t;
    t.quietMargin = 100ms;
    return t;
}

}  // namespace

// The pace is the second slowest of the last five replies: one late reply never sets it, a
// logger that becomes slow throughout does.
TEST(ComPacerTest, PaceFollowsTheRepliesButNotOneOutlier) {
    ComPacer pacer(timing());
    EXPECT_EQ(pacer.pace(), 0ms);
    EXPECT_EQ(pacer.quietFor(600ms), 700ms);  // the pause and the margin

    pacer.replyBegan(20ms);
    pacer.replyBegan(5000ms);  // one late reply
    EXPECT_EQ(pacer.pace(), 20ms);
    pacer.replyBegan(25ms);
    pacer.replyBegan(22ms);
    EXPECT_EQ(pacer.pace(), 25ms);
    EXPECT_EQ(pacer.quietFor(600ms), 700ms);

    // Slow throughout: the pace follows within a few replies, and the quiet grows with it.
    for (int i = 0; i < 4; ++i) pacer.replyBegan(3000ms);
    EXPECT_EQ(pacer.pace(), 3000ms);
    EXPECT_EQ(pacer.quietFor(600ms), 4600ms);

    pacer.reset();
    EXPECT_EQ(pacer.pace(), 0ms);
}

// Out of step, the line settles before the next request: quiet for quietFor after the last
// request and after the last byte, and the next reply is doubtful until one is believed.
TEST(ComPacerTest, OutOfStepSettlesAfterTheLastRequestAndByte) {
    ComPacer pacer(timing());
    const Clock::time_point t0{1h};
    EXPECT_FALSE(pacer.mustSettle());
    EXPECT_FALSE(pacer.doubtful());

    pacer.requestSent(t0);
    pacer.outOfStep();
    EXPECT_TRUE(pacer.mustSettle());
    EXPECT_TRUE(pacer.doubtful());
    EXPECT_EQ(pacer.settlesAt(500ms), t0 + 600ms);
    pacer.bytesArrived(t0 + 2s);  // a late reply: the quiet counts from it
    EXPECT_EQ(pacer.settlesAt(500ms), t0 + 2600ms);
    pacer.settled();
    EXPECT_FALSE(pacer.mustSettle());
    EXPECT_TRUE(pacer.doubtful());  // the next reply is still held to the long quiet

    const std::vector<uint8_t> request{0xCC, 0x00, 0x01, 0x00, 0xCD};
    pacer.replyBelieved({0x55, 1, 2}, request);
    EXPECT_FALSE(pacer.doubtful());
    ASSERT_FALSE(pacer.recent().empty());
    EXPECT_EQ(pacer.recent().back().reply, (std::vector<uint8_t>{0x55, 1, 2}));
}

// A reply byte for byte the same as a recent one to another request may be a late copy: it is
// set aside once, and the same bytes to the same request asked again are taken.
TEST(ComPacerTest, AReplyLikeARecentOneToAnotherRequestIsAskedAgain) {
    ComPacer pacer(timing());
    const std::vector<uint8_t> group0{0xCC, 0x00, 0x02, 0x00, 0xCE};
    const std::vector<uint8_t> group1{0xCC, 0x00, 0x02, 0x01, 0xCF};
    const std::vector<uint8_t> group2{0xCC, 0x00, 0x02, 0x02, 0xD0};
    const std::vector<uint8_t> a{0x55, 1, 2, 3};
    const std::vector<uint8_t> b{0x55, 4, 5, 9};
    pacer.replyBelieved(a, group0);
    pacer.replyBelieved(b, group1);
    EXPECT_TRUE(pacer.isRecent(a));
    EXPECT_FALSE(pacer.mayBeCopy(a, group0));  // the same request asked again
    EXPECT_TRUE(pacer.mayBeCopy(a, group2));   // an older reply's copy, after a later one
    EXPECT_FALSE(pacer.mayBeCopy(std::vector<uint8_t>{0x55, 7, 7, 7}, group2));

    pacer.setAside(a, group2);
    EXPECT_TRUE(pacer.mustSettle());
    EXPECT_FALSE(pacer.mayBeCopy(a, group2));  // the same bytes again: its own
    EXPECT_TRUE(pacer.mayBeCopy(a, group1));
}
