/*
 * A serial logger model given only by constant traits; the ComModel base, instantiated with this
 * class, supplies its behaviour.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "KIV-6" serial logger, model code 80.
class KIV6 final : public ComModel<KIV6> {
  public:
    // Differs from KIV3 in its capacity of 32000 and a filter that keeps only 19 and 49, with
    // with23OnVersionSensor false.
    static constexpr ComModelTraits kTraits{
        .className = "KIV6",
        .deviceName = "KIV-6",
        .deviceCapaticy = 32000,
        .hasHumidity = true,
        .probeType = 1,
        .isSupportAdditional = true,
        .isSuportDoubleTemp = true,
        .enableFormat = true,
        .getCountPerGroup = 200,
        .sensorFilter =
            ComSensorFilter{.kept = {19, 49}, .keptCount = 2, .with23OnVersionSensor = false},
    };
};
