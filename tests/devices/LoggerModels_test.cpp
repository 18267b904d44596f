// The rule columns of the USB and serial model tables: every row answers what the program's
// rules used to decide from the model's display name, and a logger answers its own row.
#include "devices/LoggerModels.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <span>

#include "base/ArchiveClassRegistry.h"
#include "devices/com/ComModelCodes.h"
#include "devices/com/ComModels.h"
#include "devices/usb/Nerin8.h"
#include "devices/usb/UsbModels.h"

namespace {

// Returns true at the first part found in the name, matching case-sensitively, so a longer name
// such as "Nerin-41U" also matches the part "Nerin-41"; an empty list gives false.
bool containsAny(const QString& name, const QStringList& parts) {
    for (const QString& part : parts) {
        if (name.contains(part, Qt::CaseSensitive)) return true;
    }
    return false;
}

// The rules as they were decided from display names, before the tables held them: exact names
// and case-sensitive substrings, kept here as the reference the columns must equal.
ModelRules rulesByName(const QString& name) {
    using QuickReset = ModelRules::QuickReset;
    ModelRules r;
    // The two exact-name lists share no name, so their order does not matter; a name in neither
    // keeps the quickReset of a default ModelRules.
    if (QStringList{"DavOn 3", "DavOn 3WVX", "TinyUSB"}.contains(name))
        r.quickReset = QuickReset::never;
    if (QStringList{"KIV-3", "Nerin-34", "KIV-3m", "Nerin-8+"}.contains(name))
        r.quickReset = QuickReset::whileNotRecording;
    // Only these exact names get 11 and every other name 23, so "Nerin-94", which is not
    // "Nerin94", gets 23.
    r.startDelayHourMax = QStringList{"Nerin94",  "Nerin-44", "Nerin-88",   "Nerin-84", "Nerin-84Q",
                                      "Nerin-8+", "Nerin-41", "Nerin-41U",  "Nerin-46", "Nerin-45",
                                      "QOR-84",   "QOR-84Q",  "HalVin ZV8", "HalVin97", "HalVin97Q"}
                                  .contains(name)
                              ? 11
                              : 23;
    // This is a substring rule: "Nerin-41U" gets 24 as well, and "KIV-6." matches only with its
    // dot.
    r.alarmDelayHourMax =
        containsAny(name, {"Wexa", "DavOn", "Nerin-41", "KIV-6.", "TinyUSB"}) ? 24 : 9;
    r.extendedInfo = name == "KIV-6.";
    // "Nerin-41" must match exactly while "Nerin-8+" may occur anywhere, so "Nerin-41U" gets false
    // here but any name holding "Nerin-8+" gets true.
    r.fixedHumidityProbe = name == "Nerin-41" || name.contains("Nerin-8+");
    r.externalProbe = name == "DavOn 3WVX";
    // Matching is case-sensitive, hence both "Wexa" and "WExa"; entries that contain a shorter
    // listed part, like "HalVin97" under "HalVin", change no result.
    r.blockRecordCount =
        containsAny(name, {"Wexa", "WExa", "DavOn", "DavON", "HalVin", "Nerin-8+", "Nerin-84",
                           "Nerin-84Q", "Nerin-46", "Nerin-45", "QOR-84", "QOR-84Q", "HalVin97",
                           "HalVin97Q", "HalVin ZV8", "TinyUSB"});
    r.statisticsVariant13 = name == "KIV-6.";
    r.sensorTypeRow = QStringList{"KIV-3", "Nerin-34", "KIV-3m", "Nerin-34m"}.contains(name);
    r.probeFaultReading = name.contains("Nerin-8+");
    return r;
}

// Rows is any range whose elements carry deviceName, className and rules, which lets the USB and
// serial tables share one check.
template <class Rows>
void expectRowsMatchTheNameRules(const Rows& rows) {
    for (const auto& row : rows) {
        const QString name = QString::fromUtf8(row.deviceName);
        // Every failure below then names the class of the row it came from.
        SCOPED_TRACE(row.className);
        const ModelRules expected = rulesByName(name);
        const ModelRules& r = row.rules;
        // Comparing column by column makes a failure name the rule that differs, not just the row.
        EXPECT_EQ(r.quickReset, expected.quickReset);
        EXPECT_EQ(r.startDelayHourMax, expected.startDelayHourMax);
        EXPECT_EQ(r.alarmDelayHourMax, expected.alarmDelayHourMax);
        EXPECT_EQ(r.extendedInfo, expected.extendedInfo);
        EXPECT_EQ(r.fixedHumidityProbe, expected.fixedHumidityProbe);
        EXPECT_EQ(r.externalProbe, expected.externalProbe);
        EXPECT_EQ(r.blockRecordCount, expected.blockRecordCount);
        EXPECT_EQ(r.statisticsVariant13, expected.statisticsVariant13);
        EXPECT_EQ(r.sensorTypeRow, expected.sensorTypeRow);
        EXPECT_EQ(r.probeFaultReading, expected.probeFaultReading);
        // The lookup by display name must give this row's rules, which fails if two rows share a
        // display name but differ in rules.
        EXPECT_EQ(LoggerModels::rulesForDisplayName(name), r);
    }
}

}  // namespace

TEST(LoggerModelRules, EveryRowAnswersWhatItsDisplayNameDecided) {
    expectRowsMatchTheNameRules(usb_model_table::kRows);
    expectRowsMatchTheNameRules(com_model_table::kRows);
    // A name no row carries gets the rules of no particular model.
    for (const char* name : {"", "Nerin-94", "HalVin 97Q", "wexa477", "Custom Nerin-8+ X"})
        EXPECT_EQ(LoggerModels::rulesForDisplayName(name), ModelRules{}) << name;
}

template <class Rows>
void expectObjectsAnswerTheirRows(const Rows& rows) {
    // The registry is filled before any class name is made from it.
    LoggerModels::registerArchiveClasses();
    for (const auto& row : rows) {
        // The cast gives null when the made object is not a Device, and the assertion below
        // reports that with the class name.
        const auto object = std::dynamic_pointer_cast<Device>(
            ArchiveClassRegistry::sharedInstance().make(QString::fromLatin1(row.className)));
        ASSERT_NE(object, nullptr) << row.className;
        EXPECT_EQ(object->modelRules(), row.rules) << row.className;
    }
}

TEST(LoggerModelRules, ALoggerAnswersTheRowOfItsClass) {
    expectObjectsAnswerTheirRows(usb_model_table::kRows);
    expectObjectsAnswerTheirRows(com_model_table::kRows);
    // Serial loggers are also built from their model code, and that object must show the row's
    // name and rules.
    for (const ComModelTraits& row : com_model_table::kRows) {
        const auto logger = ComModelCodes::create(row.code);
        ASSERT_NE(logger, nullptr) << row.code;
        EXPECT_EQ(logger->deviceName(), QString::fromUtf8(row.deviceName));
        EXPECT_EQ(logger->modelRules(), row.rules) << row.className;
    }

    // A customised Nerin-8+ shows its own product name but keeps its model's rules.
    Nerin8 customised;
    // With this configuration the logger shows the configured name, so its rules must come from
    // its class and not from that name.
    auto config = std::make_shared<DeviceConfig>();
    config->deviceProperties = 2;
    config->customizedProductModel = QStringLiteral("Custom Nerin-8+ X");
    customised.setConfig(config);
    ASSERT_EQ(customised.deviceName(), "Custom Nerin-8+ X");
    EXPECT_EQ(customised.modelRules(), Nerin8::kTraits.rules);
}
