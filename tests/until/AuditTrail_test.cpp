#include "until/AuditTrail.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>

#include "controller/fda/ComplianceSettings.h"
#include "model/Database.h"
#include "model/Setting.h"
#include "until/AuditAnchor.h"
#include "until/ComplianceModeSwitch.h"
#include "until/Constants.h"
#include "until/MemorySecretStore.h"

namespace {

using Kind = AuditChain::Break::Kind;

// Runs statements on the store file through a connection of its own, as sqlite3 would.
void tamper(const QString& path, const std::function<void(QSqlQuery&)>& edit) {
    {
        QSqlDatabase outside = QSqlDatabase::addDatabase("QSQLITE", "tamper");
        outside.setDatabaseName(path);
        ASSERT_TRUE(outside.open());
        QSqlQuery query(outside);
        edit(query);
    }
    QSqlDatabase::removeDatabase("tamper");
}

void run(QSqlQuery& query, const QString& sql) {
    ASSERT_TRUE(query.exec(sql)) << sql.toStdString();
}

// Every entry's value computed again, in store order, under `key`, from `rows` as they now
// are in the file: what somebody who read the source would do after editing a row.
void rechain(QSqlQuery& query, const QList<UserLog>& rows, const QByteArray& key) {
    const QByteArray own = AuditChain::key();
    AuditChain::setKey(key);
    QString previous;
    for (const UserLog& row : rows) {
        previous = AuditChain::link(previous, row);
        query.prepare("UPDATE UserLog SET chain = ? WHERE rowid = ?");
        query.addBindValue(previous);
        query.addBindValue(row.rowId);
        ASSERT_TRUE(query.exec());
    }
    AuditChain::setKey(own);
}

// A real store file, a keyring in memory and the test's own settings; start() and stop() are
// what the program does at its start and end. begin() makes a trail of four entries with the
// mode switched on and a policy saved through the program.
class AuditTrailTest : public ::testing::Test {
  protected:
    void SetUp() override { begin("first"); }
    void TearDown() override { end(); }
    void begin(const QString& folder) {
        auto store = std::make_unique<MemorySecretStore>();
        keyring_ = store.get();
        SecretStore::setShared(std::move(store));
        QFile::remove(AuditAnchor::filePath());
        path_ = dir_.filePath(folder + "/database.db");
        QSettings().setValue("fda", true);
        start();
        ComplianceModeSwitch::switchOn();
        ASSERT_TRUE(ComplianceSettings::setSecurityPolicy({3, 5, 30}));
        for (int i = 1; i <= 4; ++i) Constants::addLog("tester", 7, 0, QString("entry %1").arg(i));
        settle();
    }
    void end() {
        Database::sharedInstance().close();
        AuditTrail::forget();
        SecretStore::setShared(nullptr);
        QFile::remove(AuditAnchor::filePath());
        QSettings settings;
        for (const char* key : {"fda", "trylogincount", "protecttime", "expiretime"})
            settings.remove(key);
    }
    // Every pending entry stored and the anchor moved on.
    void settle() {
        ASSERT_TRUE(Database::sharedInstance().flush());
        QCoreApplication::processEvents();
    }
    // As AppDelegate::applicationDidFinishLaunching.
    ComplianceModeSwitch::Finding start() {
        AuditTrail::forget();
        AuditTrail::prepare();
        EXPECT_TRUE(Database::sharedInstance().open(path_));
        const ComplianceModeSwitch::Finding finding = ComplianceModeSwitch::reconcile();
        AuditTrail::checkAtStart(Database::sharedInstance());
        ComplianceSettings::takePolicyOutOfSettingsFile();
        settle();
        return finding;
    }
    void stop() {
        settle();
        ASSERT_TRUE(Database::sharedInstance().close());
    }
    QList<UserLog> rows() { return Database::sharedInstance().fetchAll<UserLog>(); }
    // The red bar of the audit viewer: the fault now, else the finding kept.
    QString redBar() {
        const auto fault = AuditTrail::verify(Database::sharedInstance());
        return fault ? AuditTrail::describe(*fault) : AuditTrail::recordedFinding();
    }

    QTemporaryDir dir_;
    QString path_;
    MemorySecretStore* keyring_ = nullptr;
};

}  // namespace

// The program's own entries check, also across starts; the anchor is in the keyring.
TEST_F(AuditTrailTest, OwnEntriesCheckAcrossStarts) {
    EXPECT_EQ(AuditTrail::verify(Database::sharedInstance()), std::nullopt);
    stop();
    EXPECT_EQ(start(), ComplianceModeSwitch::Finding::None);
    EXPECT_EQ(AuditTrail::verify(Database::sharedInstance()), std::nullopt);
    EXPECT_TRUE(redBar().isEmpty());
    const auto anchor = AuditAnchor::decode(keyring_->entries().value("audit_anchor").toUtf8());
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->count, rows().size());
    EXPECT_EQ(anchor->head, rows().last().chain.value_or(""));
    EXPECT_TRUE(anchor->complianceMode);
    EXPECT_FALSE(QFile::exists(AuditAnchor::filePath()));

    // An entry whose anchor update never ran (the program ended first) is taken in at the end.
    Constants::addLog("tester", 8, 0, "last");
    ASSERT_TRUE(Database::sharedInstance().flush());
    AuditTrail::followTrail(Database::sharedInstance());
    const auto last = AuditAnchor::decode(keyring_->entries().value("audit_anchor").toUtf8());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->count, rows().size());
    EXPECT_EQ(last->head, rows().last().chain.value_or(""));
}

// Each attack is made on the closed store file with sqlite3's means and the settings file; the
// next start shows what the user then sees: the audit viewer's red bar naming the first bad
// entry, and the finding recorded in the trail itself (never repaired away).
TEST_F(AuditTrailTest, AttacksOnTheStoreFileAreFound) {
    const struct Attack {
        const char* name;
        std::function<void(QSqlQuery&, const QList<UserLog>&)> edit;
        std::function<void()> settingsEdit;
        std::optional<Kind> kind;  // the fault the viewer shows
        int position;              // its entry (1-based); for a cut the last one left
        const char* seen;          // in the red bar / the recorded finding
    } attacks[] = {
        {"rewrite a row",
         [](QSqlQuery& q, const QList<UserLog>& r) {
             run(q,
                 QString("UPDATE UserLog SET detail = 'forged' WHERE rowid = %1").arg(r[2].rowId));
         },
         {},
         Kind::Altered,
         3,
         "第3条记录"},
        {"null the chain",
         [](QSqlQuery& q, const QList<UserLog>&) { run(q, "UPDATE UserLog SET chain = NULL"); },
         {},
         Kind::Unchained,
         1,
         "没有校验值"},
        {"delete the newest rows",
         [](QSqlQuery& q, const QList<UserLog>& r) {
             run(q, QString("DELETE FROM UserLog WHERE rowid > %1").arg(r[2].rowId));
         },
         {},
         Kind::CutOff,
         3,
         "自第3条之后被删除"},
        {"re-chain with the published algorithm and a guessed key",
         [](QSqlQuery& q, const QList<UserLog>& r) {
             run(q,
                 QString("UPDATE UserLog SET detail = 'forged' WHERE rowid = %1").arg(r[2].rowId));
             QList<UserLog> forged = r;
             forged[2].detail = QStringLiteral("forged");
             rechain(q, forged, QByteArray("guessed"));
         },
         {},
         Kind::Altered,
         1,
         "重新计算"},
        {"insert a forged row",
         [](QSqlQuery& q, const QList<UserLog>& r) {
             run(q, QString("INSERT INTO UserLog (username, detail, chain) VALUES ('x', 'y', '%1')")
                        .arg(r.last().chain.value_or("")));
         },
         {},
         Kind::Altered,
         0,
         "的校验值不符"},
        {"rewrite a row and have the layout upgrade seal it again",
         [](QSqlQuery& q, const QList<UserLog>& r) {
             run(q,
                 QString("UPDATE UserLog SET detail = 'forged' WHERE rowid = %1").arg(r[2].rowId));
             run(q, "UPDATE UserLog SET chain = NULL");
             run(q, "PRAGMA user_version = 1");
         },
         {},
         Kind::CutOff,
         0,
         "被替换或重新封存"},
        {"flip the mode in both places",
         [](QSqlQuery& q, const QList<UserLog>&) {
             run(q, "UPDATE Setting SET value = 'false' WHERE name = 'fda'");
         },
         [] { QSettings().remove("fda"); }, std::nullopt, 0, "合规模式在程序外被关闭"},
        {"flip the mode in both places and remove the anchor",
         [](QSqlQuery& q, const QList<UserLog>&) {
             run(q, "UPDATE Setting SET value = 'false' WHERE name = 'fda'");
         },
         [] {
             QSettings().remove("fda");
             SecretStore::shared().remove("audit_anchor");
         },
         Kind::Altered, 1, "第1条记录"},
        {"edit the policy file",
         {},
         [] {
             QSettings settings;
             settings.setValue("protecttime", 0);
             settings.setValue("trylogincount", 1000);
         },
         std::nullopt,
         0,
         "是在程序外写入的,已忽略"},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        end();
        begin(QString::fromLatin1(attack.name).replace(' ', '-'));
        const QList<UserLog> before = rows();
        stop();
        if (attack.edit) tamper(path_, [&](QSqlQuery& q) { attack.edit(q, before); });
        if (attack.settingsEdit) attack.settingsEdit();

        const ComplianceModeSwitch::Finding mode = start();
        const QString bar = redBar();
        const std::optional<AuditChain::Break> fault =
            AuditTrail::verify(Database::sharedInstance());
        if (attack.kind) {
            // The viewer shows the fault and names its entry ...
            ASSERT_TRUE(fault || !AuditTrail::recordedFinding().isEmpty());
            if (fault) {
                EXPECT_EQ(fault->kind, *attack.kind);
                if (attack.position > 0) {
                    EXPECT_EQ(fault->position, attack.position);
                }
            }
            EXPECT_TRUE(bar.contains(QString::fromUtf8(attack.seen))) << bar.toStdString();
        } else {
            EXPECT_EQ(fault, std::nullopt) << bar.toStdString();
        }
        // ... and the trail records the finding, as its newest entry (or the one before the
        // mode's own when both were found).
        bool recorded = false;
        for (const UserLog& row : rows())
            recorded = recorded || row.detail.value_or("").contains(QString::fromUtf8(attack.seen));
        EXPECT_TRUE(recorded);
        EXPECT_TRUE(Constants::isComplianceMode());
        if (QString(attack.name).startsWith("flip the mode")) {
            EXPECT_EQ(mode, ComplianceModeSwitch::Finding::SwitchedOffOutside);
            EXPECT_EQ(ComplianceModeSwitch::storedMode(), std::optional<bool>(true));
        }
        if (QString(attack.name) == "edit the policy file") {
            const SecurityPolicy policy = ComplianceSettings::securityPolicy();
            EXPECT_EQ(policy.protecttime, 5);
            EXPECT_EQ(policy.trylogincount, 3);
            EXPECT_FALSE(QSettings().contains("protecttime"));
        }
        // A second start records nothing new and the fault stays.
        const qint64 afterFirst = rows().size();
        stop();
        start();
        EXPECT_EQ(rows().size(), afterFirst);
        EXPECT_EQ(redBar(), bar);
    }
}

// A trail from before the keyed chain (layout 1, values of the unkeyed chain or none) is sealed
// by the upgrade, once, with an entry saying so; the upgrade's first start then anchors it.
TEST_F(AuditTrailTest, UpgradeSealsAnOldTrailOnce) {
    const qint64 count = rows().size();
    stop();
    tamper(path_, [](QSqlQuery& q) {
        run(q, "UPDATE UserLog SET chain = NULL");
        run(q, "PRAGMA user_version = 1");
    });
    // The first start of this version: nothing kept outside the store yet.
    keyring_->remove("audit_anchor");
    EXPECT_EQ(start(), ComplianceModeSwitch::Finding::None);
    EXPECT_EQ(AuditTrail::verify(Database::sharedInstance()), std::nullopt);
    EXPECT_TRUE(redBar().isEmpty());
    const QList<UserLog> sealed = rows();
    ASSERT_EQ(sealed.size(), count + 1);
    EXPECT_TRUE(sealed.last().detail.value_or("").contains(
        QString::fromUtf8("此前的%1条记录已封存").arg(count)));
    EXPECT_TRUE(sealed.last().detail.value_or("").contains(QString::fromUtf8("第1条起")));
    stop();
    start();
    EXPECT_EQ(rows().size(), count + 1);
    EXPECT_TRUE(redBar().isEmpty());
}
