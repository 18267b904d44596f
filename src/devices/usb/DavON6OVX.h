/*
 * A USB logger model described by a single constant set of traits; what it does comes from the
 * UsbModel base, instantiated with this class.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 6OVX" USB logger, chosen by model code 0x4608 under CommonUsbDevice (04D8:F564).
class DavON6OVX final : public UsbModel<DavON6OVX> {
  public:
    // Unlike DavON4, DavON4D and DavON4VQ, it sets tempMax, tempMin, alarmNoMax and alarmNoMin and
    // leaves isProbeTypeSet false. It also turns on isSupportPassowrd and isSupportMultiBoot, and
    // leaves isSupportLoopWhenFull unset.
    static constexpr UsbModelTraits kTraits{
        .className = "DavON6OVX",
        .deviceName = "DavOn 6OVX",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = 150,
        .tempMin = -196,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = false,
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
        .alarmNoMax = 400,
        .alarmNoMin = -400,
    };
};
