/*
 * Holds the Nerin-84Q model's traits in one constexpr table; LogNerin0x0133 picks this class by
 * model code 0x0133, the same number as that family's product id.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin-84Q" USB logger, chosen by model code 0x0133 under LogNerin0x0133 (04D8:0133).
class Nerin84Q final : public UsbModel<Nerin84Q> {
  public:
    // vid and pid are 0, since the USB ids 04D8:0133 sit on the family. Compared with Nerin84,
    // this model adds humidity and leaves isSupportShadowData, isDisposable and
    // isSupportLoopWhenFull as std::nullopt.
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin84Q",
        .deviceName = "Nerin-84Q",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = std::nullopt,
        .isDisposable = std::nullopt,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = true,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = true,
        .isSupportLoopWhenFull = std::nullopt,
        .isRemoveShowTime = false,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
