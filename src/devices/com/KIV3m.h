/*
 * A serial logger model given by constant traits alone, with all of its behaviour coming from the
 * ComModel base instantiated for this class.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "KIV-3m" serial logger, model code 64.
class KIV3m final : public ComModel<KIV3m> {
  public:
    // Identical to the traits of KIV3 except className and deviceName.
    static constexpr ComModelTraits kTraits{
        .className = "KIV3m",
        .deviceName = "KIV-3m",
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
