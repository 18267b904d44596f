// The fuzz build's list of archivable classes: only the record classes (configuration,
// statistics, readings). The program's full list also names the logger object, which would link
// the application state and the database into every fuzz target that touches a record.
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "until/ArchiveClassRegistry.h"

void ArchiveClassRegistry::registerBuiltinClasses() {
    registerClass(QStringLiteral("DeviceConfig"), [] { return std::make_shared<DeviceConfig>(); });
    registerClass(QStringLiteral("DeviceDataRecord"),
                  [] { return std::make_shared<DeviceDataRecord>(); });
    registerClass(QStringLiteral("DeviceStatistics"),
                  [] { return std::make_shared<DeviceStatistics>(); });
}
