/*
 * A serial logger model made of constant traits only; everything it does is supplied by the
 * ComModel base instantiated with this class.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "QOR-34" serial logger, model code 189.
class QOR34 final : public ComModel<QOR34> {
  public:
    // Identical to the traits of Nerin34 apart from className and deviceName.
    static constexpr ComModelTraits kTraits{
        .className = "QOR34",
        .deviceName = "QOR-34",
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
