#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "devices/DeviceStatistics.h"
#include "devices/ModelRules.h"

class DeviceConfig;

// Decodes the summary a logger keeps of its current recording into a DeviceStatistics:
// the 560-byte statistics block of a USB logger (two layouts: the usual one and the variant of
// the "KIV-6." model with firmware 1.3), and the few summary values a serial logger reports in
// its additional block.
//
// Every operation checks the size of the block it is given: a block shorter than its layout is
// refused (null / false) and the record is left untouched.
class UsbStatisticsCodec {
  public:
    static constexpr std::size_t kBlockSize = 560;
    // Bytes of the serial additional block that hold the summary values (offsets 0x0C-0x1B).
    static constexpr std::size_t kComSummarySize = 0x1C;

    // A new record filled by fromBuf with is13 false / true; null when the block is short.
    // `config` may be null (then actualNumber counts as 0); it is read, not kept.
    static std::shared_ptr<DeviceStatistics> initWithBuf(std::span<const uint8_t> block,
                                                         const DeviceConfig* config,
                                                         const ModelRules& rules);
    static std::shared_ptr<DeviceStatistics> initWithBuf13(std::span<const uint8_t> block,
                                                           const DeviceConfig* config,
                                                           const ModelRules& rules);

    // Fills `statistics` from a USB statistics block of a logger of a model with these rules.
    // The record count comes from the block on the models whose rules say so
    // (blockRecordCount), else from config->actualNumber. A recording without readings (count
    // below 1; below 0 for the variant) sets the count and the seven zone counts to 0 and leaves
    // everything else absent. With is13 on a model with the firmware 1.3 variant
    // (statisticsVariant13) the variant layout is decoded.
    static bool fromBuf(DeviceStatistics& statistics, std::span<const uint8_t> block, bool is13,
                        const DeviceConfig* config, const ModelRules& rules);

    // Sets the summary values of a serial logger's additional block (the block as received,
    // starting with its 0x55 marker): extremes, averages and the two mean kinetic values as
    // signed tenths; a mean kinetic temperature of 8888 (not measured) leaves the field as it
    // was. Other fields are not touched.
    static bool fromComBuf(DeviceStatistics& statistics, std::span<const uint8_t> block);
};
