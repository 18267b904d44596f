/*
 * Drives the user management page against a real database in a temporary directory, with
 * compliance mode and a default reset password set in QSettings. initTestCase opens the database,
 * stores one administrator and one ordinary account, logs the administrator in, and installs an
 * alert presenter that records every message in alerts_ and answers confirmations with answer_.
 * Each test builds a fresh UserController, selects table rows, clicks buttons, and then checks the
 * stored account, the table cells, the button states and the audit entries the action wrote. All
 * tests share the one database, so accounts and log entries pile up from test to test in the order
 * the tests run.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "base/StringHelper.h"
#include "controller/fda/AdminInitController.h"
#include "controller/fda/UserController.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Converts a UTF-8 literal to QString, for account fields with non-ASCII text.
QString u(const char* text) {
    return QString::fromUtf8(text);
}
// What the user sees: the text in the interface language of the test run.
QString L(const char* text) {
    // Expected texts go through localizedString so they match the language chosen in initMain, not
    // the literal key.
    return localizedString(text);
}
// Localizes the format first, then fills its %@ placeholders from args in order, as the page does
// for its messages and audit details.
QString F(const char* format, const QVariantList& args) {
    return StringHelper::format(localizedString(format), args);
}
}  // namespace

class UserControllerTest : public QObject {
    Q_OBJECT

  public:
    // QTEST_MAIN calls initMain before the application object exists, so the language is fixed for
    // the whole run.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QTemporaryDir dir_;
    QStringList alerts_;
    // The button index returned for any alert with more than one button; single-button alerts
    // always get the first. A test sets it before a click that asks for confirmation.
    int answer_ = ViewControllerHelper::FirstButtonReturn;

    static Database& db() { return Database::sharedInstance(); }
    static std::optional<SystemUser> stored(const QString& username) {
        return db().findFirst<SystemUser>(QStringLiteral("username"), username);
    }
    // Flushes pending writes first, so the entry an action has just logged is included in the
    // result.
    static QList<UserLog> audits() {
        db().flush();
        return db().fetchAll<UserLog>();
    }
    // Stores an account directly, without the page: type 0 gets authority 31 (all five right bits)
    // and other types get 0. initFlag 1 means no change is forced at login.
    static void addAccount(const char* username, qint16 type, const char* password) {
        SystemUser user;
        user.username = u(username);
        user.name = u(username);
        user.type = type;
        user.authority = type == 0 ? 31 : 0;
        user.initFlag = 1;
        user.password = PasswordHasher::hash(u(password));
        // A failing QVERIFY returns only from this helper, not from the test that called it.
        QVERIFY(db().saveAndWait([user](WriteContext& c) { return c.insert(user).has_value(); }));
    }
    // Assumes the table rows follow the order of userList; returns -1 when the username is absent.
    static int rowOf(const UserController& page, const char* username) {
        for (int row = 0; row < page.userList().size(); ++row) {
            if (page.userList().at(row).username == u(username)) return row;
        }
        return -1;
    }
    // Assumes an item exists at that row and column; a missing item would be dereferenced as null.
    static QString cell(const UserController& page, int row, int column) {
        return page.tableView()->item(row, column)->text();
    }

  private slots:
    void initTestCase() {
        // The temporary directory is removed with the test object, so every run starts with an
        // empty database.
        QVERIFY(db().open(dir_.filePath("database.db")));
        QSettings().setValue("fda", true);
        QSettings().setValue("defaultpassword", "Reset#2026");
        addAccount("admin01", 0, "admin-pass");
        addAccount("operator1", 1, "oper-pass");
        // The logged-in user is read back from the database, so audit entries name admin01.
        Constants::getInstance().setCurrentUser(stored("admin01"));
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                // Every message is recorded, including ones that need no answer; respond can be
                // empty and is then skipped.
                alerts_ << request.message;
                if (respond)
                    respond(request.buttons.size() > 1 ? answer_
                                                       : ViewControllerHelper::FirstButtonReturn);
            });
    }
    void cleanupTestCase() {
        // Resets the global presenter, the current user and the settings so nothing carries over
        // to a later run that uses the same settings store.
        ViewControllerHelper::setAlertPresenter({});
        Constants::getInstance().setCurrentUser(std::nullopt);
        QSettings().clear();
    }

    // Lock and unlock an ordinary account: stored, shown, recorded, selection cleared; an
    // administrator can never be locked.
    void lockAndUnlock() {
        UserController page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Only the two accounts from initTestCase exist at this point.
        QCOMPARE(page.userList().size(), 2);
        QVERIFY(!page.lockBtn()->isEnabled() && !page.resetBtn()->isEnabled());

        // An administrator can be neither locked nor unlocked, but can still be edited and reset.
        page.tableView()->selectRow(rowOf(page, "admin01"));
        QVERIFY(!page.lockBtn()->isEnabled());
        QVERIFY(!page.unlockBtn()->isEnabled());
        QVERIFY(page.updateBtn()->isEnabled() && page.resetBtn()->isEnabled());

        const int row = rowOf(page, "operator1");
        page.tableView()->selectRow(row);
        QVERIFY(page.lockBtn()->isEnabled());
        const int before = int(audits().size());
        // One click stores status 1, shows the locked text in column 4, clears the selection and
        // writes exactly one audit entry.
        QTest::mouseClick(page.lockBtn(), Qt::LeftButton);
        QCOMPARE(alerts_.last(), L("锁定用户成功"));
        QCOMPARE(stored("operator1")->status, qint16(1));
        QCOMPARE(cell(page, row, 4), L("锁定"));
        QVERIFY(!page.selectedUser().has_value());
        QVERIFY(!page.lockBtn()->isEnabled() && !page.unlockBtn()->isEnabled());
        QList<UserLog> trail = audits();
        QCOMPARE(trail.size(), before + 1);
        // The entry has opttype 4 and type 0, and it names the acting administrator, not the
        // locked account; the account appears only in the detail.
        QCOMPARE(trail.last().opttype, qint16(4));
        QCOMPARE(trail.last().type, qint16(0));
        QCOMPARE(trail.last().username.value_or(QString()), QString("admin01"));
        QCOMPARE(trail.last().detail.value_or(QString()), F("锁定用户%@成功", {"operator1"}));

        // Locking cleared the selection, so the row is selected again; a locked ordinary account
        // enables unlock but not lock.
        page.tableView()->selectRow(row);
        QVERIFY(!page.lockBtn()->isEnabled() && page.unlockBtn()->isEnabled());
        QTest::mouseClick(page.unlockBtn(), Qt::LeftButton);
        QCOMPARE(alerts_.last(), L("解锁用户成功"));
        QCOMPARE(stored("operator1")->status, qint16(0));
        QCOMPARE(cell(page, row, 4), L("正常"));
        QCOMPARE(audits().last().detail.value_or(QString()), F("解锁用户%@成功", {"operator1"}));
    }

    // A reset asks first; cancelling changes nothing, confirming gives the default password
    // and forces a change at the next login, also for an administrator.
    void resetPassword() {
        UserController page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.tableView()->selectRow(rowOf(page, "admin01"));
        const SystemUser before = *stored("admin01");
        const int trail = int(audits().size());

        // The second button cancels: only the confirmation is shown, and both the stored account
        // and the audit log stay unchanged.
        answer_ = ViewControllerHelper::SecondButtonReturn;
        alerts_.clear();
        QTest::mouseClick(page.resetBtn(), Qt::LeftButton);
        QCOMPARE(alerts_, QStringList{F("您确定要重置用户%@的密码吗", {"admin01"})});
        QCOMPARE(*stored("admin01"), before);
        QCOMPARE(audits().size(), trail);

        answer_ = ViewControllerHelper::FirstButtonReturn;
        alerts_.clear();
        QTest::mouseClick(page.resetBtn(), Qt::LeftButton);
        // Confirming shows two alerts, the question and then the success message with the new
        // password appended.
        QCOMPARE(alerts_.size(), 2);
        QCOMPARE(alerts_.last(), L("重置密码成功,新密码:") + "Reset#2026");
        const SystemUser after = *stored("admin01");
        // The stored value verifies against the default password but does not contain it as plain
        // text.
        QVERIFY(PasswordHasher::verify(after.password.value_or(QString()), "Reset#2026"));
        QVERIFY(!after.password.value_or(QString()).contains("Reset#2026"));
        // initFlag 0 forces a password change at the next login, and reset sets it even for an
        // administrator.
        QCOMPARE(after.initFlag, qint16(0));
        QCOMPARE(page.selectedUser()->username, after.username);  // the selection stays
        const UserLog entry = audits().last();
        QCOMPARE(entry.opttype, qint16(6));
        QCOMPARE(entry.detail.value_or(QString()), F("重置用户%@的密码成功", {"admin01"}));
        QCOMPARE(entry.username.value_or(QString()), QString("admin01"));
    }

    // The add button opens the account form for an ordinary account; the stored account
    // appears in the list.
    void addOpensTheAccountForm() {
        UserController page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // With no row selected, updateUser opens nothing and returns nullptr.
        QVERIFY(page.updateUser() == nullptr);  // nothing selected
        // The form from newUser is prefilled with type 1 and the default password from settings.
        QPointer<AdminInitController> form = page.newUser();
        QVERIFY(form);
        QCOMPARE(form->type(), 1);
        QCOMPARE(form->password()->text(), QString("Reset#2026"));
        form->username()->setText("operator2");
        form->name()->setText(u("王五"));
        form->position()->setText("QA");
        QTest::mouseClick(form->saveBtn(), Qt::LeftButton);
        // The save finishes later, so both checks retry; the QPointer becomes null once the form
        // has been destroyed.
        QUILLMERE_TRY_COMPARE(page.userList().size(), 3);
        QUILLMERE_TRY_VERIFY(!form);
        const int row = rowOf(page, "operator2");
        QVERIFY(row >= 0);
        QCOMPARE(cell(page, row, 3), L("普通用户"));

        page.tableView()->selectRow(row);
        // Editing opens the same form class filled from the selected account; after the save,
        // column 2 shows the new position.
        QPointer<AdminInitController> edit = page.updateUser();
        QVERIFY(edit);
        QCOMPARE(edit->username()->text(), QString("operator2"));
        edit->position()->setText("Lead");
        QTest::mouseClick(edit->saveBtn(), Qt::LeftButton);
        QUILLMERE_TRY_VERIFY(!edit);
        QCOMPARE(cell(page, rowOf(page, "operator2"), 2), QString("Lead"));
    }
};

QTEST_MAIN(UserControllerTest)
#include "UserController_qtest.moc"
