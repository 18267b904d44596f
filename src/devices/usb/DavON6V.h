/*
 * Fixes one USB logger model's traits in a single compile-time table, the static constexpr kTraits
 * of a class that hands itself to the UsbModel base as its template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavON6" USB logger, chosen by model code 0x4008 under CommonUsbDevice (04D8:F564).
class DavON6V final : public UsbModel<DavON6V> {
  public:
    // No temperature range, humidity or password, but shadow data, multi-boot and loop-when-full
    // are all on. vid and pid stay 0, since the class comment has the model picked by its model
    // code instead.
    static constexpr UsbModelTraits kTraits{
        .className = "DavON6V",
        .deviceName = "DavON6",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = true,
        .isDisposable = false,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = false,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = true,
        .isSupportLoopWhenFull = true,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
