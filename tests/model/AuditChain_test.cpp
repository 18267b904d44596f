#include "model/AuditChain.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "model/Database.h"
#include "model/Setting.h"
#include "until/ComplianceModeSwitch.h"
#include "until/Constants.h"

namespace {

// Runs one statement on the store file through a connection of its own, as sqlite3 would.
void tamper(const QString& path, const QString& sql) {
    {
        QSqlDatabase outside = QSqlDatabase::addDatabase("QSQLITE", "tamper");
        outside.setDatabaseName(path);
        ASSERT_TRUE(outside.open());
        QSqlQuery query(outside);
        ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
    }
    QSqlDatabase::removeDatabase("tamper");
}

class AuditChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.filePath("database.db");
        ASSERT_TRUE(Database::sharedInstance().open(path_));
        QSettings().setValue("fda", true);
    }
    void TearDown() override {
        Database::sharedInstance().close();
        QSettings().remove("fda");
    }
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace

// Entries written by the program chain; rewriting, deleting or inserting a row in the middle
// is found at that row (or the one after a deleted one).
TEST_F(AuditChainTest, ChangesInTheMiddleBreakTheChain) {
    for (int i = 1; i <= 4; ++i) Constants::addLog("tester", 7, 0, QString("entry %1").arg(i));
    Database& db = Database::sharedInstance();
    ASSERT_TRUE(db.flush());
    const QList<UserLog> rows = db.fetchAll<UserLog>();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(AuditChain::verify(db), std::nullopt);

    // Each case: the statement (with %1 the row id of the row at `at`) and the position whose
    // row is reported.
    const struct {
        const char* name;
        const char* sql;
        int at;
        int breakAt;
    } cases[] = {
        {"detail rewritten", "UPDATE UserLog SET detail = 'x' WHERE rowid = %1", 1, 1},
        {"row deleted", "DELETE FROM UserLog WHERE rowid = %1", 1, 2},
        {"user name changed", "UPDATE UserLog SET username = 'other' WHERE rowid = %1", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<UserLog> current = db.fetchAll<UserLog>();
        ASSERT_EQ(current.size(), 4);
        const qint64 expected = current[c.breakAt].rowId;
        ASSERT_TRUE(db.close());
        tamper(path_, QString::fromLatin1(c.sql).arg(current[c.at].rowId));
        ASSERT_TRUE(db.open(path_));
        EXPECT_EQ(AuditChain::verify(db), std::optional<qint64>(expected));
        // Restore the four rows as written, for the next case.
        ASSERT_TRUE(db.saveAndWait([&rows](WriteContext& context) {
            context.removeWhere<UserLog>({});
            for (const UserLog& row : rows) {
                if (!context.insert(row)) return false;
            }
            return true;
        }));
        ASSERT_EQ(AuditChain::verify(db), std::nullopt);
    }
}

// A trail from before the chain is sealed at the first start, and only then: clearing the
// value of a row later does not get it sealed again.
TEST_F(AuditChainTest, OldRowsAreSealedOnce) {
    Database& db = Database::sharedInstance();
    for (const char* detail : {"old 1", "old 2"}) {
        UserLog old;
        old.detail = QString::fromLatin1(detail);
        old.username = QStringLiteral("admin01");
        ASSERT_TRUE(db.insertAndWait(old));
    }
    EXPECT_TRUE(AuditChain::verify(db).has_value());
    ASSERT_TRUE(AuditChain::sealUnchained(db));
    EXPECT_EQ(AuditChain::verify(db), std::nullopt);
    Constants::addLog("tester", 7, 0, "new");
    ASSERT_TRUE(db.flush());
    EXPECT_EQ(AuditChain::verify(db), std::nullopt);

    const qint64 first = db.fetchAll<UserLog>().first().rowId;
    ASSERT_TRUE(db.close());
    tamper(path_,
           QString("UPDATE UserLog SET chain = NULL, detail = 'y' WHERE rowid = %1").arg(first));
    ASSERT_TRUE(db.open(path_));
    ASSERT_TRUE(AuditChain::sealUnchained(db));
    EXPECT_EQ(AuditChain::verify(db), std::optional<qint64>(first));
}

// The mode kept in the database wins over the settings file; the disagreement is recorded.
TEST_F(AuditChainTest, ComplianceModeSwitchedOffInTheFileIsRestored) {
    ComplianceModeSwitch::reconcile();  // a store without the mode adopts the file's
    EXPECT_EQ(ComplianceModeSwitch::storedMode(), std::optional<bool>(true));
    QSettings().remove("fda");
    ComplianceModeSwitch::reconcile();
    EXPECT_TRUE(Constants::isComplianceMode());
    Database& db = Database::sharedInstance();
    ASSERT_TRUE(db.flush());
    const QList<UserLog> rows = db.fetchAll<UserLog>();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.last().opttype, 15);
    EXPECT_EQ(rows.last().username.value_or(""), "System");
    EXPECT_EQ(AuditChain::verify(db), std::nullopt);
}
