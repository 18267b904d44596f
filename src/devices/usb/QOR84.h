/*
 * Describes one logger model only through a compile-time traits constant and adds no behaviour of
 * its own; the class names itself as UsbModel's template argument.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "QOR-84" USB logger, on the identification chain at 04D8:2033.
class QOR84 final : public UsbModel<QOR84> {
  public:
    // A trait set to std::nullopt is left unset, which is not the same as false. Against QOR84Q
    // these traits differ only in the two names, the pid (0x2033 here, 0x2133 there) and
    // hasHumidity.
    static constexpr UsbModelTraits kTraits{
        .className = "QOR84",
        .deviceName = "QOR-84",
        .vid = 0x04D8,
        .pid = 0x2033,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = false,
        .probeType = 0,
        .isProbeTypeSet = std::nullopt,
        .isSupportPassowrd = false,
        .isSupportShadowData = std::nullopt,
        .isDisposable = std::nullopt,
        .isAutoDisconnect = false,
        .isSupportFirmwareUpgrade = std::nullopt,
        .isSupportOnlyChinesepdf = false,
        .isSupportShowTime = false,
        .isLedFlashing = false,
        .isSupportRecordMode = false,
        .isSupportMultiBoot = false,
        .isSupportLoopWhenFull = std::nullopt,
        .isRemoveShowTime = true,
        .isRemoveRecordMode = false,
        .isAllowSetCofnig = std::nullopt,
        .alarmNoMax = std::nullopt,
        .alarmNoMin = std::nullopt,
    };
};
