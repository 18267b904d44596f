// The firmware packets byte for byte, how an image is cut into blocks, and which files are
// refused before anything is sent.
#include "devices/usb/FirmwareImage.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <numeric>

namespace {

using Failure = FirmwareUploadResult::Failure;

// Byte i holds i, wrapping at 256, so any misplaced or shifted byte in a packet shows up.
std::vector<uint8_t> counting(std::size_t size) {
    std::vector<uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

}  // namespace

TEST(FirmwareImageTest, PacketsMatchTheLoggerFormatByteForByte) {
    // Every packet ends with the low 8 bits of the sum of its other bytes. For the end packet:
    // 0x33 + 0xCC + 0x08 + 0x11 + 0x03 = 0x11B, which gives 0x1B.
    const FirmwareImage image(counting(100));  // bytes 0x00 .. 0x63

    // Size 100, then image bytes 11, 10, 9, 8.
    const std::array<uint8_t, 20> properties{0x33, 0xCC, 0x00, 0x14, 0x11, 0x01, 0x00,
                                             0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
                                             0x64, 0x0B, 0x0A, 0x09, 0x08, 0xB7};
    // Byte 3 is the packet length (20), and byte 10 is that length minus 12. Bytes 11 to 14 hold
    // the image size as a big-endian 32-bit number (0x64). Bytes 15 to 18 quote image bytes 11
    // down to 8.
    EXPECT_EQ(image.propertiesPacket(), properties);

    // Byte 3 is 64 and byte 10 is 52 (0x34). Bytes 11 and 12 hold the block index big-endian, and
    // byte 14 the data length, 48. Together with 48 data bytes and the checksum that makes 64.
    std::vector<uint8_t> first{0x33, 0xCC, 0x00, 0x40, 0x11, 0x02, 0x00, 0x00,
                               0x00, 0x00, 0x34, 0x00, 0x00, 0x00, 0x30};
    for (uint8_t b = 0; b < 48; ++b) first.push_back(b);
    first.push_back(0x1E);
    EXPECT_EQ(image.blockPacket(0), first);

    // The last block carries the 4 bytes left, in a 20-byte packet with index 2.
    const std::vector<uint8_t> last{0x33, 0xCC, 0x00, 0x14, 0x11, 0x02, 0x00, 0x00, 0x00, 0x00,
                                    0x08, 0x00, 0x02, 0x00, 0x04, 0x60, 0x61, 0x62, 0x63, 0xBA};
    EXPECT_EQ(image.blockPacket(2), last);
    // An index past the last block yields an empty packet instead of reading beyond the image.
    EXPECT_TRUE(image.blockPacket(3).empty());

    const std::array<uint8_t, 8> end{0x33, 0xCC, 0x00, 0x08, 0x11, 0x03, 0x00, 0x1B};
    EXPECT_EQ(FirmwareImage::endPacket(), end);
}

TEST(FirmwareImageTest, ImageIsCutInto48ByteBlocks) {
    struct Case {
        std::size_t size;
        std::size_t blocks;
        std::size_t lastLength;
    };
    // Sizes around one block: 48 bytes still fit in one block and 49 need a second of one byte.
    // 100 bytes need three blocks, the last holding 4.
    for (const Case& c : {Case{12, 1, 12}, Case{47, 1, 47}, Case{48, 1, 48}, Case{49, 2, 1},
                          Case{96, 2, 48}, Case{100, 3, 4}}) {
        SCOPED_TRACE(c.size);
        const FirmwareImage image(counting(c.size));
        ASSERT_EQ(image.blockCount(), c.blocks);
        EXPECT_EQ(image.blockLength(c.blocks - 1), c.lastLength);
        // A packet is 16 bytes longer than its data: 15 header bytes plus the checksum.
        EXPECT_EQ(image.blockPacket(c.blocks - 1).size(), c.lastLength + 16);
        for (std::size_t i = 0; i + 1 < c.blocks; ++i) EXPECT_EQ(image.blockPacket(i).size(), 64u);
    }
}

TEST(FirmwareImageTest, LargestImageFillsTheSixteenBitBlockIndex) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path =
        writeFile(dir, "max.bin", QByteArray(static_cast<qsizetype>(FirmwareImage::kMaxSize), 'x'));
    const FirmwareImage::Loaded loaded = FirmwareImage::load(path);
    ASSERT_TRUE(loaded.image) << loaded.detail.toStdString();
    EXPECT_EQ(loaded.image->blockCount(), 65536u);
    const std::vector<uint8_t> last = loaded.image->blockPacket(65535);
    ASSERT_EQ(last.size(), 64u);
    // The last index, 65535, fills both index bytes with 0xFF.
    EXPECT_EQ(last[11], 0xFF);
    EXPECT_EQ(last[12], 0xFF);
    // Size field of the announcement: 0x00300000.
    const auto properties = loaded.image->propertiesPacket();
    // Bytes 12 and 13 of the announcement are the middle of the big-endian size 0x00300000.
    EXPECT_EQ(properties[12], 0x30);
    EXPECT_EQ(properties[13], 0x00);
}

TEST(FirmwareImageTest, FilesThatCannotBeUploadedAreRefusedWithTheReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bin"));
    struct Case {
        const char* what;
        QString path;
        Failure failure;
    };
    // Each failure comes with a non-empty detail text. 11 bytes are too short, while the 12-byte
    // file below is accepted.
    const std::vector<Case> cases{
        {"missing", dir.filePath("none.bin"), Failure::FileUnreadable},
        {"empty path", QString(), Failure::FileUnreadable},
        {"a folder", dir.filePath("folder.bin"), Failure::FileUnreadable},
        {"empty", writeFile(dir, "empty.bin", {}), Failure::FileEmpty},
        {"11 bytes", writeFile(dir, "short.bin", QByteArray(11, 'a')), Failure::FileTooShort},
        {"one byte beyond 65,536 blocks",
         writeFile(dir, "big.bin",
                   QByteArray(static_cast<qsizetype>(FirmwareImage::kMaxSize) + 1, 'a')),
         Failure::FileTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FirmwareImage::Loaded loaded = FirmwareImage::load(c.path);
        EXPECT_FALSE(loaded.image);
        EXPECT_EQ(loaded.failure, c.failure);
        EXPECT_FALSE(loaded.detail.isEmpty());
    }

    const FirmwareImage::Loaded twelve =
        FirmwareImage::load(writeFile(dir, "twelve.bin", QByteArray(12, 'a')));
    ASSERT_TRUE(twelve.image);
    EXPECT_EQ(twelve.image->size(), 12u);
}

TEST(FirmwareImageTest, FileWithoutReadPermissionIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = writeFile(dir, "locked.bin", QByteArray(64, 'a'));
    // Only the owner's write bit remains, so opening for reading fails. The superuser is skipped
    // above because that check does not bind it.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const FirmwareImage::Loaded loaded = FirmwareImage::load(path);
    EXPECT_FALSE(loaded.image);
    EXPECT_EQ(loaded.failure, Failure::FileUnreadable);
}
