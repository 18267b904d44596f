/*
 * Checks the big-endian byte helpers used by the device codecs. One group reads signed 32-bit and
 * 16-bit values. Another writes scaled integers into four or two bytes or into one half of a
 * four-byte field. A third converts 16-bit tenths with either sign-and-magnitude or two's
 * complement. The rest cover bit masks and bit-field writers, time texts and the saturating
 * intValue. Every writer fills fixed positions behind a caller's pointer, and the tests prefill
 * bytes to show which ones it touches.
 */
#include "base/NumberHelper.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using Bytes2 = std::array<uint8_t, 2>;
using Bytes4 = std::array<uint8_t, 4>;

TEST(NumberHelper, ReadsBigEndianThirtyTwoBitNumbers) {
    const struct {
        Bytes4 bytes;
        int32_t expected;
    } cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFE}, -2},         {{0x00, 0x00, 0x01, 0x00}, 256},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 2147483647}, {{0x80, 0x00, 0x00, 0x00}, -2147483647 - 1},
        {{0x01, 0x02, 0x03, 0x04}, 0x01020304},
    };
    // bytes[0] is the most significant byte, so FF FF FF FE reads as -2.
    for (const auto& c : cases) EXPECT_EQ(NumberHelper::byteWithInt(c.bytes.data()), c.expected);

    const uint8_t low[] = {0x03, 0x04};
    const uint8_t high[] = {0x01, 0x02};
    // The high pair gives the upper 16 bits: 0x0102 << 16 | 0x0304 = 16909060. The low pair comes
    // first in the argument list.
    EXPECT_EQ(NumberHelper::ToIntWithlowBuf(low, high), 16909060);
    const uint8_t negHigh[] = {0xFF, 0xFF};
    const uint8_t negLow[] = {0xFF, 0x9C};
    // FF FF FF 9C is -100 in two's complement.
    EXPECT_EQ(NumberHelper::ToIntWithlowBuf(negLow, negHigh), -100);
}

// The int writers take the integer part before scaling, multiply in single precision and
// truncate toward zero.
TEST(NumberHelper, IntegerWritersScaleTheIntegerPartInSinglePrecision) {
    const struct {
        double value;
        float factor;
        Bytes4 four;
    } cases[] = {
        {12.5, 10.0f, {0x00, 0x00, 0x00, 0x78}},   // 12 x 10, not 125
        {-12.7, 10.0f, {0xFF, 0xFF, 0xFF, 0x88}},  // -12 x 10 = -120
        {-1.0, 1.0f, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x01020304, 1.0f, {0x01, 0x02, 0x03, 0x04}},
        {16777217.0, 1.0f, {0x01, 0x00, 0x00, 0x00}},  // 2^24 + 1 is not a float
        {10.0, 0.7f, {0x00, 0x00, 0x00, 0x07}},        // float product 7.0; in double 6.99...
        {7.0, 0.1f, {0x00, 0x00, 0x00, 0x00}},
        {-25.0, 0.5f, {0xFF, 0xFF, 0xFF, 0xF4}},  // -12.5 truncates to -12
        {3e12, 1.0f, {0x7F, 0xFF, 0xFF, 0xFF}},   // saturates, never undefined
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " x " << c.factor);
        Bytes4 four{};
        // Four bytes are written most significant first, e.g. 12.5 x 10 becomes 12 x 10 = 120 = 00
        // 00 00 78.
        NumberHelper::intToFourByte(c.value, four.data(), c.factor);
        EXPECT_EQ(four, c.four);

        Bytes2 two{};
        NumberHelper::intToTwoByte(c.value, two.data(), c.factor);
        // The two-byte writer keeps the low 16 bits, so -120 is FF 88, the same as the last two of
        // FF FF FF 88.
        EXPECT_EQ(two, (Bytes2{c.four[2], c.four[3]}));

        // The half writers touch only their two bytes, the high half at 0-1, the low at 2-3.
        Bytes4 halves{0xAA, 0xAA, 0xAA, 0xAA};
        NumberHelper::intToFourLowByte(c.value, halves.data(), c.factor);
        EXPECT_EQ(halves, (Bytes4{c.four[0], c.four[1], 0xAA, 0xAA}));
        halves = {0xAA, 0xAA, 0xAA, 0xAA};
        NumberHelper::intToFourHighByte(c.value, halves.data(), c.factor);
        EXPECT_EQ(halves, (Bytes4{0xAA, 0xAA, c.four[2], c.four[3]}));
    }
}

// With the flag set, bit 15 carries the sign and the low 15 bits the magnitude: -12.5 x 10 = 125 =
// 0x7D gives 80 7D. Without it the result is two's complement, FF 83. -300 x 10 = 3000 = 0x0BB8
// gives 8B B8, or F4 48 as -3000.
TEST(NumberHelper, FloatToTwoByteSignConventions) {
    const struct {
        double value;
        float factor;
        bool signFlag;
        Bytes2 expected;
    } cases[] = {
        {12.5, 10.0f, false, {0x00, 0x7D}},   {12.5, 10.0f, true, {0x00, 0x7D}},
        {-12.5, 10.0f, true, {0x80, 0x7D}},   // sign-and-magnitude
        {-12.5, 10.0f, false, {0xFF, 0x83}},  // two's complement
        {-0.05, 10.0f, true, {0x80, 0x00}},   // sign from the unscaled value: "-0"
        {-0.05, 10.0f, false, {0x00, 0x00}},  {0.0, 10.0f, true, {0x00, 0x00}},
        {-300.0, 10.0f, true, {0x8B, 0xB8}},  {-300.0, 10.0f, false, {0xF4, 0x48}},
        {-12.79, 10.0f, true, {0x80, 0x7F}},  // -127.9 truncates toward zero
        {3276.7, 10.0f, false, {0x7F, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " sign flag " << c.signFlag);
        // The 0xAA prefill shows that both bytes are overwritten.
        Bytes2 out{0xAA, 0xAA};
        NumberHelper::floatToTwoByte(c.value, out.data(), c.factor, c.signFlag);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(NumberHelper, ReadsSixteenBitTenthsAndScaledIntegers) {
    const struct {
        Bytes2 bytes;
        bool signFlag;
        float expected;
    } tenths[] = {
        {{0x80, 0x7D}, true, -12.5f},   {{0x80, 0x7D}, false, -3264.3f},
        {{0x00, 0x7D}, true, 12.5f},    {{0xFF, 0x83}, false, -12.5f},
        {{0xFF, 0xFF}, true, -3276.7f}, {{0x80, 0x00}, true, 0.0f},
        {{0x7F, 0xFF}, false, 3276.7f},
    };
    // The value is read back divided by ten. Without the flag, 80 7D is two's complement: 32893 -
    // 65536 = -32643, which gives -3264.3. With the flag, FF FF has magnitude 0x7FFF, giving
    // -3276.7, and 80 00 is a negative zero that reads as 0.0.
    for (const auto& c : tenths) {
        EXPECT_FLOAT_EQ(NumberHelper::fromTwoByteOfFloat(c.bytes.data(), c.signFlag), c.expected)
            << int(c.bytes[0]) << " " << int(c.bytes[1]) << " flag " << c.signFlag;
    }

    const struct {
        Bytes2 bytes;
        float factor;
        int expected;
    } ints[] = {
        {{0xFF, 0xFE}, 1.0f, -2},     {{0x00, 0x7D}, 0.1f, 12},  // 12.5 truncates
        {{0xFF, 0x83}, 0.1f, -12},                               // toward zero, not -13
        {{0x80, 0x00}, 1.0f, -32768}, {{0x00, 0x0A}, 60.0f, 600},
    };
    for (const auto& c : ints) {
        // The signed 16-bit value is multiplied by the factor and truncated toward zero. For
        // example 0x0A x 60 = 600, and 125 x 0.1 = 12.5 becomes 12.
        EXPECT_EQ(NumberHelper::fromTwoByteOfInt(c.bytes.data(), c.factor), c.expected);
    }
}

// Limits and calibrations go out through floatToTwoByte and come back through
// fromTwoByteOfFloat; every tenth the sign-and-magnitude format can hold must survive.
TEST(NumberHelper, SignAndMagnitudeTenthsRoundTrip) {
    std::vector<int> lost;
    // Covers every magnitude that fits in 15 bits; -32768 is left out because sign-and-magnitude
    // cannot hold it. Each value is divided in float, as the callers compute it.
    for (int tenths = -32767; tenths <= 32767; ++tenths) {
        const float value = static_cast<float>(tenths) / 10.0f;
        uint8_t bytes[2];
        NumberHelper::floatToTwoByte(value, bytes, 10.0f, true);
        const float back = NumberHelper::fromTwoByteOfFloat(bytes, true);
        if (back != value) lost.push_back(tenths);
    }
    // The message after << is built only when the expectation fails, so lost.front() is never read
    // on an empty vector.
    EXPECT_TRUE(lost.empty()) << lost.size() << " values change, first " << lost.front();
}

TEST(NumberHelper, ZeroMaskClearsOnlyBitsInsideTheByte) {
    const struct {
        int start;
        int len;
        uint8_t expected;
    } cases[] = {
        {3, 3, 0xC7},  {0, 8, 0x00},          {7, 1, 0x7F},
        {0, 0, 0xFF},  {6, 5, 0x3F},  // bits past 7 do not exist
        {-1, 2, 0xFE},                // nor do bits below 0
        {8, 1, 0xFF},  {0, 2147483647, 0x00},
    };
    for (const auto& c : cases) {
        // The mask is 0xFF with bits start to start+len-1 cleared, clipped to bits 0-7. So 3+3
        // clears bits 3-5 (0xC7), 6+5 clears only bits 6-7 (0x3F) and -1+2 clears only bit 0
        // (0xFE). A length of INT_MAX clears everything without overflowing.
        EXPECT_EQ(NumberHelper::getZeroMask(c.start, c.len), c.expected) << c.start << "+" << c.len;
    }
}

TEST(NumberHelper, BitFieldWritersReplaceOnlyTheirBits) {
    using Writer = void (*)(int, uint8_t*, int);
    const struct {
        Writer write;
        int value;
        uint8_t before;
        int start;
        uint8_t after;
    } cases[] = {
        {NumberHelper::intToThreeBit, 5, 0xFF, 3, 0xEF},
        {NumberHelper::intToOneBit, 1, 0x00, 7, 0x80},
        {NumberHelper::intToOneBit, 2, 0xFF, 0, 0xFE},  // only the low bit of the value
        {NumberHelper::intToTwoBit, 7, 0x00, 0, 0x03},
        {NumberHelper::intToTwoBit, 0, 0xFF, 6, 0x3F},
        {NumberHelper::intToFourBit, 0xA, 0x0F, 4, 0xAF},
        {NumberHelper::intToFiveBit, 0x1F, 0x00, 2, 0x7C},
        {NumberHelper::intToThreeBit, 7, 0x00, 6, 0xC0},  // bits past 7 are dropped
        {NumberHelper::intToFiveBit, -1, 0x00, 0, 0x1F},
        {NumberHelper::intToOneBit, 1, 0x5A, 9, 0x5A},  // no such bit: byte unchanged
    };
    for (const auto& c : cases) {
        uint8_t byte = c.before;
        // Each writer masks the value to its width, clears its field and ORs the value in. For
        // intToThreeBit(5) at 3 on 0xFF, the byte becomes 0xC7 and then 0xC7 | 0x28 = 0xEF.
        c.write(c.value, &byte, c.start);
        EXPECT_EQ(byte, c.after) << "value " << c.value << " at bit " << c.start;
    }

    // A status byte built field by field, as the configuration codecs do.
    uint8_t status = 0;
    NumberHelper::intToThreeBit(5, &status, 0);
    NumberHelper::intToTwoBit(2, &status, 3);
    NumberHelper::intToOneBit(1, &status, 7);
    // The fields give 5 at bit 0 (0x05), 2 at bit 3 (0x10) and 1 at bit 7 (0x80), and 0x05 + 0x10
    // + 0x80 = 0x95.
    EXPECT_EQ(status, 0x95);
    NumberHelper::intToTwoBit(1, &status, 3);  // rewriting a field leaves its neighbours alone
    // Bits 3-4 now hold 1 (0x08), so 0x80 + 0x08 + 0x05 = 0x8D.
    EXPECT_EQ(status, 0x8D);
}

TEST(NumberHelper, IntervalAndDelayTexts) {
    const struct {
        int seconds;
        const char* interval;
        const char* delay;
    } cases[] = {
        {3725, "01:02:05", "01:02:05"},  {59, "00:00:59", "00:00:59"},
        {0, "00:00:00", "00:00:00"},     {86399, "23:59:59", "23:59:59"},
        {90061, "25:01:01", "25:01:01"}, {360000, "100:00:00", "100:00:00"},
    };
    // Hours are not wrapped at 24 and grow past two digits: 90061 s is 25:01:01 and 360000 s is
    // 100:00:00. Both formatters give the same text for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(NumberHelper::formatInterval(c.seconds), QString::fromLatin1(c.interval));
        EXPECT_EQ(NumberHelper::formatDelay(c.seconds), QString::fromLatin1(c.delay));
    }
}

TEST(NumberHelper, IntValueTruncatesTowardZeroAndSaturates) {
    EXPECT_EQ(NumberHelper::intValue(12.9), 12);
    EXPECT_EQ(NumberHelper::intValue(-12.9), -12);
    EXPECT_EQ(NumberHelper::intValue(1e300), 2147483647);
    EXPECT_EQ(NumberHelper::intValue(-1e300), -2147483647 - 1);
    // NaN maps to 0, where a plain cast to int would be undefined.
    EXPECT_EQ(NumberHelper::intValue(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
