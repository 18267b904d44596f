#pragma once

#include <QDebug>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "devices/usb/UsbModel.h"

// One model a family chooses: the model code of the configuration (its first two bytes) and the
// model class.
struct UsbFamilyMember {
    int mode = 0;
    const char* className = "";
    UsbModelOpener open = nullptr;
};

// Where a family answers on the bus.
struct UsbFamilyTraits {
    const char* className = "";
    int vid = 0;
    int pid = 0;
};

// The base of the family classes: several logger models share one vendor and product id, and
// only the model code in the logger's configuration tells them apart. `Family` declares
// `static constexpr UsbFamilyTraits kTraits` and `static constexpr std::array<UsbFamilyMember, N>
// kMembers`.
//
// A family object is only a probe: open() opens the logger as a plain USB logger, reads its
// configuration (and statistics, as any opening does), closes it again and lets the chosen
// model open and read it afresh, so the model's own answers (humidity above all) shape the
// decoding. The probe is discarded; a family never answers a logger of its own.
template <class Family>
class UsbFamily : public UsbDevice {
  public:
    static constexpr int getVid() { return Family::kTraits.vid; }
    static constexpr int getPid() { return Family::kTraits.pid; }

    // The member the model code names, or null.
    static const UsbFamilyMember* memberFor(int mode) {
        for (const UsbFamilyMember& member : Family::kMembers) {
            if (member.mode == mode) return &member;
        }
        return nullptr;
    }

    // The logger of the model the configuration's model code names, opened and read; null when
    // the probe cannot open or read the logger, or the code is not one of this family's.
    static std::shared_ptr<UsbDevice> open(int pid, int vid, uint32_t locationID,
                                           const char* path) {
        int mode = -1;
        {
            const auto probe = openModel<Family>(pid, vid, locationID, path);
            if (!probe) return nullptr;
            probe->close();  // the chosen model opens the path again on its own handle
            mode = probe->config()->mode.value_or(-1);
        }
        const UsbFamilyMember* member = memberFor(mode);
        if (!member) {
            noteOpeningFailure(path ? std::string(path) : std::string(),
                               OpeningFailure::UnknownModel);
            qWarning().nospace() << "usb: " << Family::kTraits.className
                                 << " logger reports model code 0x" << Qt::hex << mode
                                 << ", which names no model";
            return nullptr;
        }
        return member->open(pid, vid, locationID, path);
    }

    QStringList archiveClassHierarchy() const override {
        return {QString::fromLatin1(Family::kTraits.className), QStringLiteral("UsbDevice"),
                QStringLiteral("Device"), QStringLiteral("NSObject")};
    }
};
