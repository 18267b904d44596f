/*
 * Describes this logger model only by data: no state or methods are added, the class names itself
 * as UsbModel's template argument, and its limits and feature flags form one compile-time table.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Wexa47X" USB logger, chosen by model code 0xB012 under Series41 (464D:0402).
class Wexa47X final : public UsbModel<Wexa47X> {
  public:
    // tempMin is -40 and tempMax is 85, there is no humidity, probeType is 1,
    // isSupportOnlyChinesepdf is false and isRemoveRecordMode is true. The initializers must keep
    // UsbModelTraits' declaration order.
    static constexpr UsbModelTraits kTraits{
        .className = "Wexa47X",
        .deviceName = "Wexa47X",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = 85,
        .tempMin = -40,
        .hasHumidity = false,
        .probeType = 1,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
        .isDisposable = false,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = true,
        .isSupportOnlyChinesepdf = false,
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
