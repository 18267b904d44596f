/*
 * Describes this logger model through data alone: the class has no state or behaviour of its own,
 * hands itself to UsbModel as the template argument, and keeps its particulars in one compile-time
 * table.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Wexa477XK" USB logger, chosen by model code 0xB5A0 under ASeriesOfWexaUSB (0416:3006).
class Wexa477XK final : public UsbModel<Wexa477XK> {
  public:
    // Has the same -200 and 200 limits and probeType 1 as Wexa477XJ. The difference is that
    // isSupportOnlyChinesepdf is true and isRemoveRecordMode is false.
    static constexpr UsbModelTraits kTraits{
        .className = "Wexa477XK",
        .deviceName = "Wexa477XK",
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
