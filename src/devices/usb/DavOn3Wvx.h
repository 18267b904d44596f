/*
 * States the DavOn 3WVX logger's traits as a compile-time table, kTraits, in a class passed to
 * UsbModel as its own template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 3WVX" USB logger, chosen by model code 0x3406 under ASeriesOfWexaUSB (0416:3006).
class DavOn3Wvx final : public UsbModel<DavOn3Wvx> {
  public:
    // Has a wide -95 to 150 temperature range and alarm numbers bounded to -400..400, like
    // DavOn6Wvx, but is disposable and has no multi-boot. The probe type is explicitly not set.
    static constexpr UsbModelTraits kTraits{
        .className = "DavOn3Wvx",
        .deviceName = "DavOn 3WVX",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = 150,
        .tempMin = -95,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = false,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
        .isDisposable = true,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = false,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = false,
        .isSupportLoopWhenFull = std::nullopt,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = 400,
        .alarmNoMin = -400,
    };
};
