/*
 * Describes the Nerin-41 model as one constexpr traits table; two families reach it, both by model
 * code 0x0011, so one class serves both vendor ids.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin-41" USB logger, chosen by model code 0x0011 under Series41 (464D:0402) and chosen by
// model code 0x0011 under Log0X9001 (246C:9001).
class Nerin41 final : public UsbModel<Nerin41> {
  public:
    // vid and pid stay 0, while Log0X9001 lists this model with &Nerin41::open under 0x0011 and
    // holds 246C:9001 itself. Unlike Nerin84, it is disposable and sets isRemoveShowTime and
    // isRemoveRecordMode both to true.
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin41",
        .deviceName = "Nerin-41",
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
        .isDisposable = true,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = false,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = true,
        .isSupportLoopWhenFull = std::nullopt,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = true,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
