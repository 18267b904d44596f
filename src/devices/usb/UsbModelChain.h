#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "devices/usb/UsbFamily.h"
#include "devices/usb/UsbModel.h"

// One entry of the identification chain: a vendor and product id and the class that opens the
// logger behind them: a model class, or a family class that chooses the model by the model code
// in the logger's configuration (then `members` lists its models).
struct UsbChainEntry {
    int vid = 0;
    int pid = 0;
    const char* className = "";
    UsbModelOpener open = nullptr;
    std::span<const UsbFamilyMember> members;

    bool isFamily() const { return !members.empty(); }
};

// How a USB logger's model class follows from its ids: the first chain entry whose vendor and
// product id both match decides, and its class opens and reads the logger. Install
// createHidDevice as UsbDevice's model chooser (LoggerModels::registerAll does).
class UsbModelChain {
  public:
    // The 20 entries, in the order they are tried.
    static std::span<const UsbChainEntry> entries();
    // The first entry with these ids, or null.
    static const UsbChainEntry* entryFor(int vid, int pid);

    // The logger of the model the ids choose, opened and read; null for ids no entry knows, for
    // a logger the entry's class cannot open or read, and for a family logger whose model code
    // the family does not know. Later entries are never tried once one matched.
    static std::shared_ptr<UsbDevice> createHidDevice(int pid, int vid, uint32_t locationID,
                                                      const char* path);

    // What a logger of a model class shows on the bus: the ids of its chain entry and, for a
    // model chosen by a family, the model code its configuration must hold (the first family
    // that has it). None for a name that is no USB model class. For simulated loggers.
    struct Route {
        int vid = 0;
        int pid = 0;
        std::optional<int> mode;
    };
    static std::optional<Route> routeTo(const QString& className);

    // The USB model class names: the chain's own models first, then each family's models in
    // the family's order, each once.
    static QStringList modelClassNames();
};
