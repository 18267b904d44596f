#pragma once

#include "devices/usb/UsbModel.h"

// The "HalVin97" USB logger, on the identification chain at 04D8:1014.
class HalVin97 final : public UsbModel<HalVin97> {
  public:
    static constexpr UsbModelTraits kTraits{
        .className = "HalVin97",
        .deviceName = "HalVin97",
        .vid = 0x04D8,
        .pid = 0x1014,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = std::nullopt,
        .isDisposable = std::nullopt,
        .isAutoDisconnect = std::nullopt,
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
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
