// Feeds arbitrary bytes to the decoders of the blocks a USB logger (or a serial logger's
// additional block) sends: they must refuse short blocks and never read outside the bytes given,
// whatever the bytes hold. A decoded configuration is also encoded again, as a configuration
// screen would after a read.
//
// Input: byte 0 chooses the options (bit 0 humidity, bit 1 firmware 1.3, bits 2-4 the model's
// display name); the rest is the block.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "devices/DeviceConfig.h"
#include "devices/DeviceStatistics.h"
#include "devices/LoggerModels.h"
#include "devices/UsbConfigCodec.h"
#include "devices/UsbStatisticsCodec.h"

namespace {

const std::array<const char*, 8> kNames = {
    "Wexa477", "KIV-6.", "Nerin-44", "Nerin-8+", "TinyUSB", "", "DavOn 6R", "HalVin ZV8",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t options = data[0];
    const bool hasHumi = (options & 0x01) != 0;
    const bool is13 = (options & 0x02) != 0;
    const ModelRules rules =
        LoggerModels::rulesForDisplayName(QString::fromLatin1(kNames[(options >> 2) & 0x07]));
    // A copy of exactly the input's length, so any read past it is caught.
    const std::vector<uint8_t> block(data + 1, data + size);
    const std::span<const uint8_t> bytes(block);

    // Configuration block.
    auto config = UsbConfigCodec::initWithBuf(bytes, hasHumi);
    if (config) {
        std::vector<uint8_t> out(UsbConfigCodec::kWriteSize, 0);
        UsbConfigCodec::toBuf(*config, out);
        UsbConfigCodec::fromBuf(*config, bytes, !hasHumi);  // over an already filled record
    } else {
        DeviceConfig empty;
        UsbConfigCodec::fromBuf(empty, bytes, hasHumi);
    }
    // Encoding into a buffer of the input's length (too short for most inputs).
    DeviceConfig target = config ? *config : DeviceConfig{};
    std::vector<uint8_t> sized(block);
    UsbConfigCodec::toBuf(target, sized);

    // Statistics block, with and without the configuration it belongs to.
    auto statistics = is13 ? UsbStatisticsCodec::initWithBuf13(bytes, config.get(), rules)
                           : UsbStatisticsCodec::initWithBuf(bytes, config.get(), rules);
    DeviceStatistics other;
    UsbStatisticsCodec::fromBuf(other, bytes, !is13, nullptr, rules);

    // A serial logger's additional block.
    DeviceStatistics serial;
    UsbStatisticsCodec::fromComBuf(serial, bytes);
    if (statistics) UsbStatisticsCodec::fromComBuf(*statistics, bytes);
    return 0;
}
