/*
 * A serial logger model defined only by constant traits, its behaviour coming from the ComModel
 * base instantiated for this class.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "Nerin-2" serial logger, model code 40.
class Nerin2 final : public ComModel<Nerin2> {
  public:
    // No humidity; the std::nullopt fields stay unset, which is not the same as false or 0.
    static constexpr ComModelTraits kTraits{
        .className = "Nerin2",
        .deviceName = "Nerin-2",
        .deviceCapaticy = 16000,
        .hasHumidity = false,
        .probeType = std::nullopt,
        .isSupportAdditional = false,
        .isSuportDoubleTemp = std::nullopt,
        .enableFormat = true,
        .getCountPerGroup = std::nullopt,
        .sensorFilter = std::nullopt,
    };
};
