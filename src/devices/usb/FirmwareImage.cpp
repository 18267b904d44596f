/*
 * Turns a firmware file into the byte image a USB logger takes, builds the packets that carry it,
 * and parses those packets back. load() checks and reads the file into a FirmwareImage. The
 * packets are the announcement, one per block below blockCount(), and the end. parseProperties()
 * and parseBlock() undo the first two, checking the framing and checksum through framed().
 * Multi-byte fields are big-endian throughout.
 */
#include "devices/usb/FirmwareImage.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "devices/usb/HidPacket.h"

namespace {

using Failure = FirmwareUploadResult::Failure;

// Writes the low 16 bits of value big-endian and drops higher bits, so index 65,535 gives FF FF.
void putU16(uint8_t* at, std::size_t value) {
    at[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    at[1] = static_cast<uint8_t>(value & 0xFF);
}

// Big-endian 32-bit write: the largest image, 3,145,728 bytes, comes out as 00 30 00 00.
void putU32(uint8_t* at, std::size_t value) {
    at[0] = static_cast<uint8_t>((value >> 24) & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 16) & 0xFF);
    at[2] = static_cast<uint8_t>((value >> 8) & 0xFF);
    at[3] = static_cast<uint8_t>(value & 0xFF);
}

// The caller must ensure offset + 1 lies in the span; bytes 00 14 read as 20.
uint16_t u16(std::span<const uint8_t> bytes, std::size_t offset) {
    return static_cast<uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

uint32_t u32(std::span<const uint8_t> bytes, std::size_t offset) {
    return (static_cast<uint32_t>(bytes[offset]) << 24) |
           (static_cast<uint32_t>(bytes[offset + 1]) << 16) |
           (static_cast<uint32_t>(bytes[offset + 2]) << 8) | bytes[offset + 3];
}

// A firmware packet of `subCommand` whose total length and checksum agree with its bytes.
bool framed(std::span<const uint8_t> packet, uint8_t subCommand) {
    // A packet shorter than the HidPacket overhead cannot hold a header and checksum, so it is
    // refused before any field is read.
    if (packet.size() < HidPacket::kOverhead) return false;
    if (packet[0] != HidPacket::kMagic0 || packet[1] != HidPacket::kMagic1) return false;
    if (packet[4] != FirmwareImage::kCommand || packet[5] != subCommand) return false;
    // The total length comes from the packet itself. Bytes past it are ignored, and byte total - 1
    // must equal the checksum of the bytes before it.
    const std::size_t total = u16(packet, 2);
    if (total < HidPacket::kOverhead || total > packet.size()) return false;
    return HidPacket::checksum(packet.first(total - 1)) == packet[total - 1];
}

// A Loaded with no image, so callers tell a refusal by the empty image and then read failure and
// detail.
FirmwareImage::Loaded refused(Failure failure, QString detail) {
    FirmwareImage::Loaded loaded;
    loaded.failure = failure;
    loaded.detail = std::move(detail);
    return loaded;
}

}  // namespace

FirmwareImage::FirmwareImage(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

// Order matters: 0 bytes is FileEmpty, not FileTooShort. Sizes from 12 to 3,145,728 bytes pass.
Failure FirmwareImage::checkSize(std::size_t size) {
    if (size == 0) return Failure::FileEmpty;
    if (size < kMinSize) return Failure::FileTooShort;
    if (size > kMaxSize) return Failure::FileTooLarge;
    return Failure::None;
}

FirmwareImage::Loaded FirmwareImage::load(const QString& path) {
    // The default branch stands for FileTooLarge, the only failure checkSize returns besides those
    // above and None, which callers never pass in.
    const auto sizeRefusal = [&path](Failure failure, std::size_t size) {
        switch (failure) {
            case Failure::FileEmpty:
                return refused(failure, QStringLiteral("firmware file %1 is empty").arg(path));
            case Failure::FileTooShort:
                return refused(failure, QStringLiteral("firmware file %1 holds %2 bytes, fewer "
                                                       "than the %3 an image needs")
                                            .arg(path)
                                            .arg(size)
                                            .arg(kMinSize));
            default:
                return refused(failure, QStringLiteral("firmware file %1 holds %2 bytes, more "
                                                       "than the %3 an upload can number")
                                            .arg(path)
                                            .arg(size)
                                            .arg(kMaxSize));
        }
    };

    // The checks run from cheapest to dearest, each with its own detail, before the file is
    // opened.
    if (path.isEmpty()) return refused(Failure::FileUnreadable, QStringLiteral("no firmware file"));
    const QFileInfo info(path);
    if (!info.exists()) {
        return refused(Failure::FileUnreadable,
                       QStringLiteral("firmware file %1 does not exist").arg(path));
    }
    if (!info.isFile()) {
        return refused(Failure::FileUnreadable,
                       QStringLiteral("firmware file %1 is not a regular file").arg(path));
    }
    // Refuse by the size the file system gives before reading, so a huge file is never loaded.
    const qint64 listed = info.size();
    // A negative size from QFileInfo counts as 0 and is refused as empty.
    if (const Failure failure = checkSize(static_cast<std::size_t>(std::max<qint64>(listed, 0)));
        failure != Failure::None) {
        return sizeRefusal(failure, static_cast<std::size_t>(std::max<qint64>(listed, 0)));
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(
            Failure::FileUnreadable,
            QStringLiteral("firmware file %1 cannot be read: %2").arg(path, file.errorString()));
    }
    // One byte more than allowed tells a file that grew since it was measured.
    const QByteArray data = file.read(static_cast<qint64>(kMaxSize) + 1);
    if (file.error() != QFileDevice::NoError) {
        return refused(
            Failure::FileUnreadable,
            QStringLiteral("firmware file %1 cannot be read: %2").arg(path, file.errorString()));
    }
    const auto size = static_cast<std::size_t>(data.size());
    // The size is checked again on what was actually read. A file that grew past the limit yields
    // kMaxSize + 1 bytes and is FileTooLarge, and one that shrank below 12 bytes is FileTooShort.
    if (const Failure failure = checkSize(size); failure != Failure::None) {
        return sizeRefusal(failure, size);
    }
    Loaded loaded;
    loaded.image = FirmwareImage(std::vector<uint8_t>(data.begin(), data.end()));
    return loaded;
}

std::size_t FirmwareImage::blockCount() const {
    // Rounds up: 100 bytes give (100 + 47) / 48 = 3 blocks, and 96 bytes give 2.
    return (bytes_.size() + kBlockSize - 1) / kBlockSize;
}

std::size_t FirmwareImage::blockLength(std::size_t index) const {
    const std::size_t start = index * kBlockSize;
    // The bound check comes before the subtraction below, so bytes_.size() - start cannot wrap.
    // For 100 bytes, index 2 starts at 96 and holds min(48, 4) = 4, and index 3 holds 0.
    if (index >= blockCount()) return 0;
    return std::min(kBlockSize, bytes_.size() - start);
}

std::array<uint8_t, FirmwareImage::kPropertiesPacketSize> FirmwareImage::propertiesPacket() const {
    std::array<uint8_t, 8> fields{};
    putU32(fields.data(), bytes_.size());
    // The little-endian word at image offset 8, most significant byte first.
    for (std::size_t i = 0; i < 4; ++i) {
        // For i = 0..3 this picks image bytes 11, 10, 9 and 8 into fields 4..7. A constructed
        // image under 12 bytes gets 0 for each missing byte; load() never yields one.
        const std::size_t from = 11 - i;
        fields[4 + i] = from < bytes_.size() ? bytes_[from] : 0;
    }
    std::array<uint8_t, kPropertiesPacketSize> packet{};
    // Sub-command kProperties with a data length of 8, written into the 20-byte packet laid out in
    // the class comment.
    HidPacket::initializePacket(packet, kCommand, kProperties, 0,
                                static_cast<uint16_t>(fields.size()), fields);
    return packet;
}

std::vector<uint8_t> FirmwareImage::blockPacket(std::size_t index) const {
    const std::size_t n = blockLength(index);
    if (n == 0) return {};
    // The data field is the block index (2 bytes), the block length (2 bytes), then the bytes. The
    // last block of a 100-byte image gives 4 + 4 = 8 data bytes.
    std::vector<uint8_t> data(4 + n);
    putU16(data.data(), index);
    putU16(data.data() + 2, n);
    const std::size_t start = index * kBlockSize;
    for (std::size_t i = 0; i < n; ++i) data[4 + i] = bytes_[start + i];
    // n + 16 bytes: the n + 4 data bytes plus 12 bytes of framing, so that last block makes a
    // 20-byte packet.
    std::vector<uint8_t> packet(n + kBlockOverhead, 0);
    HidPacket::initializePacket(packet, kCommand, kBlock, 0, static_cast<uint16_t>(data.size()),
                                data);
    return packet;
}

std::array<uint8_t, FirmwareImage::kEndPacketSize> FirmwareImage::endPacket() {
    // Built literally because it has no data: magic, total 8, command and kEnd, a zero, and a last
    // byte overwritten with the checksum of the first seven.
    std::array<uint8_t, kEndPacketSize> packet{
        HidPacket::kMagic0, HidPacket::kMagic1, 0x00, kEndPacketSize, kCommand, kEnd, 0x00, 0x00};
    packet.back() = HidPacket::checksum(std::span(packet.data(), kEndPacketSize - 1));
    return packet;
}

std::optional<FirmwareImage::Announcement> FirmwareImage::parseProperties(
    std::span<const uint8_t> packet) {
    // Accepts only a 20-byte total with a data length of 8 at offsets 9-10. The size is read from
    // 11-14 and the word from 15-18, which leaves 19 for the checksum framed() already checked.
    if (!framed(packet, kProperties) || u16(packet, 2) != kPropertiesPacketSize) return {};
    if (u16(packet, 9) != 8) return {};
    Announcement announcement;
    announcement.size = u32(packet, 11);
    // Sent most significant byte first: image bytes 11, 10, 9, 8.
    announcement.headerWord = u32(packet, 15);
    return announcement;
}

std::optional<FirmwareImage::Block> FirmwareImage::parseBlock(std::span<const uint8_t> packet) {
    if (!framed(packet, kBlock)) return {};
    const std::size_t total = u16(packet, 2);
    // A declared total of at least 16 guarantees that offsets 9 to 14 exist before they are read,
    // since framed() has checked that the total fits in the span.
    if (total < kBlockOverhead) return {};
    const std::size_t n = u16(packet, 13);
    // The three lengths must agree: a 4-byte block has n = 4, total 20 and data length 8. An n of
    // 0 or above 48 is refused.
    if (n == 0 || n > kBlockSize || total != n + kBlockOverhead || u16(packet, 9) != n + 4) {
        return {};
    }
    Block block;
    block.index = u16(packet, 11);
    // The data runs from offset 15 for n bytes and ends just before the checksum at total - 1.
    block.data.assign(packet.begin() + 15, packet.begin() + 15 + static_cast<std::ptrdiff_t>(n));
    return block;
}
