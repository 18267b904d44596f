/*
 * Holds the DavOn 6VQX logger's traits as one compile-time table, kTraits, for the UsbModel base,
 * which takes this class as its template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 6VQX" USB logger, chosen by model code 0x4508 under CommonUsbDevice (04D8:F564).
class DavON6VQX final : public UsbModel<DavON6VQX> {
  public:
    // Pairs a -40 to 85 temperature range with humidity. The probe type is set and password,
    // shadow data and multi-boot are on, while loop-when-full is left unstated as nullopt.
    static constexpr UsbModelTraits kTraits{
        .className = "DavON6VQX",
        .deviceName = "DavOn 6VQX",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = 85,
        .tempMin = -40,
        .hasHumidity = true,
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
