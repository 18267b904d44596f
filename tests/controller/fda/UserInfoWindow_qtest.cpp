/*
 * Tests the window where the logged-in user sees their account and changes their password.
 * initTestCase stores one ordinary account whose password is an MD5 digest, logs it in, and
 * records every alert while answering with the first button. The tests share that account and run
 * in declaration order: forcedChange changes the password to new-pass, and the keyboard test
 * starts from new-pass and ends at third-pass. enter fills the three password fields of the
 * password tab and clicks save.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/fda/UpdatePassController.h"
#include "controller/fda/UserInfoController.h"
#include "controller/fda/UserInfoWindow.h"
#include "model/Database.h"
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
// What the user sees: the text in the interface language of the test run.
QString L(const char* text) {
    return localizedString(text);
}
QString F(const char* format, const QVariantList& args) {
    return StringHelper::format(localizedString(format), args);
}
}  // namespace

class UserInfoWindowTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QTemporaryDir dir_;
    QStringList alerts_;

    static Database& db() { return Database::sharedInstance(); }
    // Flushes first so a password the window has just saved is visible to the read.
    static std::optional<SystemUser> stored(const QString& username) {
        db().flush();
        return db().findFirst<SystemUser>(QStringLiteral("username"), username);
    }
    // old, fresh and confirm go into password1, password2 and password3; save is clicked with the
    // mouse, so the Return-key path is not involved.
    static void enter(UserInfoWindow& window, const char* old, const char* fresh,
                      const char* confirm) {
        UpdatePassController* pass = window.updatePassController();
        pass->password1()->setText(u(old));
        pass->password2()->setText(u(fresh));
        pass->password3()->setText(u(confirm));
        QTest::mouseClick(pass->saveBtn(), Qt::LeftButton);
    }

  private slots:
    void initTestCase() {
        QVERIFY(db().open(dir_.filePath("database.db")));
        QSettings().setValue("fda", true);
        SystemUser user;
        user.username = "operator1";
        user.name = u("李四");
        user.type = 1;
        user.initFlag = 0;
        user.createTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        // The store holds an MD5 digest; the check after the refused changes shows that
        // PasswordHasher::verify accepts this form.
        user.password = StringHelper::MD5("480913");  // a store of an earlier version
        QVERIFY(db().saveAndWait([user](WriteContext& c) { return c.insert(user).has_value(); }));
        // The logged-in record comes from the store, so it carries the same MD5 password.
        Constants::getInstance().setCurrentUser(stored("operator1"));
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() {
        ViewControllerHelper::setAlertPresenter({});
        Constants::getInstance().setCurrentUser(std::nullopt);
        QSettings().clear();
    }

    void ordinaryModeShowsTheAccountAndCancelCloses() {
        UserInfoWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.objectName(), QString("UserInfoWindow"));
        // An ordinary window opens on tab 0, the account details.
        QCOMPARE(window.tabView()->currentIndex(), 0);
        UserInfoController* info = window.userInfoController();
        QCOMPARE(info->username()->text(), QString("operator1"));
        QCOMPARE(info->name()->text(), u("李四"));
        QVERIFY(info->username()->isReadOnly() && info->name()->isReadOnly());
        // Only the end of the text is compared: 05:06:07 from the stored createTime.
        QVERIFY(info->time()->text().endsWith("05:06:07"));
        // In ordinary mode Cancel hides the window.
        QTest::mouseClick(window.updatePassController()->cancelBtn(), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }

    // Forced mode: no leaving until the change is made; a refused change keeps the input and
    // the stored password; the change closes the window and announces it.
    void forcedChange() {
        int finished = 0;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::UpdatePassFinish, nullptr, [&](const Notification&) { ++finished; });
        UserInfoWindow window;
        // Mode 1 opens on the password tab and removes the close button before the window is
        // shown.
        window.setInitMode(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.tabView()->currentIndex(), 1);
        QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));

        alerts_.clear();
        // Cancel, close() and Escape are all tried, and the window stays visible through each;
        // only the first alert is checked, so the others may show the same message.
        QTest::mouseClick(window.updatePassController()->cancelBtn(), Qt::LeftButton);
        window.close();
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QCOMPARE(alerts_.first(), L("您必须修改密码才能继续使用"));

        alerts_.clear();
        // Three refusals come in this order: a five-character new password (six needed) is refused
        // for length even though its old password is also wrong, then a wrong old password, then a
        // new password equal to the old one.
        enter(window, "wrong1", "12345", "12345");
        enter(window, "wrong1", "new-pass", "new-pass");
        enter(window, "480913", "480913", "480913");
        QCOMPARE(alerts_, (QStringList{L("新密码长度至少6位"), L("原密码错误"),
                                       L("新密码不能与原密码相同")}));
        QVERIFY(window.isVisible());
        // A refused change keeps what was typed: password2 still holds the last entry, 480913.
        QCOMPARE(window.updatePassController()->password2()->text(), QString("480913"));
        QVERIFY(
            PasswordHasher::verify(stored("operator1")->password.value_or(QString()), "480913"));

        alerts_.clear();
        // The lower bound is set one second early so a stored time with whole-second precision
        // still compares as not earlier.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        enter(window, "480913", "new-pass", "new-pass");
        // The success message comes later, so the compare retries until it arrives.
        QUILLMERE_TRY_COMPARE(alerts_, QStringList{L("密码修改成功")});
        QVERIFY(!window.isVisible());
        // Exactly one UpdatePassFinish notification is posted, by the successful change.
        QCOMPARE(finished, 1);
        const SystemUser after = *stored("operator1");
        QVERIFY(PasswordHasher::verify(after.password.value_or(QString()), "new-pass"));
        // initFlag 1 marks the change as made, which ends the forced mode at the next login.
        QCOMPARE(after.initFlag, qint16(1));
        QVERIFY(after.updatePassTime && *after.updatePassTime >= before);
        // The logged-in record follows, so the next change checks against the new password.
        QVERIFY(PasswordHasher::verify(
            Constants::getInstance().currentUser()->password.value_or(QString()), "new-pass"));
        db().flush();
        const UserLog entry = db().fetchAll<UserLog>().last();
        // The change is logged with opttype 6 and type 0, the same opttype as a reset on the user
        // page.
        QCOMPARE(entry.opttype, qint16(6));
        QCOMPARE(entry.type, qint16(0));
        QCOMPARE(entry.detail.value_or(QString()), F("用户%@修改密码成功", {"operator1"}));
    }

    // From the keyboard: Return in a field goes on to the next field still empty, and in the
    // last one saves (Save is the default button). The password is "new-pass" by now.
    void returnGoesOnToTheNextFieldThenSaves() {
        UserInfoWindow window;
        // Selecting tab 1 before show opens the password tab in ordinary mode; the window must be
        // active for key focus to work.
        window.selectTab(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        UpdatePassController* pass = window.updatePassController();
        QVERIFY(pass->saveBtn()->isDefault());
        alerts_.clear();
        pass->password1()->setFocus();
        QTest::keyClicks(pass->password1(), "new-pass");
        // Return in password1 while password2 is empty moves focus on; Enter from the keypad in
        // password2 does the same.
        QTest::keyClick(pass->password1(), Qt::Key_Return);
        QVERIFY(pass->password2()->hasFocus());
        QTest::keyClicks(pass->password2(), "third-pass");
        QTest::keyClick(pass->password2(), Qt::Key_Enter);
        QVERIFY(pass->password3()->hasFocus());
        QVERIFY(alerts_.isEmpty());  // nothing refused on the way
        QTest::keyClicks(pass->password3(), "third-pass");
        // In the last field Return saves through Save, the default button.
        QTest::keyClick(pass->password3(), Qt::Key_Return);
        QUILLMERE_TRY_COMPARE(alerts_, QStringList{L("密码修改成功")});
        QVERIFY(!window.isVisible());
        QVERIFY(PasswordHasher::verify(stored("operator1")->password.value_or(QString()),
                                       "third-pass"));

        // Return in a field with every later one filled saves too; what is wrong is told.
        UserInfoWindow again;
        again.selectTab(1);
        again.show();
        QVERIFY(QTest::qWaitForWindowActive(&again));
        alerts_.clear();
        UpdatePassController* retry = again.updatePassController();
        // Fields 2 and 3 hold different passwords before field 1 is typed, so Return in field 1
        // finds every later field filled and saves at once.
        retry->password2()->setText("fourth-pass");
        retry->password3()->setText("other-pass");
        retry->password1()->setFocus();
        QTest::keyClicks(retry->password1(), "third-pass");
        QTest::keyClick(retry->password1(), Qt::Key_Return);
        // The save is refused with the mismatch message, and the window stays open.
        QCOMPARE(alerts_, QStringList{L("两次输入新密码不一致")});
        QVERIFY(again.isVisible());
    }
};

QTEST_MAIN(UserInfoWindowTest)
#include "UserInfoWindow_qtest.moc"
