/*
 * Registers every archivable logger class under its archived class name, installs the USB and
 * serial model factories in their transports, and looks up model rules by display name.
 * Registration into the shared registry happens once per process, and registerAll() does it before
 * installing the factories. The USB class list is checked against the USB model table at compile
 * time.
 */
#include "devices/LoggerModels.h"

#include <cstddef>
#include <mutex>
#include <optional>

#include "base/ArchiveClassRegistry.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceLabelModel.h"
#include "devices/DeviceStatistics.h"
#include "devices/UserLogModel.h"
#include "devices/com/ComModelCodes.h"
#include "devices/com/ComModels.h"
#include "devices/usb/ASeriesOfWexaUSB.h"
#include "devices/usb/CommonUsbDevice.h"
#include "devices/usb/Log0X9001.h"
#include "devices/usb/LogNerin0x0133.h"
#include "devices/usb/Nerin8.h"
#include "devices/usb/Series41.h"
#include "devices/usb/UsbModelChain.h"
#include "devices/usb/UsbModels.h"

namespace {

// A fold over the comma operator registers each class in pack order under its kTraits.className.
// Each factory makes a fresh, default-constructed shared instance.
template <class... Classes>
void registerClasses(ArchiveClassRegistry& registry) {
    (registry.registerClass(QString::fromLatin1(Classes::kTraits.className),
                            [] { return std::make_shared<Classes>(); }),
     ...);
}

template <class... Classes>
void registerClassList(ArchiveClassRegistry& registry, ComModelClasses<Classes...>) {
    registerClasses<Classes...>(registry);
}

// The USB model classes, in the table's (identification) order. An archive names its model's
// class, so a row whose class is missing here could never be read back.
template <class... Classes>
struct UsbModelClasses {
    static consteval bool followsTheTable() {
        // consteval, so the check runs during compilation, and a mismatch stops the build instead
        // of failing at run time.
        return model_table_cells::classesFollowRows<Classes...>(usb_model_table::kRows);
    }
    static void registerAll(ArchiveClassRegistry& registry) {
        registerClasses<Classes...>(registry);
    }
};
using UsbModelList =
    UsbModelClasses<Davon6Device, Nerin94Device, Nerin8, Nerin84, HalVin97, HalVin97Q, Nerin44,
                    Nerin88, Nerin46, Nerin45, QOR84, QOR84Q, HalVinZV8, DavOn6Z, DavOn6Ble,
                    Nerin41, Nerin41U, WExa47, WExa47Q, Wexa47X, Wexa47XQ, Wexa477, Wexa477Q,
                    Wexa477X, Wexa477XQ, DavOn_3, Wexa477XK, WExaD477, WExaD477Q, WExaD477X,
                    WExaD477XQ, Wexa477XJ, KIV_6Y, Wexa477Mjx, DavOn3Wvx, DavON6VQ, DavON6VX,
                    DavOn6Wvx, DavON6V, DavON6VQX, DavON6OVX, DavOn6Mjx, Nerin84Q, DavON4, DavON4VQ,
                    DavON4D, TinyUSB, Nerin_2V>;
static_assert(UsbModelList::followsTheTable(),
              "every row of the USB model table needs its class, in table order, in UsbModelList");

// The rules of the first row of `rows` whose display name is `deviceName`.
template <class Row, std::size_t N>
std::optional<ModelRules> rulesOfRow(const Row (&rows)[N], const QString& deviceName) {
    for (const Row& row : rows) {
        // The row's name is converted on each comparison. The first match wins, so a duplicated
        // display name yields the earlier row's rules.
        if (deviceName == QString::fromUtf8(row.deviceName)) return row.rules;
    }
    return std::nullopt;
}

template <class Class>
void registerNamed(ArchiveClassRegistry& registry, const char* name) {
    registry.registerClass(QString::fromLatin1(name), [] { return std::make_shared<Class>(); });
}

}  // namespace

void LoggerModels::registerArchiveClasses() {
    static std::once_flag once;
    // call_once runs the registration only once, even when several threads call this. Later calls
    // return without touching the registry.
    std::call_once(once, [] { registerArchiveClasses(ArchiveClassRegistry::sharedInstance()); });
}

// This overload has no once guard; each call registers every class into `registry` again.
void LoggerModels::registerArchiveClasses(ArchiveClassRegistry& registry) {
    registerNamed<DeviceConfig>(registry, "DeviceConfig");
    registerNamed<DeviceDataRecord>(registry, "DeviceDataRecord");
    registerNamed<DeviceStatistics>(registry, "DeviceStatistics");
    // "Device" itself stands for a logger of no particular model.
    registerNamed<Device>(registry, "Device");
    registerNamed<UserLogModel>(registry, "UserLogModel");
    registerNamed<DeviceLabelModel>(registry, "DeviceLabelModel");
    // USB models, in identification order.
    UsbModelList::registerAll(registry);
    // USB families: never archived by the program, but a restored one must still be a family.
    registerClasses<Series41, ASeriesOfWexaUSB, CommonUsbDevice, LogNerin0x0133, Log0X9001>(
        registry);
    // Serial models.
    registerClassList(registry, ComModelList{});
}

void LoggerModels::registerAll() {
    registerArchiveClasses();
    UsbDevice::setModelChooser(&UsbModelChain::createHidDevice);
    ComDevice::setModelFactory(&ComModelCodes::create);
    UsbDevice::registerWithDeviceFactory();
    ComDevice::registerTransport();
}

ModelRules LoggerModels::rulesForDisplayName(const QString& deviceName) {
    // USB rows are searched before serial rows, so a name in both tables gets the USB rules. A
    // name in neither table gives default-constructed rules.
    if (auto rules = rulesOfRow(usb_model_table::kRows, deviceName)) return *rules;
    if (auto rules = rulesOfRow(com_model_table::kRows, deviceName)) return *rules;
    return {};
}
