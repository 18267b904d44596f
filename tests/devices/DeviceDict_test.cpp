/*
 * Checks how DeviceDict loads property-list tables of code/name entries and answers lookups on
 * them. Each test writes a small XML or binary property list into a temporary directory through
 * the fixture, loads it with loadDict and a LocalizedStringManager, then reads it back through
 * getDictArray, getDictValue, dicts() or the named getters. The Chinese manager leaves names as
 * stored, so most expectations compare against the names written. One test builds an English
 * strings table to check translation. The last tests load the shipped resource and the shared
 * instance.
 */
#include "devices/DeviceDict.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cstdlib>

#include "base/LocalizedStringManager.h"

namespace {

// Wraps a body of key/value elements in the XML header, doctype and root dict that loadDict
// expects; the body is raw markup, so callers must pass well-formed XML.
QByteArray plistXml(const QByteArray& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           body + "</dict></plist>\n";
}

// Builds one table entry, a dict holding a value element and a name string; value is raw markup so
// tests can store codes of any property-list type, and the name is inserted as UTF-8 without
// escaping.
QByteArray entry(const QByteArray& value, const QString& name) {
    return "<dict><key>value</key>" + value + "<key>name</key><string>" + name.toUtf8() +
           "</string></dict>";
}

QByteArray integerEntry(int value, const QString& name) {
    return entry("<integer>" + QByteArray::number(value) + "</integer>", name);
}

class DeviceDictTest : public ::testing::Test {
  protected:
    // Writes bytes to a file in the temporary directory and returns its path; a failed open is
    // only an EXPECT, so the path is still returned and the later load fails instead.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    // Chinese locale manager shared by most tests; with it, names come back exactly as written in
    // the plist, as TranslatesNamesOnceUnlessChinese shows.
    LocalizedStringManager chinese{"zh-Hans-CN"};
};

// Reduces entries to their codes, keeping their order, so gtest can compare them with a plain
// vector.
std::vector<int> values(const QList<DictEntry>& entries) {
    std::vector<int> out;
    for (const DictEntry& e : entries) out.push_back(e.value);
    return out;
}

TEST_F(DeviceDictTest, SortsByValueAndLooksUpInFileOrder) {
    const QString path =
        write("t.plist", plistXml("<key>T</key><array>" + integerEntry(3, "三") +
                                  integerEntry(1, "一") + integerEntry(2, "二") + "</array>" +
                                  "<key>D</key><array>" + integerEntry(5, "先") +
                                  integerEntry(4, "四") + integerEntry(5, "后") + "</array>"));
    DeviceDict dict;
    ASSERT_TRUE(dict.loadDict(path, chinese));

    // getDictArray returns the table sorted by value: file order 3,1,2 comes back as 1,2,3.
    const auto sorted = dict.getDictArray("T");
    ASSERT_TRUE(sorted);
    EXPECT_EQ(values(*sorted), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(sorted->at(0).name, "一");
    EXPECT_EQ(dict.getDictValue("T", 2), "二");
    EXPECT_EQ(dict.getDictValue("T", 9), "");
    // The tables themselves keep file order.
    EXPECT_EQ(values(dict.dicts()->value("T")), (std::vector<int>{3, 1, 2}));

    // Two entries with one code: the first in the file names it.
    EXPECT_EQ(dict.getDictValue("D", 5), "先");
    // Sorting keeps duplicate codes: file order 5,4,5 becomes 4,5,5, while the lookup above still
    // took the first 5 in the file.
    EXPECT_EQ(values(*dict.getDictArray("D")), (std::vector<int>{4, 5, 5}));

    // An unknown key gives an empty result rather than an error, and its lookup gives an empty
    // name.
    EXPECT_FALSE(dict.getDictArray("Missing"));
    EXPECT_EQ(dict.getDictValue("Missing", 1), "");
}

TEST_F(DeviceDictTest, UnreadableFilesLeaveNoTables) {
    const QString garbage = write("bad.plist", "this is not a property list");
    const QString notDict = write("array.plist",
                                  "<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                  "<array><integer>1</integer></array></plist>");
    const QString empty = write("empty.plist", "");
    // Covers a missing file, text that is not a property list, a root array instead of a dict, and
    // an empty file; each must fail and leave every lookup empty.
    for (const QString& path : {dir.filePath("missing.plist"), garbage, notDict, empty}) {
        DeviceDict dict;
        EXPECT_FALSE(dict.loadDict(path, chinese)) << path.toStdString();
        EXPECT_FALSE(dict.dicts()) << path.toStdString();
        EXPECT_FALSE(dict.getDictArray("StartType"));
        EXPECT_EQ(dict.getStartType(0), "");
        EXPECT_EQ(dict.getDictValue("T", 0), "");
    }
    // A failed reload drops tables loaded earlier.
    DeviceDict dict;
    // Called without arguments it loads a default table set, which must succeed so the failed
    // reload below has tables to drop.
    dict.loadDict();
    ASSERT_TRUE(dict.dicts());
    EXPECT_FALSE(dict.loadDict(garbage, chinese));
    EXPECT_FALSE(dict.dicts());
}

// Codes are taken by their integer value whatever their stored type; odd entries are skipped.
TEST_F(DeviceDictTest, TakesCodesByIntegerValue) {
    // Entry values are a real 2.7, a string "7", the integer -1 and a boolean true, followed by a
    // bare string that is not an entry and a dict with no value; the top-level NotATable key holds
    // a string rather than an array.
    const QString path = write(
        "codes.plist", plistXml("<key>T</key><array>" + entry("<real>2.7</real>", "实数") +
                                entry("<string>7</string>", "文本") + integerEntry(-1, "负数") +
                                entry("<true/>", "真") + "<string>not an entry</string>" +
                                "<dict><key>name</key><string>无值</string></dict>" + "</array>" +
                                "<key>NotATable</key><string>x</string>"));
    DeviceDict dict;
    ASSERT_TRUE(dict.loadDict(path, chinese));
    // The real 2.7 is truncated to code 2, the string "7" gives 7 and true gives 1.
    EXPECT_EQ(dict.getDictValue("T", 2), "实数");
    EXPECT_EQ(dict.getDictValue("T", 7), "文本");
    EXPECT_EQ(dict.getDictValue("T", -1), "负数");
    EXPECT_EQ(dict.getDictValue("T", 1), "真");
    // The entry without a value is kept under code 0, so the table holds five entries and only the
    // bare string is skipped.
    EXPECT_EQ(dict.getDictValue("T", 0), "无值");
    EXPECT_EQ(dict.getDictArray("T")->size(), 5);
    EXPECT_FALSE(dict.getDictArray("NotATable"));
}

TEST_F(DeviceDictTest, ReadsBinaryPropertyLists) {
    const QByteArray xml = plistXml("<key>T</key><array>" + integerEntry(1, "一") + "</array>");
    plist_t root = nullptr;
    // Builds the same table in memory with libplist and re-serializes it in binary form, so
    // loadDict is handed a binary file instead of XML.
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    ASSERT_NE(root, nullptr);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    plist_free(root);
    // The bytes are copied into the QByteArray before the libplist buffer is freed.
    const QByteArray binary(bin, static_cast<qsizetype>(length));
    std::free(bin);
    DeviceDict dict;
    ASSERT_TRUE(dict.loadDict(write("b.plist", binary), chinese));
    EXPECT_EQ(dict.getDictValue("T", 1), "一");
}

// Each named lookup reads its own table, two of them under a different key.
TEST_F(DeviceDictTest, NamedLookupsReadTheirTables) {
    // Each key gets one entry at code 0x13 whose name is the key itself, so the name a getter
    // returns shows which table it read. ComTempUnits and StorageMode are written too but must not
    // be read: getComTempUnits reads COMTempUnit and getStorageMode reads StoreMode.
    const QStringList keys = {"StartType",    "TempUnits",       "DeviceStatus", "ComDeviceStatus",
                              "DeviceSwitch", "ComDeviceSwitch", "StopMode",     "StopModeActual",
                              "ProbeType",    "DateFormat",      "TimeFormat",   "COMTempUnit",
                              "AlarmTone",    "StoreMode",       "SensorType",   "StorageMode",
                              "ComTempUnits"};
    QByteArray body;
    for (const QString& key : keys) {
        body += "<key>" + key.toUtf8() + "</key><array>" + integerEntry(0x13, key) + "</array>";
    }
    DeviceDict dict;
    ASSERT_TRUE(dict.loadDict(write("named.plist", plistXml(body)), chinese));
    EXPECT_EQ(dict.getStartType(0x13), "StartType");
    EXPECT_EQ(dict.getTempUnits(0x13), "TempUnits");
    EXPECT_EQ(dict.getDeviceStatus(0x13), "DeviceStatus");
    EXPECT_EQ(dict.getComDeviceStatus(0x13), "ComDeviceStatus");
    EXPECT_EQ(dict.getDeviceSwitch(0x13), "DeviceSwitch");
    EXPECT_EQ(dict.getComDeviceSwitch(0x13), "ComDeviceSwitch");
    EXPECT_EQ(dict.getStopMode(0x13), "StopMode");
    EXPECT_EQ(dict.getStopModeActual(0x13), "StopModeActual");
    EXPECT_EQ(dict.getProbeType(0x13), "ProbeType");
    EXPECT_EQ(dict.getDateFormat(0x13), "DateFormat");
    EXPECT_EQ(dict.getTimeFormat(0x13), "TimeFormat");
    EXPECT_EQ(dict.getComTempUnits(0x13), "COMTempUnit");
    EXPECT_EQ(dict.getAlarmTone(0x13), "AlarmTone");
    EXPECT_EQ(dict.getStorageMode(0x13), "StoreMode");
    EXPECT_EQ(dict.getSensorType(0x13), "SensorType");
}

TEST_F(DeviceDictTest, TranslatesNamesOnceUnlessChinese) {
    const QString root = dir.filePath("i18n");
    ASSERT_TRUE(QDir().mkpath(root + "/en.lproj"));
    QFile table(root + "/en.lproj/Strings.strings");
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // Only 一 has a real translation; 二 maps to an empty string and 三 is absent, and both must keep
    // their source names.
    table.write("\"一\" = \"One\";\n\"二\" = \"\";\n");
    table.close();
    const QString path =
        write("t.plist", plistXml("<key>T</key><array>" + integerEntry(1, "一") +
                                  integerEntry(2, "二") + integerEntry(3, "三") + "</array>"));

    // An English manager reading its strings tables from root; en-GB has to find the en.lproj
    // table created above.
    LocalizedStringManager english("en-GB", root);
    DeviceDict translated;
    ASSERT_TRUE(translated.loadDict(path, english));
    EXPECT_EQ(translated.getDictValue("T", 1), "One");
    EXPECT_EQ(translated.getDictValue("T", 2), "二");
    EXPECT_EQ(translated.getDictValue("T", 3), "三");

    DeviceDict source;
    // The same file loaded with the Chinese manager keeps the stored name untranslated.
    ASSERT_TRUE(source.loadDict(path, chinese));
    EXPECT_EQ(source.getDictValue("T", 1), "一");
}

// The shipped tables hold every key and the codes the logger formats fix.
TEST_F(DeviceDictTest, ShippedTablesHoldEveryKeyAndTheFixedCodes) {
    DeviceDict dict;
    // Loaded from the Qt resource system rather than from disk.
    ASSERT_TRUE(dict.loadDict(":/DeviceProperty.plist", chinese));
    const QStringList keys = {
        "StartType",       "TempUnits",          "COMTempUnit",     "DeviceStatus",
        "ComDeviceStatus", "DeviceSwitch",       "ComDeviceSwitch", "StopMode",
        "StopModeActual",  "ProbeType",          "SensorTypeKIV6Y", "SensorType",
        "AlarmType",       "AlarmTone",          "AlarmInterval",   "KeyPromptTone",
        "BackLight",       "OverrunIntervalLow", "Language",        "LanguageOnlyChinese",
        "LedFlashing",     "RecordMode",         "ShowTime",        "StoreMode",
        "DailyExtremum",   "DateFormat",         "TimeFormat",      "ComAlarmTone"};
    // This size check and the loop below make the key list exact: every listed table exists, is
    // non-empty and has named entries, and no other table is present.
    EXPECT_EQ(dict.dicts()->size(), keys.size());
    for (const QString& key : keys) {
        const auto entries = dict.getDictArray(key);
        ASSERT_TRUE(entries && !entries->isEmpty()) << key.toStdString();
        for (const DictEntry& e : *entries) EXPECT_FALSE(e.name.isEmpty()) << key.toStdString();
    }
    auto codes = [&](const char* key) {
        QSet<int> set;
        const auto entries = dict.getDictArray(key);  // keep the list alive for the loop
        if (entries) {
            for (const DictEntry& e : *entries) set.insert(e.value);
        }
        return set;
    };
    const QSet<int> twoWay{0x13, 0x31};
    EXPECT_EQ(codes("TempUnits"), (QSet<int>{0, 1}));
    EXPECT_EQ(codes("DeviceSwitch"), (QSet<int>{0, 1}));
    EXPECT_EQ(codes("ProbeType"), (QSet<int>{0, 1}));
    EXPECT_EQ(codes("AlarmType"), (QSet<int>{0, 1}));
    EXPECT_EQ(codes("COMTempUnit"), twoWay);
    EXPECT_EQ(codes("ComDeviceSwitch"), twoWay);
    EXPECT_EQ(codes("StoreMode"), twoWay);
    EXPECT_EQ(codes("DailyExtremum"), twoWay);
    EXPECT_TRUE(codes("SensorType").contains(QSet<int>{19, 21, 23, 49}));
    EXPECT_TRUE(codes("StartType").contains(0));
    EXPECT_TRUE(codes("DeviceStatus").contains(QSet<int>{7, 9}));
    EXPECT_TRUE(codes("ComDeviceStatus").contains(QSet<int>{1, 2}));
    for (const char* key : {"StartType", "StopMode", "StopModeActual"}) {
        for (int code : codes(key)) EXPECT_LT(code, 8) << key;
    }
    for (int code : codes("DeviceStatus")) EXPECT_LT(code, 32);
    EXPECT_EQ(dict.getComTempUnits(0x13), "华氏度(℉)");
    EXPECT_EQ(dict.getComTempUnits(0x31), "摄氏度(℃)");
    EXPECT_EQ(dict.getTempUnits(1), "华氏度(℉)");
    EXPECT_EQ(dict.getDateFormat(0), "yyyy-MM-dd");
    EXPECT_EQ(dict.getTimeFormat(0), "HH:mm:ss");
}

TEST(DeviceDictShared, SharedInstanceIsLoadedFromTheResource) {
    // sharedInstance returns the same object on every call and comes already loaded, with no
    // loadDict call here.
    DeviceDict& shared = DeviceDict::sharedInstance();
    EXPECT_EQ(&shared, &DeviceDict::sharedInstance());
    ASSERT_TRUE(shared.dicts());
    EXPECT_TRUE(shared.getDictArray("StartType"));
}

}  // namespace
