/*
 * A serial logger model defined by one constant set of traits, its behaviour inherited from the
 * ComModel base for this class.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "Nerin-2QY" serial logger, model code 41.
class Nerin2QY final : public ComModel<Nerin2QY> {
  public:
    // Half the capacity of Nerin2QK, 8000 against 16000; every other trait matches it apart from
    // the names.
    static constexpr ComModelTraits kTraits{
        .className = "Nerin2QY",
        .deviceName = "Nerin-2QY",
        .deviceCapaticy = 8000,
        .hasHumidity = true,
        .probeType = std::nullopt,
        .isSupportAdditional = false,
        .isSuportDoubleTemp = std::nullopt,
        .enableFormat = true,
        .getCountPerGroup = std::nullopt,
        .sensorFilter = std::nullopt,
    };
};
