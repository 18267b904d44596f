#pragma once

#include <array>

#include "devices/usb/UsbFamily.h"
#include "devices/usb/UsbModels.h"

// The loggers at 04D8:0133: the model code in the configuration chooses the model.
class LogNerin0x0133 final : public UsbFamily<LogNerin0x0133> {
  public:
    static constexpr UsbFamilyTraits kTraits{
        .className = "LogNerin0x0133", .vid = 0x04D8, .pid = 0x0133};
    static constexpr std::array kMembers{
        UsbFamilyMember{0x0133, Nerin84Q::kTraits.className, &Nerin84Q::open},
        UsbFamilyMember{0x0001, DavON4::kTraits.className, &DavON4::open},
        UsbFamilyMember{0x0101, DavON4VQ::kTraits.className, &DavON4VQ::open},
        UsbFamilyMember{0x0201, DavON4D::kTraits.className, &DavON4D::open},
    };
};
