#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin94" USB logger, on the identification chain at 04D8:0015.
// Its record capacity is not known; 32000 is the capacity of the Nerin-8x
// loggers it shares its vendor and record layout with.
class Nerin94Device final : public UsbModel<Nerin94Device> {
  public:
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin94Device",
        .deviceName = "Nerin94",
        .vid = 0x04D8,
        .pid = 0x0015,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = std::nullopt,
        .isDisposable = std::nullopt,
        .isAutoDisconnect = std::nullopt,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = true,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = true,
        .isSupportLoopWhenFull = std::nullopt,
        .isRemoveShowTime = false,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
