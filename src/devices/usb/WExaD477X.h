/*
 * Gives this logger model as data only: the class carries no state or methods, names itself as
 * UsbModel's template argument, and keeps its particulars in a single compile-time traits table
 * that all instances share.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "WExaD477X" USB logger, chosen by model code 0xC3A1 under ASeriesOfWexaUSB (0416:3006).
class WExaD477X final : public UsbModel<WExaD477X> {
  public:
    // Matches WExaD477Q except that hasHumidity is false and probeType is 1. The temperature
    // limits and isSupportShadowData are left as empty optionals. className and deviceName are
    // spelled alike here, both "WExaD477X".
    static constexpr UsbModelTraits kTraits{
        .className = "WExaD477X",
        .deviceName = "WExaD477X",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 1,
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
