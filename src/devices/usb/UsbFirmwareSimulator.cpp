/*
 * Simulates the firmware side of a USB logger. attach() routes the logger simulator's firmware
 * command to take(), which sorts each packet by sub-command and records the announcement, the
 * blocks or the end under the mutex. When an announcement or block arrives, take() also collects
 * the refusals due for the next block. It applies them to the logger as fault rules, together with
 * any unplug, after releasing that lock. A test sets misbehaviour with failBlock, unplugAfterBlock
 * and setAnswerEnd, then reads the record through the getters or mismatch(); reset() restores the
 * defaults.
 */
#include "devices/usb/UsbFirmwareSimulator.h"

#include <algorithm>

#include "devices/usb/HidPacket.h"

std::shared_ptr<UsbFirmwareSimulator> UsbFirmwareSimulator::attach(
    const std::shared_ptr<UsbLoggerSimulator>& logger) {
    // The constructor is private, so std::make_shared cannot reach it and the object is built with
    // new.
    std::shared_ptr<UsbFirmwareSimulator> firmware(new UsbFirmwareSimulator());
    firmware->logger_ = logger;
    if (logger) {
        logger->setCommandHandler(FirmwareImage::kCommand,
                                  [firmware](const UsbLoggerSimulator::Report& request) {
                                      return firmware->take(request);
                                  });
    }
    return firmware;
}

void UsbFirmwareSimulator::failBlock(int index, int times) {
    std::lock_guard lock(mutex_);
    // A count of zero or less clears any refusals still pending for that block instead of storing
    // them.
    if (times > 0) {
        failures_[index] = times;
    } else {
        failures_.erase(index);
    }
}

void UsbFirmwareSimulator::unplugAfterBlock(int index) {
    std::lock_guard lock(mutex_);
    unplugAfter_ = index;
}

void UsbFirmwareSimulator::setAnswerEnd(bool answer) {
    std::lock_guard lock(mutex_);
    answerEnd_ = answer;
}

// Called by the logger simulator without its lock held, for every firmware packet it took.
std::vector<UsbLoggerSimulator::Report> UsbFirmwareSimulator::take(
    const UsbLoggerSimulator::Report& request) {
    std::optional<int> arm;  // the block whose refusals are due now
    int refusals = 0;
    bool unplug = false;
    std::vector<UsbLoggerSimulator::Report> replies;
    {
        std::lock_guard lock(mutex_);
        // Byte 5 carries the sub-command; packets too short to hold it are treated as sub-command
        // 0.
        const uint8_t subCommand = request.size() > 5 ? request[5] : 0;
        switch (subCommand) {
            case FirmwareImage::kProperties:
                if (const auto announced = FirmwareImage::parseProperties(request)) {
                    announcement_ = announced;
                    ++announcements_;
                    // The announcement arms block 0, so block 0's refusals strike the first
                    // firmware writes after it.
                    arm = 0;
                } else {
                    ++badPackets_;
                }
                break;
            case FirmwareImage::kBlock:
                if (auto block = FirmwareImage::parseBlock(request)) {
                    indexes_.push_back(block->index);
                    blocks_.push_back(std::move(block->data));
                    // Taking block n arms block n + 1. For example, with failBlock(3, 2), the
                    // arrival of block 2 adds a two-time write fault, so the next two firmware
                    // writes, block 3's first two attempts, are refused.
                    arm = block->index + 1;
                    unplug = unplugAfter_ == block->index;
                } else {
                    ++badPackets_;
                }
                break;
            case FirmwareImage::kEnd: {
                const auto expected = FirmwareImage::endPacket();
                // The packet must start with the expected end bytes; extra trailing bytes are
                // accepted.
                if (request.size() < expected.size() ||
                    !std::equal(expected.begin(), expected.end(), request.begin())) {
                    ++badPackets_;
                    break;
                }
                ++ends_;
                // Remembered so mismatch() can tell an end packet that came before every block had
                // arrived.
                blocksAtEnd_ = blocks_.size();
                if (answerEnd_) {
                    replies.push_back(UsbLoggerSimulator::makeReply(FirmwareImage::kCommand,
                                                                    FirmwareImage::kEnd, 0, 0));
                }
                break;
            }
            default:
                ++badPackets_;
                break;
        }
        if (arm) {
            if (const auto found = failures_.find(*arm); found != failures_.end()) {
                refusals = found->second;
                // Armed refusals are erased once taken, so a second arming of the same index adds
                // no new fault.
                failures_.erase(found);
            }
        }
    }
    // The logger's own switches, used without this object's lock.
    if (const auto logger = logger_.lock()) {
        if (refusals > 0) {
            UsbLoggerSimulator::FaultRule rule;
            rule.fault = UsbLoggerSimulator::Fault::WriteFails;
            rule.command = FirmwareImage::kCommand;
            rule.times = refusals;
            logger->addFault(rule);
        }
        // Allowing zero further exchanges makes the logger's next send fail as unplugged.
        if (unplug) logger->setUnplugAfterExchanges(0);
    }
    return replies;
}

std::optional<FirmwareImage::Announcement> UsbFirmwareSimulator::announcement() const {
    std::lock_guard lock(mutex_);
    return announcement_;
}

int UsbFirmwareSimulator::announcementCount() const {
    std::lock_guard lock(mutex_);
    return announcements_;
}

std::vector<int> UsbFirmwareSimulator::blockIndexes() const {
    std::lock_guard lock(mutex_);
    return indexes_;
}

std::vector<std::vector<uint8_t>> UsbFirmwareSimulator::blocks() const {
    std::lock_guard lock(mutex_);
    return blocks_;
}

int UsbFirmwareSimulator::endCount() const {
    std::lock_guard lock(mutex_);
    return ends_;
}

int UsbFirmwareSimulator::badPacketCount() const {
    std::lock_guard lock(mutex_);
    return badPackets_;
}

std::string UsbFirmwareSimulator::mismatch(std::span<const uint8_t> expected) const {
    std::lock_guard lock(mutex_);
    // Checks run in a fixed order and the first difference found is returned, so malformed packets
    // are reported before any content check.
    if (badPackets_ > 0) return std::to_string(badPackets_) + " malformed firmware packets";
    if (!announcement_) return "no announcement";
    if (announcements_ != 1) return "announced " + std::to_string(announcements_) + " times";
    if (announcement_->size != expected.size()) {
        return "announced " + std::to_string(announcement_->size) + " bytes, image has " +
               std::to_string(expected.size());
    }
    if (expected.size() >= 12) {
        // The little-endian word at bytes 8 to 11 of the image; images shorter than 12 bytes skip
        // this comparison.
        const uint32_t word = static_cast<uint32_t>(expected[8]) |
                              (static_cast<uint32_t>(expected[9]) << 8) |
                              (static_cast<uint32_t>(expected[10]) << 16) |
                              (static_cast<uint32_t>(expected[11]) << 24);
        if (announcement_->headerWord != word) return "announced header word differs";
    }
    // Ceiling division: a 100-byte image with 48-byte blocks gives 3 blocks, the last holding 4
    // bytes.
    const std::size_t count =
        (expected.size() + FirmwareImage::kBlockSize - 1) / FirmwareImage::kBlockSize;
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        if (indexes_[i] != static_cast<int>(i)) {
            return "block #" + std::to_string(i) + " arrived with index " +
                   std::to_string(indexes_[i]);
        }
    }
    // Because the index check runs first, a skipped or repeated block is reported at the point
    // where the sequence broke, before the count is compared.
    if (indexes_.size() != count) {
        return "received " + std::to_string(indexes_.size()) + " blocks of " +
               std::to_string(count);
    }
    std::size_t offset = 0;
    // indexes_ and blocks_ grow together, and the checks above have confirmed their count, so
    // offset never passes expected.size() here.
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const std::size_t length = std::min(FirmwareImage::kBlockSize, expected.size() - offset);
        if (blocks_[i].size() != length) {
            return "block " + std::to_string(i) + " holds " + std::to_string(blocks_[i].size()) +
                   " bytes, not " + std::to_string(length);
        }
        if (!std::equal(blocks_[i].begin(), blocks_[i].end(),
                        expected.begin() + static_cast<std::ptrdiff_t>(offset))) {
            return "block " + std::to_string(i) + " differs from the image";
        }
        offset += length;
    }
    if (ends_ != 1) return "end packet received " + std::to_string(ends_) + " times";
    // With exactly one end, e.g. an end after 2 of 3 blocks leaves blocksAtEnd_ at 2, which fails
    // here.
    if (blocksAtEnd_ != count) return "end packet came before the last block";
    return {};
}

void UsbFirmwareSimulator::reset() {
    std::lock_guard lock(mutex_);
    failures_.clear();
    unplugAfter_.reset();
    // Restores the default of answering the end packet, matching the field's initial value.
    answerEnd_ = true;
    announcement_.reset();
    announcements_ = 0;
    indexes_.clear();
    blocks_.clear();
    blocksAtEnd_ = 0;
    ends_ = 0;
    badPackets_ = 0;
}
