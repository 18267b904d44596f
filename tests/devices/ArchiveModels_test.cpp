// The archivable copies of audit entries and signatures that travel inside logger archives.
#include <gtest/gtest.h>

#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "devices/DeviceLabelModel.h"
#include "devices/UserLogModel.h"
#include "support/RawKeyedArchive.h"
#include "support/ScriptedArchivable.h"

namespace {

// Has a millisecond part, so an equal createTime after the round trip shows the milliseconds are
// kept.
const QDateTime kWhen = QDateTime::fromMSecsSinceEpoch(1'690'000'123'456LL, Qt::UTC);

// Fills every field, logid and loginid included, though those two are not archived.
UserLogModel fullEntry() {
    UserLogModel m;
    m.createTime = kWhen;
    m.detail = "Wexa477XJ读取数据";
    m.opt = "读取数据";
    m.opttype = 17;
    m.type = 1;
    m.username = "admin";
    m.logid = "L";
    m.loginid = "RUN";
    return m;
}

TEST(ArchiveModelsTest, UserLogModelStoresSixKeysAndRestoresThem) {
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(fullEntry());
    const QMap<QString, QString> expected{
        {"$class", "uid:dict"},     {"createTime", "uid:dict"}, {"detail", "uid:string"},
        {"opt", "uid:string"},      {"opttype", "uid:integer"}, {"type", "uid:integer"},
        {"username", "uid:string"},
    };
    // rootEntryKinds maps each root key to the kind of entry stored, fixing both the key set and
    // the kinds; createTime is stored as a dictionary entry like $class.
    EXPECT_EQ(raw_archive::rootEntryKinds(data), expected);

    const auto back = KeyedUnarchiver::unarchive<UserLogModel>(data);
    ASSERT_TRUE(back);
    const UserLogModel m = fullEntry();
    EXPECT_EQ(back->createTime, m.createTime);
    EXPECT_EQ(back->detail, m.detail);
    EXPECT_EQ(back->opt, m.opt);
    EXPECT_EQ(back->opttype, m.opttype);
    EXPECT_EQ(back->type, m.type);
    EXPECT_EQ(back->username, m.username);
    // logid and loginid were never written, so they come back without a value.
    EXPECT_FALSE(back->logid);
    EXPECT_FALSE(back->loginid);
}

TEST(ArchiveModelsTest, DeviceLabelModelStoresFiveKeysAndRestoresThem) {
    DeviceLabelModel m;
    m.logid = "6B1F";
    m.label = "批准";
    m.username = "qa";
    m.name = "质量";
    m.createTime = kWhen;
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(m);
    const QMap<QString, QString> expected{
        {"$class", "uid:dict"},     {"logid", "uid:string"}, {"label", "uid:string"},
        {"username", "uid:string"}, {"name", "uid:string"},  {"createTime", "uid:dict"},
    };
    EXPECT_EQ(raw_archive::rootEntryKinds(data), expected);

    const auto back = KeyedUnarchiver::unarchive<DeviceLabelModel>(data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->logid, m.logid);
    EXPECT_EQ(back->label, m.label);
    EXPECT_EQ(back->username, m.username);
    EXPECT_EQ(back->name, m.name);
    EXPECT_EQ(back->createTime, m.createTime);

    // Absent values stay absent.
    const auto empty = KeyedUnarchiver::unarchive<DeviceLabelModel>(
        KeyedArchiver::archivedDataWithRootObject(DeviceLabelModel{}));
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->logid || empty->label || empty->username || empty->name ||
                 empty->createTime);
}

TEST(ArchiveModelsTest, RejectsValuesOfTheWrongKind) {
    struct Case {
        const char* className;
        std::function<void(KeyedArchiver&)> encode;
    };
    const Case cases[] = {
        {"UserLogModel", [](KeyedArchiver& c) { c.encodeText("opttype", QString("17")); }},
        {"UserLogModel", [](KeyedArchiver& c) { c.encodeIntNumber("type", int64_t{1} << 40); }},
        {"UserLogModel", [](KeyedArchiver& c) { c.encodeIntNumber("createTime", 5); }},
        {"DeviceLabelModel", [](KeyedArchiver& c) { c.encodeIntNumber("label", 3); }},
        {"DeviceLabelModel", [](KeyedArchiver& c) { c.encodeText("createTime", QString("now")); }},
    };
    for (const Case& tc : cases) {
        // ScriptedArchivable archives whatever its lambda encodes under the given class chain, so
        // each case writes one key in a kind the model does not take; 1 << 40 is refused for type
        // although it is an integer.
        const ScriptedArchivable bad({tc.className, "NSObject"}, tc.encode);
        // unarchiveRoot gives back nothing for each such archive.
        EXPECT_FALSE(KeyedUnarchiver::unarchiveRoot(KeyedArchiver::archivedDataWithRootObject(bad)))
            << tc.className;
    }
}

}  // namespace
