/*
 * Tests for UsbReplyLedger, which keeps track of what a logger was asked and how it answered. The
 * tests cover replies that copy a recent answer to another request, answers still owed when a
 * request was asked twice, the logger's usual reply time, requests asked recently, and the content
 * part of a reply frame. Each test builds a fresh ledger, so no state carries from one test to the
 * next.
 */
#include "devices/usb/UsbReplyLedger.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ms = std::chrono::milliseconds;
using Request = UsbReplyLedger::Request;

// Both requests use command 0x03 and differ only in the last field, 0 versus 50, which makes them
// two distinct requests. kZeros and kSettings are two replies that never compare equal.
const Request kChunk0{0x03, 0, 0};
const Request kChunk1{0x03, 0, 50};
const std::vector<uint8_t> kZeros(51, 0);
const std::vector<uint8_t> kSettings{0, 50, 0x0A, 0x21, 0x51};

}  // namespace

TEST(UsbReplyLedger, ACopyIsTheSameAsARecentReplyToAnotherRequest) {
    UsbReplyLedger ledger;
    ledger.taken(kChunk0, kSettings, ms{5});
    // A reply that was just taken for kChunk0 and now appears for kChunk1 counts as a copy of
    // another request's reply.
    EXPECT_TRUE(ledger.sameAsAnother(kChunk1, kSettings));
    // The same request answered the same again is no copy of another.
    EXPECT_FALSE(ledger.sameAsAnother(kChunk0, kSettings));
    EXPECT_FALSE(ledger.sameAsAnother(kChunk1, kZeros));
}

TEST(UsbReplyLedger, ARequestAskedTwiceOwesOneAnswerUntilALaterReply) {
    UsbReplyLedger ledger;
    ledger.owe(kChunk0, kSettings, 1);
    // Only a reply whose bytes match the owed answer settles the debt, so kZeros leaves it open.
    EXPECT_FALSE(ledger.settleOwed(kZeros));
    EXPECT_TRUE(ledger.settleOwed(kSettings));
    EXPECT_FALSE(ledger.settleOwed(kSettings));  // owed once

    // Once a later request is answered, the logger (answering in order) can owe nothing more.
    ledger.owe(kChunk0, kSettings, 1);
    ledger.replied(kChunk1);
    EXPECT_FALSE(ledger.settleOwed(kSettings));
}

TEST(UsbReplyLedger, ThePaceIsTheLoggersUsualTimeNotOneLateReply) {
    UsbReplyLedger ledger;
    EXPECT_EQ(ledger.pace(), ms{0});
    for (const int latency : {8, 10, 9, 2500, 11, 10})
        ledger.taken(kChunk0, kSettings, ms{latency});
    // With latencies 8, 10, 9, 2500, 11 and 10, the pace is 11, not a value pulled toward 2500, so
    // the single late reply is left out of the pace. slowest() still keeps it.
    EXPECT_EQ(ledger.pace(), ms{11});
    EXPECT_EQ(ledger.slowest(), ms{2500});
    // The window is 11 + 5 + 100 = 116 when the first argument is larger than that, and the first
    // argument (50) when it is smaller.
    EXPECT_EQ(ledger.quietWindow(ms{2000}, ms{100}), ms{11 + 5 + 100});
    EXPECT_EQ(ledger.quietWindow(ms{50}, ms{100}), ms{50});
}

TEST(UsbReplyLedger, ARequestAskedLatelyMayStillHaveItsOldReplyOnTheWay) {
    UsbReplyLedger ledger;
    const auto t = UsbReplyLedger::Clock::now();
    ledger.asked(kChunk0, t);
    // A request counts as asked lately only within the given span of its asking: 3000 ms is inside
    // 8000, 9000 ms is not. A request that was never asked never counts.
    EXPECT_TRUE(ledger.askedLately(kChunk0, t + ms{3000}, ms{8000}));
    EXPECT_FALSE(ledger.askedLately(kChunk0, t + ms{9000}, ms{8000}));
    EXPECT_FALSE(ledger.askedLately(kChunk1, t, ms{8000}));
}

TEST(UsbReplyLedger, ContentIsTheCountAndPayloadWhateverTheHeader) {
    // 33 CC, total 14, header, count 2, payload AA BB, checksum: the content is 00 02 AA BB.
    std::vector<uint8_t> named{0x33, 0xCC, 0, 14, 0x03, 0, 0, 0, 50, 0, 2, 0xAA, 0xBB, 0x00};
    std::vector<uint8_t> zeroed{0x33, 0xCC, 0, 14, 0, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB, 0x00, 0, 0};
    const auto a = UsbReplyLedger::contentOf(named);
    const auto b = UsbReplyLedger::contentOf(zeroed);
    EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.end()), (std::vector<uint8_t>{0, 2, 0xAA, 0xBB}));
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    // Five bytes of 0x33 hold no content and give an empty result.
    EXPECT_TRUE(UsbReplyLedger::contentOf(std::vector<uint8_t>(5, 0x33)).empty());
}
