/*
 * Holds the traits of the DavOn 6 Flora&Vista logger as a compile-time table, kTraits, in a class
 * that names itself as UsbModel's template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 6 Flora&Vista" USB logger, on the identification chain at 0416:4208.
class DavOn6Z final : public UsbModel<DavOn6Z> {
  public:
    // Has its own USB ids, 0416:4208, and humidity, yet no temperature range. Unlike DavOn6Ble,
    // multi-boot is off and firmware upgrade is unstated, while password and shadow data stay on.
    static constexpr UsbModelTraits kTraits{
        .className = "DavOn6Z",
        .deviceName = "DavOn 6 Flora&Vista",
        .vid = 0x0416,
        .pid = 0x4208,
        .deviceCapaticy = 16000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
        .isDisposable = std::nullopt,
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
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
