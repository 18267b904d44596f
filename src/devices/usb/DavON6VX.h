/*
 * Gives the DavOn 6VX logger its fixed traits through one constexpr table, kTraits, in a class
 * that names itself as UsbModel's template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 6VX" USB logger, chosen by model code 0x4108 under CommonUsbDevice (04D8:F564).
class DavON6VX final : public UsbModel<DavON6VX> {
  public:
    // Same as DavON6VQX apart from the missing temperature range and humidity: probe type set,
    // with password, shadow data and multi-boot on and loop-when-full unstated. vid and pid are 0,
    // as a model code picks it.
    static constexpr UsbModelTraits kTraits{
        .className = "DavON6VX",
        .deviceName = "DavOn 6VX",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = true,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
        .isDisposable = false,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = false,
        .isLedFlashing = false,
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
