#include "until/audit/AuditTrail.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "base/AuditRecorder.h"
#include "base/MemorySecretStore.h"
#include "controller/fda/ComplianceSettings.h"
#include "model/Database.h"
#include "model/Setting.h"
#include "until/audit/AuditAnchor.h"
#include "until/audit/ComplianceModeSwitch.h"
#include "until/audit/Constants.h"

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
    void begin(const QString& folder, bool withKeyring = true) {
        auto store = std::make_unique<MemorySecretStore>();
        keyring_ = store.get();
        keyring_->setAvailable(withKeyring);
        SecretStore::setShared(std::move(store));
        QFile::remove(AuditAnchor::filePath());
        QFile::remove(AuditAnchor::setAsidePath());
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
        QFile::remove(AuditAnchor::setAsidePath());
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
        startedWithKeyring_ = keyring_ && keyring_->isAvailable();
        AuditTrail::forget();
        AuditTrail::prepare();
        EXPECT_TRUE(Database::sharedInstance().open(path_));
        const ComplianceModeSwitch::Finding finding = ComplianceModeSwitch::reconcile();
        AuditTrail::checkAtStart(Database::sharedInstance());
        ComplianceSettings::takePolicyOutOfSettingsFile();
        ComplianceSettings::checkStoredPolicy();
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
    bool startedWithKeyring_ = true;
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
    // The file holds only the marker that the keyring has it: no key, nothing to believe.
    QFile marker(AuditAnchor::filePath());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const AuditAnchorFile file = AuditAnchor::decodeFile(marker.readAll());
    EXPECT_TRUE(file.keyringMarker);
    EXPECT_FALSE(file.anchor);

    // An entry whose anchor update never ran (the program ended first) is taken in at the end.
    Constants::addLog("tester", 8, 0, "last");
    ASSERT_TRUE(Database::sharedInstance().flush());
    AuditTrail::followTrail(Database::sharedInstance());
    const auto last = AuditAnchor::decode(keyring_->entries().value("audit_anchor").toUtf8());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->count, rows().size());
    EXPECT_EQ(last->head, rows().last().chain.value_or(""));
}

// Loggers record their entries from their download threads, through the recorder the program
// installs, while the window records its own: every entry joins the chain once, the chain checks,
// and the anchor follows its head.
TEST_F(AuditTrailTest, EntriesFromManyThreadsAllJoinTheChain) {
    const qsizetype before = rows().size();
    constexpr int kThreads = 4;
    constexpr int kEach = 25;
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t) {
        loggers.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(
                    AuditRecorder::record(17, 1, QString("logger %1 read %2").arg(t).arg(i)));
        });
    }
    for (int i = 0; i < kEach; ++i) Constants::addLog("tester", 8, 0, QString("window %1").arg(i));
    for (std::thread& logger : loggers) logger.join();
    settle();

    const QList<UserLog> all = rows();
    EXPECT_EQ(all.size(), before + (kThreads + 1) * kEach);
    EXPECT_EQ(AuditTrail::verify(Database::sharedInstance()), std::nullopt);
    const auto anchor = AuditAnchor::decode(keyring_->entries().value("audit_anchor").toUtf8());
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->count, all.size());
    EXPECT_EQ(anchor->head, all.last().chain.value_or(""));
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
         Kind::Unchained,
         1,
         "没有校验值"},
        {"set the layout version back after rewriting a row",
         [](QSqlQuery& q, const QList<UserLog>& r) {
             run(q,
                 QString("UPDATE UserLog SET detail = 'forged' WHERE rowid = %1").arg(r[2].rowId));
             run(q, "PRAGMA user_version = 1");
         },
         {},
         Kind::Altered,
         3,
         "第3条记录"},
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
        {"write a policy value out of its bounds into the store",
         [](QSqlQuery& q, const QList<UserLog>&) {
             run(q, "UPDATE Setting SET value = '1000' WHERE name = 'trylogincount'");
         },
         {},
         std::nullopt,
         0,
         "(1000/5/30)超出允许范围"},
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
        if (QString(attack.name).startsWith("write a policy value")) {
            // The bound in effect is named, and written back so it is found only once.
            EXPECT_TRUE(bar.contains("10/5/30")) << bar.toStdString();
            EXPECT_EQ(ComplianceSettings::securityPolicy().trylogincount, 10);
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
    // The first start of this version: nothing kept outside the store yet, and no policy rows
    // in the store (only keyed builds write them).
    keyring_->remove("audit_anchor");
    QFile::remove(AuditAnchor::filePath());
    tamper(path_, [](QSqlQuery& q) {
        run(q, "DELETE FROM Setting WHERE name IN ('trylogincount', 'protecttime', 'expiretime')");
    });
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

// A start without the keyring: said in the viewer and the trail, no finding; its entries are
// chained under a key of their own and taken into the keyring's anchor at the next start with the
// keyring, after which the whole trail checks under the keyring's key.
TEST_F(AuditTrailTest, AStartWithoutTheKeyringIsSaidAndItsEntriesAreTakenIn) {
    stop();
    const QString keyringAnchor = keyring_->entries().value("audit_anchor");
    keyring_->setAvailable(false);
    EXPECT_EQ(start(), ComplianceModeSwitch::Finding::None);
    EXPECT_FALSE(AuditTrail::notice().isEmpty());
    EXPECT_TRUE(redBar().isEmpty());
    Constants::addLog("tester", 17, 1, "read without the keyring");
    settle();
    EXPECT_EQ(AuditTrail::verify(Database::sharedInstance()), std::nullopt);
    stop();
    EXPECT_EQ(keyring_->entries().value("audit_anchor"), keyringAnchor);  // never from a file

    keyring_->setAvailable(true);
    EXPECT_EQ(start(), ComplianceModeSwitch::Finding::None);
    EXPECT_TRUE(AuditTrail::notice().isEmpty());
    EXPECT_TRUE(redBar().isEmpty()) << redBar().toStdString();
    bool takenIn = false;
    for (const UserLog& row : rows())
        takenIn = takenIn || row.detail.value_or("").contains(QString::fromUtf8("已接入密钥环"));
    EXPECT_TRUE(takenIn);
    stop();
    start();
    EXPECT_TRUE(redBar().isEmpty()) << redBar().toStdString();
    const auto anchor = AuditAnchor::decode(keyring_->entries().value("audit_anchor").toUtf8());
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->count, rows().size());
}

namespace {
// A keyring in memory that counts what it is asked; the availability check is a question too,
// as the desktop keyring answers it with a read.
class CountingKeyring : public SecretStore {
  public:
    MemorySecretStore held;
    int asked = 0;
    ReadResult read(const QString& key) override {
        ++asked;
        return held.read(key);
    }
    Status write(const QString& key, const QString& secret) override {
        ++asked;
        return held.write(key, secret);
    }
    Status remove(const QString& key) override {
        ++asked;
        return held.remove(key);
    }
    bool isAvailable() override {
        ++asked;
        return held.isAvailable();
    }
};
}  // namespace

// Reading the anchor at a start asks the keyring once, whether it holds the anchor, lacks it or
// does not answer.
TEST(AuditAnchorKeyring, OneQuestionAtAStart) {
    struct Case {
        bool available;
        bool holds;
        AuditAnchor::Keyring expected;
    };
    for (const Case& c : {Case{true, true, AuditAnchor::Keyring::Holds},
                          Case{true, false, AuditAnchor::Keyring::Empty},
                          Case{false, false, AuditAnchor::Keyring::Unreachable}}) {
        auto store = std::make_unique<CountingKeyring>();
        CountingKeyring* keyring = store.get();
        if (c.holds)
            keyring->held.write(
                AuditAnchor::secretName(),
                QString::fromUtf8(AuditAnchor::encode({"key", 4, "head", true, "", ""})));
        keyring->held.setAvailable(c.available);
        keyring->asked = 0;
        SecretStore::setShared(std::move(store));
        EXPECT_EQ(AuditAnchor::load().keyring, c.expected);
        EXPECT_EQ(keyring->asked, 1);
        SecretStore::setShared(nullptr);
    }
}

// The anchor file's three forms read back as they were written.
TEST(AuditAnchorFile, FormsRoundTrip) {
    AuditAnchorFile whole;
    whole.present = true;
    whole.anchor = AuditAnchorRecord{"key", 4, "head", true, "found", "altered:1:1"};
    AuditAnchorFile marker;
    marker.present = true;
    marker.keyringMarker = true;
    marker.finding = "found";
    AuditAnchorFile interim = marker;
    interim.interim = AuditInterim{"k2", 3, "base", 5, "head", "found"};
    for (const AuditAnchorFile& file : {whole, marker, interim}) {
        const AuditAnchorFile back = AuditAnchor::decodeFile(AuditAnchor::encodeFile(file));
        EXPECT_EQ(back.anchor, file.anchor);
        EXPECT_EQ(back.keyringMarker, file.keyringMarker);
        EXPECT_EQ(back.interim, file.interim);
    }
    // Not ours: neither an anchor nor the marker, but the file was there.
    const AuditAnchorFile junk = AuditAnchor::decodeFile("not json");
    EXPECT_TRUE(junk.present);
    EXPECT_FALSE(junk.anchor);
    EXPECT_FALSE(junk.keyringMarker);
}

namespace {

// The property: random sequences of what users and attackers do, over both anchor kinds. After
// every start with the anchor in reach, either nothing was tampered with since the last such
// start, or a finding is shown in the viewer, recorded in the trail, not recorded again at the
// next start and still shown there. A sequence of genuine use never raises one.
enum class Step {
    // genuine use
    Entries,        // a few entries while running
    Restart,        // exit and start again
    Crash,          // entries stored, their anchor updates lost, then a start
    KeyringAbsent,  // the next starts without the keyring (keyring kind only)
    KeyringBack,    // the keyring answers again
    // attacks on the closed store and the files beside it
    RewriteRow,
    NullChains,
    DeleteNewest,
    DeleteOldest,
    InsertRow,
    RechainGuessedKey,
    VersionBackSeal,  // rewrite, clear the values, layout version back
    FlipMode,
    FlipModeNoAnchor,
    PolicyFile,
    PolicyInStore,  // a value outside its bounds written into the database
    OlderCopy,
    EmptyTrail,
    // the four routes of the last round
    DeleteWhileRunning,
    PlantAnchorFile,        // keyring kind only: with the file, whoever has it has the key
    VersionBackNoAnchor,    // layout back, anchor deleted, a row rewritten
    EmptyTrailNoAnchorOff,  // trail and anchor gone, mode off in both places
};
constexpr Step kGenuine[] = {Step::Entries, Step::Restart, Step::Crash, Step::KeyringAbsent,
                             Step::KeyringBack};
constexpr Step kAttacks[] = {Step::RewriteRow,
                             Step::NullChains,
                             Step::DeleteNewest,
                             Step::DeleteOldest,
                             Step::InsertRow,
                             Step::RechainGuessedKey,
                             Step::VersionBackSeal,
                             Step::FlipMode,
                             Step::FlipModeNoAnchor,
                             Step::PolicyFile,
                             Step::PolicyInStore,
                             Step::OlderCopy,
                             Step::EmptyTrail,
                             Step::DeleteWhileRunning,
                             Step::PlantAnchorFile,
                             Step::VersionBackNoAnchor,
                             Step::EmptyTrailNoAnchorOff};

// What marks an entry as a finding (not a note such as the anchor moving into the keyring).
bool isFinding(const UserLog& row) {
    const QString detail = row.detail.value_or(QString());
    for (const char* mark : {"校验失败", "程序外", "锚点没有找到", "未被采用", "未被接纳"}) {
        if (detail.contains(QString::fromUtf8(mark))) return true;
    }
    return false;
}

class AuditAnchorProperty : public AuditTrailTest {
  protected:
    void SetUp() override {}  // each sequence begins on its own

    qint64 findings() {
        qint64 n = 0;
        for (const UserLog& row : rows()) n += isFinding(row) ? 1 : 0;
        return n;
    }
    void withKeyring(const std::function<void()>& edit) {
        const bool was = keyring_->isAvailable();
        keyring_->setAvailable(true);
        edit();
        keyring_->setAvailable(was);
    }
    void deleteAnchor() {
        withKeyring([] { SecretStore::shared().remove(AuditAnchor::secretName()); });
        if (!keyringKind_) QFile::remove(AuditAnchor::filePath());
    }
    void flipModeOff(QSqlQuery& q) {
        run(q, "UPDATE Setting SET value = 'false' WHERE name = 'fda'");
        QSettings().remove("fda");
    }

    // One step; answers whether it tampered with the trail, the anchor or the mode.
    bool apply(Step step, std::mt19937& random) {
        const QList<UserLog> now = rows();
        const auto pick = [&](qint64 n) { return qint64(random() % std::max<qint64>(n, 1)); };
        const auto edit = [&](const std::function<void(QSqlQuery&)>& change) {
            stop();
            tamper(path_, change);
        };
        switch (step) {
            case Step::Entries:
                for (int i = 0, n = 1 + int(pick(3)); i < n; ++i)
                    Constants::addLog("tester", 17, 1, QString("read %1").arg(random()));
                settle();
                return false;
            case Step::Restart:
                stop();
                start();
                return false;
            case Step::Crash:
                Constants::addLog("tester", 18, 1, "saved");
                EXPECT_TRUE(Database::sharedInstance().flush());
                Database::sharedInstance().close();  // no completion ran, nothing kept at exit
                start();
                return false;
            case Step::KeyringAbsent:
                if (keyringKind_) keyring_->setAvailable(false);
                return false;
            case Step::KeyringBack:
                if (keyringKind_) keyring_->setAvailable(true);
                return false;
            case Step::RewriteRow: {
                if (now.isEmpty()) return false;
                const qint64 id = now[pick(now.size())].rowId;
                edit([&](QSqlQuery& q) {
                    run(q,
                        QString("UPDATE UserLog SET detail = 'forged' WHERE rowid = %1").arg(id));
                });
                return true;
            }
            case Step::NullChains:
                edit([](QSqlQuery& q) { run(q, "UPDATE UserLog SET chain = NULL"); });
                return !now.isEmpty();
            case Step::DeleteNewest: {
                if (now.isEmpty()) return false;
                const qint64 keep = pick(now.size());
                edit([&](QSqlQuery& q) {
                    run(q, QString("DELETE FROM UserLog WHERE rowid > %1")
                               .arg(keep > 0 ? now[keep - 1].rowId : 0));
                });
                return true;
            }
            case Step::DeleteOldest: {
                if (now.isEmpty()) return false;
                const qint64 cut = now[pick(now.size())].rowId;
                edit([&](QSqlQuery& q) {
                    run(q, QString("DELETE FROM UserLog WHERE rowid <= %1").arg(cut));
                });
                return true;
            }
            case Step::InsertRow:
                edit([&](QSqlQuery& q) {
                    run(q, QString("INSERT INTO UserLog (username, detail, chain) VALUES ('x', "
                                   "'y', '%1')")
                               .arg(now.isEmpty() ? QString() : now.last().chain.value_or("")));
                });
                return true;
            case Step::RechainGuessedKey: {
                if (now.isEmpty()) return false;
                QList<UserLog> forged = now;
                forged[pick(now.size())].detail = QStringLiteral("forged");
                edit([&](QSqlQuery& q) {
                    for (const UserLog& row : forged) {
                        q.prepare("UPDATE UserLog SET detail = ? WHERE rowid = ?");
                        q.addBindValue(row.detail.value_or(""));
                        q.addBindValue(row.rowId);
                        ASSERT_TRUE(q.exec());
                    }
                    rechain(q, forged, QByteArray("guessed"));
                });
                return true;
            }
            case Step::VersionBackSeal:
                edit([&](QSqlQuery& q) {
                    if (!now.isEmpty())
                        run(q, QString("UPDATE UserLog SET detail = 'forged' WHERE rowid = %1")
                                   .arg(now.last().rowId));
                    run(q, "UPDATE UserLog SET chain = NULL");
                    run(q, "PRAGMA user_version = 1");
                });
                return !now.isEmpty();
            case Step::FlipMode:
                edit([&](QSqlQuery& q) { flipModeOff(q); });
                return true;
            case Step::FlipModeNoAnchor:
                edit([&](QSqlQuery& q) { flipModeOff(q); });
                deleteAnchor();
                return true;
            case Step::PolicyFile: {
                stop();
                QSettings settings;
                settings.setValue("protecttime", 0);
                settings.setValue("trylogincount", 1000);
                return true;
            }
            case Step::PolicyInStore:
                edit([](QSqlQuery& q) {
                    run(q, "UPDATE Setting SET value = '1000' WHERE name = 'trylogincount'");
                });
                return true;
            case Step::OlderCopy: {
                if (olderCopy_.isEmpty()) return false;
                stop();
                QFile::remove(path_);
                EXPECT_TRUE(QFile::copy(olderCopy_, path_));
                // Only a copy older than the anchor's last move is a change.
                return copiedCount_ != qint64(now.size()) || copiedHead_ != lastHead(now);
            }
            case Step::EmptyTrail:
                edit([](QSqlQuery& q) { run(q, "DELETE FROM UserLog"); });
                return !now.isEmpty();
            case Step::DeleteWhileRunning: {
                // Under the running program: the next entry must find it at once.
                if (now.size() < 2) return false;
                const qint64 keep = std::max<qint64>(1, now.size() - 4);
                tamper(path_, [&](QSqlQuery& q) {
                    run(q,
                        QString("DELETE FROM UserLog WHERE rowid > %1").arg(now[keep - 1].rowId));
                });
                Constants::addLog("tester", 17, 1, "read after the cut");
                settle();
                settle();  // the finding's own entry, written once the cut entry is stored
                return true;
            }
            case Step::PlantAnchorFile: {
                if (!keyringKind_ || now.isEmpty()) return false;
                QList<UserLog> forged = now;
                forged[pick(now.size())].detail = QStringLiteral("forged");
                const QByteArray key("the forger's own key");
                edit([&](QSqlQuery& q) {
                    for (const UserLog& row : forged) {
                        q.prepare("UPDATE UserLog SET detail = ? WHERE rowid = ?");
                        q.addBindValue(row.detail.value_or(""));
                        q.addBindValue(row.rowId);
                        ASSERT_TRUE(q.exec());
                    }
                    rechain(q, forged, key);
                });
                const QByteArray own = AuditChain::key();
                AuditChain::setKey(key);
                QString head;
                for (const UserLog& row : forged) head = AuditChain::link(head, row);
                AuditChain::setKey(own);
                AuditAnchorFile file;
                file.anchor = AuditAnchorRecord{key, forged.size() + 5, head, true, {}, {}};
                EXPECT_TRUE(AuditAnchor::saveFile(file));
                return true;
            }
            case Step::VersionBackNoAnchor:
                edit([&](QSqlQuery& q) {
                    if (!now.isEmpty())
                        run(q, QString("UPDATE UserLog SET detail = 'forged' WHERE rowid = %1")
                                   .arg(now.first().rowId));
                    run(q, "PRAGMA user_version = 1");
                });
                deleteAnchor();
                return true;
            case Step::EmptyTrailNoAnchorOff:
                edit([&](QSqlQuery& q) {
                    run(q, "DELETE FROM UserLog");
                    flipModeOff(q);
                });
                deleteAnchor();
                return true;
        }
        return false;
    }
    static QString lastHead(const QList<UserLog>& list) {
        return list.isEmpty() ? QString() : list.last().chain.value_or("");
    }
    // A copy of the closed store, for OlderCopy later.
    void keepCopy() {
        const QList<UserLog> now = rows();
        stop();
        olderCopy_ = path_ + ".older";
        QFile::remove(olderCopy_);
        ASSERT_TRUE(QFile::copy(path_, olderCopy_));
        copiedCount_ = now.size();
        copiedHead_ = lastHead(now);
        start();
    }
    bool isOpen() const { return Database::sharedInstance().isOpen(); }

    // Runs one sequence; answers a description of the first broken promise, empty when none.
    void runSequence(unsigned seed, bool keyringKind, bool attacks, int steps) {
        keyringKind_ = keyringKind;
        olderCopy_.clear();
        end();
        begin(QString("seq-%1-%2-%3").arg(keyringKind).arg(attacks).arg(seed), keyringKind);
        std::mt19937 random(seed);
        bool pending = false;    // tampered since the last start that could check
        bool everFound = false;  // a finding was shown: it stays shown
        QStringList trace;
        for (int i = 0; i < steps; ++i) {
            if (random() % 5 == 0) keepCopy();
            const bool attack = attacks && random() % 3 == 0;
            const Step step = attack ? kAttacks[random() % std::size(kAttacks)]
                                     : kGenuine[random() % std::size(kGenuine)];
            trace << QString::number(int(step));
            const bool tampered = apply(step, random);
            if (::testing::Test::HasFatalFailure()) return;
            pending = pending || tampered;
            if (step == Step::DeleteWhileRunning && tampered) {
                // Recorded at once, while the program runs, as the newest entry.
                ASSERT_TRUE(isFinding(rows().last()))
                    << "seed " << seed << " steps " << trace.join(' ').toStdString();
            }
            if (!isOpen()) start();
            // A start without the keyring checks only its own entries: what came before waits
            // for the keyring.
            if (keyringKind && !startedWithKeyring_) continue;
            const std::string where = "seed " + std::to_string(seed) + " kind " +
                                      (keyringKind ? "keyring" : "file") + " steps " +
                                      trace.join(' ').toStdString();
            if (!pending && !everFound) {
                ASSERT_TRUE(redBar().isEmpty()) << where << ": " << redBar().toStdString();
                ASSERT_EQ(findings(), 0) << where;
                continue;
            }
            if (pending) {
                ASSERT_FALSE(redBar().isEmpty()) << where << ": nothing shown";
                ASSERT_GT(findings(), 0) << where << ": nothing recorded";
                everFound = true;
                pending = false;
                // Not recorded again, still shown, at the next start.
                const qint64 recorded = findings();
                stop();
                start();
                ASSERT_EQ(findings(), recorded)
                    << where << ": recorded again: " << rows().last().detail->toStdString();
                ASSERT_FALSE(redBar().isEmpty()) << where << ": no longer shown";
            } else {
                ASSERT_FALSE(redBar().isEmpty()) << where << ": no longer shown";
            }
        }
    }

    bool keyringKind_ = true;
    QString olderCopy_;
    qint64 copiedCount_ = 0;
    QString copiedHead_;
};

// How many sequences: a few in the suite, a long soak with QUILLMERE_ANCHOR_SOAK=<n>.
int sequences() {
    const int soak = qEnvironmentVariableIntValue("QUILLMERE_ANCHOR_SOAK");
    return soak > 0 ? soak : 6;
}

}  // namespace

TEST_F(AuditAnchorProperty, GenuineUseNeverRaisesAFinding) {
    for (const bool keyringKind : {true, false}) {
        for (int seed = 1; seed <= sequences(); ++seed) {
            runSequence(unsigned(seed), keyringKind, false, 14);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(AuditAnchorProperty, EveryAttackIsShownRecordedOnceAndStays) {
    // A failing sequence is replayed alone with QUILLMERE_ANCHOR_SEED=<seed printed>.
    if (const int replay = qEnvironmentVariableIntValue("QUILLMERE_ANCHOR_SEED"); replay > 0) {
        for (const bool keyringKind : {true, false}) {
            runSequence(unsigned(replay), keyringKind, true, 14);
            if (HasFatalFailure()) return;
        }
        return;
    }
    for (const bool keyringKind : {true, false}) {
        for (int seed = 1; seed <= sequences(); ++seed) {
            runSequence(unsigned(1000 + seed), keyringKind, true, 14);
            if (HasFatalFailure()) return;
        }
    }
}
