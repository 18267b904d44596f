/*
 * A serial logger model given by constant traits only; the ComModel base, instantiated with this
 * class, supplies its behaviour.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "Nerin-8" serial logger, model code 50.
class Nerin8Com final : public ComModel<Nerin8Com> {
  public:
    // No humidity and a capacity of 32000; unlike Nerin2 it sets probeType to 0 and
    // getCountPerGroup to 500.
    static constexpr ComModelTraits kTraits{
        .className = "Nerin8Com",
        .deviceName = "Nerin-8",
        .deviceCapaticy = 32000,
        .hasHumidity = false,
        .probeType = 0,
        .isSupportAdditional = false,
        .isSuportDoubleTemp = std::nullopt,
        .enableFormat = true,
        .getCountPerGroup = 500,
        .sensorFilter = std::nullopt,
    };
};
