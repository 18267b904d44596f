/*
 * A serial logger model described by one constant set of traits; everything it does comes from the
 * ComModel base, which is instantiated with this class.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "KIV-3" serial logger, model code 62.
class KIV3 final : public ComModel<KIV3> {
  public:
    // Same traits as KIV3m apart from className and deviceName.
    static constexpr ComModelTraits kTraits{
        .className = "KIV3",
        .deviceName = "KIV-3",
        .deviceCapaticy = 16000,
        .hasHumidity = true,
        .probeType = 1,
        .isSupportAdditional = true,
        .isSuportDoubleTemp = true,
        .enableFormat = true,
        .getCountPerGroup = 200,
        .sensorFilter =
            ComSensorFilter{.kept = {19, 21, 49}, .keptCount = 3, .with23OnVersionSensor = true},
    };
};
