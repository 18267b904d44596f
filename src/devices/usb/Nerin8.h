#pragma once

#include "devices/usb/UsbModel.h"

// The "Nerin-8+" USB logger, on the identification chain at 04D8:3005.
// Its display name can come from the logger's configuration (see deviceName).
class Nerin8 final : public UsbModel<Nerin8> {
  public:
    static constexpr UsbModelTraits kTraits{
        .className = "Nerin8",
        .deviceName = "Nerin-8+",
        .vid = 0x04D8,
        .pid = 0x3005,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = true,
        .isSupportPassowrd = true,
        .isSupportShadowData = std::nullopt,
        .isDisposable = std::nullopt,
        .isAutoDisconnect = std::nullopt,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = true,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = true,
        .isSupportLoopWhenFull = std::nullopt,
        .isRemoveShowTime = false,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };

    // "Nerin-8+", or the customised product model when the configuration holds one that names
    // a Nerin-8+ (deviceProperties above 1).
    QString deviceName() const override;
};
