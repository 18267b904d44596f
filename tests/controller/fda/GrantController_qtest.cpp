/*
 * Exercises the dialog in which an account re-authenticates to sign data. Each attempt types a
 * name and a password and clicks OK. The test then checks the delegate calls, the alerts, the
 * audit rows, the per-name wrong-password counts kept in QSettings under signretry, and the
 * session's current user. Accounts are stored once in initTestCase with passwords derived from
 * their names, so every test knows the right one. The counts persist across dialogs and tests, so
 * each test that depends on them removes the key first. disableSigning, the static save that
 * follows didGrantFail, is called directly against a stored DeviceLog.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "controller/fda/GrantController.h"
#include "controller/fda/GrantDelegate.h"
#include "controller/fda/UpdatePassController.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "model/UserLog.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Records in call order the usernames reported as granted or failed, so the tests can compare
// whole sequences. An account without a username is recorded as an empty string.
struct RecordingDelegate : GrantDelegate {
    QStringList granted;
    QStringList failed;
    void didGrant(const SystemUser& user) override { granted << user.username.value_or(""); }
    void didGrantFail(const SystemUser& user) override { failed << user.username.value_or(""); }
};
}  // namespace

class GrantControllerTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QTemporaryDir dir_;
    QStringList alerts_;

    static Database& db() { return Database::sharedInstance(); }

    // The password is PasswordHasher's hash of "pw-" plus the name, for example "pw-operator1" for
    // operator1. initFlag 0 marks an account still on an administrator-set password. A failed
    // insert aborts the run through qFatal, since no test can work without the accounts.
    static void storeAccount(const QString& username, qint16 type, qint16 authority,
                             qint16 initFlag = 1) {
        SystemUser user;
        user.initFlag = initFlag;
        user.username = username;
        user.name = username;
        user.password = PasswordHasher::hash("pw-" + username);
        user.type = type;
        user.authority = authority;
        if (!db().insertAndWait(user)) qFatal("could not store an account");
    }
    // Reads the account back from the database on each call, so changes the dialog made are seen.
    // The account is assumed to exist.
    static SystemUser stored(const QString& username) {
        return db().findFirst<SystemUser>(QStringLiteral("username"), username).value();
    }
    // Flushes queued writes so that the last row is the one just made.
    static QList<UserLog> audit() {
        db().flush();
        return db().fetchAll<UserLog>();
    }
    // Clicks OK with a real mouse event, so the click has an effect only while the button is
    // enabled.
    static void attempt(GrantController& dialog, const QString& name, const QString& password) {
        dialog.username()->setText(name);
        dialog.password()->setText(password);
        QTest::mouseClick(dialog.okBtn(), Qt::LeftButton);
    }

  private slots:
    void initTestCase() {
        QVERIFY(db().open(dir_.filePath("database.db")));
        QSettings().setValue("fda", true);
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        // admin01 is type 0 with no right bits. operator1 holds authority 2, the signing right.
        // viewer1 holds 1, which lacks that right.
        storeAccount("admin01", 0, 0);
        storeAccount("operator1", 1, 2);
        storeAccount("viewer1", 1, 1);
        storeAccount("newsigner", 1, 2, 0);  // still on the password an administrator set
    }
    void cleanupTestCase() {
        // Clears the presenter so that no later alert reaches alerts_.
        ViewControllerHelper::setAlertPresenter({});
        QSettings().clear();
    }

    // Another account than the logged-in one signs: the session stays the logged-in user's;
    // the signer's proof is recorded under the typed name.
    void signerNeverBecomesTheCurrentUser() {
        Constants::getInstance().setCurrentUser(stored("admin01"));
        // Starts with no stored wrong-password counts.
        QSettings().remove("signretry");
        alerts_.clear();
        RecordingDelegate delegate;
        GrantController dialog;
        dialog.setDelegate(&delegate);
        QCOMPARE(dialog.objectName(), QString("GrantController"));
        // Shown, so the later isVisible check proves the dialog closed itself on success.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        attempt(dialog, "operator1", "pw-operator1");

        // A right password from an account that holds the right raises no alert.
        QVERIFY(alerts_.isEmpty());
        QCOMPARE(delegate.granted, QStringList{"operator1"});
        QVERIFY(!dialog.isVisible());
        QCOMPARE(Constants::getInstance().currentUser()->username.value_or(""), QString("admin01"));
        // The newest audit row is the signer's authentication entry, recorded under the typed
        // name.
        const UserLog last = audit().last();
        QCOMPARE(last.username.value_or(""), QString("operator1"));
        // A signature authentication, not a login.
        QCOMPARE(last.opttype, qint16(19));
        // Success is type 0, while the refusals below are type 1.
        QCOMPARE(last.type, qint16(0));
        QCOMPARE(last.detail.value_or(""), u("用户operator1签名身份验证成功"));
    }

    // A signer still on an administrator-set password changes it before the signature is
    // made; giving up the change gives no signature.
    void signerMustChangeAPasswordSetByAnAdministrator() {
        Constants::getInstance().setCurrentUser(stored("admin01"));
        QSettings().remove("signretry");
        // The refused change runs first and leaves initFlag at 0, so the second pass meets the
        // same prompt.
        for (const bool change : {false, true}) {
            alerts_.clear();
            RecordingDelegate delegate;
            // The password-change window is looked up among the owner's children, so the dialog
            // needs this parent.
            QWidget owner;
            auto* dialog = new GrantController(&owner);
            // A close deletes the dialog, and otherwise the owner frees it when it goes out of
            // scope at the end of the pass.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setDelegate(&delegate);
            dialog->show();
            // The password is right but initFlag is 0, so there is no grant yet, only the prompt.
            attempt(*dialog, "newsigner", "pw-newsigner");
            QVERIFY(delegate.granted.isEmpty());
            QCOMPARE(alerts_, QStringList{u("请修改您的密码")});
            // Held as a QPointer because closing may delete the window, and the delete at the end
            // of the pass is then a delete of null.
            QPointer<QDialog> window = owner.findChild<QDialog*>("SignerPasswordChange");
            QVERIFY(window);
            auto* pass = window->findChild<UpdatePassController*>();
            QVERIFY(pass);
            if (change) {
                // The old password goes in the first field, then the new one twice.
                pass->password1()->setText("pw-newsigner");
                pass->password2()->setText("n3w-Secret!");
                pass->password3()->setText("n3w-Secret!");
                QTest::mouseClick(pass->saveBtn(), Qt::LeftButton);
                // Waits, because the grant comes only after the new password is saved.
                QUILLMERE_TRY_COMPARE(delegate.granted, QStringList{"newsigner"});
                QCOMPARE(stored("newsigner").initFlag, qint16(1));
                // The new password is stored hashed, and initFlag returns to 1.
                QVERIFY(PasswordHasher::verify(*stored("newsigner").password, "n3w-Secret!"));
            } else {
                window->close();
                // Lets pending close and deletion events run before the checks.
                QCoreApplication::processEvents();
                QVERIFY(delegate.granted.isEmpty());
                QCOMPARE(stored("newsigner").initFlag, qint16(0));
            }
            QCOMPARE(Constants::getInstance().currentUser()->username.value_or(""),
                     QString("admin01"));
            delete window.data();
        }
    }

    // Refusals are recorded under the logged-in user; only wrong passwords count, per name and
    // across dialogs; a success leaves the count; the limit ends signing.
    void wrongPasswordsEndSigning() {
        Constants::getInstance().setCurrentUser(stored("admin01"));
        QSettings().remove("signretry");
        // The third wrong password for operator1 reaches the limit below: two counted in the first
        // dialog plus one in the third.
        QSettings().remove("trylogincount");
        alerts_.clear();
        RecordingDelegate delegate;
        {
            GrantController first;
            first.setDelegate(&delegate);
            attempt(first, "viewer1", "pw-viewer1");  // no right: not counted
            attempt(first, "Operator1", "bad");       // no such account: not counted
            attempt(first, "operator1", "bad");
            attempt(first, "operator1", "bad");
        }
        // The four alerts arrive in order, and only the two wrong passwords are counted.
        QCOMPARE(alerts_, (QStringList{u("用户viewer1没有签名数据权限"), u("用户不存在"),
                                       u("密码错误"), u("密码错误")}));
        // Only operator1 has an entry, because viewer1's and the misspelled name's refusals count
        // nothing.
        QCOMPARE(QSettings().value("signretry").toMap(), (QVariantMap{{"operator1", 2}}));
        // Two failures stay below the limit, so the delegate hears no failure yet.
        QVERIFY(delegate.failed.isEmpty());
        const QList<UserLog> entries = audit();
        // The third row from the end is the no-account refusal, followed by the two wrong-password
        // rows.
        const UserLog refused = entries.at(entries.size() - 3);
        QCOMPARE(refused.username.value_or(""), QString("admin01"));
        QCOMPARE(refused.opttype, qint16(19));
        QCOMPARE(refused.type, qint16(1));
        QCOMPARE(refused.detail.value_or(""), u("签名数据时,用户授权失败,用户不存在Operator1"));

        // A success in between changes no count.
        GrantController second;
        second.setDelegate(&delegate);
        // The right password here must leave the count at 2.
        attempt(second, "operator1", "pw-operator1");
        QCOMPARE(QSettings().value("signretry").toMap().value("operator1").toInt(), 2);

        alerts_.clear();
        GrantController third;
        third.setDelegate(&delegate);
        third.show();
        attempt(third, "operator1", "bad");
        // At the limit, the limit alert follows the usual wrong-password alert and the failure
        // reaches the delegate.
        QCOMPARE(alerts_, (QStringList{u("密码错误"), u("登录失败,超出尝试次数,禁止签名")}));
        QCOMPARE(delegate.failed, QStringList{"operator1"});
        // Reaching the limit closes the dialog.
        QVERIFY(!third.isVisible());
    }

    // The save the main window makes on didGrantFail: the data set can no longer be signed and
    // an ordinary account is locked; an administrator's is not.
    void disableSigningLocksOnlyOrdinaryAccounts() {
        // A stored read, whose data later shows that disabling keeps the readings.
        DeviceLog log;
        log.logid = QStringLiteral("LOG-1");
        log.data = QByteArray("archive");
        QVERIFY(db().insertAndWait(log));

        // Rows written before this test are skipped, so only the entries from the two calls are
        // compared.
        const qsizetype entriesBefore = audit().size();
        bool done = false;
        bool adminDone = false;
        // Both calls report through their callbacks, and the test waits until both report success.
        GrantController::disableSigning("LOG-1", stored("operator1"),
                                        [&](bool saved) { done = saved; });
        GrantController::disableSigning("LOG-1", stored("admin01"),
                                        [&](bool saved) { adminDone = saved; });
        QUILLMERE_TRY_VERIFY(done && adminDone);
        db().flush();
        // Each disabled signing is recorded with the signer and the read; only the ordinary
        // account's automatic lock adds a lock entry.
        const QList<UserLog> entries = audit().mid(entriesBefore);
        QStringList recorded;
        // Each entry becomes "opttype/type detail", for example "4/0 …" for the automatic lock.
        for (const UserLog& entry : entries)
            recorded << QString::number(entry.opttype) + "/" + QString::number(entry.type) + " " +
                            entry.detail.value_or(QString());
        // Sorted, so the comparison does not depend on the order in which the entries were
        // written.
        recorded.sort();
        QCOMPARE(recorded,
                 (QStringList{u("19/1 用户admin01签名授权失败次数超限,数据LOG-1已禁止签名"),
                              u("19/1 用户operator1签名授权失败次数超限,数据LOG-1已禁止签名"),
                              u("4/0 用户operator1登录失败次数超限,已自动锁定")}));
        const DeviceLog after = db().findFirst<DeviceLog>("logid", "LOG-1").value();
        QVERIFY(after.signDisabled);
        QCOMPARE(after.data, QByteArray("archive"));  // the readings are kept
        // Status 1 is the state that GrantRules reports as Locked.
        QCOMPARE(stored("operator1").status, qint16(1));
        QCOMPARE(stored("admin01").status, qint16(0));

        // A locked account is refused every time and its count stops growing.
        alerts_.clear();
        // The counts are cleared, so the check below shows that a locked account adds none.
        QSettings().remove("signretry");
        GrantController dialog;
        attempt(dialog, "operator1", "bad");
        attempt(dialog, "operator1", "pw-operator1");
        // A locked account is refused before its password is looked at, whether the password is
        // right or wrong.
        QCOMPARE(alerts_, (QStringList{u("用户被锁定"), u("用户被锁定")}));
        QVERIFY(!QSettings().contains("signretry"));
    }
};

QTEST_MAIN(GrantControllerTest)
#include "GrantController_qtest.moc"
