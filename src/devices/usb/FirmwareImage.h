#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "devices/usb/FirmwareUploadResult.h"

// A firmware image as a USB logger takes it, and the packets that carry it (command 0x11, in
// the framing of the logger's HID packets, big-endian):
//
//   properties (20 bytes)  33 CC 00 14 11 01 00 00 00 00 08, the image size (4 bytes), image
//                          bytes 11, 10, 9, 8, checksum
//   block (n + 16 bytes)   33 CC, n + 16 (2), 11 02 00 00 00, n + 4 (2), block index (2), n (2),
//                          the n image bytes from index x 48, checksum
//   end (8 bytes)          33 CC 00 08 11 03 00 1B
//
// Every block holds 48 bytes but the last, which holds what is left. The image is sent as it
// is; nothing is read from it but the four bytes the announcement quotes. All of it is pure
// functions over bytes, apart from load().
class FirmwareImage {
  public:
    static constexpr uint8_t kCommand = 0x11;
    static constexpr uint8_t kProperties = 0x01;
    static constexpr uint8_t kBlock = 0x02;
    static constexpr uint8_t kEnd = 0x03;

    static constexpr std::size_t kBlockSize = 48;
    static constexpr std::size_t kPropertiesPacketSize = 20;
    static constexpr std::size_t kBlockOverhead = 16;  // packet bytes around a block's data
    static constexpr std::size_t kEndPacketSize = 8;
    // The announcement quotes image bytes 8 to 11, so a shorter image cannot be announced.
    static constexpr std::size_t kMinSize = 12;
    // The block index travels in 16 bits: 65,536 blocks of 48 bytes at most.
    static constexpr std::size_t kMaxBlocks = 65536;
    static constexpr std::size_t kMaxSize = kMaxBlocks * kBlockSize;  // 3,145,728 bytes

    // An image of these bytes; check() tells whether it can be uploaded.
    explicit FirmwareImage(std::vector<uint8_t> bytes = {});

    // What a file or byte string holds, when it can be uploaded.
    struct Loaded;
    // Reads the file at `path` after checking it: a readable regular file of kMinSize to
    // kMaxSize bytes. A refused file is not read further than needed to tell why.
    static Loaded load(const QString& path);
    // The failure that keeps `size` bytes from being uploaded (None when they can be).
    static FirmwareUploadResult::Failure checkSize(std::size_t size);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    // ceil(size / 48).
    std::size_t blockCount() const;
    // Bytes in block `index` (48, or what is left for the last one; 0 beyond the image).
    std::size_t blockLength(std::size_t index) const;

    // The announcement. Bytes beyond a short image count as 0.
    std::array<uint8_t, kPropertiesPacketSize> propertiesPacket() const;
    // The packet of block `index`: blockLength(index) + 16 bytes (empty beyond the image).
    std::vector<uint8_t> blockPacket(std::size_t index) const;
    static std::array<uint8_t, kEndPacketSize> endPacket();

    // The image size and the little-endian word at image offset 8 as the announcement gives
    // them (for the logger simulator and tests).
    struct Announcement {
        uint32_t size = 0;
        uint32_t headerWord = 0;
    };
    static std::optional<Announcement> parseProperties(std::span<const uint8_t> packet);
    // A block packet's index and data, when its lengths and checksum agree.
    struct Block {
        uint16_t index = 0;
        std::vector<uint8_t> data;
    };
    static std::optional<Block> parseBlock(std::span<const uint8_t> packet);

  private:
    std::vector<uint8_t> bytes_;
};

struct FirmwareImage::Loaded {
    std::optional<FirmwareImage> image;  // present when the file can be uploaded
    FirmwareUploadResult::Failure failure = FirmwareUploadResult::Failure::None;
    QString detail;  // why it was refused (English, for the diagnostics)
};
