/*
 * Checks the HID packet codec byte for byte: requests built by initializePacket and the fixed stop
 * and apply requests, and how parseReply judges received replies. The helpers built and reply pass
 * through the same builder, so the reply cases depend on the builder's checksum being correct. The
 * replies are then cut, padded or have single bytes changed so that each reaches one error.
 */
#include "devices/usb/HidPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes built(uint8_t command, uint8_t sub, uint32_t address, uint16_t length,
            const Bytes& data = {}) {
    // The 0xEE fill shows that every byte up to the returned size is written, not left from
    // before.
    Bytes buffer(HidPacket::kReportSize, 0xEE);  // dirty: the builder must clear it
    const std::size_t size =
        HidPacket::initializePacket(buffer, command, sub, address, length, data);
    // The builder returns the packet length, so anything past it is cut off before comparing.
    buffer.resize(size);
    return buffer;
}

// A correctly summed reply with the given fields and payload.
Bytes reply(uint16_t count, const Bytes& payload, uint8_t command = 0x03) {
    Bytes packet(HidPacket::kOverhead + payload.size(), 0);
    // The return value is ignored because the vector is already exactly kOverhead plus the payload
    // long.
    HidPacket::initializePacket(packet, command, 0, 0x0032, count, payload);
    return packet;
}

}  // namespace

TEST(HidPacket, ControlRequestsAreTheLoggersExactBytes) {
    // The fourth byte, 0x0D, is the total length of 13, and 0xD0 is the low byte of the sum of the
    // twelve bytes before it.
    const Bytes stop{0x33, 0xCC, 0x00, 0x0D, 0xC0, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xD0};
    const Bytes apply{0x33, 0xCC, 0x00, 0x0D, 0xC0, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0xD1};
    const auto s = HidPacket::stopRequest();
    const auto a = HidPacket::applyRequest();
    EXPECT_EQ(Bytes(s.begin(), s.end()), stop);
    EXPECT_EQ(Bytes(a.begin(), a.end()), apply);
}

// In the first case 0xD6 is the low byte of 0x33 + 0xCC + 0x0C + 0x03 + 0x96 + 0x32 = 0x1D6.
TEST(HidPacket, RequestsCarryBigEndianFieldsAndTheirChecksum) {
    // Configuration chunk 3: offset 150 = 0x0096, 50 bytes.
    EXPECT_EQ(built(0x03, 0, 150, 50),
              (Bytes{0x33, 0xCC, 0x00, 0x0C, 0x03, 0x00, 0x00, 0x00, 0x96, 0x00, 0x32, 0xD6}));
    // Record indexes beyond 16 bits travel modulo 65536: 65538 goes out as 2.
    Bytes wrapped(HidPacket::kReportSize, 0);
    // 65538 - 65536 = 2, so this must equal a request built with address 2.
    wrapped.resize(HidPacket::initializeReadDataPacket(wrapped, 65538, 6));
    EXPECT_EQ(wrapped, built(0x01, 0, 2, 6));

    // A write chunk: 50 data bytes, checksum right after them, zeros to the end of the report.
    Bytes data(50);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    Bytes report(HidPacket::kReportSize, 0xEE);
    // 62 = 11 header bytes + 50 data bytes + 1 checksum byte.
    ASSERT_EQ(HidPacket::initializePacket(report, 0x04, 0, 100, 50, data), 62u);
    EXPECT_EQ(report[2], 0x00);
    EXPECT_EQ(report[3], 62);
    EXPECT_EQ(Bytes(report.begin() + 11, report.begin() + 61), data);
    EXPECT_EQ(report[61], HidPacket::checksum(std::span(report.data(), 61)));
    // These two bytes were 0xEE before the call, so the builder zeroes the report past the
    // checksum.
    EXPECT_EQ(report[62], 0);
    EXPECT_EQ(report[63], 0);
}

TEST(HidPacket, RecordRequestIsTheSameForEveryCount) {
    for (const int count : {1, 6, 200, 255}) {
        Bytes buffer(HidPacket::kReportSize, 0);
        // The count goes in as uint8_t, so 255 is the largest count this loop can try.
        buffer.resize(HidPacket::initializeReadDataPacket(buffer, 42, static_cast<uint8_t>(count)));
        EXPECT_EQ(buffer, built(0x01, 0, 42, static_cast<uint16_t>(count))) << count;
    }
}

TEST(HidPacket, BuilderRefusesPacketsThatDoNotFit) {
    Bytes small(20, 0);
    // 62 bytes do not fit in 20, and a return of 0 means nothing was built.
    EXPECT_EQ(HidPacket::initializePacket(small, 0x04, 0, 0, 50, Bytes(50, 1)), 0u);
}

TEST(HidPacket, ReplyCheckAcceptsOnlyWholeConsistentPackets) {
    const Bytes payload(50, 0x5A);
    const Bytes good = reply(50, payload);

    struct Case {
        std::string name;
        Bytes received;
        HidPacket::Limits limits;
        HidPacket::Error expected;
    };
    Bytes badMagic = good;
    badMagic[1] = 0xCD;
    Bytes badSum = good;
    badSum.back() ^= 0x01;
    Bytes totalBelowMinimum = good;
    // 11 is one below the 12 bytes that a reply with no payload needs.
    totalBelowMinimum[3] = 11;
    Bytes totalAboveReceived = good;
    totalAboveReceived.resize(40);  // the read delivered less than the packet claims
    // 12 + 60 = 72 claimed, which is more than the 64 bytes a report holds even before the cut.
    Bytes totalAboveReport = reply(0, Bytes(60, 1));  // 72 bytes claimed
    totalAboveReport.resize(64);                      // a report holds 64
    Bytes countAbovePayload = reply(51, payload);     // claims 51 bytes, carries 50
    Bytes paddedReport = good;
    paddedReport.resize(64, 0);  // bytes after the packet are ignored

    const std::vector<Case> cases{
        {"good", good, {1, 450}, HidPacket::Error::None},
        {"padded to a whole report", paddedReport, {1, 450}, HidPacket::Error::None},
        {"nothing", {}, {1, 450}, HidPacket::Error::TooShort},
        {"eleven bytes",
         Bytes(good.begin(), good.begin() + 11),
         {1, 450},
         HidPacket::Error::TooShort},
        {"framing", badMagic, {1, 450}, HidPacket::Error::BadFraming},
        {"checksum", badSum, {1, 450}, HidPacket::Error::BadChecksum},
        {"total below 12", totalBelowMinimum, {1, 450}, HidPacket::Error::BadTotalLength},
        {"total beyond bytes received",
         totalAboveReceived,
         {1, 450},
         HidPacket::Error::BadTotalLength},
        {"total beyond one report", totalAboveReport, {1, 450}, HidPacket::Error::BadTotalLength},
        {"count beyond payload",
         countAbovePayload,
         {1, 450},
         HidPacket::Error::PayloadBeyondPacket},
        {"count beyond the block's room", good, {1, 49}, HidPacket::Error::CountBeyondLimit},
        {"acknowledgement count is not payload", reply(50, {}), {0, 64}, HidPacket::Error::None},
        {"seven records", reply(7, Bytes(48, 0)), {8, 6}, HidPacket::Error::PayloadBeyondPacket},
        {"six records", reply(6, Bytes(48, 0)), {8, 6}, HidPacket::Error::None},
        {"six records, five carried",
         reply(6, Bytes(40, 0)),
         {8, 6},
         HidPacket::Error::PayloadBeyondPacket},
    };
    for (const auto& c : cases) {
        const auto checked = HidPacket::parseReply(c.received, c.limits);
        EXPECT_EQ(checked.error, c.expected) << c.name;
        if (checked.ok()) {
            // The payload is trimmed to count × unitSize, so a unit size of 0 gives an empty
            // payload for any count, and padding after the packet is never included.
            EXPECT_EQ(checked.payload.size(), checked.count * c.limits.unitSize) << c.name;
            // Together with the next check, this shows the payload points into the received buffer
            // rather than into a copy.
            EXPECT_GE(checked.payload.data(), c.received.data()) << c.name;
            EXPECT_LE(checked.payload.data() + checked.payload.size(),
                      c.received.data() + c.received.size())
                << c.name;
        }
    }

    const auto checked = HidPacket::parseReply(good, {1, 450});
    EXPECT_EQ(checked.command, 0x03);
    EXPECT_EQ(checked.address, 0x0032);
    EXPECT_EQ(checked.count, 50);
    EXPECT_EQ(Bytes(checked.payload.begin(), checked.payload.end()), payload);
}
