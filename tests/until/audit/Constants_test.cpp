/*
 * Tests the audit log singleton: its table of operation types and their translations, the per-run
 * login id, and addLog, which stores entries only while the "fda" setting reads as true. The
 * fixture gives each test a fresh database in its own temporary folder and clears the setting and
 * the current user both before and after. Each test therefore starts outside compliance mode with
 * no user signed in. Entries are read back only through storedEntries, which flushes the writer
 * first.
 */
#include "until/audit/Constants.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <thread>
#include <vector>

#include "base/LocalizedStringManager.h"
#include "base/StringHelper.h"
#include "model/Database.h"
#include "model/UserLog.h"

namespace {

// The audit operation types in their stored order (opttype = position).
const QStringList kOperationNames{
    "所有操作", "系统事件",     "新增用户",     "编辑用户",     "锁定用户",       "解锁用户",
    "修改密码", "登录",         "登出",         "新增签注",     "编辑签注",       "修改用户签注",
    "删除签注", "修改用户权限", "修改安全策略", "修改系统设置", "配置记录仪参数", "读取数据",
    "保存数据", "签名数据",     "导入数据",     "删除记录",     "校准",           "修改安全邮箱",
    "快速重置", "导出数据"};

class ConstantsTest : public ::testing::Test {
  protected:
    // The setting and the user are reset before the database opens, so nothing left over from an
    // earlier test can be logged into the new file.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings().remove("fda");
        Constants::getInstance().setCurrentUser(std::nullopt);
        ASSERT_TRUE(Database::sharedInstance().open(dir_.filePath("database.db")));
    }
    void TearDown() override {
        Database::sharedInstance().close();
        QSettings().remove("fda");
        Constants::getInstance().setCurrentUser(std::nullopt);
    }
    static QList<UserLog> storedEntries() {
        // The flush makes writes still queued behind the database writer count in the fetch.
        // EXPECT is used instead of ASSERT because gtest allows ASSERT only in functions returning
        // void.
        EXPECT_TRUE(Database::sharedInstance().flush());
        return Database::sharedInstance().fetchAll<UserLog>();
    }
    // Turning the mode off removes the key rather than writing false. The test at 91 shows that an
    // explicit false also reads as off.
    static void complianceMode(bool on) {
        if (on) {
            QSettings().setValue("fda", true);
        } else {
            QSettings().remove("fda");
        }
    }

    QTemporaryDir dir_;
};

TEST_F(ConstantsTest, OperationTableHasTwentySixTranslatedEntriesByPosition) {
    const QList<UserLogOperation>& operations = Constants::getInstance().userLogOpt();
    ASSERT_EQ(operations.size(), 26);
    // Position i must carry value i, so an operation's stored opttype is its index in
    // kOperationNames.
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(operations[i].value, i);
        EXPECT_EQ(operations[i].name, localizedString(kOperationNames[i])) << i;
    }
    EXPECT_EQ(operations[17].name, localizedString("读取数据"));
    // Every interface language's table names every operation.
    for (const QString& language : QStringList{"en", "es", "es-419", "pt-BR", "pt-PT"}) {
        const LocalizedStringManager manager(language);
        for (const QString& name : kOperationNames) {
            EXPECT_NE(manager.localizedString(name), name)
                << language.toStdString() << " lacks " << name.toStdString();
        }
    }
    EXPECT_EQ(LocalizedStringManager("en").localizedString("读取数据"), "Read data");
}

TEST_F(ConstantsTest, LoginIdIsOneUpperCaseUuidPerRun) {
    const QString id = Constants::getInstance().loginid();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    // A second call returns the same string, so the id is fixed for the life of the process.
    EXPECT_EQ(Constants::getInstance().loginid(), id);
}

TEST_F(ConstantsTest, NothingIsRecordedOutsideComplianceMode) {
    SystemUser user;
    user.username = "alice";
    Constants::getInstance().setCurrentUser(user);
    // Both addLog overloads and both settings that mean "off" are tried: a missing key, and false
    // written at 91.
    Constants::addLog(17, 1, "read");
    Constants::addLog("System", 7, 0, "login");
    QSettings().setValue("fda", false);  // never written so by the program, but reads as NO
    Constants::addLog(18, 1, "saved");
    EXPECT_TRUE(storedEntries().isEmpty());
    // Nothing was held back for later either.
    complianceMode(true);
    EXPECT_TRUE(storedEntries().isEmpty());
}

TEST_F(ConstantsTest, EntriesAreStoredInCallOrderWithTheTimeOfTheCall) {
    complianceMode(true);
    SystemUser user;
    user.username = "alice";
    Constants::getInstance().setCurrentUser(user);

    // The writer is busy with a slow save while the entries are made: each entry must carry
    // the moment it was made, not the moment it was written.
    Database::sharedInstance().save([](WriteContext&) {
        // This save keeps the writer busy for 300 ms while the three entries are queued. Their
        // times must still fall between before and after, which are taken around the calls and not
        // around the write.
        QThread::msleep(300);
        return true;
    });
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Constants::addLog(17, 1, QStringLiteral("A1234567读取数据"));
    Constants::addLog("System", 7, 0, "System login");
    // The user is cleared between calls, so the third entry's empty username shows the user is
    // read at the moment of the call. The second entry passes "System" explicitly.
    Constants::getInstance().setCurrentUser(std::nullopt);
    Constants::addLog(21, 1, QStringLiteral("删除了2个数据"));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QList<UserLog> entries = storedEntries();
    ASSERT_EQ(entries.size(), 3);
    struct Expected {
        std::optional<QString> username;
        int opttype;
        int type;
        QString detail;
    };
    const QList<Expected> expected{{"alice", 17, 1, QStringLiteral("A1234567读取数据")},
                                   {"System", 7, 0, "System login"},
                                   {std::nullopt, 21, 1, QStringLiteral("删除了2个数据")}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].username, expected[i].username);
        EXPECT_EQ(entries[i].opttype, expected[i].opttype);
        EXPECT_EQ(entries[i].type, expected[i].type);
        EXPECT_EQ(entries[i].detail, expected[i].detail);
        EXPECT_EQ(entries[i].loginid, Constants::getInstance().loginid());
        EXPECT_FALSE(entries[i].logid);
        EXPECT_FALSE(entries[i].opt);
        ASSERT_TRUE(entries[i].createTime);
        EXPECT_GE(*entries[i].createTime, before);
        EXPECT_LE(*entries[i].createTime, after);
    }
    // The reports' query: this run's entries, newest first.
    const QList<UserLog> report = Database::sharedInstance().fetchWhere<UserLog>(
        "loginid", Constants::getInstance().loginid(), "createTime", false);
    ASSERT_EQ(report.size(), 3);
    EXPECT_EQ(report.first().opttype, 21);
}

TEST_F(ConstantsTest, EntriesFromSeveralThreadsKeepTheirOrderAndTimes) {
    complianceMode(true);
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // The username encodes the thread and the detail encodes the per-thread counter,
                // so the check below can tell the entries apart.
                Constants::addLog(QStringLiteral("worker%1").arg(t), 17, 1, QString::number(i));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    const QList<UserLog> entries = storedEntries();
    ASSERT_EQ(entries.size(), kThreads * kEach);
    std::vector<int> next(kThreads, 0);
    for (int row = 0; row < entries.size(); ++row) {
        const UserLog& entry = entries[row];
        // mid(6) drops the six letters "worker", so "worker3" gives 3. next[] then requires thread
        // 3's details to appear as 0, 1, 2, … in row order.
        const int thread = entry.username->mid(6).toInt();
        EXPECT_EQ(entry.detail->toInt(), next[thread]++) << "row " << row;
        if (row > 0) {
            // Rows from different threads interleave, yet createTime never decreases, so storage
            // order follows the time of each call.
            EXPECT_LE(*entries[row - 1].createTime, *entry.createTime) << "row " << row;
        }
    }
}

}  // namespace
