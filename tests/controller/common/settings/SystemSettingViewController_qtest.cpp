/*
 * Qt Test suite that drives the system settings dialog through its widget accessors and mouse
 * clicks. initTestCase replaces the alert presenter, the restart hook and the mail sender, so
 * every alert text, default button, restart and sent message lands in fixture fields the tests
 * inspect. init clears QSettings, the alert list, the scripted answer and the current user before
 * each test, but the database opened once in the temporary directory keeps its rows across tests.
 * Tests cover loading and saving mailbox settings, password storage with and without a keyring,
 * refused input, the test mail, one-time compliance switching and administrator-only compliance
 * settings.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include "base/MemorySecretStore.h"
#include "base/NotificationCenter.h"
#include "controller/common/settings/SystemSettingViewController.h"
#include "controller/fda/ProgramLifecycle.h"
#include "model/Database.h"
#include "model/SignLabel.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/mail/MailSending.h"
#include "until/mail/MailSettings.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Decodes UTF-8 literals so the Chinese expected texts compare equal to the widgets' QString text.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// Mail sender double that records every message, delivered or not, and fails only the recipients
// listed in failFor, with the result held in failure.
class FakeSender : public MailSending {
  public:
    QList<MailMessage> sent;
    QStringList failFor;
    MailResult failure = MailResult::Refused;
    // Routes through deliver so that both entry points record the message and share one outcome
    // rule.
    bool send(const MailMessage& message) override { return deliver(message) == MailResult::Sent; }
    MailResult deliver(const MailMessage& message) override {
        sent << message;
        return failFor.contains(message.recipient) ? failure : MailResult::Sent;
    }
};
}  // namespace

class SystemSettingViewControllerTest : public QObject {
    Q_OBJECT

  public:
    // Runs from QTEST_MAIN before the application starts, which is why every expected alert and
    // label below is in Chinese.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QTemporaryDir dir_;
    QStringList alerts_;
    // Default button index of the most recent alert; stays -1 until an alert arrives.
    int lastDefaultButton_ = -1;
    // Reply the presenter gives to alerts with more than one button; init resets it to the first
    // button.
    int answer_ = ViewControllerHelper::FirstButtonReturn;
    int restarts_ = 0;
    // Shared so the same instance installed as the default sender can be inspected after clicks;
    // its lists persist across tests and must be cleared by the test that fills them.
    std::shared_ptr<FakeSender> sender_ = std::make_shared<FakeSender>();

    static Database& db() { return Database::sharedInstance(); }
    // Writes a complete mailbox configuration with Excel left unset; the password goes through
    // MailSettings, so it lands wherever MailSettings currently stores passwords.
    static void storeMailbox() {
        QSettings settings;
        settings.setValue("dateFormat", 1);
        settings.setValue("timeFormat", 1);
        settings.setValue("smtp", "smtp.example.com");
        settings.setValue("mail", "lab.qa@example.com");
        settings.setValue("theme", "Cold room report");
        settings.setValue("port", "465");
        settings.setValue("ssl", 1);
        settings.setValue("pdf", 1);
        settings.setValue("emailList", QStringList{"qa@example.com"});
        MailSettings::setPassword("s3cret!");
    }

  private slots:
    void initTestCase() {
        // Opened once for the whole run inside dir_, which lives as long as the test object.
        QVERIFY(db().open(dir_.filePath("database.db")));
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_ << request.message;
                lastDefaultButton_ = request.defaultButton;
                // Alerts with a single button are always answered with the first button, whatever
                // answer_ holds; nothing is answered when no completion handler was passed.
                if (respond)
                    respond(request.buttons.size() > 1 ? answer_
                                                       : ViewControllerHelper::FirstButtonReturn);
            });
        // Counts restart requests instead of restarting the program.
        ProgramLifecycle::setRestartHook([this] { ++restarts_; });
        MailSending::setDefaultSender(sender_);
    }
    // Clears every global hook installed by this fixture so none is left calling into it after the
    // run.
    void cleanupTestCase() {
        ViewControllerHelper::setAlertPresenter({});
        ProgramLifecycle::setRestartHook({});
        MailSending::setDefaultSender(nullptr);
        SystemSettingViewController::setComplianceSettingsOpener({});
        QSettings().clear();
    }
    void init() {
        QSettings().clear();
        alerts_.clear();
        answer_ = ViewControllerHelper::FirstButtonReturn;
        // Starts each test with nobody logged in, which the administrator test relies on for its
        // first click.
        Constants::getInstance().setCurrentUser(std::nullopt);
    }

    void loadsAndSavesTheSettings() {
        storeMailbox();
        int posted = 0;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::SystemSettingChange, nullptr, [&](const Notification& note) {
                // The change is posted with no object attached.
                QVERIFY(!note.hasObject());
                // Observers re-read the settings: they must already be stored.
                QCOMPARE(QSettings().value("theme").toString(), QString("Weekly report"));
                ++posted;
            });
        SystemSettingViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
        QCOMPARE(window.objectName(), QString("SystemSettingWindow"));
        QCOMPARE(window.windowTitle(), u("系统设置"));
        QCOMPARE(window.dateFormatBtn()->currentData().toInt(), 1);
        QCOMPARE(window.timeFormatBtn()->currentData().toInt(), 1);
        QVERIFY(window.dateFormatLabel()->text().startsWith(u("示例:")));
        QCOMPARE(window.txtSMTP()->text(), QString("smtp.example.com"));
        QCOMPARE(window.txtPort()->text(), QString("465"));
        QCOMPARE(window.txtPassword()->text(), QString("s3cret!"));
        QCOMPARE(window.txtPassword()->echoMode(), QLineEdit::Password);
        QVERIFY(window.checkSSL()->isChecked());
        // Unchecked because storeMailbox never writes an Excel value.
        QVERIFY(!window.checkExcel()->isChecked());
        QVERIFY(window.checkPDF()->isChecked());
        QCOMPARE(window.emailList()->count(), 1);
        QVERIFY(!window.fdaText()->toPlainText().isEmpty());
        QVERIFY(window.fdaBtn()->isEnabled());
        // With no stored compliance flag the switch is enabled and the compliance settings button
        // is not.
        QVERIFY(!window.fdaSettingBtn()->isEnabled());

        // The compliance tab acts at once: no saving from there.
        window.tabView()->setCurrentIndex(2);
        QVERIFY(!window.saveBtn()->isEnabled());
        // Leaving the compliance tab enables saving again.
        window.tabView()->setCurrentIndex(1);
        QVERIFY(window.saveBtn()->isEnabled());

        const QString preview = window.dateFormatLabel()->text();
        // Selects the entry whose data is 2; the preview label must change yet keep its prefix.
        window.dateFormatBtn()->setCurrentIndex(window.dateFormatBtn()->findData(2));
        QVERIFY(window.dateFormatLabel()->text() != preview);
        QVERIFY(window.dateFormatLabel()->text().startsWith(u("示例:")));
        window.txtTheme()->setText("Weekly report");
        window.checkExcel()->setChecked(true);
        QVERIFY(window.addRecipient("qa@example.com"));  // the same address twice is kept
        QVERIFY(window.addRecipient("night.shift@example.com"));
        // A valid save shows no alert, posts exactly one change, accepts the dialog and hides it.
        QTest::mouseClick(window.saveBtn(), Qt::LeftButton);
        QVERIFY(alerts_.isEmpty());
        QCOMPARE(posted, 1);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!window.isVisible());

        const QSettings settings;
        QCOMPARE(settings.value("dateFormat").toInt(), 2);
        QCOMPARE(settings.value("excel").toInt(), 1);
        // The duplicate is kept, so the list has three entries in insertion order.
        QCOMPARE(settings.value("emailList").toStringList(),
                 (QStringList{"qa@example.com", "qa@example.com", "night.shift@example.com"}));
        QCOMPARE(MailSettings::password(), QString("s3cret!"));
        // Saving the mail tab never writes the compliance flag.
        QVERIFY(!settings.contains("fda"));
    }

    // The line about the settings file shows only while no keyring runs; the password saved
    // goes to the keyring when one runs (and leaves the file an earlier version wrote it to),
    // else to the file.
    void passwordNoticeOnlyWithoutAKeyring() {
        storeMailbox();  // no keyring yet: "s3cret!" is in the file
        auto owned = std::make_unique<MemorySecretStore>();
        MemorySecretStore* keyring = owned.get();
        // The shared store takes ownership; the raw pointer stays usable until setShared(nullptr)
        // at the end and lets the test read entries and toggle availability.
        SecretStore::setShared(std::move(owned));
        {
            SystemSettingViewController window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
            window.tabView()->setCurrentIndex(1);
            // With a keyring available the notice is hidden, and the password is still read from
            // the file written before the keyring existed.
            QVERIFY(!window.passwordNotice()->isVisible());
            QCOMPARE(window.txtPassword()->text(), QString("s3cret!"));
            window.txtPassword()->setText("n3w-pass");
            QTest::mouseClick(window.saveBtn(), Qt::LeftButton);
            QCOMPARE(window.result(), int(QDialog::Accepted));
        }
        // The saved password is in the keyring and the file's password key has been removed.
        QCOMPARE(keyring->entries().value("password"), QString("n3w-pass"));
        QVERIFY(!QSettings().contains("password"));

        // Simulates a machine with no keyring for the second window.
        keyring->setAvailable(false);
        {
            SystemSettingViewController window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
            window.tabView()->setCurrentIndex(1);
            QVERIFY(window.passwordNotice()->isVisible());
            QCOMPARE(window.passwordNotice()->text(),
                     u("未检测到密钥环,邮件密码保存在仅本人可读的设置文件中"));
            window.txtPassword()->setText("typed-offline");
            QTest::mouseClick(window.saveBtn(), Qt::LeftButton);
        }
        // Without a keyring the typed password goes to the settings file.
        QCOMPARE(QSettings().value("password").toString(), QString("typed-offline"));
        // Drops the memory keyring so later tests use the default store.
        SecretStore::setShared(nullptr);
    }

    // A refused save or cancel stores nothing and posts nothing; the window stays as it was.
    void refusesBadMailFields() {
        storeMailbox();
        int posted = 0;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::SystemSettingChange, nullptr, [&](const Notification&) { ++posted; });
        SystemSettingViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
        // The space makes the port non-numeric, so the save is refused with one alert while the
        // window and the typed text remain.
        window.txtPort()->setText("4 65");
        window.txtTheme()->setText("changed");
        QTest::mouseClick(window.saveBtn(), Qt::LeftButton);
        QCOMPARE(alerts_, QStringList{u("端口号只能输入数字")});
        QVERIFY(window.isVisible());
        QCOMPARE(window.txtPort()->text(), QString("4 65"));

        // A rejected address returns false, raises the format alert and leaves the list unchanged.
        QVERIFY(!window.addRecipient("qa@ex"));
        QCOMPARE(alerts_.last(), u("邮箱格式不正确"));
        QCOMPARE(window.emailStrList(), QStringList{"qa@example.com"});

        // Removing needs a selection and a yes.
        window.emailList()->clearSelection();
        // Clears the current row so del has no target and only asks for a selection.
        window.emailList()->setCurrentRow(-1);
        window.del();
        QCOMPARE(alerts_.last(), u("请先选中要删除的邮箱"));
        window.emailList()->setCurrentRow(0);
        // Declining the confirmation leaves the single address in place.
        answer_ = ViewControllerHelper::SecondButtonReturn;
        window.del();
        QCOMPARE(alerts_.last(), u("是否删除邮箱?"));
        QCOMPARE(window.emailStrList().size(), 1);
        answer_ = ViewControllerHelper::FirstButtonReturn;
        window.del();
        QVERIFY(window.emailStrList().isEmpty());
        QCOMPARE(window.emailList()->count(), 0);

        // A valid port makes the empty recipient list the next reason to refuse.
        window.txtPort()->setText("25");
        QTest::mouseClick(window.saveBtn(), Qt::LeftButton);
        QCOMPARE(alerts_.last(), u("请添加收件人邮箱"));

        // Cancel hides the window without storing: the stored theme and list are still those from
        // storeMailbox, and no change was posted.
        QTest::mouseClick(window.cancelBtn(), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QCOMPARE(posted, 0);
        QCOMPARE(QSettings().value("theme").toString(), QString("Cold room report"));
        QCOMPARE(QSettings().value("emailList").toStringList(), QStringList{"qa@example.com"});
    }

    // The test mail sends what the fields hold now, stores none of it, and reports each outcome.
    void testMailUsesTheFieldsAndReportsEachRecipient() {
        storeMailbox();
        // Never shown; QTest clicks still reach the hidden buttons.
        SystemSettingViewController window;
        window.txtPassword()->clear();
        QTest::mouseClick(window.testBtn(), Qt::LeftButton);
        // An empty password is refused before anything reaches the sender.
        QCOMPARE(alerts_, QStringList{u("密码不能为空")});
        QVERIFY(sender_->sent.isEmpty());

        window.txtPassword()->setText("typed-now");
        window.txtSMTP()->setText("smtp.other.com");
        // Sent as "587": the leading zero is dropped from the port taken from the field.
        window.txtPort()->setText("0587");
        QVERIFY(window.addRecipient("ops@example.com"));
        sender_->failFor = {"ops@example.com"};
        // Two messages go out, one per listed recipient, and one alert reports each in list order
        // with a line ending in ";\n".
        QTest::mouseClick(window.testBtn(), Qt::LeftButton);
        QCOMPARE(sender_->sent.size(), 2);
        QCOMPARE(sender_->sent[0].host, QString("smtp.other.com"));
        QCOMPARE(sender_->sent[0].port, QString("587"));
        QCOMPARE(sender_->sent[0].password, QString("typed-now"));
        QCOMPARE(sender_->sent[1].recipient, QString("ops@example.com"));
        QCOMPARE(alerts_.last(),
                 u("发送邮件到'qa@example.com'成功;\n"
                   "发送邮件到'ops@example.com'失败:服务器拒绝(登录、发件人、收件人或邮件);\n"));
        // The values used for the test mail are not stored; the settings and password are still
        // those from storeMailbox.
        QCOMPARE(QSettings().value("smtp").toString(), QString("smtp.example.com"));
        QCOMPARE(MailSettings::password(), QString("s3cret!"));
        // The sender outlives this test, so its record and failure list are reset here.
        sender_->sent.clear();
        sender_->failFor.clear();
    }

    void switchingComplianceModeOnCreatesTheMeaningsOnce() {
        // The database is shared by all tests, so label counts are compared with this starting
        // value.
        const int before = db().fetchAll<SignLabel>().size();
        {
            SystemSettingViewController window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
            window.tabView()->setCurrentIndex(2);
            answer_ = ViewControllerHelper::SecondButtonReturn;
            QTest::mouseClick(window.fdaBtn(), Qt::LeftButton);
            QCOMPARE(alerts_, QStringList{u("FDA 模块启用后无法撤销,您现在就启用模块吗?")});
            // It cannot be undone: Enter answers "取消".
            QCOMPARE(lastDefaultButton_, 1);
            QVERIFY(!window.fdaBtn()->isChecked());
            QVERIFY(!QSettings().contains("fda"));
            QCOMPARE(db().fetchAll<SignLabel>().size(), before);

            // Accepting stores the flag, locks the switch, enables the settings button, requests
            // one restart and confirms with an alert.
            answer_ = ViewControllerHelper::FirstButtonReturn;
            QTest::mouseClick(window.fdaBtn(), Qt::LeftButton);
            QVERIFY(QSettings().value("fda").toBool());
            QVERIFY(!window.fdaBtn()->isEnabled());
            QVERIFY(window.fdaSettingBtn()->isEnabled());
            // Compared through the retrying macro rather than once.
            QUILLMERE_TRY_COMPARE(restarts_, 1);
            QCOMPARE(alerts_.last(), u("启用FDA成功,必须重新启动使FDA模块生效"));
        }
        const QList<SignLabel> labels = db().fetchAll<SignLabel>();
        // Exactly three labels were added, each id 36 characters long and all ids distinct.
        QCOMPARE(labels.size(), before + 3);
        QStringList names;
        QSet<QString> ids;
        for (const SignLabel& label : labels) {
            names << label.label.value_or(QString());
            ids << label.labelid.value_or(QString());
            QCOMPARE(label.labelid.value_or(QString()).size(), 36);
        }
        // The names must come back in this order.
        QCOMPARE(names, (QStringList{u("审核"), u("批准"), u("无效")}));
        QCOMPARE(ids.size(), 3);

        // Reopened in compliance mode the switch is on and locked; switching on again (the
        // setting lost and restored) adds no second set.
        SystemSettingViewController window;
        QVERIFY(window.fdaBtn()->isChecked());
        QVERIFY(!window.fdaBtn()->isEnabled());
        // With the flag removed, calling enableFDA directly runs the switch again: it requests a
        // second restart but adds no labels.
        QSettings().remove("fda");
        window.enableFDA(true);
        QCOMPARE(db().fetchAll<SignLabel>().size(), before + 3);
        QUILLMERE_TRY_COMPARE(restarts_, 2);
    }

    void complianceSettingsOnlyForAdministrators() {
        // The stored flag enables the compliance settings button from the start.
        QSettings().setValue("fda", true);
        int opened = 0;
        // Replaces the settings window with a counter that also checks the dialog is passed as
        // parent.
        SystemSettingViewController::setComplianceSettingsOpener([&](QWidget* parent) {
            QCOMPARE(parent->objectName(), QString("SystemSettingWindow"));
            ++opened;
        });
        SystemSettingViewController window;
        QVERIFY(window.fdaSettingBtn()->isEnabled());

        QTest::mouseClick(window.fdaSettingBtn(), Qt::LeftButton);  // nobody logged in
        QCOMPARE(opened, 0);
        // With nobody logged in the click neither opens the settings nor raises an alert.
        QVERIFY(alerts_.isEmpty());

        SystemUser user;
        user.username = "operator1";
        // A user of type 1 is refused even with this authority value.
        user.type = 1;
        user.authority = 31;
        Constants::getInstance().setCurrentUser(user);
        QTest::mouseClick(window.fdaSettingBtn(), Qt::LeftButton);
        QCOMPARE(opened, 0);
        QCOMPARE(alerts_, QStringList{u("您没有配置FDA的权限,请与本系统的管理员联系")});

        // Type 0 is let through and the opener runs once.
        user.type = 0;
        Constants::getInstance().setCurrentUser(user);
        QTest::mouseClick(window.fdaSettingBtn(), Qt::LeftButton);
        QCOMPARE(opened, 1);
        // Restored here as well so later tests never see this counter.
        SystemSettingViewController::setComplianceSettingsOpener({});
    }

    // Pictures of the window for a review by eye: run "SystemSettingViewController_qtest
    // grabForReview" with QUILLMERE_GRAB_DIR set (and QUILLMERE_LANGUAGE for the language).
    void grabForReview() {
        const QString dir = qEnvironmentVariable("QUILLMERE_GRAB_DIR");
        // Skipped unless a target folder is given, so ordinary runs write nothing.
        if (dir.isEmpty()) QSKIP("QUILLMERE_GRAB_DIR not set");
        storeMailbox();
        SystemSettingViewController window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
        const QString lang = qEnvironmentVariable("QUILLMERE_LANGUAGE");
        for (int tab = 0; tab < 3; ++tab) {
            window.tabView()->setCurrentIndex(tab);
            // Delivers pending events so the newly selected tab is laid out before it is grabbed.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY(
                window.grab().save(QString("%1/systemsetting-%2-%3.png").arg(dir, lang).arg(tab)));
        }
    }
};

// Creates the application, calls initMain first and runs every private slot as a test.
QTEST_MAIN(SystemSettingViewControllerTest)
#include "SystemSettingViewController_qtest.moc"
