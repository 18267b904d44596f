/*
 * Describes the humidity-capable counterpart of QOR84 only through a compile-time traits constant;
 * the class names itself as UsbModel's template argument and adds no members.
 */
#pragma once

#include "devices/usb/UsbModel.h"

// The "QOR-84Q" USB logger, on the identification chain at 04D8:2133.
class QOR84Q final : public UsbModel<QOR84Q> {
  public:
    // Matches QOR84's traits except for the names, hasHumidity, which is true here, and the pid,
    // which is QOR84's 0x2033 plus 0x0100; every std::nullopt trait stays unset.
    static constexpr UsbModelTraits kTraits{
        .className = "QOR84Q",
        .deviceName = "QOR-84Q",
        .vid = 0x04D8,
        .pid = 0x2133,
        .deviceCapaticy = 32000,
        .tempMax = std::nullopt,
        .tempMin = std::nullopt,
        .hasHumidity = true,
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
