#pragma once

#include "devices/usb/UsbModels.h"

// The "Nerin-8+" USB logger, on the identification chain at 04D8:3005: the one model with a rule
// of its own, as its display name can come from the logger's configuration (see deviceName).
class Nerin8 final : public UsbModel<Nerin8> {
  public:
    static constexpr UsbModelTraits kTraits = usb_model_table::row("Nerin8");

    // "Nerin-8+", or the customised product model when the configuration holds one that names
    // a Nerin-8+ (deviceProperties above 1).
    QString deviceName() const override;
};
