/*
 * Pins the Nerin-88 model to 04D8:0037 with a constexpr traits table, which is the class's only
 * content.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin-88" USB logger, on the identification chain at 04D8:0037.
class Nerin88 final : public UsbModel<Nerin88> {
  public:
    // Sets isDisposable to true and isSupportLoopWhenFull to false, as HalVinZV8 does, but keeps
    // the show-time and multi-boot support that HalVinZV8 lacks. Its deviceCapaticy is 32000 and
    // it has no humidity.
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin88",
        .deviceName = "Nerin-88",
        .vid = 0x04D8,
        .pid = 0x0037,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = std::nullopt,
        .isDisposable = true,
        .isAutoDisconnect = std::nullopt,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = true,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = true,
        .isSupportLoopWhenFull = false,
        .isRemoveShowTime = false,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
