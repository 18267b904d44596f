#pragma once

#include <array>

#include "devices/usb/UsbFamily.h"
#include "devices/usb/UsbModels.h"

// The loggers at 246C:9001: the model code in the configuration chooses the model.
class Log0X9001 final : public UsbFamily<Log0X9001> {
  public:
    static constexpr UsbFamilyTraits kTraits{
        .className = "Log0X9001", .vid = 0x246C, .pid = 0x9001};
    static constexpr std::array kMembers{
        UsbFamilyMember{0x2001, TinyUSB::kTraits.className, &TinyUSB::open},
        UsbFamilyMember{0x0011, Nerin41::kTraits.className, &Nerin41::open},
        UsbFamilyMember{0x1011, Nerin41U::kTraits.className, &Nerin41U::open},
        UsbFamilyMember{0x0040, Nerin_2V::kTraits.className, &Nerin_2V::open},
    };
};
