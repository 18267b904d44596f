/*
 * Maps each model code to a model's class name and open function under one shared USB identity,
 * and has no other members.
 */
#pragma once

#include <array>

#include "devices/usb/UsbFamily.h"
#include "devices/usb/UsbModels.h"

// The loggers at 464D:0402: the model code in the configuration chooses the model.
class Series41 final : public UsbFamily<Series41> {
  public:
    static constexpr UsbFamilyTraits kTraits{.className = "Series41", .vid = 0x464D, .pid = 0x0402};
    // Model codes are distinct, and 0xB010 to 0xB013 run in order over the four WExa47 and Wexa47
    // variants.
    static constexpr std::array kMembers{
        UsbFamilyMember{0x0011, Nerin41::kTraits.className, &Nerin41::open},
        UsbFamilyMember{0x1011, Nerin41U::kTraits.className, &Nerin41U::open},
        UsbFamilyMember{0xB010, WExa47::kTraits.className, &WExa47::open},
        UsbFamilyMember{0xB011, WExa47Q::kTraits.className, &WExa47Q::open},
        UsbFamilyMember{0xB012, Wexa47X::kTraits.className, &Wexa47X::open},
        UsbFamilyMember{0xB013, Wexa47XQ::kTraits.className, &Wexa47XQ::open},
    };
};
