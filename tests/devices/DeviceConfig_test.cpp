/*
 * Checks how DeviceConfig passes through KeyedArchiver and KeyedUnarchiver: which of its 119
 * fields survive a round trip, under which keys and storage kinds, and how copies, template origin
 * keys and the password are handled. The config_fixture helpers render every field as "kind:text",
 * so whole records compare as maps. raw_archive::rootEntryKinds inspects the root dictionary of
 * the written bytes. roundTrip exercises our own writer. unarchiveScripted feeds the reader
 * archives whose keys and value kinds a test picks by hand, covering both accepted loose input and
 * rejected input. Fingerprints at the end pin the exact bytes.
 */
#include "devices/DeviceConfig.h"

#include <gtest/gtest.h>

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "support/ArchiveFingerprint.h"
#include "support/DeviceConfigFixture.h"
#include "support/RawKeyedArchive.h"
#include "support/ScriptedArchivable.h"

namespace {

using namespace config_fixture;

// Returns null with a non-fatal failure that carries the reader's error, so callers still need
// ASSERT_TRUE before dereferencing.
std::shared_ptr<DeviceConfig> roundTrip(const DeviceConfig& config) {
    QString error;
    auto restored = KeyedUnarchiver::unarchive<DeviceConfig>(
        KeyedArchiver::archivedDataWithRootObject(config), &error);
    EXPECT_TRUE(restored) << error.toStdString();
    return restored;
}

std::shared_ptr<DeviceConfig> unarchiveScripted(std::function<void(KeyedArchiver&)> encode,
                                                QString* error = nullptr) {
    // The fake claims DeviceConfig's class names, so the reader decodes it as a DeviceConfig while
    // the lambda decides each key and value kind that gets written.
    const ScriptedArchivable fake({"DeviceConfig", "NSObject"}, std::move(encode));
    return KeyedUnarchiver::unarchive<DeviceConfig>(KeyedArchiver::archivedDataWithRootObject(fake),
                                                    error);
}

// Checks that `actual` holds the archived properties of `source` and the empty value in all
// others.
void expectArchivedFieldsOnly(const DeviceConfig& source, const DeviceConfig& actual) {
    // Archived properties must match the source, and every other field must match the empty
    // record's text. A field the source sets but the archive drops therefore shows up as a
    // mismatch.
    const QMap<QString, QString> expectedFull = fieldTexts(source);
    const QMap<QString, QString> empty = emptyFieldTexts();
    const QMap<QString, QString> got = fieldTexts(actual);
    const QStringList archived = archivedProperties();
    // Guards the loop below, which only visits the fields present in got.
    ASSERT_EQ(got.size(), 119);
    for (auto it = got.cbegin(); it != got.cend(); ++it) {
        const QString& expected =
            archived.contains(it.key()) ? expectedFull.value(it.key()) : empty.value(it.key());
        EXPECT_EQ(it.value().toStdString(), expected.toStdString()) << it.key().toStdString();
    }
}

TEST(DeviceConfigTest, ANewRecordIsEmpty) {
    const QMap<QString, QString> texts = emptyFieldTexts();
    EXPECT_EQ(texts.size(), 119);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        // Empty optionals print as "absent". The u64 and i8 fields are plain numbers and start at
        // zero.
        EXPECT_TRUE(it.value() == "absent" || it.value() == "u64:0" || it.value() == "i8:0")
            << it.key().toStdString();
    }
    // Passwords are archived unless this flag is set.
    EXPECT_FALSE(DeviceConfig{}.omitPasswordInArchive);
}

TEST(DeviceConfigTest, ArchiveKeepsExactlyTheSeventyArchivedFields) {
    const DeviceConfig full = fullyPopulatedConfig();
    // The fixture really sets everything, so a field lost on the way shows up below.
    for (const QString& text : fieldTexts(full)) ASSERT_NE(text, "absent");

    auto restored = roundTrip(full);
    ASSERT_TRUE(restored);
    expectArchivedFieldsOnly(full, *restored);
    // Prompttone's value lands in KeyTone.
    EXPECT_EQ(restored->KeyTone, 0x13);
    EXPECT_EQ(restored->protolVer, 3u);
    // The fixture sets mode, deviceTime, oldStation and comProtolVer, but they are not archived,
    // so they come back empty or zero.
    EXPECT_FALSE(restored->mode);
    EXPECT_FALSE(restored->deviceTime);
    EXPECT_FALSE(restored->oldStation);
    EXPECT_EQ(restored->comProtolVer, 0u);
    // Compared with the source's value rather than a literal, so whatever double the fixture picks
    // must come back exactly.
    EXPECT_EQ(restored->TemperatureAlarmValue1, full.TemperatureAlarmValue1);
}

TEST(DeviceConfigTest, StoredKeysAndValueKinds) {
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(fullyPopulatedConfig());
    // Maps each root key to its storage. "uid:<type>" marks a value held in a separate object; a
    // bare type marks a value stored in the root itself.
    const QMap<QString, QString> kinds = raw_archive::rootEntryKinds(data);

    // Every root holds $class besides the property keys.
    QStringList expectedKeys{"$class"};
    for (const auto& [property, key] : archivedPropertiesAndKeys()) expectedKeys << key;
    QStringList actualKeys = kinds.keys();
    expectedKeys.sort();
    actualKeys.sort();
    // Sorting both lists ignores key order. The root must hold exactly the archived keys, no more
    // and no fewer.
    EXPECT_EQ(actualKeys, expectedKeys);

    // Integer fields are stored as integer objects and real fields as real objects, whatever their
    // values.
    EXPECT_EQ(kinds.value("Prompttone"), "uid:integer");
    EXPECT_EQ(kinds.value("Warningtone"), "uid:integer");
    EXPECT_EQ(kinds.value("IntervalShort"), "uid:integer");
    EXPECT_EQ(kinds.value("Interval"), "uid:integer");
    EXPECT_EQ(kinds.value("FirmwareVer"), "uid:real");
    EXPECT_EQ(kinds.value("TemperatureAlarmValue1"), "uid:real");
    EXPECT_EQ(kinds.value("Serial"), "uid:string");
    EXPECT_EQ(kinds.value("StartTime"), "uid:dict");  // an NSDate object
    EXPECT_EQ(kinds.value("protolVer"), "integer");   // stored directly, not as an object
}

TEST(DeviceConfigTest, AbsentValuesStayAbsent) {
    // Only four fields are set. The empty ones must write no key at all.
    DeviceConfig sparse;
    sparse.Serial = "A1234";
    sparse.TempAlarmHigh1 = 300.0f;
    sparse.deviceProperties = 2;
    sparse.customizedProductModel = "XR-11";
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(sparse);
    // QMap keys come back sorted, so this list is in code-point order. protolVer appears even
    // though it was never set.
    EXPECT_EQ(raw_archive::rootEntryKinds(data).keys(),
              (QStringList{"$class", "Serial", "TempAlarmHigh1", "customizedProductModel",
                           "deviceProperties", "protolVer"}));

    // Unset fields must also come back empty rather than zero.
    auto restored = roundTrip(sparse);
    ASSERT_TRUE(restored);
    expectArchivedFieldsOnly(sparse, *restored);
}

TEST(DeviceConfigTest, OnlyATemplateRecordsWhereItCameFrom) {
    // A logger's configuration, however full, writes no origin keys.
    const DeviceConfig logger = fullyPopulatedConfig();
    // Keys of a fully populated configuration with no origin, kept for comparison below.
    const QMap<QString, QString> loggerKeys =
        raw_archive::rootEntryKinds(KeyedArchiver::archivedDataWithRootObject(logger));
    for (const char* key : {"TemplateKind", "TemplateModel", "TemplateFormat"})
        EXPECT_FALSE(loggerKeys.contains(key)) << key;

    DeviceConfig tmpl = logger;
    // Setting the three template fields is what adds TemplateKind, TemplateModel and
    // TemplateFormat.
    tmpl.templateKind = QStringLiteral("serial");
    tmpl.templateModel = QStringLiteral("Nerin-34");
    tmpl.templateFormat = 2;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(tmpl);
    const QMap<QString, QString> kinds = raw_archive::rootEntryKinds(data);
    EXPECT_EQ(kinds.value("TemplateKind"), "uid:string");
    EXPECT_EQ(kinds.value("TemplateModel"), "uid:string");
    EXPECT_EQ(kinds.value("TemplateFormat"), "uid:integer");
    // Beside the configuration's own keys, which a reader that knows only those still finds.
    EXPECT_EQ(kinds.size(), loggerKeys.size() + 3);
    auto restored = roundTrip(tmpl);
    ASSERT_TRUE(restored);
    // Compared against the logger record, so the origin keys must change no other field.
    expectArchivedFieldsOnly(logger, *restored);
    EXPECT_EQ(restored->templateKind, QStringLiteral("serial"));
    EXPECT_EQ(restored->templateModel, QStringLiteral("Nerin-34"));
    EXPECT_EQ(restored->templateFormat, 2);
    // A copy (what a logger's configuration is made from) leaves the origin behind.
    EXPECT_FALSE(tmpl.copy()->templateKind);
}

TEST(DeviceConfigTest, CopyHoldsTheArchivedFieldsAndIsIndependent) {
    DeviceConfig full = fullyPopulatedConfig();
    full.omitPasswordInArchive = true;
    // Like a round trip, the copy holds only the archived fields. Unlike the source, it has
    // omitPasswordInArchive cleared.
    auto copy = full.copy();
    ASSERT_TRUE(copy);
    expectArchivedFieldsOnly(full, *copy);
    EXPECT_EQ(copy->protolVer, 3u);
    EXPECT_FALSE(copy->mode);
    EXPECT_FALSE(copy->omitPasswordInArchive);
    // mutableCopy yields the same field texts as copy.
    EXPECT_EQ(fieldTexts(*full.mutableCopy()), fieldTexts(*copy));

    // Changing the copy must leave the source as it was.
    copy->Serial = "changed";
    copy->Interval = 60;
    EXPECT_NE(full.Serial, copy->Serial);
    EXPECT_NE(full.Interval, copy->Interval);

    // A copy of a restored record is a copy of the same values.
    auto restored = roundTrip(*copy);
    ASSERT_TRUE(restored);
    EXPECT_EQ(fieldTexts(*restored->copy()), fieldTexts(*copy));
}

// A template keeps the password. copyWithoutPassword makes the record that a logger archive
// writes.
TEST(DeviceConfigTest, PasswordIsLeftOutOfLoggerArchivesOnly) {
    DeviceConfig config;
    config.Password = "123456";
    config.isPasswordEnable = 1;
    config.Serial = "S1";

    auto asTemplate = roundTrip(config);
    ASSERT_TRUE(asTemplate);
    EXPECT_EQ(asTemplate->Password, "123456");

    auto forLoggerArchive = config.copyWithoutPassword();
    // Apart from Password, the copy equals the source field for field.
    EXPECT_EQ(fieldTexts(*forLoggerArchive).remove("Password"),
              fieldTexts(config).remove("Password"));
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(*forLoggerArchive);
    EXPECT_FALSE(raw_archive::rootEntryKinds(data).contains("Password"));
    // Searching the raw bytes also catches the password if it were stored under another key or as
    // a shared string.
    EXPECT_FALSE(data.contains("123456"));
    // Called without an error pointer, which unarchive accepts.
    auto restored = KeyedUnarchiver::unarchive<DeviceConfig>(data);
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->Password);
    // isPasswordEnable is still archived; only the password text is left out.
    EXPECT_EQ(restored->isPasswordEnable, 1);
    EXPECT_EQ(restored->Serial, "S1");
    // The original is untouched and still archives its password.
    EXPECT_FALSE(config.omitPasswordInArchive);
    EXPECT_EQ(config.Password, "123456");
}

// The reader accepts a number of the other kind when it converts without loss: an integral real in
// an integer field, or an integer in a real field.
TEST(DeviceConfigTest, AcceptsLooselyTypedNumbers) {
    auto config = unarchiveScripted([](KeyedArchiver& c) {
        c.encodeRealNumber("Interval", 600.0);  // integral real in an integer field
        c.encodeIntNumber("FirmwareVer", 2);    // integer in a real field
        c.encodeIntNumber("TemperatureAlarmValue1", 7);
        c.encodeIntNumber("TempAlarmLow1", -40);
        // protolVer is written directly, the way our writer stores it.
        c.encodeInteger("protolVer", 2);
    });
    ASSERT_TRUE(config);
    EXPECT_EQ(config->Interval, 600);
    EXPECT_EQ(config->FirmwareVer, 2.0f);
    EXPECT_EQ(config->TemperatureAlarmValue1, 7.0);
    EXPECT_EQ(config->TempAlarmLow1, -40.0f);
    EXPECT_EQ(config->protolVer, 2u);

    // An archive with only $class and no properties decodes to an empty record with protolVer 0.
    auto bare = unarchiveScripted([](KeyedArchiver&) {});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->protolVer, 0u);
    EXPECT_EQ(fieldTexts(*bare), emptyFieldTexts());
}

// Each case must make unarchive return null with a non-empty error, so one bad key fails the whole
// record.
TEST(DeviceConfigTest, RejectsValuesOfTheWrongKind) {
    struct Case {
        const char* name;
        std::function<void(KeyedArchiver&)> encode;
    };
    const Case cases[] = {
        {"text in an integer field", [](KeyedArchiver& c) { c.encodeText("Interval", "600"); }},
        {"text in a real field", [](KeyedArchiver& c) { c.encodeText("TempAlarmHigh1", "30"); }},
        {"number in a text field", [](KeyedArchiver& c) { c.encodeIntNumber("Serial", 12345); }},
        {"number in a date field", [](KeyedArchiver& c) { c.encodeRealNumber("StartTime", 0.5); }},
        {"date in an integer field",
         [](KeyedArchiver& c) { c.encodeDate("Prompttone", QDateTime::currentDateTimeUtc()); }},
        {"fraction in an integer field",
         [](KeyedArchiver& c) { c.encodeRealNumber("Capaticy", 1.5); }},
        {"integer beyond int", [](KeyedArchiver& c) { c.encodeIntNumber("Capaticy", 1LL << 40); }},
        {"real beyond float",
         [](KeyedArchiver& c) { c.encodeRealNumber("CalibrationTemp", -1e39); }},
        {"text as protolVer", [](KeyedArchiver& c) { c.encodeText("protolVer", "3"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // unarchiveScripted returns null here and the reader fills error. The cases cover a
        // fraction 1.5 that no int holds, 2^40 beyond 32-bit int, and -1e39 beyond float's finite
        // range of about ±3.4e38.
        EXPECT_FALSE(unarchiveScripted(c.encode, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// The exact bytes a configuration archives to, as a template (password kept) and inside a logger
// archive (password left out): templates and saved reads written by one version must be written
// the same by the next.
TEST(DeviceConfigTest, ArchiveBytesStayTheSame) {
    // The three archives are the full template, the same configuration without its password, and
    // an empty record. A mismatch means the writer now emits different bytes for the same record,
    // even if a round trip still works.
    const DeviceConfig config = fullyPopulatedConfig();
    EXPECT_EQ(archiveFingerprint(KeyedArchiver::archivedDataWithRootObject(config)),
              "2508:d8964d2c6963893f9c0f471969e0dade");
    EXPECT_EQ(archiveFingerprint(
                  KeyedArchiver::archivedDataWithRootObject(*config.copyWithoutPassword())),
              "2469:15c0e16b532cda386811caa301883244");
    EXPECT_EQ(archiveFingerprint(KeyedArchiver::archivedDataWithRootObject(DeviceConfig{})),
              "245:5cc190f97848095ef1af57a1599ac6cc");
}

}  // namespace
