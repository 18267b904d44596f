#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/IdleLock.h"
#include "controller/fda/SecurityPolicyController.h"
#include "model/Database.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/widgets/ViewControllerHelper.h"

// The idle lock follows the security policy as an administrator saves it during the session,
// not only as it was at the login.
class IdleLockArmingTest : public QObject {
    Q_OBJECT

    // One minute of the idle time, short so that a lock comes within moments.
    static constexpr std::chrono::milliseconds kMinute{120};

    QTemporaryDir dir_;
    QStringList alerts_;

    void saveIdleMinutes(const char* minutes) {
        SecurityPolicyController page;
        page.protecttime()->setText(QString::fromLatin1(minutes));
        page.saveBtn()->click();
        QCOMPARE(alerts_.takeLast(), localizedString("保存成功"));
        QCOMPARE(ComplianceSettings::securityPolicy().protecttime, QString(minutes).toInt());
    }

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void initTestCase() {
        QVERIFY(Database::sharedInstance().open(dir_.filePath("database.db")));
        QSettings().remove("fda");  // outside compliance mode the page stores without a login
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() { ViewControllerHelper::setAlertPresenter({}); }

    void followsThePolicyAsItIsSaved() {
        saveIdleMinutes("0");
        QWidget main;
        main.show();
        IdleLock lock(&main);
        lock.setMinute(kMinute);
        int opened = 0;
        lock.setLockOpener([&opened](IdleLock&, QWidget*) { ++opened; });
        // Off: nothing locks, however long nobody touches the program.
        QVERIFY(!lock.isArmed());
        QVERIFY(!lock.timer().isActive());
        QVERIFY(!lock.tick(QDateTime::currentDateTimeUtc().addSecs(3600)));

        // Switched on during the session: armed at once, and the lock comes by itself.
        saveIdleMinutes("1");
        QVERIFY(lock.isArmed());
        QUILLMERE_TRY_COMPARE(opened, 1);
        QVERIFY(lock.isLockShowing());
        lock.unlocked();

        // Switched off again: disarmed at once.
        saveIdleMinutes("0");
        QVERIFY(!lock.isArmed());
        QVERIFY(!lock.timer().isActive());
        QVERIFY(!lock.tick(QDateTime::currentDateTimeUtc().addSecs(3600)));
        QCOMPARE(opened, 1);

        // Changed: the new idle time holds, counted from the save.
        saveIdleMinutes("1");
        saveIdleMinutes("100");
        const QDateTime changed = QDateTime::currentDateTimeUtc();
        QVERIFY(lock.isArmed());
        QVERIFY(!lock.tick(changed.addMSecs(50 * kMinute.count())));
        QCOMPARE(opened, 1);
        QVERIFY(lock.tick(changed.addMSecs(101 * kMinute.count())));
        QCOMPARE(opened, 2);
    }
};

QTEST_MAIN(IdleLockArmingTest)
#include "IdleLockArming_qtest.moc"
