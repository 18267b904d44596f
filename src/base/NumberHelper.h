#pragma once

#include <QString>
#include <cstdint>

// Conversions between numbers and the big-endian byte images of the logger formats, the bit
// fields packed inside single bytes, and the interval texts shown to the user.
//
// The number being converted is passed as the first argument. Callers holding an absent
// (optional) number pass 0, which is what the codecs expect for fields a configuration lacks.
// Scaling by a factor is done in single precision and truncates toward zero, so that values
// written by earlier versions of the program come out byte for byte the same; out-of-range
// products saturate instead of being undefined behaviour.
class NumberHelper {
  public:
    // The signed 32-bit number whose big-endian bytes are bytes[0..3].
    static int32_t byteWithInt(const uint8_t* bytes);
    // The signed 32-bit number whose bytes, most significant first, are high[0], high[1],
    // low[0], low[1].
    static int32_t ToIntWithlowBuf(const uint8_t* low, const uint8_t* high);

    // v = trunc(intValue(value) x multiple), all four bytes big-endian into bytes[0..3].
    static void intToFourByte(double value, uint8_t* bytes, float multiple);
    // v as above; writes only the HIGH half: bytes[0] = bits 31-24, bytes[1] = bits 23-16.
    static void intToFourLowByte(double value, uint8_t* bytes, float multiple);
    // v as above; writes only the LOW half, at offsets 2 and 3: bytes[2] = bits 15-8,
    // bytes[3] = bits 7-0.
    static void intToFourHighByte(double value, uint8_t* bytes, float multiple);
    // v as above; bytes[0] = bits 15-8, bytes[1] = bits 7-0.
    static void intToTwoByte(double value, uint8_t* bytes, float multiple);

    // v = trunc(float(value) x multiple) as a 16-bit integer. With firstIsSymbol and a negative
    // value: sign-and-magnitude (top bit of bytes[0] set); otherwise two's complement.
    static void floatToTwoByte(double value, uint8_t* bytes, float multiple, bool firstIsSymbol);
    // The signed 16-bit value of bytes[0..1] divided by 10. With firstIsSymbol the top bit is a
    // sign flag over a 15-bit magnitude; without it the value is two's complement.
    static float fromTwoByteOfFloat(const uint8_t* bytes, bool firstIsSymbol);
    // trunc(s x multiple), s = bytes[0..1] as a two's complement 16-bit number.
    static int fromTwoByteOfInt(const uint8_t* bytes, float multiple);

    // 0xFF with bits start .. start+len-1 cleared (bits outside 0-7 are ignored).
    static uint8_t getZeroMask(int start, int len);

    // Bit-field writers: clear N bits of *byte from startBit up and OR in the low N bits of
    // value there. The other bits of the byte are kept, so a byte is built by several calls.
    static void intToOneBit(int value, uint8_t* byte, int startBit);
    static void intToTwoBit(int value, uint8_t* byte, int startBit);
    static void intToThreeBit(int value, uint8_t* byte, int startBit);
    static void intToFourBit(int value, uint8_t* byte, int startBit);
    static void intToFiveBit(int value, uint8_t* byte, int startBit);

    // A logging interval or a start delay, as every view and report shows one: "%02d:%02d:%02d"
    // (hours, minutes, seconds), e.g. 3725 -> "01:02:05". Spans of a read, which can run over
    // days, are SummaryFormat::duration's.
    static QString formatInterval(int seconds);
    static QString formatDelay(int seconds);

    // intValue of a number: its integer part, truncated toward zero, saturated to the int range
    // (NaN gives 0).
    static int32_t intValue(double value);
};
