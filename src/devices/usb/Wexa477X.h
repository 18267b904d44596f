/*
 * Gives this logger model as data only: no state or methods are added, the class names itself as
 * UsbModel's template argument, and its particulars live in one static constant table.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Wexa477X" USB logger, chosen by model code 0xB3A0 under ASeriesOfWexaUSB (0416:3006).
class Wexa477X final : public UsbModel<Wexa477X> {
  public:
    // Every value except className and deviceName is the same as in Wexa477Mjx: limits of -85 and
    // 85, no humidity, probeType 1, and isRemoveRecordMode true.
    static constexpr UsbModelTraits kTraits{
        .className = "Wexa477X",
        .deviceName = "Wexa477X",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = 85,
        .tempMin = -85,
        .hasHumidity = false,
        .probeType = 1,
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
