/*
 * Keeps per-connection memory in four stores: the last 32 replies with their requests, answers
 * still owed, when each request was last sent, and the last eight latencies. reset clears all
 * four, and pace, slowest and quietWindow read only the latency deque.
 */
#include "devices/usb/UsbReplyLedger.h"

#include <algorithm>

#include "devices/usb/HidPacket.h"

void UsbReplyLedger::reset() {
    recent_.clear();
    owed_.clear();
    lastAsked_.clear();
    latencies_.clear();
}

namespace {

// Command in the top byte, sub-command next, address in the low 16 bits: 0x12, 0x03, 0x0040 gives
// 0x12030040, so no two distinct requests share a key.
uint32_t keyOf(const UsbReplyLedger::Request& request) {
    return (uint32_t{request.command} << 24) | (uint32_t{request.subCommand} << 16) |
           request.address;
}

}  // namespace

bool UsbReplyLedger::askedLately(const Request& request, Clock::time_point now, ms window) const {
    const auto found = lastAsked_.find(keyOf(request));
    return found != lastAsked_.end() && now - found->second < window;
}

void UsbReplyLedger::asked(const Request& request, Clock::time_point at) {
    // A download names thousands of requests: the old ones are forgotten now and then.
    if (lastAsked_.size() > 4096) {
        // Only entries older than a minute go, so the map can stay above 4096 keys while fresh
        // requests keep arriving.
        std::erase_if(lastAsked_, [at](const auto& entry) {
            return at - entry.second > std::chrono::minutes{1};
        });
    }
    lastAsked_[keyOf(request)] = at;
}

void UsbReplyLedger::taken(const Request& request, std::span<const uint8_t> content, ms latency) {
    recent_.push_back(Entry{request, std::vector<uint8_t>(content.begin(), content.end())});
    if (recent_.size() > kRemembered) recent_.pop_front();
    latencies_.push_back(std::max(ms{0}, latency));
    if (latencies_.size() > kLatencies) latencies_.pop_front();
}

bool UsbReplyLedger::sameAsAnother(const Request& request, std::span<const uint8_t> content) const {
    return std::any_of(recent_.begin(), recent_.end(), [&](const Entry& entry) {
        return !(entry.request == request) && std::equal(entry.content.begin(), entry.content.end(),
                                                         content.begin(), content.end());
    });
}

void UsbReplyLedger::replied(const Request& request) {
    // Removes every owed entry of other requests; those owed for this same request stay.
    std::erase_if(owed_, [&](const Entry& entry) { return !(entry.request == request); });
}

void UsbReplyLedger::owe(const Request& request, std::span<const uint8_t> content, int extra) {
    for (int i = 0; i < extra; ++i)
        owed_.push_back(Entry{request, std::vector<uint8_t>(content.begin(), content.end())});
}

bool UsbReplyLedger::settleOwed(std::span<const uint8_t> content) {
    const auto found = std::find_if(owed_.begin(), owed_.end(), [&](const Entry& entry) {
        return std::equal(entry.content.begin(), entry.content.end(), content.begin(),
                          content.end());
    });
    if (found == owed_.end()) return false;
    owed_.erase(found);
    return true;
}

UsbReplyLedger::ms UsbReplyLedger::pace() const {
    if (latencies_.empty()) return ms{0};
    std::vector<ms> sorted(latencies_.begin(), latencies_.end());
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() < 3) return sorted.back();
    // Latencies 40, 45, 50 and 300 ms give 50; with only 40 and 300 known it gives 300.
    return sorted[sorted.size() - 2];
}

UsbReplyLedger::ms UsbReplyLedger::slowest() const {
    if (latencies_.empty()) return ms{0};
    return *std::max_element(latencies_.begin(), latencies_.end());
}

UsbReplyLedger::ms UsbReplyLedger::quietWindow(ms limit, ms margin) const {
    const ms usual = pace();
    // Pace 40 ms and margin 20 ms give 40 + 20 + 20 = 80 ms, unless limit is lower.
    return std::min(limit, usual + usual / 2 + margin);
}

std::span<const uint8_t> UsbReplyLedger::contentOf(std::span<const uint8_t> report) {
    if (report.size() < HidPacket::kOverhead) return {};
    const std::size_t total = std::min<std::size_t>(
        report.size(), static_cast<std::size_t>((report[2] << 8) | report[3]));
    if (total < HidPacket::kOverhead) return {};
    // From the length field (offset 9) up to the checksum.
    return report.subspan(9, total - 1 - 9);
}
