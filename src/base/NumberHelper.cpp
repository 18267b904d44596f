/*
 * Converts numbers to and from the big-endian byte images of the logger formats and packs small
 * bit fields into single bytes. Every conversion from floating point to int goes through
 * truncSaturated, so the scaled writers and readers share one rule for truncation and saturation;
 * the writers differ only in which bytes of the scaled value they store. The bit-field writers all
 * lead to writeBitField, which first clears the target bits with getZeroMask.
 */
#include "base/NumberHelper.h"

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero into the int32 range; NaN gives 0. The float-to-int conversions of the
// formats must never be undefined behaviour, whatever a corrupted configuration holds.
int32_t truncSaturated(double v) {
    // E.g. 2.9 gives 2, -2.9 gives -2 and 3e9 gives 2147483647.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// trunc(float(intValue) x factor), the product taken in single precision.
int32_t scaledInt(double value, float multiple) {
    // The fractional part goes before scaling: 12.7 with multiple 10 gives 12 x 10 = 120, not 127.
    const float product = static_cast<float>(NumberHelper::intValue(value)) * multiple;
    return truncSaturated(static_cast<double>(product));
}

void writeBitField(int value, uint8_t* byte, int startBit, int bits) {
    if (byte == nullptr) return;
    uint32_t result = *byte & NumberHelper::getZeroMask(startBit, bits);
    // Bits of the field that land past bit 7 are dropped by the final mask: value 5 (binary 101)
    // at startBit 6 with 3 bits gives 0x140, stored as 0x40.
    if (startBit >= 0 && startBit < 8) {
        const uint32_t field = static_cast<uint32_t>(value) & ((1u << bits) - 1u);
        result |= field << startBit;
    }
    *byte = static_cast<uint8_t>(result & 0xFFu);
}

}  // namespace

int32_t NumberHelper::intValue(double value) {
    return truncSaturated(value);
}

int32_t NumberHelper::byteWithInt(const uint8_t* bytes) {
    const uint32_t v = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                       (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    // E.g. FF FF FF FE gives -2.
    return static_cast<int32_t>(v);
}

int32_t NumberHelper::ToIntWithlowBuf(const uint8_t* low, const uint8_t* high) {
    const uint32_t v = (uint32_t(high[0]) << 24) | (uint32_t(high[1]) << 16) |
                       (uint32_t(low[0]) << 8) | uint32_t(low[1]);
    return static_cast<int32_t>(v);
}

void NumberHelper::intToFourByte(double value, uint8_t* bytes, float multiple) {
    // A negative result is stored in two's complement: -1 gives FF FF FF FF.
    const uint32_t v = static_cast<uint32_t>(scaledInt(value, multiple));
    bytes[0] = uint8_t(v >> 24);
    bytes[1] = uint8_t(v >> 16);
    bytes[2] = uint8_t(v >> 8);
    bytes[3] = uint8_t(v);
}

void NumberHelper::intToFourLowByte(double value, uint8_t* bytes, float multiple) {
    const uint32_t v = static_cast<uint32_t>(scaledInt(value, multiple));
    // bytes[2] and bytes[3] stay untouched, so this and intToFourHighByte can fill one four-byte
    // field in two calls.
    bytes[0] = uint8_t(v >> 24);
    bytes[1] = uint8_t(v >> 16);
}

void NumberHelper::intToFourHighByte(double value, uint8_t* bytes, float multiple) {
    const uint32_t v = static_cast<uint32_t>(scaledInt(value, multiple));
    bytes[2] = uint8_t(v >> 8);
    bytes[3] = uint8_t(v);
}

void NumberHelper::intToTwoByte(double value, uint8_t* bytes, float multiple) {
    const uint32_t v = static_cast<uint32_t>(scaledInt(value, multiple));
    bytes[0] = uint8_t(v >> 8);
    // Only the low 16 bits are kept: 70000 (0x11170) is stored as 11 70.
    bytes[1] = uint8_t(v);
}

void NumberHelper::floatToTwoByte(double value, uint8_t* bytes, float multiple,
                                  bool firstIsSymbol) {
    const float f = static_cast<float>(value);
    const float product = f * multiple;
    // The low 16 bits of the truncated product: a 16-bit field keeps only those.
    const auto v = static_cast<uint16_t>(static_cast<uint32_t>(truncSaturated(product)));
    if (firstIsSymbol && f < 0.0f) {
        // Sign-and-magnitude: the sign comes from the unscaled value, so -0.05 x 10 is "-0".
        const auto m = static_cast<uint16_t>(-static_cast<int32_t>(static_cast<int16_t>(v)));
        bytes[0] = uint8_t((m >> 8) | 0x80u);
        bytes[1] = uint8_t(m & 0xFFu);
    } else {
        bytes[0] = uint8_t(v >> 8);
        bytes[1] = uint8_t(v & 0xFFu);
    }
}

float NumberHelper::fromTwoByteOfFloat(const uint8_t* bytes, bool firstIsSymbol) {
    int s;
    if (firstIsSymbol && (bytes[0] & 0x80u) != 0) {
        // E.g. 80 0F gives -15, read as -1.5; without firstIsSymbol the same bytes are -32753.
        s = -((int(bytes[0] & 0x7Fu) << 8) | int(bytes[1]));
    } else {
        s = static_cast<int16_t>(static_cast<uint16_t>((bytes[0] << 8) | bytes[1]));
    }
    // The divisor is always 10, whatever multiple wrote the value.
    return static_cast<float>(s) / 10.0f;
}

int NumberHelper::fromTwoByteOfInt(const uint8_t* bytes, float multiple) {
    const int16_t s = static_cast<int16_t>(static_cast<uint16_t>((bytes[0] << 8) | bytes[1]));
    // E.g. FF F6 (-10) with multiple 0.5 gives -5.
    return truncSaturated(static_cast<double>(static_cast<float>(s) * multiple));
}

uint8_t NumberHelper::getZeroMask(int start, int len) {
    uint32_t mask = 0xFFu;
    // The sum is formed in 64 bits so that a huge len cannot overflow; (2, 3) clears bits 2 to 4
    // and gives 0xE3.
    const int64_t end = int64_t(start) + int64_t(len);
    for (int bit = 0; bit < 8; ++bit) {
        if (bit >= start && bit < end) mask &= ~(1u << bit);
    }
    return static_cast<uint8_t>(mask);
}

void NumberHelper::intToOneBit(int value, uint8_t* byte, int startBit) {
    writeBitField(value, byte, startBit, 1);
}
void NumberHelper::intToTwoBit(int value, uint8_t* byte, int startBit) {
    writeBitField(value, byte, startBit, 2);
}
void NumberHelper::intToThreeBit(int value, uint8_t* byte, int startBit) {
    writeBitField(value, byte, startBit, 3);
}
void NumberHelper::intToFourBit(int value, uint8_t* byte, int startBit) {
    writeBitField(value, byte, startBit, 4);
}
void NumberHelper::intToFiveBit(int value, uint8_t* byte, int startBit) {
    writeBitField(value, byte, startBit, 5);
}

QString NumberHelper::formatInterval(int seconds) {
    // Hours are not wrapped at 24: 90061 gives "25:01:01".
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

QString NumberHelper::formatDelay(int seconds) {
    return formatInterval(seconds);
}
