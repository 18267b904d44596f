/*
 * Gives the DavOn 3 logger its traits in one constexpr table, kTraits, for UsbModel. The class
 * comment names two chains that pick this class, so a change to the table applies under both.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "DavOn 3" USB logger, chosen by model code 0x3006 under ASeriesOfWexaUSB (0416:3006) and
// chosen by model code 0x3006 under CommonUsbDevice (04D8:F564).
class DavOn_3 final : public UsbModel<DavOn_3> {
  public:
    // Disposable, with loop-when-full on and multi-boot off. Auto-disconnect is left unstated
    // where most tables here set it false, and no temperature range or alarm numbers are given.
    static constexpr UsbModelTraits kTraits{
        .className = "DavOn_3",
        .deviceName = "DavOn 3",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = false,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
        .isDisposable = true,
        .isAutoDisconnect = std::nullopt,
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
