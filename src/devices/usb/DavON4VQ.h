/*
 * A USB logger model described by a single constant set of traits; what it does comes from the
 * UsbModel base, instantiated with this class.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn4 VQ" USB logger, chosen by model code 0x0101 under LogNerin0x0133 (04D8:0133).
class DavON4VQ final : public UsbModel<DavON4VQ> {
  public:
    // Matches DavON4 except for the names and hasHumidity, which is true here; vid and pid are 0,
    // with the ids kept in the family's traits instead, and std::nullopt fields remain unset.
    static constexpr UsbModelTraits kTraits{
        .className = "DavON4VQ",
        .deviceName = "DavOn4 VQ",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = true,
        .isDisposable = false,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = false,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = false,
        .isSupportLoopWhenFull = true,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
