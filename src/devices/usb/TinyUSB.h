/*
 * Describes one model only through a compile-time traits constant, with its vid and pid left at 0.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "TinyUSB" USB logger, chosen by model code 0x2001 under Log0X9001 (246C:9001).
class TinyUSB final : public UsbModel<TinyUSB> {
  public:
    // Unlike the QOR84 traits, password, shadow data and loop-when-full are set to true and
    // isDisposable to false instead of being left unset, and deviceCapaticy is 10000.
    static constexpr UsbModelTraits kTraits{
        .className = "TinyUSB",
        .deviceName = "TinyUSB",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 10000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
        .isDisposable = false,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = false,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = false,
        .isSupportLoopWhenFull = true,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
