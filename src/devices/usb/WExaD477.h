/*
 * Describes this logger model only by data: no state or behaviour is added, the class passes
 * itself to UsbModel as the template argument, and all that differs between models sits in the one
 * constant table.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "WexaD477" USB logger, chosen by model code 0xC0A1 under ASeriesOfWexaUSB (0416:3006).
class WExaD477 final : public UsbModel<WExaD477> {
  public:
    // Compared with WExa47, this table widens tempMin and tempMax to -45 and 85, sets
    // isSupportOnlyChinesepdf and clears isRemoveRecordMode. Every other field keeps the same
    // value.
    static constexpr UsbModelTraits kTraits{
        .className = "WExaD477",
        .deviceName = "WexaD477",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = 85,
        .tempMin = -45,
        .hasHumidity = false,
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
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
