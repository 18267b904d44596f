/*
 * Keeps the DavOn 6 MJX logger's traits in a single compile-time table, kTraits, of a class that
 * hands itself to UsbModel as its template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 6 MJX" USB logger, chosen by model code 0x4708 under CommonUsbDevice (04D8:F564).
class DavOn6Mjx final : public UsbModel<DavOn6Mjx> {
  public:
    // Matches DavOn6Ble trait for trait, except that vid and pid are 0, the class comment having
    // it chosen by model code 0x4708. Firmware upgrade, password, shadow data and multi-boot are
    // on, and there is no temperature range.
    static constexpr UsbModelTraits kTraits{
        .className = "DavOn6Mjx",
        .deviceName = "DavOn 6 MJX",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
        .isDisposable = std::nullopt,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = true,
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
