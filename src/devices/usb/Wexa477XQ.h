/*
 * Adds no code beyond a static constant traits table. The class passes itself as UsbModel's
 * template argument, so every difference from the other models lies in the values below.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "Wexa477XQ" USB logger, chosen by model code 0xB4A0 under ASeriesOfWexaUSB (0416:3006).
class Wexa477XQ final : public UsbModel<Wexa477XQ> {
  public:
    // Holds the -85 and 85 limits together with hasHumidity true, probeType 1, and
    // isSupportShadowData and isRemoveRecordMode both true. Optionals set to std::nullopt are left
    // empty rather than false.
    static constexpr UsbModelTraits kTraits{
        .className = "Wexa477XQ",
        .deviceName = "Wexa477XQ",
        .vid = 0,
        .pid = 0,
        .deviceCapaticy = 32000,
        .tempMax = 85,
        .tempMin = -85,
        .hasHumidity = true,
        .probeType = 1,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = true,
        .isSupportShadowData = true,
        .isDisposable = false,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = true,
        .isSupportOnlyChinesepdf = true,
        .isSupportShowTime = false,
        .isLedFlashing = true,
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
