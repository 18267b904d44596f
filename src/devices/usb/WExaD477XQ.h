/*
 * Defines the model purely as a constant description: nothing but the traits table is added to
 * what UsbModel provides, and the class hands itself to that template so the base has a concrete
 * type to work with.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "WExaD477XQ" USB logger, chosen by model code 0xC4A1 under ASeriesOfWexaUSB (0416:3006).
class WExaD477XQ final : public UsbModel<WExaD477XQ> {
  public:
    // Holds both hasHumidity true and probeType 1, and empty optionals for the temperature limits
    // and isSupportShadowData. Any change must keep the designated initializers in UsbModelTraits'
    // declaration order or the table stops compiling.
    static constexpr UsbModelTraits kTraits{
        .className = "WExaD477XQ",
        .deviceName = "WExaD477XQ",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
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
