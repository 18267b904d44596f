/*
 * Groups USB logger models under one vendor and product id pair, pairing each model code with the
 * model's class name and static open function. Only constants are declared; the UsbFamily base is
 * instantiated with this class.
 */
#pragma once

#include <array>

#include "devices/usb/UsbFamily.h"
#include "devices/usb/UsbModels.h"

// The loggers at 04D8:F564: the model code in the configuration chooses the model.
class CommonUsbDevice final : public UsbFamily<CommonUsbDevice> {
  public:
    // The ids shared by every member of this family.
    static constexpr UsbFamilyTraits kTraits{
        .className = "CommonUsbDevice", .vid = 0x04D8, .pid = 0xF564};
    // Eight entries with distinct codes; 0x3006 maps to DavOn_3 here too, as it does in
    // ASeriesOfWexaUSB.
    static constexpr std::array kMembers{
        UsbFamilyMember{0x4208, DavON6VQ::kTraits.className, &DavON6VQ::open},
        UsbFamilyMember{0x4108, DavON6VX::kTraits.className, &DavON6VX::open},
        UsbFamilyMember{0x4408, DavOn6Wvx::kTraits.className, &DavOn6Wvx::open},
        UsbFamilyMember{0x4008, DavON6V::kTraits.className, &DavON6V::open},
        UsbFamilyMember{0x3006, DavOn_3::kTraits.className, &DavOn_3::open},
        UsbFamilyMember{0x4508, DavON6VQX::kTraits.className, &DavON6VQX::open},
        UsbFamilyMember{0x4608, DavON6OVX::kTraits.className, &DavON6OVX::open},
        UsbFamilyMember{0x4708, DavOn6Mjx::kTraits.className, &DavOn6Mjx::open},
    };
};
