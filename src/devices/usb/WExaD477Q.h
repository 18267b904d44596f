/*
 * Adds no code of its own: the model is defined by handing itself to UsbModel as the template
 * argument and by the constant traits table, which is the only place to change when the model's
 * abilities differ.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "WexaD477Q" USB logger, chosen by model code 0xC1A1 under ASeriesOfWexaUSB (0416:3006).
class WExaD477Q final : public UsbModel<WExaD477Q> {
  public:
    // Both temperature limits and isSupportShadowData are std::nullopt, which leaves those
    // optionals empty rather than giving a value. Unlike WExaD477, hasHumidity is true, while
    // probeType stays 0 and isRemoveRecordMode stays false.
    static constexpr UsbModelTraits kTraits{
        .className = "WExaD477Q",
        .deviceName = "WexaD477Q",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = true,
        .isSupportShadowData = std::nullopt,
        .isDisposable = false,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = true,
        .isSupportOnlyChinesepdf = true,
        .isSupportShowTime = false,
        .isLedFlashing = true,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = true,
        .isSupportLoopWhenFull = std::nullopt,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
