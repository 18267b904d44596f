#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin-2V" USB logger, chosen by model code 0x0040 under Log0X9001 (246C:9001).
// Whether it has the display-time and LED-flashing settings is not known, so neither
// setting is offered for it.
class Nerin_2V final : public UsbModel<Nerin_2V> {
  public:
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin_2V",
        .deviceName = "Nerin-2V",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 16000,
        .tempMax = 65,
        .tempMin = -35,
        .hasHumidity = true,
        .probeType = std::nullopt,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = std::nullopt,
        .isSupportShadowData = std::nullopt,
        .isDisposable = std::nullopt,
        .isAutoDisconnect = std::nullopt,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = std::nullopt,
        .isSupportShowTime = false,
        .isLedFlashing = false,
        .isSupportRecordMode = std::nullopt,
        .isSupportMultiBoot = std::nullopt,
        .isSupportLoopWhenFull = std::nullopt,
        .isRemoveShowTime = std::nullopt,
        .isRemoveRecordMode = std::nullopt,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
