/*
 * Builds one compile-time array of chain entries from the logger classes and answers three
 * questions from it, always in array order: which entry opens a vendor and product pair, which
 * pair and family model code a class name needs, and which class names exist.
 */
#include "devices/usb/UsbModelChain.h"

#include <QDebug>
#include <array>

#include "devices/usb/ASeriesOfWexaUSB.h"
#include "devices/usb/CommonUsbDevice.h"
#include "devices/usb/Log0X9001.h"
#include "devices/usb/LogNerin0x0133.h"
#include "devices/usb/Nerin8.h"
#include "devices/usb/Series41.h"
#include "devices/usb/UsbModels.h"

namespace {

template <class Entry>
constexpr UsbChainEntry entry() {
    // A class with kMembers is a family: its member list becomes the entry's span, which makes
    // isFamily() true; any other class gets an empty span.
    if constexpr (requires { Entry::kMembers; }) {
        return {Entry::getVid(), Entry::getPid(), Entry::kTraits.className, &Entry::open,
                std::span<const UsbFamilyMember>(Entry::kMembers)};
    } else {
        return {Entry::getVid(), Entry::getPid(), Entry::kTraits.className, &Entry::open, {}};
    }
}

}  // namespace

std::span<const UsbChainEntry> UsbModelChain::entries() {
    // Function-local static constexpr, so the span handed out stays valid for the program's life;
    // where two entries share ids, only the earlier one is ever found.
    static constexpr std::array kChain{
        entry<Davon6Device>(),     entry<Nerin94Device>(), entry<Nerin8>(),
        entry<Nerin84>(),          entry<HalVin97>(),      entry<HalVin97Q>(),
        entry<Nerin44>(),          entry<Nerin88>(),       entry<Series41>(),
        entry<Nerin46>(),          entry<Nerin45>(),       entry<QOR84>(),
        entry<QOR84Q>(),           entry<HalVinZV8>(),     entry<DavOn6Z>(),
        entry<ASeriesOfWexaUSB>(), entry<DavOn6Ble>(),     entry<CommonUsbDevice>(),
        entry<LogNerin0x0133>(),   entry<Log0X9001>(),
    };
    return kChain;
}

const UsbChainEntry* UsbModelChain::entryFor(int vid, int pid) {
    for (const UsbChainEntry& entry : entries()) {
        if (entry.vid == vid && entry.pid == pid) return &entry;
    }
    return nullptr;
}

std::shared_ptr<UsbDevice> UsbModelChain::createHidDevice(int pid, int vid, uint32_t locationID,
                                                          const char* path) {
    const UsbChainEntry* entry = entryFor(vid, pid);
    if (!entry) {
        // Qt::hex stays on the stream, so both ids print in hex, e.g. 4d8:15.
        qInfo().nospace() << "usb: no logger model for " << Qt::hex << vid << ":" << pid;
        return nullptr;
    }
    return entry->open(pid, vid, locationID, path);
}

std::optional<UsbModelChain::Route> UsbModelChain::routeTo(const QString& className) {
    for (const UsbChainEntry& entry : entries()) {
        // Plain models win: a class that is also a family member routes without a mode, and a
        // family class is skipped here by its own name.
        if (!entry.isFamily() && className == QLatin1String(entry.className)) {
            return Route{entry.vid, entry.pid, std::nullopt};
        }
    }
    for (const UsbChainEntry& entry : entries()) {
        for (const UsbFamilyMember& member : entry.members) {
            if (className == QLatin1String(member.className)) {
                return Route{entry.vid, entry.pid, member.mode};
            }
        }
    }
    return std::nullopt;
}

QStringList UsbModelChain::modelClassNames() {
    QStringList names;
    for (const UsbChainEntry& entry : entries()) {
        if (!entry.isFamily()) names.append(QString::fromLatin1(entry.className));
    }
    for (const UsbChainEntry& entry : entries()) {
        for (const UsbFamilyMember& member : entry.members) {
            const QString name = QString::fromLatin1(member.className);
            // Skips names already present, so a model that several families list, or that is also
            // a plain entry, appears once.
            if (!names.contains(name)) names.append(name);
        }
    }
    return names;
}
