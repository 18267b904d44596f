/*
 * Ties the Nerin-44 model to 04D8:F5BB with a constexpr traits table that is the whole content of
 * the class.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin-44" USB logger, on the identification chain at 04D8:F5BB.
class Nerin44 final : public UsbModel<Nerin44> {
  public:
    // A deviceCapaticy of 8000 is the smallest among these models, a quarter of the 32000 that
    // Nerin84 and Nerin88 set. Humidity is on, and isDisposable and isAutoDisconnect stay
    // std::nullopt instead of false.
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin44",
        .deviceName = "Nerin-44",
        .vid = 0x04D8,
        .pid = 0xF5BB,
        .deviceCapaticy = 8000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = std::nullopt,
        .isDisposable = std::nullopt,
        .isAutoDisconnect = std::nullopt,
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
