#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/fda/LoginController.h"
#include "controller/fda/ProgramLifecycle.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/mail/MailSending.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
struct RecordingMail : MailSending {
    QList<MailMessage> sent;
    bool send(const MailMessage& message) override {
        sent << message;
        return true;
    }
};

QString u(const char* text) {
    return QString::fromUtf8(text);
}
}  // namespace

class LoginControllerTest : public QObject {
    Q_OBJECT

  public:
    // The program's Chinese texts, unless a language is chosen for the review pictures below.
    static void initMain() {
        if (qEnvironmentVariableIsEmpty("QUILLMERE_GRAB_DIR")) qt_test_language::use("zh-Hans");
    }

  private:
    QTemporaryDir dir_;
    QStringList alerts_;
    int quits_ = 0;

    static Database& db() { return Database::sharedInstance(); }

    static void storeAccount(const QString& username, const QString& password, qint16 type) {
        SystemUser user;
        user.username = username;
        user.name = username;
        // The unsalted digest that stores of earlier versions hold.
        user.password = StringHelper::MD5(password);
        user.type = type;
        if (!db().insertAndWait(user)) qFatal("could not store an account");
    }
    static SystemUser stored(const QString& username) {
        return db().findFirst<SystemUser>(QStringLiteral("username"), username).value();
    }
    static QList<UserLog> audit() {
        db().flush();
        return db().fetchAll<UserLog>();
    }

  private slots:
    void initTestCase() {
        QVERIFY(db().open(dir_.filePath("database.db")));
        QSettings().setValue("fda", true);
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        ProgramLifecycle::setQuitHook([this] { ++quits_; });
        storeAccount("admin01", "admin1pw", 0);
        storeAccount("operator1", "pass01", 1);
    }
    void cleanupTestCase() {
        ViewControllerHelper::setAlertPresenter({});
        ProgramLifecycle::setQuitHook({});
        QSettings().clear();
    }

    void loginSucceedsAndUpgradesTheStoredPassword() {
        QSettings().setValue("lastusername", "operator1");
        QSettings().remove("trylogincount");
        alerts_.clear();
        int loginPosts = 0;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::Login, nullptr, [&](const Notification&) { ++loginPosts; });

        LoginController window;
        QCOMPARE(window.objectName(), QString("LoginWindow"));
        QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(window.loginCount(), 3);
        QCOMPARE(window.username()->count(), 2);
        QCOMPARE(window.username()->itemText(1), QString("operator1"));
        QCOMPARE(window.username()->currentText(), QString("operator1"));  // preset
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy loggedIn(&window, &LoginController::loggedIn);

        // Escape and the window manager's close do not leave the window.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());

        window.password()->setText("pass01");
        QTest::keyClick(window.password(), Qt::Key_Return);  // Enter in the password field logs in

        QCOMPARE(loggedIn.count(), 1);
        QVERIFY(alerts_.isEmpty());
        QVERIFY(!window.isVisible());
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(loginPosts, 1);
        const auto current = Constants::getInstance().currentUser();
        QVERIFY(current.has_value());
        QCOMPARE(current->username.value_or(QString()), QString("operator1"));
        QCOMPARE(QSettings().value("lastusername").toString(), QString("operator1"));
        const QList<UserLog> entries = audit();
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.last().username.value_or(QString()), QString("operator1"));
        QCOMPARE(entries.last().opttype, qint16(7));
        QCOMPARE(entries.last().type, qint16(0));
        QCOMPARE(entries.last().detail.value_or(QString()), u("用户operator1登录成功"));
        // The legacy digest was replaced by a salted hash of the same password.
        const QString hash = stored("operator1").password.value_or(QString());
        QVERIFY(hash.startsWith("$argon2id$"));
        QVERIFY(PasswordHasher::verify(hash, "pass01"));
        Constants::getInstance().setCurrentUser(std::nullopt);
    }

    // Two unknown names, then a wrong password for an ordinary account: the window's attempts
    // are used up but the account has failed once only, so it stays unlocked; then only the
    // exit button acts.
    void lastAttemptOfTheWindowEndsIt() {
        QSettings settings;
        settings.remove("lastusername");
        settings.setValue("trylogincount", 0);  // not above 0: three attempts
        settings.setValue("security_smtp", "smtp.example.org");
        settings.setValue("security_sendmail", "alarm@example.org");
        settings.setValue("security_receivemail", "qa@example.org");
        settings.setValue("security_password", "s3cret");
        settings.setValue("security_port", "465");
        settings.setValue("security_ssl", true);
        alerts_.clear();
        quits_ = 0;
        auto mail = std::make_shared<RecordingMail>();

        LoginController window;
        window.setMailSender(mail);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.username()->currentText(), QString());

        QTest::mouseClick(window.loginBtn(), Qt::LeftButton);  // nothing typed: not counted
        window.username()->setEditText("Operator1");           // differs in case only: no account
        window.password()->setText("pass01");
        QTest::mouseClick(window.loginBtn(), Qt::LeftButton);
        window.username()->setEditText("operator1 ");  // trailing blank: no account
        QTest::mouseClick(window.loginBtn(), Qt::LeftButton);
        QCOMPARE(window.username()->currentText(), QString("operator1 "));  // not rewritten
        QVERIFY(mail->sent.isEmpty());
        window.username()->setEditText("operator1");
        window.password()->setText("wrong1");
        QTest::mouseClick(window.loginBtn(), Qt::LeftButton);

        QCOMPARE(alerts_, (QStringList{u("请输入用户名"), u("用户不存在,您还可以尝试2次"),
                                       u("用户不存在,您还可以尝试1次"),
                                       u("密码错误,超出尝试次数,禁止登录")}));
        QCOMPARE(window.loginCount(), 0);
        QVERIFY(!window.loginBtn()->isEnabled());
        QVERIFY(mail->sent.isEmpty());
        QVERIFY(db().flush());
        QCOMPARE(stored("operator1").status, qint16(0));
        QCOMPARE(stored("operator1").failedCount, 1);

        const QList<UserLog> entries = audit();
        QCOMPARE(entries.last().username.value_or(QString()), QString("System"));
        QCOMPARE(entries.last().detail.value_or(QString()),
                 u("用户operator1登录失败,用户名或密码不正确"));

        // Exhausted: Enter does nothing, the window stays; the exit button ends the program.
        window.password()->setText("pass01");
        QTest::keyClick(window.password(), Qt::Key_Return);
        QCOMPARE(alerts_.size(), 4);
        QVERIFY(window.isVisible());
        QTest::mouseClick(window.exitBtn(), Qt::LeftButton);
        QCOMPARE(quits_, 1);
        const QList<UserLog> after = audit();
        QCOMPARE(after.last().username.value_or(QString()), QString("System"));
        QCOMPARE(after.last().opttype, qint16(8));
        QCOMPARE(after.last().detail.value_or(QString()), u("退出系统"));
    }

    // Failures are counted on the account, so restarting the login window (or the program)
    // does not reset them: the third wrong password over three windows locks operator1, mails,
    // and is an audit entry; the locked account then answers the same to the right password.
    // The administrator is slowed down instead of locked.
    void failuresOutliveTheWindow() {
        QSettings().remove("trylogincount");
        auto mail = std::make_shared<RecordingMail>();
        QVERIFY(db().saveAndWait([](WriteContext& c) {
            auto user = c.findFirst<SystemUser>("username", "operator1");
            user->failedCount = 0;
            user->status = 0;
            return c.update(*user);
        }));
        const auto tryOnce = [&](const char* name, const char* password) {
            alerts_.clear();
            LoginController window;
            window.setMailSender(mail);
            window.username()->setEditText(name);
            window.password()->setText(password);
            QTest::mouseClick(window.loginBtn(), Qt::LeftButton);
            db().flush();
            return alerts_.value(0);
        };
        tryOnce("operator1", "bad1");
        tryOnce("operator1", "bad2");
        QCOMPARE(stored("operator1").status, qint16(0));
        QCOMPARE(tryOnce("operator1", "bad3"), u("用户被锁定,不能登录,请与管理员联系"));
        QCOMPARE(stored("operator1").status, qint16(1));
        QCOMPARE(mail->sent.size(), 1);
        // The mail also carries the trail's head line, for the mailbox's reader to compare.
        QVERIFY(mail->sent[0].body.startsWith(
            u("用户登录超出次数，锁定用户 operator1 成功\n审计追踪链头:")));
        const QList<UserLog> entries = audit();
        QCOMPARE(entries.last().opttype, qint16(4));
        QCOMPARE(entries.last().detail.value_or(""), u("用户operator1登录失败次数超限,已自动锁定"));
        QCOMPARE(tryOnce("operator1", "pass01"), u("用户被锁定,不能登录,请与管理员联系"));
        QVERIFY(!Constants::getInstance().currentUser());

        QDateTime now(QDate(2026, 12, 14), QTime(13, 0), Qt::UTC);
        LoginController::setClock([&now] { return now; });
        for (int i = 0; i < 3; ++i) tryOnce("admin01", "nope");
        QCOMPARE(alerts_, QStringList{u("登录失败次数过多,请5秒后再试")});
        QCOMPARE(stored("admin01").status, qint16(0));
        QVERIFY(mail->sent.last().body.startsWith(
            u("管理员admin01登录失败次数超限,下次登录需等待5秒\n")));
        now = now.addSecs(3);
        QCOMPARE(tryOnce("admin01", "admin1pw"), u("登录失败次数过多,请2秒后再试"));
        now = now.addSecs(2);
        QCOMPARE(tryOnce("admin01", "nope"), u("登录失败次数过多,请10秒后再试"));
        QCOMPARE(stored("admin01").delaySeconds, 10);
        now = now.addSecs(10);
        QCOMPARE(tryOnce("admin01", "admin1pw"), QString());
        QCOMPARE(Constants::getInstance().currentUser()->username.value_or(""), QString("admin01"));
        QCOMPARE(stored("admin01").failedCount, 0);
        LoginController::setClock({});
        Constants::getInstance().setCurrentUser(std::nullopt);
    }

    // Another account's failures use up the window's attempts: the button comes back after the
    // window's pause and the administrator logs in (never locked out, only slowed down). The
    // refused lockout mail is recorded after the failure and the lock it is about.
    void theWindowPausesButNeverLocksTheAdministratorOut() {
        struct RefusingMail : MailSending {
            bool send(const MailMessage&) override { return false; }
        };
        QSettings settings;
        settings.remove("trylogincount");
        settings.setValue("security_smtp", "smtp.example.org");
        settings.setValue("security_receivemail", "qa@example.org");
        storeAccount("operator7", "pass07", 1);
        LoginController::setWindowPause(std::chrono::milliseconds(1));
        alerts_.clear();
        LoginController window;
        window.setMailSender(std::make_shared<RefusingMail>());
        window.username()->setEditText("operator7");
        for (const char* password : {"bad1", "bad2", "bad3"}) {
            window.password()->setText(password);
            window.login();
            QVERIFY(db().flush());  // the account's failure count is stored before the next
        }
        QVERIFY(!window.loginBtn()->isEnabled());
        const QList<UserLog> entries = audit();
        QVERIFY(entries.size() >= 3);
        QCOMPARE(entries[entries.size() - 3].detail.value_or(""),
                 u("用户operator7登录失败,用户名或密码不正确"));
        QCOMPARE(entries[entries.size() - 2].detail.value_or(""),
                 u("用户operator7登录失败次数超限,已自动锁定"));
        QVERIFY(entries.last().detail.value_or("").startsWith(u("锁定通知邮件未能发送")));

        QTRY_VERIFY_WITH_TIMEOUT(window.loginBtn()->isEnabled(), 60000);
        QCOMPARE(window.loginCount(), 3);
        window.username()->setEditText("admin01");
        window.password()->setText("admin1pw");
        window.login();
        QCOMPARE(Constants::getInstance().currentUser()->username.value_or(""), QString("admin01"));
        LoginController::setWindowPause(std::chrono::seconds(5));
        Constants::getInstance().setCurrentUser(std::nullopt);
    }

    // Enter in the password field after a failure: the real failure message stays up (the
    // dialog must not press that message's button with the same key).
    void enterKeepsTheFailureMessageOpen() {
        ViewControllerHelper::setAlertPresenter({});  // the real message window
        QSettings().remove("trylogincount");
        LoginController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.username()->setEditText("nobody1");
        window.password()->setText("whatever");
        window.password()->setFocus();
        QTest::keyClick(window.password(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QMessageBox* box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        QUILLMERE_TRY_VERIFY(box->isVisible());
        QCOMPARE(box->informativeText(), u("用户不存在,您还可以尝试2次"));
        QTest::keyClick(window.password(), Qt::Key_Return);
        QVERIFY(box->isVisible());
        box->accept();
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }

    // Compliance mode was found switched off outside the program: the window says so and an
    // ordinary user with the right password is refused, and recorded, until an administrator
    // has logged in.
    void onlyAnAdministratorAfterTheModeWasSwitchedOffOutside() {
        storeAccount("operator9", "pass09", 1);
        alerts_.clear();
        LoginController::setAdministratorRequired(true);
        LoginController window;
        QVERIFY(!window.notice()->isHidden());
        window.username()->setEditText("operator9");
        window.password()->setText("pass09");
        window.login();
        QCOMPARE(alerts_, QStringList{u("合规模式在程序外被关闭,须由管理员登录")});
        QVERIFY(!Constants::getInstance().currentUser());
        QVERIFY(LoginController::administratorRequired());
        QCOMPARE(audit().last().detail.value_or(""),
                 u("用户operator9登录被拒绝:合规模式在程序外被关闭,须由管理员登录"));
        LoginController::setAdministratorRequired(false);
        QVERIFY(LoginController().notice()->isHidden());
    }

    // Pictures of the window for a review by eye: run "LoginController_qtest grabForReview" with
    // QUILLMERE_GRAB_DIR set (and QUILLMERE_LANGUAGE for the language).
    void grabForReview() {
        const QString dir = qEnvironmentVariable("QUILLMERE_GRAB_DIR");
        if (dir.isEmpty()) QSKIP("QUILLMERE_GRAB_DIR not set");
        LoginController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.password()->setText("pass01");
        QVERIFY(window.grab().save(dir + "/login-" + qEnvironmentVariable("QUILLMERE_LANGUAGE") +
                                   ".png"));
    }
};

QTEST_MAIN(LoginControllerTest)
#include "LoginController_qtest.moc"
