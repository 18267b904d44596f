#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "controller/fda/AuthorityController.h"
#include "controller/fda/FDASettingController.h"
#include "controller/fda/IdleLock.h"
#include "controller/fda/LogController.h"
#include "controller/fda/SecurityPolicyController.h"
#include "controller/fda/UserController.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/widgets/ViewControllerHelper.h"

// Windows must not outlive their user: an idle lock closes them, and every change made through
// a window that stayed open is judged by the account that is logged in when it commits.
class SessionGuardTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QStringList alerts_;

    static Database& db() { return Database::sharedInstance(); }
    static SystemUser stored(const QString& username) {
        db().flush();
        return db().findFirst<SystemUser>(QStringLiteral("username"), username).value();
    }
    static void storeAccount(const QString& username, qint16 type, qint16 authority) {
        SystemUser user;
        user.username = username;
        user.password = PasswordHasher::hash("pw-" + username);
        user.type = type;
        user.authority = authority;
        user.initFlag = 1;
        QVERIFY(db().insertAndWait(user));
    }
    static void select(QTableWidget* table, const QList<SystemUser>& users, const char* name) {
        for (int row = 0; row < users.size(); ++row)
            if (users.at(row).username == QString::fromLatin1(name)) table->selectRow(row);
    }
    static void setStatus(const QString& username, qint16 status) {
        QVERIFY(db().saveAndWait([username, status](WriteContext& c) {
            auto account = c.findFirst<SystemUser>("username", username);
            account->status = status;
            return c.update(*account);
        }));
    }

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void initTestCase() {
        QVERIFY(db().open(dir_.filePath("database.db")));
        QSettings().setValue("fda", true);
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        storeAccount("admin01", 0, 31);
        storeAccount("oper01", 1, 0);
    }
    void cleanupTestCase() {
        ViewControllerHelper::setAlertPresenter({});
        Constants::getInstance().setCurrentUser(std::nullopt);
        QSettings().clear();
    }

    // The idle lock closes the compliance settings and the audit viewer of the user who walked
    // away; the main window stays, and the lock is an audit entry.
    void idleLockClosesThePreviousUsersWindows() {
        Constants::getInstance().setCurrentUser(stored("admin01"));
        QSettings().setValue("protecttime", 5);
        QWidget main;
        main.show();
        QPointer<FDASettingController> settings = new FDASettingController(&main);
        settings->setAttribute(Qt::WA_DeleteOnClose);
        settings->show();
        QPointer<LogController> viewer = new LogController(db(), &main);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->show();
        IdleLock lock(&main);
        int opened = 0;
        lock.setLockOpener([&opened](IdleLock&, QWidget*) { ++opened; });

        QVERIFY(!lock.tick(QDateTime::currentDateTimeUtc().addSecs(60)));
        QVERIFY(settings && settings->isVisible());
        QVERIFY(lock.tick(QDateTime::currentDateTimeUtc().addSecs(301)));  // no touch needed
        QCOMPARE(opened, 1);
        QVERIFY(!settings || !settings->isVisible());
        QVERIFY(!viewer || !viewer->isVisible());
        QUILLMERE_TRY_VERIFY(!settings && !viewer);
        QVERIFY(main.isVisible());
        db().flush();
        QCOMPARE(db().fetchAll<UserLog>().last().opttype, qint16(8));
        QSettings().remove("protecttime");
    }

    // Coming back from the lock is recorded: as a user switch when another account logged in.
    void unlockRecordsAUserSwitch() {
        QSettings().setValue("protecttime", 5);
        QWidget main;
        IdleLock lock(&main);
        lock.setLockOpener([](IdleLock&, QWidget*) {});
        const auto lockAndLogIn = [&](int minutes, const char* who) {
            Constants::getInstance().setCurrentUser(stored("admin01"));
            QVERIFY(lock.tick(QDateTime::currentDateTimeUtc().addSecs(minutes * 60)));
            Constants::getInstance().setCurrentUser(stored(QString::fromLatin1(who)));
            lock.unlocked();
            lock.unlocked();  // a second call without a lock records nothing
            db().flush();
        };
        const auto lastTwo = [] {
            const QList<UserLog> all = db().fetchAll<UserLog>();
            return QStringList{all.at(all.size() - 2).detail.value_or(QString()),
                               all.last().detail.value_or(QString())};
        };

        lockAndLogIn(10, "oper01");
        QCOMPARE(lastTwo(),
                 (QStringList{QString::fromUtf8("空闲锁定,用户admin01的会话已锁定"),
                              QString::fromUtf8("空闲锁定后切换用户:admin01 → oper01")}));
        QCOMPARE(db().fetchAll<UserLog>().last().opttype, qint16(7));
        lockAndLogIn(20, "admin01");
        QCOMPARE(lastTwo().last(), QString::fromUtf8("空闲锁定已解除,用户admin01继续会话"));
        QSettings().remove("protecttime");
    }

    // A click or a wheel turn is activity as much as a mouse movement.
    void clicksAndWheelCountAsActivity() {
        QSettings().setValue("protecttime", 5);
        QWidget main;
        IdleLock lock(&main);
        int opened = 0;
        lock.setLockOpener([&opened](IdleLock&, QWidget*) { ++opened; });
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        for (QEvent* event : std::initializer_list<QEvent*>{&click, &wheel}) {
            QApplication::sendEvent(&main, event);
            // The clock restarted just now: four minutes later nothing locks.
            QVERIFY(!lock.tick(QDateTime::currentDateTimeUtc().addSecs(240)));
        }
        QCOMPARE(opened, 0);
        QSettings().remove("protecttime");
    }

    // admin01 opened the pages; oper01 (no rights) or a locked admin01 is logged in when the
    // commands commit: every one is refused and nothing is stored.
    void commandsOfAnOpenWindowCheckTheActingUser() {
        Constants::getInstance().setCurrentUser(stored("admin01"));
        AuthorityController rights;
        UserController users;
        SecurityPolicyController policy;
        rights.show();
        users.show();
        const QString passwordBefore = *stored("admin01").password;

        for (const char* acting : {"oper01", "admin01-locked"}) {
            if (QByteArray(acting) == "oper01") {
                Constants::getInstance().setCurrentUser(stored("oper01"));
            } else {
                Constants::getInstance().setCurrentUser(stored("admin01"));
                setStatus("admin01", 1);
            }
            alerts_.clear();
            select(rights.tableView(), rights.userList(), "oper01");
            rights.setAll();
            select(users.tableView(), users.userList(), "admin01");
            users.resetUser();
            select(users.tableView(), users.userList(), "oper01");
            users.lockUser();
            policy.trylogincount()->setText("10");
            policy.save();

            QCOMPARE(alerts_.size(), 5);  // four refusals and the reset's question
            QCOMPARE(stored("oper01").authority, qint16(0));
            QCOMPARE(stored("oper01").status, qint16(0));
            QCOMPARE(*stored("admin01").password, passwordBefore);
            QVERIFY(!QSettings().contains("trylogincount") ||
                    QSettings().value("trylogincount").toInt() != 10);
        }
        setStatus("admin01", 0);
        // The same windows work for an administrator who still is one.
        Constants::getInstance().setCurrentUser(stored("admin01"));
        select(rights.tableView(), rights.userList(), "oper01");
        rights.setAll();
        QUILLMERE_TRY_COMPARE(stored("oper01").authority, qint16(31));
    }
};

QTEST_MAIN(SessionGuardTest)
#include "SessionGuard_qtest.moc"
