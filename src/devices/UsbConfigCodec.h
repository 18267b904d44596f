#pragma once

#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "devices/DeviceConfig.h"

// The configuration block of a USB logger: 450 bytes read, of which the first 300 are written
// back. Two layouts share most fields; the model code in the first two bytes selects them
// (0xD008 the KIV_6Y layout, every other code the normal one).
//
// Decoding also derives the protocol generation (protolVer) from the protocol byte, and with it
// the alarm-off limit L (400 for generations 1-3, else 300). A limit read at or beyond +/-L is
// stored as +L, so an off lower limit (-L on the wire) reads as +L like an off upper limit; the
// encoder sends an off lower limit as -L again and leaves -L in the record it encodes.
//
// Every operation checks the size of the buffer it is given: a block shorter than the layout
// needs is refused (null / false) and nothing is read or written.
class UsbConfigCodec {
  public:
    static constexpr std::size_t kBlockSize = 450;  // bytes read from the logger
    static constexpr std::size_t kWriteSize = 300;  // bytes written back
    static constexpr int kKIV6YMode = 0xD008;       // model code of the KIV_6Y layout

    // A new record with every field absent, filled by fromBuf; null when the block is short.
    static std::shared_ptr<DeviceConfig> initWithBuf(std::span<const uint8_t> block, bool hasHumi);

    // Decodes the block into `config`: protolVerNum/protolVer from the protocol byte, `mode`,
    // then the layout the mode selects. Fields the layout does not read keep their values.
    // False (and `config` untouched) when the block is shorter than kBlockSize.
    static bool fromBuf(DeviceConfig& config, std::span<const uint8_t> block, bool hasHumi);

    // The two layout decoders. The alarm-off limit comes from config.protolVer, so fromBuf sets
    // the protocol version before calling them.
    static bool normalUSBWithBuf(DeviceConfig& config, std::span<const uint8_t> block,
                                 bool hasHumi);
    static bool kIV6YUSBWithBuf(DeviceConfig& config, std::span<const uint8_t> block, bool hasHumi);

    // Encodes `config` into the first kWriteSize bytes of `block` with the layout its `mode`
    // selects. `block` holds what the logger sent (or zeros when nothing was read): a field whose
    // value equals what the block decodes to (with `hasHumi`, the model's hasHumidity) is not
    // written, so what nobody changed goes back byte for byte: texts in any encoding, limits
    // beyond the off limit, the humidity bytes of a logger without humidity, bits of no field.
    // The logger clock (deviceTime, written as the configuration time) is always written. A
    // changed lower limit equal to the alarm-off limit is written as -L and changed to -L in
    // `config`. False (nothing written) when the block is shorter than kWriteSize.
    static bool toBuf(DeviceConfig& config, std::span<uint8_t> block, bool hasHumi = true);
    static bool normalUSBTobuf(DeviceConfig& config, std::span<uint8_t> block, bool hasHumi = true);
    static bool kiv6YUSBTobuf(DeviceConfig& config, std::span<uint8_t> block, bool hasHumi = true);

    // The text fields of a decoded record whose bytes (in its readBlock) cannot be shown: names
    // of DeviceConfig fields among "TravelNum", "TravelDesc" and "Password".
    static QStringList unreadableTexts(const DeviceConfig& config);

    // The settings that differ between a block written and the block read back after it, as
    // DeviceConfig field names: every field a write sets, compared as decoded (texts byte for
    // byte), without what the logger changes by itself (its clock, the configuration time,
    // status, battery, counts). Empty when the logger holds what was written.
    static QStringList differingSettings(std::span<const uint8_t> written,
                                         std::span<const uint8_t> readBack, bool hasHumi);

    // Protocol generation for a protocol byte: 0 up to 0x23, 2 for 0x24-0x34, 3 for 0x35-0x44;
    // from 0x45 on the generation is not known from the byte and `current` is kept.
    static uint64_t protocolVersionFor(uint8_t protocolByte, uint64_t current);

    // The alarm-off limit of a protocol generation: 400 for 1-3, 300 otherwise.
    static int alarmOffLimit(uint64_t protolVer);
};
