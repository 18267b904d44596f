/*
 * Tests the administrator and user form against a real database kept in a temporary directory,
 * with the interface in zh-Hans. initTestCase opens the shared Database and sets the "fda"
 * setting. It also installs an alert presenter that collects alert texts in alerts_, and a restart
 * hook that counts calls in restarts_. QtTest runs the slots in declaration order, and they share
 * one store: the first slot creates admin01, which addAndEditUsers then uses as the current user
 * and as the name already taken. cleanupTestCase removes both hooks and clears the settings.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "base/NotificationCenter.h"
#include "controller/fda/AdminInitController.h"
#include "controller/fda/ProgramLifecycle.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Builds a QString from UTF-8 so that the Chinese literals used as expected texts compare as the
// same characters the form shows.
QString u(const char* text) {
    return QString::fromUtf8(text);
}
}  // namespace

class AdminInitControllerTest : public QObject {
    Q_OBJECT

  public:
    // QTEST_MAIN calls initMain before it builds the application, so the language is chosen before
    // any widget text is created; the expected Chinese strings rely on this.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QTemporaryDir dir_;
    // Alert texts in the order they were presented; a slot clears it before a phase whose alerts
    // it compares as a whole list.
    QStringList alerts_;
    // Counts restart hook calls over the whole run, so the first slot can expect exactly one.
    int restarts_ = 0;

    static Database& db() { return Database::sharedInstance(); }
    static std::optional<SystemUser> stored(const QString& username) {
        return db().findFirst<SystemUser>(QStringLiteral("username"), username);
    }
    // Flushes pending writes first so the newest entry is visible. QList::value returns a default
    // UserLog when the list is empty, because index -1 is out of range.
    static UserLog lastAudit() {
        db().flush();
        return db().fetchAll<UserLog>().value(db().fetchAll<UserLog>().size() - 1);
    }
    // Only the three text fields are set; the password fields keep whatever the form filled in.
    static void fill(AdminInitController& form, const char* username, const char* name,
                     const char* position) {
        form.username()->setText(u(username));
        form.name()->setText(u(name));
        form.position()->setText(u(position));
    }

  private slots:
    void initTestCase() {
        QVERIFY(db().open(dir_.filePath("database.db")));
        QSettings().setValue("fda", true);
        // Every alert the form raises goes through this presenter, so the slots can compare
        // alerts_ instead of waiting on real dialogs.
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        // The restart is counted, not performed, so the test process keeps running after the
        // administrator is created.
        ProgramLifecycle::setRestartHook([this] { ++restarts_; });
    }
    void cleanupTestCase() {
        ViewControllerHelper::setAlertPresenter({});
        ProgramLifecycle::setRestartHook({});
        QSettings().clear();
    }

    void firstAdministratorIsCreatedAndTheProgramRestarts() {
        // Without a stored default password, the form prefills its built-in one, which is checked
        // next as "480913" in both fields.
        QSettings().remove("defaultpassword");
        AdminInitController form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.objectName(), QString("AdminInitWindow"));
        QCOMPARE(form.windowTitle(), u("初始化管理员"));
        QCOMPARE(form.password()->text(), QString("480913"));  // the default, pre-filled
        QCOMPARE(form.passwordconfirm()->text(), QString("480913"));

        fill(form, "admin01", "张三", "QA");
        QTest::mouseClick(form.saveBtn(), Qt::LeftButton);
        // This comparison is retried, so the success alert may arrive after the click has
        // returned.
        QUILLMERE_TRY_COMPARE(alerts_, QStringList{u("管理员初始化成功")});
        QCOMPARE(restarts_, 1);  // after the sheet was dismissed

        const auto admin = stored("admin01");
        QVERIFY(admin.has_value());
        // For the first administrator, authority 31 (binary 11111) sets all five right bits that
        // the rights page works with.
        QCOMPARE(admin->type, qint16(0));
        QCOMPARE(admin->authority, qint16(31));
        QCOMPARE(admin->initFlag, qint16(0));
        QCOMPARE(admin->name.value_or(QString()), u("张三"));
        QVERIFY(admin->createTime.has_value());
        // The stored password is an Argon2id hash string, never the plain digits; verify checks
        // that it still matches the prefilled default.
        QVERIFY(admin->password.value_or(QString()).startsWith("$argon2id$"));
        QVERIFY(PasswordHasher::verify(admin->password.value_or(QString()), "480913"));
        const UserLog entry = lastAudit();
        // No current user is set in this slot, so the entry is recorded under "System".
        QCOMPARE(entry.username.value_or(QString()), QString("System"));
        QCOMPARE(entry.opttype, qint16(2));
        QCOMPARE(entry.detail.value_or(QString()), u("添加管理员admin01成功"));
    }

    // Adding: a taken name is refused before its length; a new one is stored without rights,
    // recorded under the administrator and announced. Editing: the name fields are locked, a lone
    // confirmation is refused, and empty password fields keep the password.
    // The form saves on Enter (its default button) and its user-name field takes at most 12
    // characters as they are typed; an account being edited is shown whole.
    void defaultButtonAndUserNameLimit() {
        AdminInitController form;
        form.setType(1);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.saveBtn()->isDefault());
        QVERIFY(!form.closeBtn()->isDefault());
        form.username()->setFocus();
        // Sixteen letters are typed one by one; the field keeps the first twelve and drops "mnop".
        QTest::keyClicks(form.username(), QStringLiteral("abcdefghijklmnop"));
        QCOMPARE(form.username()->text(), QString("abcdefghijkl"));
    }

    void addAndEditUsers() {
        // The adding form prefills this value, and the new account's hash must later verify
        // against it.
        QSettings().setValue("defaultpassword", "Start#2025");
        // Makes admin01, created by the first slot, the acting user; the audit entries checked at
        // the end of this slot carry its name.
        Constants::getInstance().setCurrentUser(stored("admin01"));
        alerts_.clear();
        int added = 0;
        // Counts UserAdded notifications; the edit phase below must leave the count at 1.
        auto observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::UserAdded, nullptr, [&](const Notification&) { ++added; });
        {
            AdminInitController form;
            form.setType(1);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.windowTitle(), u("添加用户"));
            QCOMPARE(form.password()->text(), QString("Start#2025"));
            fill(form, "admin01", "李四", "Operator");
            QTest::mouseClick(form.saveBtn(), Qt::LeftButton);
            QCOMPARE(alerts_, QStringList{u("该用户名已经存在")});
            // A name that differs from admin01 only in letter case, or that has surrounding
            // blanks, is still refused as taken.
            for (const char* lookalike : {"Admin01", " admin01 "}) {
                fill(form, lookalike, "李四", "Operator");
                QTest::mouseClick(form.saveBtn(), Qt::LeftButton);
                QCOMPARE(alerts_.last(), u("该用户名已经存在"));
            }
            // "System" is not an account: the form says the name is reserved.
            fill(form, "System", "李四", "Operator");
            QTest::mouseClick(form.saveBtn(), Qt::LeftButton);
            QCOMPARE(alerts_.last(), u("“System”是系统保留的用户名,不能使用"));
            // "oper1" has five characters, one fewer than the six the form requires.
            fill(form, "oper1", "李四", "Operator");
            QTest::mouseClick(form.saveBtn(), Qt::LeftButton);
            QCOMPARE(alerts_.last(), u("用户名长度不能小于6位"));
            fill(form, " operator1 ", "李四", "Operator");  // stored without the blanks
            QTest::mouseClick(form.saveBtn(), Qt::LeftButton);
            QUILLMERE_TRY_COMPARE(alerts_.last(), u("添加用户成功"));
            QCOMPARE(added, 1);
            // After a successful add, the form hides itself.
            QVERIFY(!form.isVisible());
        }
        const auto user = stored("operator1");
        QVERIFY(user.has_value());
        QCOMPARE(user->type, qint16(1));
        // Type 1 with authority 0: an ordinary account that starts with no rights.
        QCOMPARE(user->authority, qint16(0));
        QVERIFY(PasswordHasher::verify(user->password.value_or(QString()), "Start#2025"));
        QCOMPARE(lastAudit().username.value_or(QString()), QString("admin01"));
        QCOMPARE(lastAudit().detail.value_or(QString()), u("添加用户operator1成功"));

        alerts_.clear();
        {
            AdminInitController form;
            // Passing a stored user switches the form to editing; type() then reports the
            // account's type 1.
            form.setUser(user);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QCOMPARE(form.type(), 1);
            QCOMPARE(form.windowTitle(), u("修改用户"));
            QCOMPARE(form.username()->text(), QString("operator1"));
            QVERIFY(!form.username()->isEnabled());
            QVERIFY(!form.name()->isEnabled());
            // When editing, the password field starts empty instead of holding the default
            // password.
            QCOMPARE(form.password()->text(), QString());
            form.passwordconfirm()->setText("abcdef");
            form.position()->setText("Lead");
            QTest::mouseClick(form.saveBtn(), Qt::LeftButton);
            QCOMPARE(alerts_, QStringList{u("请输入密码")});
            // With both password fields empty, the save goes through and keeps the stored hash, as
            // checked below.
            form.passwordconfirm()->clear();
            QTest::mouseClick(form.saveBtn(), Qt::LeftButton);
            QCOMPARE(alerts_.last(), u("修改用户成功"));
            QVERIFY(!form.isVisible());
        }
        const auto edited = stored("operator1");
        QCOMPARE(edited->position.value_or(QString()), QString("Lead"));
        QCOMPARE(edited->password, user->password);  // unchanged
        QCOMPARE(added, 1);                          // no notification after an edit
        QCOMPARE(lastAudit().detail.value_or(QString()), u("修改用户operator1成功"));
        // Clears the acting user so it does not carry over into cleanupTestCase.
        Constants::getInstance().setCurrentUser(std::nullopt);
    }

    // Pictures of the form for a review by eye: run "AdminInitController_qtest grabForReview"
    // with QUILLMERE_GRAB_DIR set (and QUILLMERE_LANGUAGE for the language).
    void grabForReview() {
        const QString dir = qEnvironmentVariable("QUILLMERE_GRAB_DIR");
        // Ordinary runs skip this slot, so no picture files are written.
        if (dir.isEmpty()) QSKIP("QUILLMERE_GRAB_DIR not set");
        AdminInitController form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fill(form, "admin01", "张三", "QA");
        // With QUILLMERE_LANGUAGE unset, the file is named "admininit-.png".
        QVERIFY(form.grab().save(dir + "/admininit-" + qEnvironmentVariable("QUILLMERE_LANGUAGE") +
                                 ".png"));
    }
};

QTEST_MAIN(AdminInitControllerTest)
#include "AdminInitController_qtest.moc"
