/*
 * Describes this logger model through data alone. The class holds no state or methods, passes
 * itself as UsbModel's template argument, and sets out every feature flag and limit in one static
 * compile-time table.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Wexa477Mjx" USB logger, chosen by model code 0xB7A0 under ASeriesOfWexaUSB (0416:3006).
class Wexa477Mjx final : public UsbModel<Wexa477Mjx> {
  public:
    // tempMin and tempMax are -85 and 85, there is no humidity, probeType is 1, and both
    // isSupportShadowData and isRemoveRecordMode are true. Optionals set to std::nullopt are left
    // empty rather than false.
    static constexpr UsbModelTraits kTraits{
        .className = "Wexa477Mjx",
        .deviceName = "Wexa477Mjx",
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
