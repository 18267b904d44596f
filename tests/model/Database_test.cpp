#include "model/Database.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "model/DeviceLabel.h"
#include "model/DeviceLog.h"
#include "model/SchemaMigrator.h"
#include "model/ScratchBuffer.h"
#include "model/Setting.h"
#include "model/SignLabel.h"
#include "model/SystemUser.h"
#include "model/UserLog.h"
#include "model/UserSign.h"

namespace {

// Runs the main thread's event loop until `done` holds; the default deadline only tells a hang.
template <class Predicate>
bool processEventsUntil(Predicate done, int timeoutMs = 60'000) {
    QElapsedTimer timer;
    timer.start();
    // done() is checked before each pass, so a predicate already true returns at once without
    // touching the event loop; false comes back only after more than timeoutMs has elapsed.
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        // Each pass handles pending events for at most 10 ms, which lets completions queued to the
        // main thread run while the deadline is rechecked often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A plain SQLite connection of the test's own, to make fixture files and look at stores.
class RawSqlite {
  public:
    // Each instance registers its own uniquely named Qt connection, so several RawSqlite objects
    // and the Database's own connections can exist together; the atomic counter keeps names
    // distinct even if objects are built on several threads.
    explicit RawSqlite(const QString& path, const QString& options = {}) {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("test.raw.%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        // A failed open is only an expectation, so the test goes on and the later exec calls
        // report their own failures.
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~RawSqlite() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    void exec(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        EXPECT_TRUE(query.exec(sql))
            << sql.toStdString() << ": " << query.lastError().text().toStdString();
    }
    QVariant scalar(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        // An invalid QVariant comes back on a failed query or an empty result, so callers' toInt
        // or toString give 0 or an empty string and the comparison fails rather than crashing.
        if (!query.exec(sql) || !query.next()) return {};
        return query.value(0);
    }
    QStringList column(const QString& sql, int field = 0) {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        QStringList values;
        EXPECT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
        while (query.next()) values.append(query.value(field).toString());
        return values;
    }

  private:
    QString name_;
};

// A file that cannot be opened reads as empty; the refused-store test asserts its fixture is
// non-empty, which catches that case.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Being an ASSERT inside a helper, a failed open ends only this helper and marks the test
    // failed; the caller then continues.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    // Every expected instant is built with a UTC spec, so equality with values read back also
    // compares the time spec.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Gives every DeviceLog attribute a non-default value, so a round trip shows each column is
// written and read. The data array is built with an explicit length of 11 so its embedded zero
// bytes are kept, and vid is negative and minTemp below zero to cover signed values.
DeviceLog fullDeviceLog() {
    DeviceLog log;
    log.logid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    log.logTime = utc(2024, 3, 1, 10, 15, 30, 123);
    log.logName = QStringLiteral("A1234567_7");
    log.startTime = utc(2024, 2, 28, 23, 59, 59);
    log.recordCount = 100000;  // beyond the 16-bit range of older stores
    log.tempUnit = 1;
    log.maxTemp = 35.7f;
    log.minTemp = -12.3f;
    log.maxHumi = 88.8f;
    log.minHumi = 0.5f;
    log.alarmState = 1;
    log.data = QByteArray("bplist00\x00\x01\x02", 11);
    log.signDisabled = true;
    log.config = QByteArray("cfg");
    log.statistics = QByteArray("stat");
    log.deviceType = 3;
    log.pid = 0x5750;
    log.vid = -1;
    return log;
}

// Each test gets its own temporary folder, removed with the fixture, so stores never leak between
// tests.
class DatabaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The store sits in a "store" subfolder that does not exist yet, so open must create the
        // folder.
        path_ = dir_.filePath(QStringLiteral("store/database.db"));
    }
    QTemporaryDir dir_;
    QString path_;
};

TEST_F(DatabaseTest, NewStoreHasEveryTableColumnIndexWalAndVersion) {
    Database db(path_);
    ASSERT_TRUE(db.open()) << db.lastError().toStdString();  // creates the missing folder
    EXPECT_TRUE(QFileInfo::exists(path_));

    RawSqlite raw(path_);
    // raw opens the file while db is still open, which is possible because the store runs in WAL
    // mode.
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(raw.scalar("PRAGMA user_version").toInt(), SchemaMigrator::kCurrentVersion);

    const QList<QPair<QString, QStringList>> tables{
        {"DeviceLog",
         {"logid", "logTime", "logName", "startTime", "recordCount", "tempUnit", "maxTemp",
          "minTemp", "maxHumi", "minHumi", "alarmState", "data", "signDisabled", "config",
          "statistics", "deviceType", "pid", "vid"}},
        {"SystemUser",
         {"username", "name", "position", "password", "type", "status", "authority", "initFlag",
          "createTime", "updatePassTime", "loginTime", "remark"}},
        {"UserLog",
         {"createTime", "username", "opttype", "type", "detail", "loginid", "logid", "opt"}},
        {"DeviceLabel", {"logid", "label", "username", "name", "createTime"}},
        {"SignLabel", {"label", "labelid"}},
        {"UserSign", {"username", "labelid", "logid"}},
        {"Setting", {"name", "value"}},
    };
    for (const auto& [table, columns] : tables) {
        const QStringList present =
            raw.column(QStringLiteral("PRAGMA table_info(%1)").arg(table), 1);
        for (const QString& column : columns) {
            EXPECT_TRUE(present.contains(column))
                << table.toStdString() << "." << column.toStdString();
        }
    }

    const QList<QPair<QString, QString>> indexed{
        {"DeviceLog", "logid"},   {"DeviceLog", "logTime"},      {"SystemUser", "username"},
        {"SystemUser", "type"},   {"UserLog", "loginid"},        {"UserLog", "createTime"},
        {"DeviceLabel", "logid"}, {"DeviceLabel", "createTime"}, {"SignLabel", "label"},
        {"SignLabel", "labelid"}, {"UserSign", "username"},      {"UserSign", "labelid"},
    };
    for (const auto& [table, column] : indexed) {
        bool found = false;
        // Index names are quoted in index_info so names SQLite generated, or ones with odd
        // characters, still parse.
        for (const QString& index :
             raw.column(QStringLiteral("PRAGMA index_list(%1)").arg(table), 1)) {
            const QStringList columns =
                raw.column(QStringLiteral("PRAGMA index_info(\"%1\")").arg(index), 2);
            // Comparing the whole list means only an index on exactly this one column counts; a
            // composite index that merely contains it does not.
            if (columns == QStringList{column}) found = true;
        }
        EXPECT_TRUE(found) << "no index on " << table.toStdString() << "." << column.toStdString();
    }
    EXPECT_TRUE(db.close());
}

TEST_F(DatabaseTest, EveryEntityRoundTripsEveryAttribute) {
    Database db(path_);
    ASSERT_TRUE(db.open());

    DeviceLog log = fullDeviceLog();
    SystemUser user;
    user.username = "admin";
    user.name = QStringLiteral("张三");
    user.position = "QA";
    user.password = "0c9669ec677a29edba9daea8a68227df";
    user.type = 0;
    user.status = 1;
    user.authority = 31;
    user.initFlag = 1;
    user.createTime = utc(2023, 1, 2, 3, 4, 5, 6);
    // Any zone in, the same instant out (in UTC).
    user.updatePassTime = QDateTime(QDate(2023, 6, 1), QTime(12, 0), QTimeZone(8 * 3600));
    user.loginTime = utc(2023, 6, 2, 0, 0, 0);
    user.remark = "";  // present but empty is kept apart from absent
    UserLog entry;
    entry.createTime = utc(2024, 1, 1, 0, 0, 0, 999);
    entry.username = "System";
    entry.opttype = 25;
    entry.type = 2;
    entry.detail = QStringLiteral("导出数据 ✓");
    entry.loginid = "LOGIN";
    entry.logid = "L";
    entry.opt = "O";
    entry.chain = "C";
    // These SystemUser fields are set after entry is built but before roundTrip copies user, so
    // they are part of its round trip.
    user.failedCount = 2;
    user.delaySeconds = 10;
    user.delayUntil = utc(2023, 6, 3, 0, 0, 0);
    DeviceLabel label{0,
                      "LOG-1",
                      QStringLiteral("批准"),
                      "admin",
                      "Admin",
                      utc(2024, 5, 5, 5, 5, 5),
                      QString(64, QLatin1Char('a'))};
    SignLabel meaning{0, QStringLiteral("审核"), "LABEL-1"};
    UserSign grant{0, "admin", "LABEL-1", "X"};
    Setting setting{0, "key", "value"};

    // Each entity has its own table, so fetchAll<T> must return exactly the row just inserted; the
    // row id returned by the insert is copied in first because equality also compares rowId.
    auto roundTrip = [&db](auto row) {
        using T = decltype(row);
        const std::optional<qint64> id = db.insertAndWait(row);
        EXPECT_TRUE(id.has_value());
        row.rowId = id.value_or(0);
        const QList<T> stored = db.fetchAll<T>();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_TRUE(stored.first() == row) << EntityTraits<T>::mapping().info().name.toStdString();
    };
    roundTrip(log);
    roundTrip(user);
    roundTrip(entry);
    roundTrip(label);
    roundTrip(meaning);
    roundTrip(grant);
    roundTrip(setting);

    const SystemUser back = db.fetchAll<SystemUser>().first();
    EXPECT_EQ(back.updatePassTime->timeSpec(), Qt::UTC);
    EXPECT_EQ(*back.updatePassTime, utc(2023, 6, 1, 4, 0, 0));
    // 100000 would not fit in the 16-bit range, so reading it back intact shows the column keeps
    // the full value.
    EXPECT_EQ(db.fetchAll<DeviceLog>().first().recordCount, 100000);

    // Nothing set stays absent (NULL), numbers 0.
    const std::optional<qint64> emptyId = db.insertAndWait(DeviceLog{});
    ASSERT_TRUE(emptyId);
    DeviceLog expected;
    expected.rowId = *emptyId;
    // A default DeviceLog has no logid, and an invalid QVariant condition finds it, so absent
    // attributes are matched as NULL rather than an empty string.
    EXPECT_TRUE(db.findFirst<DeviceLog>("logid", QVariant()) == expected);
    RawSqlite raw(path_);
    EXPECT_TRUE(raw.scalar(QStringLiteral("SELECT logid IS NULL AND config IS NULL FROM DeviceLog "
                                          "WHERE rowid = %1")
                               .arg(*emptyId))
                    .toBool());
}

TEST_F(DatabaseTest, FetchesSortFilterLimitAndLoadBlobsOnDemand) {
    Database db(path_);
    ASSERT_TRUE(db.open());
    // Row i gets day days[i], so id-1 and id-3 both fall on 1 January at 08:00.
    const QList<int> days{3, 1, 4, 1, 5};  // two reads saved at the same moment
    for (int i = 0; i < days.size(); ++i) {
        DeviceLog log;
        log.logid = QStringLiteral("id-%1").arg(i);
        log.logTime = utc(2024, 1, days[i], 8, 0, 0);
        log.alarmState = static_cast<qint16>(i % 2);
        log.data = QByteArray(1000 + i, static_cast<char>('a' + i));
        ASSERT_TRUE(db.insertAndWait(log));
    }
    // Collects logids in result order so each expectation reads as a sequence.
    auto ids = [](const QList<DeviceLog>& rows) {
        QStringList out;
        for (const DeviceLog& row : rows) out.append(*row.logid);
        return out;
    };
    // Newest first; equal times keep their order of saving, reversed.
    EXPECT_EQ(ids(db.fetchAll<DeviceLog>("logTime", false)),
              QStringList({"id-4", "id-2", "id-0", "id-3", "id-1"}));
    EXPECT_EQ(ids(db.fetchAll<DeviceLog>("logTime", true)),
              QStringList({"id-1", "id-3", "id-0", "id-2", "id-4"}));
    // alarmState is i % 2, so rows 1 and 3 match; sorted by logTime they tie and stay in saving
    // order.
    EXPECT_EQ(ids(db.fetchWhere<DeviceLog>("alarmState", 1, "logTime")),
              QStringList({"id-1", "id-3"}));
    // Both ends of a range are included.
    const FetchRequest range =
        DeviceLog::fetchRequest()
            .where("logTime", FetchCondition::Op::GreaterOrEqual, utc(2024, 1, 3, 8, 0, 0))
            .where("logTime", FetchCondition::Op::LessOrEqual, utc(2024, 1, 4, 8, 0, 0))
            .sorted("logTime");
    // Days 3 and 4 are exactly the range bounds, so both id-0 and id-2 must be returned.
    EXPECT_EQ(ids(db.fetch<DeviceLog>(range)), QStringList({"id-0", "id-2"}));
    EXPECT_EQ(ids(db.fetch<DeviceLog>(FetchRequest().sorted("logTime", false).limited(2))),
              QStringList({"id-4", "id-2"}));
    // alarmState 0 belongs to rows 0, 2 and 4, hence 3.
    EXPECT_EQ(db.count<DeviceLog>(FetchRequest().where("alarmState", 0)), 3);

    const std::optional<DeviceLog> first = db.findFirst<DeviceLog>("logid", "id-2");
    ASSERT_TRUE(first);
    // Row i's data is 1000 + i bytes of 'a' + i, so id-2 carries 1002 bytes of 'c'.
    EXPECT_EQ(first->data.size(), 1002);
    EXPECT_FALSE(db.findFirst<DeviceLog>("logid", "id-9"));

    // The history list leaves the blob out and loads one when it is opened.
    const QList<DeviceLog> list = db.fetch<DeviceLog>(DeviceLog::fetchRequest().withoutBulky());
    ASSERT_EQ(list.size(), 5);
    // Without a sort the list is in saving order, so index 2 is id-2, whose data was left out by
    // withoutBulky.
    EXPECT_TRUE(list[2].data.isEmpty());
    EXPECT_EQ(*list[2].logid, "id-2");
    EXPECT_EQ(db.fetchBlob<DeviceLog>(list[2].rowId, "data"), QByteArray(1002, 'c'));
    // A row id with no row gives no value at all, not an empty array.
    EXPECT_FALSE(db.fetchBlob<DeviceLog>(999999, "data"));
}

// A saved read's archive is read straight from the store, into a caller's buffer when one is
// given; whatever the cell holds, the answer is what the query would give.
TEST_F(DatabaseTest, BlobsReadTheSameWithOrWithoutABuffer) {
    Database db(path_);
    ASSERT_TRUE(db.open());
    // Deterministic bytes that vary along the array, so a chunk read from the wrong offset would
    // not compare equal.
    auto pattern = [](int size, int seed) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i) bytes[i] = char((i * 131 + seed) >> 3);
        return bytes;
    };
    const QByteArray large = pattern(5'000'000, 1);   // spans many overflow pages
    const QByteArray larger = pattern(9'000'000, 2);  // makes the buffer grow
    QList<qint64> ids;
    // Row ids, in order: 5 MB, 9 MB, empty, and three zero bytes; the empty row is turned to NULL
    // below.
    for (const QByteArray& data : {large, larger, QByteArray(), QByteArray(3, '\0')}) {
        DeviceLog log;
        log.logid = QStringLiteral("blob");
        log.data = data;
        const auto id = db.insertAndWait(log);
        ASSERT_TRUE(id);
        ids.append(*id);
    }
    // A NULL cell, as older stores may hold.
    RawSqlite(path_).exec(
        QStringLiteral("UPDATE DeviceLog SET data = NULL WHERE rowid = %1").arg(ids[2]));

    // Each case is read twice, without and with the shared buffer; a NULL cell reads as an empty
    // array, text and number cells as their text bytes, and only a missing row gives no value.
    const struct {
        qint64 rowId;
        QString attribute;
        std::optional<QByteArray> expected;
    } cases[] = {
        {ids[0], QStringLiteral("data"), large},
        {ids[1], QStringLiteral("data"), larger},
        {ids[0], QStringLiteral("data"), large},  // the grown buffer again
        {ids[2], QStringLiteral("data"), QByteArray()},
        {ids[3], QStringLiteral("data"), QByteArray(3, '\0')},
        {ids[3], QStringLiteral("logid"), QByteArray("blob")},    // text
        {ids[3], QStringLiteral("alarmState"), QByteArray("0")},  // a number
        {999999, QStringLiteral("data"), std::nullopt},           // no such row
    };
    {
        ScratchBuffer scratch;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.rowId << " " << c.attribute.toStdString());
            EXPECT_EQ(db.fetchBlob<DeviceLog>(c.rowId, c.attribute), c.expected);
            const auto read = db.fetchBlob<DeviceLog>(c.rowId, c.attribute, scratch);
            // Presence must agree before the bytes are compared, so a missing row can never be
            // compared through an empty read.
            ASSERT_EQ(read.has_value(), c.expected.has_value());
            if (read) {
                EXPECT_EQ(read->view(), QByteArrayView(*c.expected));
            }
        }
    }

    // Bytes kept while the same buffer reads on, and after it is gone, are still what was read.
    std::optional<ScratchBytes> first;
    std::optional<ScratchBytes> second;
    {
        ScratchBuffer scratch;
        first = db.fetchBlob<DeviceLog>(ids[0], QStringLiteral("data"), scratch);
        second = db.fetchBlob<DeviceLog>(ids[1], QStringLiteral("data"), scratch);
        const auto third = db.fetchBlob<DeviceLog>(ids[0], QStringLiteral("data"), scratch);
        ASSERT_TRUE(first && second && third);
        EXPECT_EQ(third->view(), QByteArrayView(large));
    }
    EXPECT_EQ(first->view(), QByteArrayView(large));
    EXPECT_EQ(second->view(), QByteArrayView(larger));
}

// New stores get larger pages (fewer overflow pages per archive); a store made before keeps its
// pages, and both read large values the same way.
TEST_F(DatabaseTest, NewStoresGetLargePagesAndOldStoresKeepTheirs) {
    // 300,000 bytes spans many pages of either size, so both stores read values stored across
    // overflow pages.
    const QByteArray archive(300'000, 'r');
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "old store" : "new store");
        const QString path = dir_.filePath(old ? "old.db" : "new.db");
        if (old) {
            RawSqlite raw(path);
            // SQLite takes a page size only before the file's first table exists, so the Notes
            // table fixes 4096 for the old store before the Database opens it.
            raw.exec("PRAGMA page_size = 4096");
            raw.exec("CREATE TABLE Notes (text TEXT)");
        }
        {
            Database db(path);
            ASSERT_TRUE(db.open()) << db.lastError().toStdString();
            DeviceLog log;
            log.data = archive;
            const auto id = db.insertAndWait(log);
            ASSERT_TRUE(id);
            EXPECT_EQ(db.fetchBlob<DeviceLog>(*id, "data"), archive);
            ScratchBuffer scratch;
            const auto read = db.fetchBlob<DeviceLog>(*id, "data", scratch);
            ASSERT_TRUE(read);
            EXPECT_EQ(read->view(), QByteArrayView(archive));
        }
        RawSqlite raw(path);
        // The new store is expected at 32768 bytes per page, the old one to keep 4096.
        EXPECT_EQ(raw.scalar("PRAGMA page_size").toInt(), old ? 4096 : 32768);
    }
}

TEST_F(DatabaseTest, ValuesAreBoundAndNamesMustBeDeclared) {
    Database db(path_);
    ASSERT_TRUE(db.open());
    // The value mixes quotes, a statement end, a comment and both placeholder styles, so it reads
    // back unchanged only if it is bound as a parameter.
    const QString hostile = QStringLiteral("x'); DROP TABLE DeviceLog; -- \" ' ?1 :name");
    DeviceLog log;
    log.logid = hostile;
    log.logName = QStringLiteral("it's \"quoted\"");
    ASSERT_TRUE(db.insertAndWait(log));

    const QList<DeviceLog> found = db.fetchWhere<DeviceLog>("logid", hostile);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(*found.first().logid, hostile);
    EXPECT_EQ(*found.first().logName, QStringLiteral("it's \"quoted\""));
    // An exact-match filter, so a prefix of the stored value finds nothing.
    EXPECT_TRUE(db.fetchWhere<DeviceLog>("logid", "x").isEmpty());

    // An attribute name is never written into a statement unless the entity declares it.
    const QStringList badNames{"logid = logid OR 1=1 --", "rowid", "LOGID", "", "sqlite_master"};
    for (const QString& name : badNames) {
        bool ok = true;
        // A refused request returns no rows and sets ok to false, rather than running with the
        // name dropped.
        EXPECT_TRUE(db.fetch<DeviceLog>(FetchRequest().where(name, "1"), &ok).isEmpty());
        EXPECT_FALSE(ok) << name.toStdString();
        if (!name.isEmpty()) {  // an empty sort attribute means the order of saving
            EXPECT_TRUE(db.fetch<DeviceLog>(FetchRequest().sorted(name), &ok).isEmpty());
            EXPECT_FALSE(ok) << name.toStdString();
        }
        EXPECT_FALSE(db.fetchBlob<DeviceLog>(found.first().rowId, name));
    }
    // A value that does not fit the attribute, and a request made for another entity.
    bool ok = true;
    // logTime holds instants, so a string condition is refused rather than compared.
    db.fetch<DeviceLog>(FetchRequest().where("logTime", "2024-01-01"), &ok);
    EXPECT_FALSE(ok);
    // A request built for UserLog is refused when run against DeviceLog.
    db.fetch<DeviceLog>(UserLog::fetchRequest(), &ok);
    EXPECT_FALSE(ok);
    // One refused condition makes the whole save fail even though the closure returns true; the
    // count afterwards confirms nothing was deleted.
    EXPECT_FALSE(db.saveAndWait([](WriteContext& context) {
        context.removeWhere<DeviceLog>({{"logid OR 1=1", FetchCondition::Op::Equal, "x"}});
        return true;
    }));
    EXPECT_EQ(db.count<DeviceLog>(), 1);
}

TEST_F(DatabaseTest, MigratesAnUnversionedStoreKeepingItsRows) {
    // The fixture is written before the Database exists, so the folder it would create must be
    // made here.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    {
        RawSqlite raw(path_);
        // The legacy tables lack most columns and the file has user_version 0, so open has to
        // migrate them.
        raw.exec(
            "CREATE TABLE DeviceLog (logid TEXT, logTime INTEGER, recordCount INTEGER, data BLOB)");
        raw.exec("INSERT INTO DeviceLog VALUES ('OLD-1', 1700000000000, 32767, x'0102')");
        raw.exec("CREATE TABLE SystemUser (username TEXT, password TEXT, type INTEGER)");
        raw.exec("INSERT INTO SystemUser VALUES ('admin', 'abc', 0)");
    }
    Database db(path_);
    ASSERT_TRUE(db.open()) << db.lastError().toStdString();

    const std::optional<DeviceLog> old = db.findFirst<DeviceLog>("logid", "OLD-1");
    ASSERT_TRUE(old);
    // The legacy integer is read as milliseconds since the epoch, in UTC.
    EXPECT_EQ(old->logTime, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
    EXPECT_EQ(old->recordCount, 32767);
    EXPECT_EQ(old->data, QByteArray("\x01\x02"));
    EXPECT_FALSE(old->logName);  // a column added by the migration reads as absent
    EXPECT_EQ(db.findFirst<SystemUser>("type", 0)->username, "admin");

    // The migrated tables take every attribute.
    DeviceLog log = fullDeviceLog();
    const std::optional<qint64> id = db.insertAndWait(log);
    ASSERT_TRUE(id);
    log.rowId = *id;
    EXPECT_TRUE(db.findFirst<DeviceLog>("logid", *log.logid) == log);
    // UserLog did not exist in the legacy file, so this insert shows the migration created it.
    ASSERT_TRUE(db.insertAndWait(UserLog{}));
    ASSERT_TRUE(db.close());

    RawSqlite raw(path_);
    EXPECT_EQ(raw.scalar("PRAGMA user_version").toInt(), SchemaMigrator::kCurrentVersion);
    EXPECT_EQ(raw.scalar("PRAGMA journal_mode").toString(), "wal");
    EXPECT_TRUE(raw.column("PRAGMA table_info(SystemUser)", 1).contains("updatePassTime"));

    // Opening again at the current version changes nothing.
    Database again(path_);
    ASSERT_TRUE(again.open());
    // The legacy row plus the full row inserted above give 2.
    EXPECT_EQ(again.count<DeviceLog>(), 2);
}

// name labels the case in failure traces; make writes the fixture file at the given path.
struct RefusedStore {
    const char* name;
    std::function<void(const QString& path)> make;
};

TEST_F(DatabaseTest, RefusedStoresAreLeftUntouchedAndReported) {
    const QList<RefusedStore> cases{
        {"garbage bytes",
         [](const QString& path) {
             QByteArray bytes(8192, '\0');
             // Fills 8 KB with bytes that follow no database format.
             for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) % 251);
             writeFile(path, bytes);
         }},
        {"short text", [](const QString& path) { writeFile(path, "hello, not a database\n"); }},
        {"SQLite header then garbage",
         [](const QString& path) {
             // A valid 16-byte SQLite header followed by bytes that are not a valid database.
             writeFile(path, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x7f'));
         }},
        {"newer layout",
         [](const QString& path) {
             RawSqlite raw(path);
             raw.exec("CREATE TABLE DeviceLog (logid TEXT, newThing BLOB)");
             raw.exec("INSERT INTO DeviceLog VALUES ('keep', x'00')");
             // Sets a schema version this test treats as newer than the store supports, with a row
             // that must survive untouched.
             raw.exec("PRAGMA user_version = 7");
         }},
        {"a view where a table belongs",
         [](const QString& path) {
             RawSqlite raw(path);
             raw.exec("CREATE TABLE Other (a TEXT)");
             raw.exec("CREATE VIEW DeviceLog AS SELECT a AS logid FROM Other");
         }},
        {"a table without row ids",
         [](const QString& path) {
             RawSqlite raw(path);
             raw.exec("CREATE TABLE UserLog (username TEXT PRIMARY KEY) WITHOUT ROWID");
             raw.exec("INSERT INTO UserLog VALUES ('x')");
         }},
    };
    for (const RefusedStore& store : cases) {
        SCOPED_TRACE(store.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("database.db");
        store.make(path);
        const QByteArray before = fileBytes(path);
        // Hidden files are listed as well, so any journal, WAL or shared-memory file left beside
        // the store is noticed.
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_FALSE(before.isEmpty());

        Database db(path);
        EXPECT_FALSE(db.open());
        EXPECT_FALSE(db.isOpen());
        EXPECT_FALSE(db.lastError().isEmpty());
        EXPECT_FALSE(db.saveAndWait([](WriteContext&) { return true; }));
        bool ok = true;
        // Only that these calls return is required; the ok flag of the next fetch shows the store
        // refuses reads.
        db.fetchAll<DeviceLog>();
        db.fetch<DeviceLog>(FetchRequest(), &ok);
        EXPECT_FALSE(ok);
        db.close();

        // Byte equality and an unchanged file list show that a refused open wrote nothing.
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    }
}

TEST_F(DatabaseTest, FailedSavesAreReportedAndDoNotTakeTheirNeighbours) {
    // The 100 ms option keeps the save blocked by the other connection's lock below from waiting
    // long.
    Database db(path_, Database::Options{std::chrono::milliseconds(100)});
    ASSERT_TRUE(db.open());

    // One batch: the middle save fails and is undone on its own.
    std::vector<int> answers(3, -1);
    auto insertNamed = [](const QString& id, bool keep) {
        return [id, keep](WriteContext& context) {
            DeviceLog log;
            log.logid = id;
            context.insert(log);
            return keep;
        };
    };
    // The writer is held in a first save until the next three are queued behind it, so that
    // they share one transaction.
    std::promise<void> queued;
    // The future is shared because std::future cannot be copied, while the stored callable may be.
    db.save([held = queued.get_future().share()](WriteContext&) {
        held.wait();
        return true;
    });
    db.save(insertNamed("a", true), [&](bool saved) { answers[0] = saved; });
    db.save(insertNamed("b", false), [&](bool saved) { answers[1] = saved; });
    db.save(
        [](WriteContext& context) {
            DeviceLog missing;
            missing.rowId = 424242;
            return context.update(missing);  // a row that is not there
        },
        [&](bool saved) { answers[2] = saved; });
    queued.set_value();
    // Waiting on the last completion is enough when completions run in save order, as the next
    // test checks.
    ASSERT_TRUE(processEventsUntil([&] { return answers[2] != -1; }));
    EXPECT_EQ(answers, (std::vector<int>{1, 0, 0}));
    QStringList stored;
    for (const DeviceLog& log : db.fetchAll<DeviceLog>()) stored.append(*log.logid);
    EXPECT_EQ(stored, QStringList{"a"});

    // Another program holding the write lock beyond the busy timeout: the save fails, and the
    // store works again once the lock is gone.
    {
        RawSqlite other(path_);
        // BEGIN IMMEDIATE takes the write lock at once and holds it until the ROLLBACK.
        other.exec("BEGIN IMMEDIATE");
        EXPECT_FALSE(db.saveAndWait(insertNamed("locked", true)));
        other.exec("ROLLBACK");
    }
    EXPECT_TRUE(db.saveAndWait(insertNamed("after", true)));
    EXPECT_FALSE(db.findFirst<DeviceLog>("logid", "locked"));

    // A closed store refuses, to the waiting caller and to the completion.
    ASSERT_TRUE(db.close());
    EXPECT_FALSE(db.saveAndWait(insertNamed("closed", true)));
    int closedAnswer = -1;
    // Even on a closed store the completion still runs, with false, through the event loop.
    db.insert(DeviceLog{}, [&](bool saved) { closedAnswer = saved; });
    ASSERT_TRUE(processEventsUntil([&] { return closedAnswer != -1; }));
    EXPECT_EQ(closedAnswer, 0);
}

TEST_F(DatabaseTest, CompletionsRunOnTheMainThreadInSaveOrder) {
    Database db(path_);
    ASSERT_TRUE(db.open());
    std::vector<int> order;
    std::vector<QThread*> threads;
    // Saves come from a plain std::thread; the vectors are changed only inside completions, which
    // the test expects on the main thread.
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i) {
            UserLog entry;
            entry.detail = QString::number(i);
            db.insert(entry, [&order, &threads, i](bool saved) {
                EXPECT_TRUE(saved);
                order.push_back(i);
                threads.push_back(QThread::currentThread());
            });
        }
    });
    // Joining first means all 20 saves are queued before the main loop is pumped.
    worker.join();
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 20; }));
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], QCoreApplication::instance()->thread());
    }
    const QList<UserLog> rows = db.fetchAll<UserLog>();
    ASSERT_EQ(rows.size(), 20);
    // fetchAll without a sort returns saving order, so details come back 0 to 19.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(*rows[i].detail, QString::number(i));
}

TEST_F(DatabaseTest, WorkerThreadsReadThroughTheirOwnConnectionsWhichEndWithThem) {
    Database db(path_);
    ASSERT_TRUE(db.open());
    ASSERT_TRUE(db.insertAndWait(SignLabel{0, "a", "1"}));
    // Taken after the insert, so any connection the main thread uses is already counted.
    const QStringList namesBefore = QSqlDatabase::connectionNames();

    std::vector<std::thread> readers;
    std::atomic<int> seen{0};
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                if (db.findFirst<SignLabel>("labelid", "1")) ++seen;
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(seen, 40);
    // Equal names after the readers end show each thread's connection is removed when its thread
    // finishes.
    EXPECT_EQ(QSqlDatabase::connectionNames(), namesBefore);

    // A save made on a worker is visible to the main thread once written.
    std::thread writer([&] {
        EXPECT_TRUE(db.saveAndWait([](WriteContext& context) {
            return context.insert(SignLabel{0, "b", "2"}).has_value();
        }));
    });
    writer.join();
    EXPECT_TRUE(db.findFirst<SignLabel>("labelid", "2"));
}

TEST_F(DatabaseTest, CloseWritesEverySaveAlreadyAcceptedAndReopens) {
    {
        Database db(path_);
        ASSERT_TRUE(db.open());
        for (int i = 0; i < 300; ++i) {
            UserLog entry;
            // opttype cycles through 0 to 25, keeping each value within qint16.
            entry.opttype = static_cast<qint16>(i % 26);
            db.insert(entry);
        }
        // The 300 inserts were not awaited; the count after reopening shows close wrote them all
        // first.
        EXPECT_TRUE(db.close());
        EXPECT_FALSE(db.isOpen());
        bool ok = true;
        db.fetch<UserLog>(FetchRequest(), &ok);
        EXPECT_FALSE(ok);
        // The same object opens again (as the shared store is opened elsewhere by tests).
        ASSERT_TRUE(db.open());
        EXPECT_EQ(db.count<UserLog>(), 300);
        // Opening another path with the same object switches to that store, which starts empty.
        ASSERT_TRUE(db.open(dir_.filePath("second.db")));
        EXPECT_EQ(db.count<UserLog>(), 0);
    }
    Database reopened(path_);
    ASSERT_TRUE(reopened.open());
    EXPECT_EQ(reopened.count<UserLog>(), 300);
}

TEST_F(DatabaseTest, DeletesByRowIdAndConditionInOneSave) {
    Database db(path_);
    ASSERT_TRUE(db.open());
    QList<qint64> ids;
    for (int i = 0; i < 4; ++i) {
        DeviceLabel label;
        // Labels get log-0, log-1, log-0, log-1, so the condition below matches ids[1] and ids[3].
        label.logid = QStringLiteral("log-%1").arg(i % 2);
        ids.append(*db.insertAndWait(label));
    }
    EXPECT_TRUE(db.saveAndWait([&](WriteContext& context) {
        EXPECT_TRUE(context.remove<DeviceLabel>(ids[0]));
        // Removing a row that is already gone returns false without failing the save.
        EXPECT_FALSE(context.remove<DeviceLabel>(ids[0]));  // already gone: not a failure
        EXPECT_EQ(context.removeWhere<DeviceLabel>({{"logid", FetchCondition::Op::Equal, "log-1"}}),
                  2);
        // The save sees its own changes.
        return context.fetch<DeviceLabel>(FetchRequest()).size() == 1;
    }));
    const QList<DeviceLabel> left = db.fetchAll<DeviceLabel>();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().rowId, ids[2]);

    // Row ids of deleted rows are never handed out again.
    db.remove<DeviceLabel>(ids[2]);
    ASSERT_TRUE(db.flush());
    // With the table empty, a fresh id above the largest ever given shows ids are not reused.
    EXPECT_GT(*db.insertAndWait(DeviceLabel{}), ids[3]);
}

}  // namespace
