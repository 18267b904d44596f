/*
 * Gives the HalVin97Q logger model its fixed traits as a constexpr kTraits member of a class
 * deriving from UsbModel<HalVin97Q>; the class holds nothing else.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "HalVin97Q" USB logger, on the identification chain at 04D8:1114.
class HalVin97Q final : public UsbModel<HalVin97Q> {
  public:
    // This model shares vendor 04D8 with HalVinZV8 at pid 0x1005 but has humidity. It leaves
    // isDisposable and isSupportLoopWhenFull as std::nullopt, which carry no value, unlike fields
    // set to false.
    static constexpr UsbModelTraits kTraits{
        .className = "HalVin97Q",
        .deviceName = "HalVin97Q",
        .vid = 0x04D8,
        .pid = 0x1114,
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
