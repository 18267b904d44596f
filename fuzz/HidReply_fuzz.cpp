// Feeds arbitrary bytes to the checker of the replies a USB logger sends: whatever the bytes
// hold, a reply is either refused or its payload lies inside the bytes received, holds exactly
// what the length field claims and never more than the caller has room for.
//
// The same bytes also go to the logger simulator as a request (it parses what the host writes):
// it must never read outside them, and whatever it answers must be a well-framed reply.
//
// Input: byte 0 chooses what a reply may carry (bits 0-1: 0 acknowledgement, 1 block bytes,
// 2-3 packed records), byte 1 the room left; the rest is the reply as received.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/usb/HidPacket.h"
#include "devices/usb/UsbLoggerSimulator.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::size_t units[] = {0, 1, 8, 8};
    HidPacket::Limits limits;
    limits.unitSize = units[data[0] & 0x03];
    limits.maxCount = data[1];
    // A copy of exactly the input's length, so any read past it is caught.
    const std::vector<uint8_t> received(data + 2, data + size);

    const HidPacket::Reply reply = HidPacket::parseReply(received, limits);
    if (reply.ok()) {
        check(reply.count <= limits.maxCount);
        check(reply.payload.size() == reply.count * limits.unitSize);
        check(reply.payload.data() >= received.data() + HidPacket::kHeaderSize);
        check(reply.payload.data() + reply.payload.size() <= received.data() + received.size());
        check(received.size() >= HidPacket::kOverhead);
        unsigned sum = 0;
        for (const uint8_t b : reply.payload) sum += b;
        (void)sum;
    }
    (void)HidPacket::parseReply(received, HidPacket::Limits{1, 450});
    (void)HidPacket::parseReply(received, HidPacket::Limits{8, 6});

    static const auto simulator = [] {
        std::vector<UsbLoggerSimulator::Reading> readings(20);
        for (std::size_t i = 0; i < readings.size(); ++i) readings[i].fill(static_cast<uint8_t>(i));
        return std::make_shared<UsbLoggerSimulator>(std::vector<uint8_t>(450, 0x11),
                                                    std::vector<uint8_t>(560, 0x22), readings);
    }();
    simulator->setKeepRequests(false);
    const auto outcome = simulator->receive(received);
    for (const auto& answer : outcome.replies) {
        check(answer.size() <= HidPacket::kReportSize);
        check(HidPacket::parseReply(answer, HidPacket::Limits{0, 0xFFFF}).ok());
    }
    return 0;
}
