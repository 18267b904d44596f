#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The framed packets a USB logger speaks, carried in 64-byte HID reports (big-endian):
//
//   0     0x33          7-8   address (byte offset into a block, or a record index)
//   1     0xCC          9-10  length (asked for in a request; delivered in a reply)
//   2-3   total length  11..  data / payload
//   4     command       last  checksum: low 8 bits of the sum of every byte before it
//   5     sub-command
//   6     0
//
// Everything here is a pure function over bytes, so the reply checker can be fuzzed on its own.
class HidPacket {
  public:
    static constexpr std::size_t kReportSize = 64;                       // one HID report
    static constexpr std::size_t kHeaderSize = 11;                       // bytes before the data
    static constexpr std::size_t kOverhead = 12;                         // header + checksum
    static constexpr std::size_t kMaxPayload = kReportSize - kOverhead;  // 52
    static constexpr uint8_t kMagic0 = 0x33;
    static constexpr uint8_t kMagic1 = 0xCC;

    // Commands and sub-commands.
    static constexpr uint8_t kReadRecords = 0x01;
    static constexpr uint8_t kReadConfig = 0x03;
    static constexpr uint8_t kWriteConfig = 0x04;
    static constexpr uint8_t kReadStatistics = 0x05;
    static constexpr uint8_t kControl = 0xC0;
    static constexpr uint8_t kControlApply = 0x02;
    static constexpr uint8_t kControlStop = 0x03;
    static constexpr uint8_t kFirmware = 0x11;

    // Low 8 bits of the plain sum of the bytes.
    static uint8_t checksum(std::span<const uint8_t> bytes);

    // Builds a request into `buffer`, which is cleared first (so every byte the packet does not
    // name is 0): header, the data, and the checksum right after the data. Answers the packet
    // length (12 + data length), or 0 when the packet would not fit the buffer or its 16-bit
    // total length. The address is taken modulo 65536.
    static std::size_t initializePacket(std::span<uint8_t> buffer, uint8_t command,
                                        uint8_t subCommand, uint32_t address, uint16_t length,
                                        std::span<const uint8_t> data = {});

    // The request for `count` packed records from `firstIndex` (modulo 65536): the same bytes for
    // every count up to 255.
    static std::size_t initializeReadDataPacket(std::span<uint8_t> buffer, uint32_t firstIndex,
                                                uint8_t count);

    // The 13-byte control requests: stop logging (33 CC 00 0D C0 03 00 00 00 00 01 00 D0) and
    // apply a written configuration (... C0 02 ... 01 02 D1).
    static std::array<uint8_t, 13> stopRequest();
    static std::array<uint8_t, 13> applyRequest();

    // What a reply may carry. The length field of a reply counts `unitSize` bytes of payload per
    // unit (1 for blocks, 8 for packed records); 0 means it counts nothing carried in the packet
    // (acknowledgements). A reply claiming more than `maxCount` units is refused.
    struct Limits {
        std::size_t unitSize = 1;
        std::size_t maxCount = kMaxPayload;
    };

    enum class Error {
        None,
        TooShort,             // fewer bytes than the smallest packet
        BadFraming,           // does not start with 0x33 0xCC
        BadTotalLength,       // total length below 12, above 64 or above the bytes received
        BadChecksum,          // checksum byte does not match
        PayloadBeyondPacket,  // the length field claims more payload than the packet carries
        CountBeyondLimit,     // more units than the caller has room for
    };

    struct Reply {
        Error error = Error::TooShort;
        uint8_t command = 0;
        uint8_t subCommand = 0;
        uint16_t address = 0;
        uint16_t count = 0;                // the length field
        std::span<const uint8_t> payload;  // count x unitSize bytes inside `received`
        bool ok() const { return error == Error::None; }
    };

    // Checks a reply as received (`received` holds exactly the bytes the read delivered) before
    // any byte of it is used: framing, total length against the bytes received and the report
    // size, checksum, and the length field against the payload present and the caller's limit.
    // Never reads outside `received`.
    static Reply parseReply(std::span<const uint8_t> received, const Limits& limits);

    // A short English text for diagnostics.
    static std::string_view describe(Error error);
};
