/*
 * A USB logger model described by a single constant set of traits; what it does comes from the
 * UsbModel base, instantiated with this class.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 4 " USB logger, chosen by model code 0x0001 under LogNerin0x0133 (04D8:0133).
class DavON4 final : public UsbModel<DavON4> {
  public:
    // vid and pid are 0, unlike a family's traits, which hold the USB ids. deviceName's trailing
    // space is part of the value, and std::nullopt fields stay unset rather than false or 0.
    static constexpr UsbModelTraits kTraits{
        .className = "DavON4",
        .deviceName = "DavOn 4 ",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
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
        .isSupportMultiBoot = false,
        .isSupportLoopWhenFull = true,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
