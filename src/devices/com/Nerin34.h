/*
 * A serial logger model made of constant traits only; everything it does is supplied by the
 * ComModel base instantiated with this class.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "Nerin-34" serial logger, model code 61.
class Nerin34 final : public ComModel<Nerin34> {
  public:
    // Same traits as KIV3 except with23OnVersionSensor, which is false here; Nerin34m and QOR34
    // match these apart from names.
    static constexpr ComModelTraits kTraits{
        .className = "Nerin34",
        .deviceName = "Nerin-34",
        .deviceCapaticy = 16000,
        .hasHumidity = true,
        .probeType = 1,
        .isSupportAdditional = true,
        .isSuportDoubleTemp = true,
        .enableFormat = true,
        .getCountPerGroup = 200,
        .sensorFilter =
            ComSensorFilter{.kept = {19, 21, 49}, .keptCount = 3, .with23OnVersionSensor = false},
    };
};
