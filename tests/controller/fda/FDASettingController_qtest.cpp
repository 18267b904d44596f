/*
 * Drives the compliance settings window end to end against a real database in a temporary
 * directory. On the signing page it adds, refuses, grants, withdraws and deletes a signature
 * meaning, then it saves the security policy. After each step it checks the stored rows, the
 * recorded alerts and the audit entries. Alerts go to alert_recording::answerFirst, which collects
 * their texts in alerts_, and the tests read them back with takeLast. The Database singleton and
 * the current user set in initTestCase are shared by every step, so the steps inside the slot
 * depend on their order.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/FDASettingController.h"
#include "controller/fda/LabelController.h"
#include "controller/fda/SecurityPolicyController.h"
#include "controller/fda/SignController.h"
#include "model/Database.h"
#include "model/Setting.h"
#include "model/SignLabel.h"
#include "model/UserLog.h"
#include "model/UserSign.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Builds a QString from a UTF-8 literal without translation, so the stored texts compare exactly
// as typed.
QString u(const char* text) {
    return QString::fromUtf8(text);
}
// Goes through localizedString, so expected alert texts follow the language chosen in initMain
// rather than the raw source text.
QString L(const char* text) {
    return localizedString(text);
}
}  // namespace

class FDASettingControllerTest : public QObject {
    Q_OBJECT

  public:
    // Runs before the application object exists, so every localized string in this test resolves
    // in zh-Hans.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    // Holds the database file, and the directory is removed when the test object is destroyed.
    QTemporaryDir dir_;
    QStringList alerts_;

    static Database& db() { return Database::sharedInstance(); }
    // Flushes queued writes first so that an entry just made is seen, then keeps only the rows
    // with the given opttype, in fetched order.
    static QList<UserLog> audits(int opttype) {
        db().flush();
        QList<UserLog> result;
        for (const UserLog& log : db().fetchAll<UserLog>())
            if (log.opttype == opttype) result << log;
        return result;
    }
    // On a failed insert, QVERIFY returns from this helper and marks the running test failed.
    static void addAccount(const char* username, qint16 type) {
        SystemUser user;
        user.username = u(username);
        user.name = u(username);
        user.type = type;
        QVERIFY(db().saveAndWait([user](WriteContext& c) { return c.insert(user).has_value(); }));
    }

  private slots:
    void initTestCase() {
        // Points writable standard locations at test directories before the settings below are
        // cleared.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        // Sets the fda flag before any page is built.
        QSettings().setValue("fda", true);
        QVERIFY(db().open(dir_.filePath("database.db")));
        addAccount("admin01", 0);
        addAccount("operator1", 1);
        // admin01, a type 0 account, becomes the logged-in user for every audited action below.
        Constants::getInstance().setCurrentUser(
            db().findFirst<SystemUser>(QStringLiteral("username"), u("admin01")));
        // Routes alerts into alerts_ so that each message can be checked with takeLast.
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }

    // The window holds the five pages; a meaning added on its page, granted to the selected
    // account and a policy saved all reach the store and the audit trail.
    void addAssignAndSavePolicy() {
        FDASettingController window;
        // Five tabs are expected, so adding or removing a page changes this count.
        QCOMPARE(window.tabView()->count(), 5);
        SignController* page = window.signPage();
        // Both accounts stored in initTestCase are listed.
        QCOMPARE(page->userList().size(), 2);
        QVERIFY(page->selectedUser().has_value());  // the first account is selected at load

        // Add " 批准 \n": stored trimmed, sheet closes on the success alert.
        QPointer<LabelController> sheet = page->addLabel();
        // Held as a QPointer because the sheet may be deleted after a successful save, and the
        // later check accepts it gone or merely hidden.
        QVERIFY(sheet);
        sheet->labelText()->setText(u(" 批准 \n"));
        sheet->saveBtn()->click();
        // takeLast also removes the message, so the next check reads only newer alerts.
        QCOMPARE(alerts_.takeLast(), L("签注添加成功"));
        QCOMPARE(page->labelList().size(), 1);
        const SignLabel label = page->labelList().first();
        QCOMPARE(label.label, u("批准"));
        // The label id is generated on save and must not be empty.
        QVERIFY(!label.labelid.value_or(QString()).isEmpty());
        QCOMPARE(audits(9).size(), 1);
        // Waits, because the sheet may close only after the success alert returns.
        QUILLMERE_TRY_VERIFY(!sheet || !sheet->isVisible());

        // The same name again is refused and nothing is stored; 13 characters too.
        sheet = page->addLabel();
        sheet->labelText()->setText(u("批准"));
        sheet->saveBtn()->click();
        // The expected text fills the two %@ placeholders in order: the typed name first, then the
        // localized suffix.
        QCOMPARE(alerts_.takeLast(), StringHelper::format(u("%@ %@"), {u("批准"), L("已经存在")}));
        // Thirteen characters, one more than the limit the alert names.
        sheet->labelText()->setText(u("ABCDEFGHIJKLM"));
        sheet->saveBtn()->click();
        QCOMPARE(alerts_.takeLast(), L("签注名称长度不能大于12位"));
        // Neither refusal stored a row, so exactly one meaning remains.
        QCOMPARE(db().fetchAll<SignLabel>().size(), 1);
        sheet->closeBtn()->click();

        // Grant it to the selected account (admin01), then withdraw it.
        QTableWidgetItem* box = page->tableView1()->item(0, SignController::kCheckColumn);
        QCOMPARE(box->checkState(), Qt::Unchecked);
        // Changing the check state writes the grant at once, with no save button involved.
        box->setCheckState(Qt::Checked);
        QList<UserSign> grants = db().fetchAll<UserSign>();
        QCOMPARE(grants.size(), 1);
        QCOMPARE(grants.first().username, u("admin01"));
        QCOMPARE(grants.first().labelid, label.labelid);
        QCOMPARE(page->userLabel().size(), 1);
        // The other account does not hold it.
        page->tableView()->selectRow(1);
        QCOMPARE(page->tableView1()->item(0, SignController::kCheckColumn)->checkState(),
                 Qt::Unchecked);
        page->tableView()->selectRow(0);
        QCOMPARE(page->tableView1()->item(0, SignController::kCheckColumn)->checkState(),
                 Qt::Checked);
        page->tableView1()->item(0, SignController::kCheckColumn)->setCheckState(Qt::Unchecked);
        QVERIFY(db().fetchAll<UserSign>().isEmpty());
        const QList<UserLog> signLogs = audits(11);
        QCOMPARE(signLogs.size(), 2);
        // The grant and the withdrawal are both audited under opttype 11, with identical detail
        // text.
        QCOMPARE(signLogs.at(0).detail, signLogs.at(1).detail);

        // Deleting a meaning takes every grant of it along.
        page->tableView1()->item(0, SignController::kCheckColumn)->setCheckState(Qt::Checked);
        page->tableView1()->selectRow(0);
        QVERIFY(page->delBtn()->isEnabled());
        page->delLabel();
        QVERIFY(db().fetchAll<SignLabel>().isEmpty());
        QVERIFY(db().fetchAll<UserSign>().isEmpty());
        QCOMPARE(audits(12).size(), 1);

        // Policy: defaults shown, a refused value stores nothing, a good one is stored.
        SecurityPolicyController* policy = window.policyPage();
        // These are the defaults shown when no policy is stored: 3, 5 and 30.
        QCOMPARE(policy->trylogincount()->text(), u("3"));
        QCOMPARE(policy->protecttime()->text(), u("5"));
        QCOMPARE(policy->expiretime()->text(), u("30"));
        policy->trylogincount()->setText(u("10"));
        policy->protecttime()->setText(u("0"));
        // 29 is outside the 30-100 range for the expiry, so the whole save is refused even though
        // 10 and 0 are accepted later.
        policy->expiretime()->setText(u("29"));
        policy->saveBtn()->click();
        QCOMPARE(alerts_.takeLast(), L("密码过期时间请输入30-100的整数"));
        // No Setting row exists for trylogincount, although its own value was acceptable.
        QVERIFY(!db().findFirst<Setting>("name", "trylogincount"));
        policy->expiretime()->setText(u("100"));
        policy->saveBtn()->click();
        QCOMPARE(alerts_.takeLast(), L("保存成功"));
        // Kept in the database, not the settings file, and audited with old and new values.
        QVERIFY(!QSettings().contains("trylogincount"));
        const SecurityPolicy stored = ComplianceSettings::securityPolicy();
        QCOMPARE(stored.trylogincount, 10);
        QCOMPARE(stored.protecttime, 0);
        QCOMPARE(stored.expiretime, 100);
        QCOMPARE(audits(14).size(), 1);
        // The detail is whatever policyChange builds from the old values {3, 5, 30} and the new
        // values {10, 0, 100}, so this check follows any change to that format.
        QCOMPARE(audits(14).first().detail.value_or(""),
                 ComplianceSettings::policyChange({3, 5, 30}, {10, 0, 100}));
    }
};

// QTEST_MAIN calls initMain before creating the application, then runs the slots in declaration
// order.
QTEST_MAIN(FDASettingControllerTest)
#include "FDASettingController_qtest.moc"
