/*
 * Gives the Nerin-46 model at 04D8:0012 its fixed traits through a constexpr table and nothing
 * more.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin-46" USB logger, on the identification chain at 04D8:0012.
class Nerin46 final : public UsbModel<Nerin46> {
  public:
    // Of the models here, only this one sets isAllowSetCofnig, and it sets it to false rather than
    // std::nullopt. Its deviceCapaticy of 16000 is half the 32000 of Nerin84, and it has no
    // humidity.
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin46",
        .deviceName = "Nerin-46",
        .vid = 0x04D8,
        .pid = 0x0012,
        .deviceCapaticy = 16000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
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
        .isAllowSetCofnig = false,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
