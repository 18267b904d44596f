/*
 * Defines the model purely as a constant description. Beyond what UsbModel supplies, the class
 * adds only the traits table, and it passes itself to that template as the argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Wexa477XJ" USB logger, chosen by model code 0xB6A0 under ASeriesOfWexaUSB (0416:3006).
class Wexa477XJ final : public UsbModel<Wexa477XJ> {
  public:
    // tempMin and tempMax reach -200 and 200, and probeType is 1. isSupportOnlyChinesepdf is false
    // while isRemoveRecordMode is true. Designated initializers have to keep UsbModelTraits'
    // declaration order.
    static constexpr UsbModelTraits kTraits{
        .className = "Wexa477XJ",
        .deviceName = "Wexa477XJ",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = 200,
        .tempMin = -200,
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
