/*
 * Widget tests for SecurityMailController. Each slot puts the SMTP host in the default QSettings,
 * may install a MemorySecretStore as the shared keyring, opens the page and then checks the
 * password field and the notice label. cleanup clears the shared store and the settings after
 * every slot, so a keyring or file password cannot leak into the next one.
 */
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QtTest>

#include "base/MemorySecretStore.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/SecurityMailController.h"
#include "support/QtTestLanguage.h"

// The security mailbox page reads its password from the keyring when one runs and says in one
// line when the settings file keeps it instead.
class SecurityMailControllerTest : public QObject {
    Q_OBJECT

  public:
    // initMain runs before the application object exists and fixes the UI language, so the notice
    // compares against its zh-Hans text.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void cleanup() {
        SecretStore::setShared(nullptr);
        QSettings().clear();
    }

    void showsTheKeyringPasswordWithoutTheNotice() {
        auto keyring = std::make_unique<MemorySecretStore>();
        // The password goes under the key ComplianceSettings provides, which is the one the page
        // reads it back from.
        keyring->write(ComplianceSettings::securityPasswordKey(), "from-keyring");
        SecretStore::setShared(std::move(keyring));
        QSettings().setValue("security_smtp", "smtp.example.com");
        SecurityMailController page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.password()->text(), QString("from-keyring"));
        QVERIFY(!page.passwordNotice()->isVisible());
    }

    void saysWhenTheFileKeepsThePassword() {
        QSettings().setValue("security_smtp", "smtp.example.com");
        QSettings().setValue("security_password", "from-file");
        // With no shared store, the page takes security_password from the settings file and shows
        // the notice.
        SecurityMailController page;  // no keyring installed
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.password()->text(), QString("from-file"));
        QVERIFY(page.passwordNotice()->isVisible());
        QCOMPARE(page.passwordNotice()->text(),
                 QString::fromUtf8("未检测到密钥环,邮件密码保存在仅本人可读的设置文件中"));
    }
};

QTEST_MAIN(SecurityMailControllerTest)
#include "SecurityMailController_qtest.moc"
