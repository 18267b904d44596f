/*
 * Sets out the DavOn 6WVX logger's traits as one constexpr table, kTraits, for the UsbModel base,
 * which takes this class as its template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 6WVX" USB logger, chosen by model code 0x4408 under CommonUsbDevice (04D8:F564).
class DavOn6Wvx final : public UsbModel<DavOn6Wvx> {
  public:
    // Shares the -95 to 150 range and the -400..400 alarm numbers with DavOn3Wvx, but is not
    // disposable and supports multi-boot. The probe type is explicitly not set, and vid and pid
    // are 0.
    static constexpr UsbModelTraits kTraits{
        .className = "DavOn6Wvx",
        .deviceName = "DavOn 6WVX",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = 150,
        .tempMin = -95,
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
