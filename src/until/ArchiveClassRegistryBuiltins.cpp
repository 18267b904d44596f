// The archivable classes of the program: every class whose objects may appear in a qvnd file, a
// qvtp template or a database blob. A class missing here makes such archives unreadable.
//
// Register on `this` (registerClass(...)), never through sharedInstance(): this runs inside the
// shared registry's constructor. The fuzz build links its own version of this file.
#include "until/ArchiveClassRegistry.h"

#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/LoggerModels.h"
#include "model/DeviceLabelModel.h"
#include "model/UserLogModel.h"

void ArchiveClassRegistry::registerBuiltinClasses() {
    registerClass(QStringLiteral("DeviceConfig"), [] { return std::make_shared<DeviceConfig>(); });
    registerClass(QStringLiteral("DeviceDataRecord"),
                  [] { return std::make_shared<DeviceDataRecord>(); });
    registerClass(QStringLiteral("DeviceStatistics"),
                  [] { return std::make_shared<DeviceStatistics>(); });
    // A logger archive names its model class; each model class registers its own name. "Device"
    // itself stands for a logger of no particular model.
    registerClass(QStringLiteral("Device"), [] { return std::make_shared<Device>(); });
    LoggerModels::registerArchiveClasses(*this);
    registerClass(QStringLiteral("UserLogModel"), [] { return std::make_shared<UserLogModel>(); });
    registerClass(QStringLiteral("DeviceLabelModel"),
                  [] { return std::make_shared<DeviceLabelModel>(); });
}
