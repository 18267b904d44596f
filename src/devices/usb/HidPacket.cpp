/*
 * Builds request packets and checks reply packets for the logger protocol. initializePacket lays
 * the header, data and trailing checksum into a cleared buffer, and the read, stop and apply
 * requests are fixed calls to it. parseReply runs its checks in an order where each check bounds
 * what the next may read. Its payload is a view into the caller's bytes, valid only while those
 * bytes live.
 */
#include "devices/usb/HidPacket.h"

#include <algorithm>

namespace {

// High byte first: 0x000D lands as 00 0D.
void putU16(std::span<uint8_t> buffer, std::size_t offset, uint16_t value) {
    buffer[offset] = static_cast<uint8_t>(value >> 8);
    buffer[offset + 1] = static_cast<uint8_t>(value & 0xFF);
}

uint16_t getU16(std::span<const uint8_t> bytes, std::size_t offset) {
    return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

}  // namespace

uint8_t HidPacket::checksum(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (const uint8_t b : bytes) sum += b;
    return static_cast<uint8_t>(sum & 0xFF);
}

std::size_t HidPacket::initializePacket(std::span<uint8_t> buffer, uint8_t command,
                                        uint8_t subCommand, uint32_t address, uint16_t length,
                                        std::span<const uint8_t> data) {
    // Example: one data byte gives total 13 with the checksum at index 12; with no data the
    // checksum sits at index 11.
    const std::size_t total = kOverhead + data.size();
    if (total > buffer.size() || total > 0xFFFF) return 0;
    // The whole buffer is cleared, so in a 64-byte report every byte past the packet's end stays
    // zero.
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    buffer[0] = kMagic0;
    buffer[1] = kMagic1;
    putU16(buffer, 2, static_cast<uint16_t>(total));
    buffer[4] = command;
    buffer[5] = subCommand;
    buffer[6] = 0;
    putU16(buffer, 7, static_cast<uint16_t>(address & 0xFFFF));
    putU16(buffer, 9, length);
    std::copy(data.begin(), data.end(), buffer.begin() + kHeaderSize);
    buffer[total - 1] = checksum(buffer.first(total - 1));
    return total;
}

std::size_t HidPacket::initializeReadDataPacket(std::span<uint8_t> buffer, uint32_t firstIndex,
                                                uint8_t count) {
    return initializePacket(buffer, kReadRecords, 0, firstIndex, count);
}

std::array<uint8_t, 13> HidPacket::stopRequest() {
    std::array<uint8_t, 13> packet{};
    const uint8_t data = 0x00;
    // Checksum: 33+CC+0D+C0+03+01 sums to 0x1D0, whose low byte D0 ends the packet.
    initializePacket(packet, kControl, kControlStop, 0, 1, std::span(&data, 1));
    return packet;
}

std::array<uint8_t, 13> HidPacket::applyRequest() {
    std::array<uint8_t, 13> packet{};
    const uint8_t data = 0x02;
    initializePacket(packet, kControl, kControlApply, 0, 1, std::span(&data, 1));
    return packet;
}

HidPacket::Reply HidPacket::parseReply(std::span<const uint8_t> received, const Limits& limits) {
    Reply reply;
    if (received.size() < kOverhead) {
        reply.error = Error::TooShort;
        return reply;
    }
    if (received[0] != kMagic0 || received[1] != kMagic1) {
        reply.error = Error::BadFraming;
        return reply;
    }
    const std::size_t total = getU16(received, 2);
    // Bounding total by received.size() before the checksum step keeps received.first(total - 1)
    // in range, and total >= 12 keeps total - 1 from wrapping.
    if (total < kOverhead || total > kReportSize || total > received.size()) {
        reply.error = Error::BadTotalLength;
        return reply;
    }
    if (checksum(received.first(total - 1)) != received[total - 1]) {
        reply.error = Error::BadChecksum;
        return reply;
    }
    reply.command = received[4];
    reply.subCommand = received[5];
    reply.address = getU16(received, 7);
    reply.count = getU16(received, 9);

    const std::size_t carried = total - kOverhead;
    // Example with unitSize 8 and total 60: 48 bytes are carried, so a count of 6 fits and a count
    // of 7 (56 bytes) is refused. A unitSize of 0 makes claimed 0 and leaves maxCount as the only
    // bound.
    const std::size_t claimed = static_cast<std::size_t>(reply.count) * limits.unitSize;
    if (claimed > carried) {
        reply.error = Error::PayloadBeyondPacket;
        return reply;
    }
    if (reply.count > limits.maxCount) {
        reply.error = Error::CountBeyondLimit;
        return reply;
    }
    // The payload starts at byte 11 and ends at most at total - 1, just before the checksum.
    reply.payload = received.subspan(kHeaderSize, claimed);
    reply.error = Error::None;
    return reply;
}

std::string_view HidPacket::describe(Error error) {
    switch (error) {
        case Error::None:
            return "ok";
        case Error::TooShort:
            return "reply shorter than a packet";
        case Error::BadFraming:
            return "reply does not start with 33 CC";
        case Error::BadTotalLength:
            return "reply length field does not fit the bytes received";
        case Error::BadChecksum:
            return "reply checksum mismatch";
        case Error::PayloadBeyondPacket:
            return "reply claims more payload than it carries";
        case Error::CountBeyondLimit:
            return "reply delivers more than there is room for";
    }
    // Reached only by an Error value outside the named enumerators.
    return "unknown";
}
