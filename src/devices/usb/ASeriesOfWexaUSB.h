/*
 * Groups several USB logger models under one vendor and product id pair. Each UsbFamilyMember
 * pairs a model code with that model's class name and the address of its static open function. The
 * class holds only these two constants; the UsbFamily base is instantiated with this class.
 */
#pragma once

#include <array>

#include "devices/usb/UsbFamily.h"
#include "devices/usb/UsbModels.h"

// The loggers at 0416:3006: the model code in the configuration chooses the model.
class ASeriesOfWexaUSB final : public UsbFamily<ASeriesOfWexaUSB> {
  public:
    // The vendor and product ids the whole family shares; its members differ only by model code.
    static constexpr UsbFamilyTraits kTraits{
        .className = "ASeriesOfWexaUSB", .vid = 0x0416, .pid = 0x3006};
    // std::array deduces 14 entries, each code distinct; 0x3006, equal to the pid, also names
    // DavOn_3 in CommonUsbDevice. Names are taken from each model's kTraits, so they cannot drift
    // from the model.
    static constexpr std::array kMembers{
        UsbFamilyMember{0xB0A0, Wexa477::kTraits.className, &Wexa477::open},
        UsbFamilyMember{0xB1A0, Wexa477Q::kTraits.className, &Wexa477Q::open},
        UsbFamilyMember{0xB3A0, Wexa477X::kTraits.className, &Wexa477X::open},
        UsbFamilyMember{0xB4A0, Wexa477XQ::kTraits.className, &Wexa477XQ::open},
        UsbFamilyMember{0x3006, DavOn_3::kTraits.className, &DavOn_3::open},
        UsbFamilyMember{0xB5A0, Wexa477XK::kTraits.className, &Wexa477XK::open},
        UsbFamilyMember{0xC0A1, WExaD477::kTraits.className, &WExaD477::open},
        UsbFamilyMember{0xC1A1, WExaD477Q::kTraits.className, &WExaD477Q::open},
        UsbFamilyMember{0xC3A1, WExaD477X::kTraits.className, &WExaD477X::open},
        UsbFamilyMember{0xC4A1, WExaD477XQ::kTraits.className, &WExaD477XQ::open},
        UsbFamilyMember{0xB6A0, Wexa477XJ::kTraits.className, &Wexa477XJ::open},
        UsbFamilyMember{0xD008, KIV_6Y::kTraits.className, &KIV_6Y::open},
        UsbFamilyMember{0xB7A0, Wexa477Mjx::kTraits.className, &Wexa477Mjx::open},
        UsbFamilyMember{0x3406, DavOn3Wvx::kTraits.className, &DavOn3Wvx::open},
    };
};
