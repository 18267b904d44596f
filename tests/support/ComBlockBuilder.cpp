/*
 * Builds logger reply bytes for tests. settingBlock and additionalBlock each start from a zeroed
 * buffer of the codec's full block size, write every field at its fixed offset, then cut or pad
 * the buffer to the requested size. settingPacket instead lets ComConfigCodec::toComBuf write the
 * body from a DeviceConfig and appends the checksum.
 */
#include "support/ComBlockBuilder.h"

#include <algorithm>

namespace {

// Big-endian, high byte first. For example, -100 becomes 0xFF9C and is stored as FF, 9C.
void put16(std::vector<uint8_t>& b, std::size_t offset, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    b[offset] = static_cast<uint8_t>(u >> 8);
    b[offset + 1] = static_cast<uint8_t>(u & 0xFFu);
}

// Copies at most `field` bytes and adds no terminator. A shorter text leaves the rest of the field
// at the buffer's zeros; a longer one is cut.
void putText(std::vector<uint8_t>& b, std::size_t offset, const QByteArray& text,
             std::size_t field) {
    const std::size_t n = std::min<std::size_t>(field, static_cast<std::size_t>(text.size()));
    std::copy_n(reinterpret_cast<const uint8_t*>(text.constData()), n, b.begin() + offset);
}

// The reply at full length, cut or padded to the size asked for.
std::vector<uint8_t> sized(std::vector<uint8_t> full, std::size_t size) {
    // resize drops trailing bytes when size is smaller and appends zeros when it is larger.
    full.resize(size, 0);
    return full;
}

}  // namespace

std::vector<uint8_t> ComBlockBuilder::settingBlock(const ComSettingFields& f) {
    // Zero-filled, so every byte no field covers stays 0.
    std::vector<uint8_t> b(ComConfigCodec::kSettingBlockSize, 0);
    b[0x00] = f.marker;
    b[0x01] = f.station;
    b[0x03] = f.modelCode;
    b[0x04] = static_cast<uint8_t>(f.firmwareTenths);
    b[0x05] = static_cast<uint8_t>(f.intervalHours);
    b[0x06] = static_cast<uint8_t>(f.intervalMinutes);
    b[0x07] = static_cast<uint8_t>(f.intervalSeconds);
    put16(b, 0x08, f.tempHighTenths);
    put16(b, 0x0a, f.tempLowTenths);
    b[0x13] = static_cast<uint8_t>(f.deviceStatus);
    b[0x1b] = static_cast<uint8_t>(f.stopMode);
    b[0x1c] = static_cast<uint8_t>(f.power);
    // Goes through int16 only to fit put16's signature; 2024 is written as 07 E8.
    put16(b, 0x1f, static_cast<int16_t>(f.clockYear));
    b[0x21] = f.clockMonth;
    b[0x22] = f.clockDay;
    b[0x23] = f.clockHour;
    b[0x24] = f.clockMinute;
    b[0x25] = f.clockSecond;
    putText(b, 0x26, f.travelDesc, 100);
    putText(b, 0x8a, f.serial, 10);
    b[0x94] = f.startDelay;
    b[0x95] = f.keyTone;
    b[0x96] = f.alarmTone;
    b[0x97] = f.tempUnits;
    b[0x98] = static_cast<uint8_t>(f.calibrationTempTenths);
    put16(b, 0x99, f.humiHighTenths);
    put16(b, 0x9b, f.humiLowTenths);
    put16(b, 0x9d, f.calibrationHumiTenths);
    // f.size decides the final length, so a truncated-reply fixture is the same block with a
    // smaller size.
    return sized(std::move(b), f.size);
}

std::vector<uint8_t> ComBlockBuilder::additionalBlock(const ComAdditionalFields& f) {
    std::vector<uint8_t> b(ComConfigCodec::kAdditionalBlockSize, 0);
    b[0x00] = f.marker;
    b[0x05] = static_cast<uint8_t>(f.storageMode);
    b[0x06] = static_cast<uint8_t>(f.sensorType);
    b[0x07] = static_cast<uint8_t>(f.intervalShortened);
    put16(b, 0x0c, f.maxTempTenths);
    put16(b, 0x0e, f.minTempTenths);
    put16(b, 0x10, f.avgTempTenths);
    put16(b, 0x12, f.meanKineticTempTenths);
    put16(b, 0x14, f.maxHumiTenths);
    put16(b, 0x16, f.minHumiTenths);
    put16(b, 0x18, f.avgHumiTenths);
    put16(b, 0x1a, f.meanKineticHumiTenths);
    b[0x1c] = static_cast<uint8_t>(f.timeShow);
    b[0x1d] = static_cast<uint8_t>(f.warningInterval);
    b[0x1e] = f.dailyExtremum;
    return sized(std::move(b), f.size);
}

std::vector<uint8_t> ComBlockBuilder::settingPacket(const DeviceConfig& config,
                                                    bool isSupportAddition) {
    // One byte more than the largest body, leaving room for the checksum after any body toComBuf
    // writes.
    std::vector<uint8_t> packet(ComConfigCodec::kSettingPacketBodyMax + 1, 0);
    // toComBuf returns the body length n; the checksum goes at index n.
    const int n = ComConfigCodec::toComBuf(config, packet.data(), isSupportAddition);
    unsigned sum = 0;
    // For example, body bytes that sum to 0x1A3 give the checksum byte 0xA3.
    for (int i = 0; i < n; ++i) sum += packet[static_cast<std::size_t>(i)];
    packet[static_cast<std::size_t>(n)] = static_cast<uint8_t>(sum & 0xFFu);
    // Drops the unused tail, leaving n body bytes plus the checksum.
    packet.resize(static_cast<std::size_t>(n) + 1);
    return packet;
}
