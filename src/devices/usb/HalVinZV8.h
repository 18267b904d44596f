/*
 * Binds the HalVin ZV8 model to vendor 0x04D8 and product 0x1005 through a constexpr traits table,
 * which is the class's only member.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "HalVin ZV8" USB logger, on the identification chain at 04D8:1005.
class HalVinZV8 final : public UsbModel<HalVinZV8> {
  public:
    // Differs from HalVin97Q at 04D8:1114 in being disposable and having no humidity, and in
    // setting isSupportLoopWhenFull to false rather than leaving it std::nullopt; both share a
    // deviceCapaticy of 32000.
    static constexpr UsbModelTraits kTraits{
        .className = "HalVinZV8",
        .deviceName = "HalVin ZV8",
        .vid = 0x04D8,
        .pid = 0x1005,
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
        .isSupportShowTime = false,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = false,
        .isSupportLoopWhenFull = false,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
