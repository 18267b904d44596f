/*
 * Holds the DavOn 6 BLE logger's fixed traits as one constexpr table, kTraits, for the UsbModel
 * base, which takes this class as its template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 6 BLE" USB logger, on the identification chain at 0416:3A01.
class DavOn6Ble final : public UsbModel<DavOn6Ble> {
  public:
    // Unlike the models picked by a model code, this one carries its own USB ids, 0416:3A01,
    // matching the class comment. Firmware upgrade is on, as for DavOn6Mjx, while the disposable
    // and probe-type traits stay unstated.
    static constexpr UsbModelTraits kTraits{
        .className = "DavOn6Ble",
        .deviceName = "DavOn 6 BLE",
        .vid = 0x0416,
        .pid = 0x3A01,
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
