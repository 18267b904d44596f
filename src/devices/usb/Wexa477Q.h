/*
 * Adds nothing but a constant traits table to UsbModel, to which the class hands itself as the
 * template argument. Changing what this model supports therefore means editing only the values
 * below.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Wexa477Q" USB logger, chosen by model code 0xB1A0 under ASeriesOfWexaUSB (0416:3006).
class Wexa477Q final : public UsbModel<Wexa477Q> {
  public:
    // Unlike the WExaD477Q table, this one sets isSupportShadowData and isRemoveRecordMode to
    // true. The temperature limits stay empty optionals, hasHumidity is true and probeType is 0.
    static constexpr UsbModelTraits kTraits{
        .className = "Wexa477Q",
        .deviceName = "Wexa477Q",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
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
        .isRemoveRecordMode = true,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
