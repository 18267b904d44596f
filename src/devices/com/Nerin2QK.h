/*
 * A serial logger model defined by one constant set of traits, its behaviour inherited from the
 * ComModel base for this class.
 */
#pragma once

#include "devices/com/ComModel.h"

// The "Nerin-2QK" serial logger, model code 42.
class Nerin2QK final : public ComModel<Nerin2QK> {
  public:
    // Like Nerin2 but with hasHumidity true; the other traits match Nerin2 apart from the names.
    static constexpr ComModelTraits kTraits{
        .className = "Nerin2QK",
        .deviceName = "Nerin-2QK",
        .deviceCapaticy = 16000,
        .hasHumidity = true,
        .probeType = std::nullopt,
        .isSupportAdditional = false,
        .isSuportDoubleTemp = std::nullopt,
        .enableFormat = true,
        .getCountPerGroup = std::nullopt,
        .sensorFilter = std::nullopt,
    };
};
