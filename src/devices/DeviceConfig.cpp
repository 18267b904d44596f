/*
 * Maps DeviceConfig members to archive keys through two ArchivedFieldTable instances: 70 main
 * values and three template-origin values. encodeWithCoder writes the main table and then the
 * origin table, and initWithCoder reads them in the same order. copy() goes through the main table
 * alone, so members outside it come out default: mode, comProtolVer, the read blocks,
 * clearedTexts, the origin fields and the omit flag. copyWithoutPassword copies the whole object
 * instead and sets the flag that makes encoding leave "Password" out.
 */
#include "devices/DeviceConfig.h"

#include "devices/ArchivedFieldTable.h"

namespace {

using FieldTable = ArchivedFieldTable<DeviceConfig>;

// The archived values in the order they are written. Keys are stored vocabulary shared with
// every qvnd file, qvtp template and database blob ever written: never rename them.
const FieldTable::Field kArchivedFields[] = {
    {"deviceName", &DeviceConfig::deviceName},
    {"Serial", &DeviceConfig::Serial},
    {"TravelNum", &DeviceConfig::TravelNum},
    {"TravelDesc", &DeviceConfig::TravelDesc},
    {"Interval", &DeviceConfig::Interval},
    {"StartDelay", &DeviceConfig::StartDelay},
    {"StartTime", &DeviceConfig::StartTime},
    {"TemperatureAlarmValue1", &DeviceConfig::TemperatureAlarmValue1},
    {"ConfigureTime", &DeviceConfig::ConfigureTime},
    {"DeviceStatus", &DeviceConfig::DeviceStatus},
    {"StartMode", &DeviceConfig::StartMode},
    {"TempUnits", &DeviceConfig::TempUnits},
    {"MultiBoot", &DeviceConfig::MultiBoot},
    {"AllowPause", &DeviceConfig::AllowPause},
    {"TimeZone", &DeviceConfig::TimeZone},
    {"TimeZoneMin", &DeviceConfig::TimeZoneMin},
    {"TemporaryPDF", &DeviceConfig::TemporaryPDF},
    {"PDFLanguage", &DeviceConfig::PDFLanguage},
    {"Capaticy", &DeviceConfig::Capaticy},
    {"StopModeActual", &DeviceConfig::StopModeActual},
    {"StopMode", &DeviceConfig::StopMode},
    {"FirmwareVer", &DeviceConfig::FirmwareVer},
    {"CalibrationTemp", &DeviceConfig::CalibrationTemp},
    {"CalibrationHumi", &DeviceConfig::CalibrationHumi},
    {"isPasswordEnable", &DeviceConfig::isPasswordEnable},
    {"Password", &DeviceConfig::Password},
    {"isCSVEnable", &DeviceConfig::isCSVEnable},
    {"LoopWhenFull", &DeviceConfig::LoopWhenFull},
    {"Power", &DeviceConfig::Power},

    {"TempAlarmType", &DeviceConfig::TempAlarmType},
    {"TempAlarmHigh3", &DeviceConfig::TempAlarmHigh3},
    {"TempAlarmHigh2", &DeviceConfig::TempAlarmHigh2},
    {"TempAlarmHigh1", &DeviceConfig::TempAlarmHigh1},
    {"TempAlarmLow2", &DeviceConfig::TempAlarmLow2},
    {"TempAlarmLow1", &DeviceConfig::TempAlarmLow1},
    {"TempAlarmHighDelay3", &DeviceConfig::TempAlarmHighDelay3},
    {"TempAlarmHighDelay2", &DeviceConfig::TempAlarmHighDelay2},
    {"TempAlarmHighDelay1", &DeviceConfig::TempAlarmHighDelay1},
    {"TempAlarmLowDelay2", &DeviceConfig::TempAlarmLowDelay2},
    {"TempAlarmLowDelay1", &DeviceConfig::TempAlarmLowDelay1},
    {"TH3Type", &DeviceConfig::TH3Type},
    {"TH2Type", &DeviceConfig::TH2Type},
    {"TH1Type", &DeviceConfig::TH1Type},
    {"TL1Type", &DeviceConfig::TL1Type},
    {"TL2Type", &DeviceConfig::TL2Type},
    {"TL3Type", &DeviceConfig::TL3Type},
    {"HumiAlarmType", &DeviceConfig::HumiAlarmType},
    {"HumiAlarmHigh", &DeviceConfig::HumiAlarmHigh},
    {"HumiAlarmLow", &DeviceConfig::HumiAlarmLow},
    {"HumiAlarmHighDelay", &DeviceConfig::HumiAlarmHighDelay},
    {"HumiAlarmLowDelay", &DeviceConfig::HumiAlarmLowDelay},
    {"HHType", &DeviceConfig::HHType},
    {"HLType", &DeviceConfig::HLType},

    {"Prompttone", &DeviceConfig::KeyTone},
    {"Warningtone", &DeviceConfig::Alarmtone},
    {"WarningInterval", &DeviceConfig::WarningInterval},
    {"TimeShow", &DeviceConfig::TimeShow},
    {"IntervalShort", &DeviceConfig::IntervalShortened},
    {"StorageMode", &DeviceConfig::StorageMode},
    {"TProbeType", &DeviceConfig::TProbeType},
    {"HProbeType", &DeviceConfig::HProbeType},
    {"station", &DeviceConfig::station},
    {"sensorType", &DeviceConfig::sensorType},

    {"protolVer", &DeviceConfig::protolVer},

    {"dailyExtremum", &DeviceConfig::dailyExtremum},
    {"LedFlashing", &DeviceConfig::LedFlashing},
    {"ConfigureCode", &DeviceConfig::ConfigureCode},
    {"customizedProductModel", &DeviceConfig::customizedProductModel},
    {"deviceProperties", &DeviceConfig::deviceProperties},
    {"protolVerNum", &DeviceConfig::protolVerNum},
};
// Pins the count to the 70 the header promises. Adding or dropping an entry stops the build until
// the count and the header's wording are checked. Three keys differ from their member names:
// "Prompttone", "Warningtone" and "IntervalShort".
static_assert(std::size(kArchivedFields) == 70);

constexpr FieldTable kFieldTable{kArchivedFields};

// A template's record of where it came from, written after the archived values when set.
const FieldTable::Field kTemplateOriginFields[] = {
    {"TemplateKind", &DeviceConfig::templateKind},
    {"TemplateModel", &DeviceConfig::templateModel},
    {"TemplateFormat", &DeviceConfig::templateFormat},
};

// Kept separate from kFieldTable so that copy() never carries a template's origin.
constexpr FieldTable kTemplateOriginTable{kTemplateOriginFields};

}  // namespace

// Starts from a default record and fills only the table's fields. For example, a source with
// comProtolVer 1 and oldStation 5 yields a copy with comProtolVer 0 and oldStation absent.
std::shared_ptr<DeviceConfig> DeviceConfig::copy() const {
    auto result = std::make_shared<DeviceConfig>();
    kFieldTable.copy(*this, *result);
    return result;
}

// The copy constructor keeps every member, read blocks and origin included. Only the copy gets the
// flag, so the original still archives its password when written as a template.
std::shared_ptr<DeviceConfig> DeviceConfig::copyWithoutPassword() const {
    auto result = std::make_shared<DeviceConfig>(*this);
    result->omitPasswordInArchive = true;
    return result;
}

// Built once and returned by value; the names are written into each archive as the object's class
// chain.
QStringList DeviceConfig::archiveClassHierarchy() const {
    static const QStringList hierarchy{QStringLiteral("DeviceConfig"), QStringLiteral("NSObject")};
    return hierarchy;
}

void DeviceConfig::encodeWithCoder(KeyedArchiver& coder) const {
    // The flag decides whether "Password" is passed as the key the main table leaves out.
    kFieldTable.encode(*this, coder, omitPasswordInArchive ? "Password" : "");
    // Absent values write nothing: only a template carries these keys.
    kTemplateOriginTable.encode(*this, coder);
}

// Reads in the same order as encodeWithCoder writes.
void DeviceConfig::initWithCoder(KeyedUnarchiver& coder) {
    kFieldTable.decode(*this, coder);
    kTemplateOriginTable.decode(*this, coder);
}
