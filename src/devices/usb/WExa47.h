/*
 * Describes one logger model through data alone: the class adds no state or behaviour of its own,
 * passes itself as UsbModel's template argument, and gives everything that sets this model apart
 * as one compile-time table.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Wexa47" USB logger, chosen by model code 0xB010 under Series41 (464D:0402).
class WExa47 final : public UsbModel<WExa47> {
  public:
    // Being static and constexpr, the table exists once and can be read without an object.
    // Designated initializers must follow UsbModelTraits' declaration order, so a new field goes
    // in at its declared place.
    static constexpr UsbModelTraits kTraits{
        .className = "WExa47",
        .deviceName = "Wexa47",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = 70,
        .tempMin = -30,
        .hasHumidity = false,
        .probeType = 0,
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
