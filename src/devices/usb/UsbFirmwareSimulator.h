#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devices/usb/FirmwareImage.h"
#include "devices/usb/UsbLoggerSimulator.h"

// The firmware side of a simulated USB logger: attached to a UsbLoggerSimulator, it takes the
// firmware commands (0x11) as a logger does: the announcement and the blocks unanswered, the
// end packet with one reply. It keeps what it received, so a test can check the image put
// together from the blocks against the file, and it can misbehave: refuse a block's sends a
// number of times, be pulled out after a block, leave the end packet unanswered.
//
// Thread-safe; the upload runs on another thread than the test.
class UsbFirmwareSimulator {
  public:
    // Makes `logger` take the firmware commands through its command hook (replacing any handler
    // of 0x11 there). The logger keeps the firmware side alive; it does not keep the logger.
    static std::shared_ptr<UsbFirmwareSimulator> attach(
        const std::shared_ptr<UsbLoggerSimulator>& logger);

    // ---- misbehaviour ----
    // The next `times` sends of block `index` fail (the write is refused). The refusals are
    // armed when the block before it (the announcement for block 0) arrives, and strike the
    // firmware packets that follow it, which are that block's sends while the host goes on.
    void failBlock(int index, int times);
    // The logger is pulled out right after it took block `index`: the next send fails.
    void unplugAfterBlock(int index);
    // Whether the end packet is answered (YES unless changed).
    void setAnswerEnd(bool answer);

    // ---- what arrived ----
    std::optional<FirmwareImage::Announcement> announcement() const;
    int announcementCount() const;
    // The index of every block packet taken, in order of arrival.
    std::vector<int> blockIndexes() const;
    // The data of every block packet taken, in order of arrival.
    std::vector<std::vector<uint8_t>> blocks() const;
    int endCount() const;
    // Firmware packets with fields that do not agree (lengths, sub-command).
    int badPacketCount() const;
    // Empty when the logger received exactly `expected`: the announcement of its size and of
    // its word at offset 8, then blocks 0, 1, 2 ... once each and in order, 48 bytes each but
    // the last, together the image, then the end packet. Otherwise the first difference found.
    std::string mismatch(std::span<const uint8_t> expected) const;
    // Forgets what arrived and the misbehaviour.
    void reset();

  private:
    UsbFirmwareSimulator() = default;
    std::vector<UsbLoggerSimulator::Report> take(const UsbLoggerSimulator::Report& request);

    std::weak_ptr<UsbLoggerSimulator> logger_;
    mutable std::mutex mutex_;
    std::map<int, int> failures_;  // block index -> sends to refuse
    std::optional<int> unplugAfter_;
    bool answerEnd_ = true;
    std::optional<FirmwareImage::Announcement> announcement_;
    int announcements_ = 0;
    std::vector<int> indexes_;
    std::vector<std::vector<uint8_t>> blocks_;
    std::size_t blocksAtEnd_ = 0;  // blocks taken when the (last) end packet came
    int ends_ = 0;
    int badPackets_ = 0;
};
