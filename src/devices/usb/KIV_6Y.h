/*
 * Holds the KIV-6. model's traits as a single constexpr table; the model is picked by its model
 * code under a family class rather than by its own USB ids.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "KIV-6." USB logger, chosen by model code 0xD008 under ASeriesOfWexaUSB (0416:3006).
class KIV_6Y final : public UsbModel<KIV_6Y> {
  public:
    // vid and pid are 0, since the USB identity 0416:3006 belongs to the family that picks this
    // model. Of the models here, only this one sets probeType 1 with isProbeTypeSet true, and its
    // deviceCapaticy of 100000 is the largest.
    static constexpr UsbModelTraits kTraits{
        .className = "KIV_6Y",
        .deviceName = "KIV-6.",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 100000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
        .probeType = 1,
        .isProbeTypeSet = true,
        .isSupportPassowrd = false,
        .isSupportShadowData = std::nullopt,
        .isDisposable = false,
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
