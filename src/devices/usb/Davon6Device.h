/*
 * Fixes the DavOn 6R logger's traits as a single compile-time table, kTraits, in a class handed to
 * the UsbModel base as its template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 6R" USB logger, on the identification chain at 0416:3008.
class Davon6Device final : public UsbModel<Davon6Device> {
  public:
    // Has its own USB ids, 0416:3008. Apart from password and shadow data, which are on, it states
    // few traits: probe type, disposable, auto-disconnect and firmware upgrade all stay nullopt,
    // and multi-boot is off.
    static constexpr UsbModelTraits kTraits{
        .className = "Davon6Device",
        .deviceName = "DavOn 6R",
        .vid = 0x0416,
        .pid = 0x3008,
        .deviceCapaticy = 16000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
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
