/*
 * Records the Nerin-84 model's traits at 04D8:0033 in a constexpr table, which is the class's only
 * member.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin-84" USB logger, on the identification chain at 04D8:0033.
class Nerin84 final : public UsbModel<Nerin84> {
  public:
    // Of the models here, only this one sets isSupportLoopWhenFull to true. It also keeps shadow
    // data, is not disposable and sets isAutoDisconnect to false, whereas Nerin88 at 04D8:0037 is
    // disposable and sets looping to false.
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin84",
        .deviceName = "Nerin-84",
        .vid = 0x04D8,
        .pid = 0x0033,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = true,
        .isDisposable = false,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = true,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = true,
        .isSupportLoopWhenFull = true,
        .isRemoveShowTime = false,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
