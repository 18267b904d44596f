/*
 * Tests the program's start-up choices and how the main window's controller turns logger
 * connections into tabs. A transport factory installed once in initTestCase makes a FakeUsbLogger
 * for each reported path and counts every request in opened_, so no real hardware is touched.
 * Launch tests open the shared database at a temporary path and end with applicationWillTerminate,
 * which closes it again. Compliance tests set the "fda" setting and remove it when done. cleanup
 * runs after each test and drops the audit trail's anchor so the next launch starts fresh.
 */
#include <QSettings>
#include <QTabWidget>
#include <QtTest>

#include "AppDelegate.h"
#include "MainWindow.h"
#include "ViewController.h"
#include "base/MemorySecretStore.h"
#include "base/NotificationCenter.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/IdleLock.h"
#include "controller/fda/LoginController.h"
#include "devices/Device.h"
#include "devices/DeviceMonitor.h"
#include "devices/usb/UsbDevice.h"
#include "model/Database.h"
#include "model/SystemUser.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/AuditAnchor.h"
#include "until/audit/AuditTrail.h"
#include "until/audit/Constants.h"

using namespace std::chrono_literals;

namespace {
// A USB logger object as the transport would make it, with no readings to download.
class FakeUsbLogger : public UsbDevice {
  public:
    // The serial is whatever the factory passes, which is the path's last segment, so
    // "/dev/sim/A1" gives serial "A1".
    explicit FakeUsbLogger(QString serial) {
        updateConfig([&](DeviceConfig& c) { c.Serial = serial; });
    }
    QString deviceName() const override { return "Wexa477Q"; }
    // Each read succeeds at once without data, so a tab's download finishes with nothing to show.
    bool readData() override { return true; }
    bool readSetting() override { return true; }
    bool readStatistics() override { return true; }
};

// Only the pair 0x1234/0x0001 is listed; a connection reporting 0x9999 in place of 0x0001 is
// treated as unlisted.
const QList<DeviceListEntry> kList = {{0x1234, 0x0001, "hid"}, {0x1234, 0x0001, "com"}};
}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

  public:
    // QTEST_MAIN calls initMain before the application object exists, so the Chinese texts
    // compared below are the ones loaded.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void initTestCase() {
        // Run first as well, so an anchor left by an earlier run cannot reach the first test.
        cleanup();
        // Short delays keep the connect and read steps, and the waits for them, brief.
        ViewController::setDefaultConnectDelay(10ms);
        DeviceTabViewController::setDefaultReadDelay(10ms);
        // The first factory serves devices with a path: it counts the call, returns nullptr when
        // the path is null, and otherwise builds a fake logger. The second factory always yields
        // an empty pointer.
        Device::setTransportFactories(
            [this](int, int, uint32_t, const char* path) -> std::shared_ptr<Device> {
                ++opened_;
                if (!path) return nullptr;
                return std::make_shared<FakeUsbLogger>(QString::fromUtf8(path).section('/', -1));
            },
            [] { return std::shared_ptr<Device>(); });
    }

    // Each launch starts without the audit trail's anchor of an earlier one (its store is new).
    void cleanup() {
        AuditTrail::forget();
        QFile::remove(AuditAnchor::filePath());
    }

    void startsWithNoLoggerTabs() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
        QCOMPARE(window.tabView()->count(), 0);
        QCOMPARE(window.objectName(), QString("MainWindow"));
        // With no tab open the toolbar state must equal a default-constructed one.
        QCOMPARE(window.viewController()->toolbarState(), ViewController::ToolbarState{});
    }

    void firstWindow_data() {
        QTest::addColumn<bool>("compliance");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<int>("window");
        using W = AppDelegate::FirstWindow;
        // The administrator flag matters only in compliance mode, where it chooses between login
        // and first-time administrator set-up.
        QTest::newRow("off") << false << false << int(W::Main);
        QTest::newRow("off, with admin") << false << true << int(W::Main);
        QTest::newRow("on, admin") << true << true << int(W::Login);
        QTest::newRow("on, no admin") << true << false << int(W::AdminInit);
    }
    void firstWindow() {
        QFETCH(bool, compliance);
        QFETCH(bool, administrator);
        QFETCH(int, window);
        QCOMPARE(int(AppDelegate::chooseFirstWindow(compliance, administrator)), window);
    }

    void launchOpensStoreAndClearsSignRetry() {
        // Launch removes the whole "signretry" key, not just the counts inside it.
        QSettings().setValue("signretry", QVariantMap{{"bob", 2}});
        AppDelegate app;
        QString error;
        // A fixed file name, removed first, so the launch always creates a new store.
        const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                 .filePath("quillmere-mainwindow-test.db");
        QFile::remove(path);
        QVERIFY2(app.applicationDidFinishLaunching(&error, path), qPrintable(error));
        QVERIFY(!QSettings().contains("signretry"));
        // Closes the shared database, which the next line checks.
        AppDelegate::applicationWillTerminate(test_wait::kHang);
        QVERIFY(!Database::sharedInstance().isOpen());
    }

    // Mail passwords an earlier version left in the settings file move into a running keyring
    // at start-up and leave the file.
    void launchMovesMailPasswordsIntoTheKeyring() {
        QSettings().setValue("password", "report-secret");
        QSettings().setValue("security_password", "security-secret");
        auto owned = std::make_unique<MemorySecretStore>();
        // The raw pointer is kept before ownership moves, so the keyring's entries can be read
        // after the launch.
        MemorySecretStore* keyring = owned.get();
        SecretStore::setShared(std::move(owned));
        QTemporaryDir dir;
        AppDelegate app;
        QString error;
        QVERIFY2(app.applicationDidFinishLaunching(&error, dir.filePath("database.db")),
                 qPrintable(error));
        QCOMPARE(keyring->entries().value("password"), QString("report-secret"));
        QCOMPARE(keyring->entries().value("security_password"), QString("security-secret"));
        QVERIFY(!QSettings().contains("password"));
        QVERIFY(!QSettings().contains("security_password"));
        SecretStore::setShared(nullptr);
        AppDelegate::applicationWillTerminate(test_wait::kHang);
    }

    // Compliance mode: the set-up window while there is no administrator, then the login window;
    // the main window stays closed until a login.
    void complianceModeOpensSetupThenLogin() {
        QTemporaryDir dir;
        QSettings().setValue("fda", true);
        {
            AppDelegate app;
            QString error;
            QVERIFY2(app.applicationDidFinishLaunching(&error, dir.filePath("database.db")),
                     qPrintable(error));
            app.showFirstWindow();
            QVERIFY(app.complianceWindow());
            QCOMPARE(app.complianceWindow()->objectName(), QString("AdminInitWindow"));
            QVERIFY(app.complianceWindow()->isVisible());
            QVERIFY(!app.mainWindow().isVisible());

            SystemUser admin;
            admin.username = "admin01";
            admin.type = 0;
            QVERIFY(Database::sharedInstance().insertAndWait(admin));
            // A second delegate, not launched again, sees the administrator through the shared
            // database that is still open, and picks the login window.
            AppDelegate again;
            again.showFirstWindow();
            QCOMPARE(again.complianceWindow()->objectName(), QString("LoginWindow"));
            QVERIFY(!again.mainWindow().isVisible());
        }
        QSettings().remove("fda");
        AppDelegate::applicationWillTerminate(test_wait::kHang);
    }

    // The idle lock is there for the whole session even while the policy has it off (0
    // minutes at the login), and arms as soon as an administrator saves an idle time.
    void idleLockSwitchedOnDuringTheSessionArms() {
        QTemporaryDir dir;
        QSettings().setValue("fda", true);
        {
            AppDelegate app;
            QString error;
            QVERIFY2(app.applicationDidFinishLaunching(&error, dir.filePath("database.db")),
                     qPrintable(error));
            // The second field is the idle time in minutes; 0 leaves the lock unarmed.
            QVERIFY(ComplianceSettings::setSecurityPolicy({3, 0, 30}));
            SystemUser admin;
            admin.username = "admin01";
            admin.type = 0;
            admin.initFlag = 1;
            admin.updatePassTime = QDateTime::currentDateTimeUtc();
            QVERIFY(Database::sharedInstance().insertAndWait(admin));
            app.showFirstWindow();
            auto* login = qobject_cast<LoginController*>(app.complianceWindow());
            QVERIFY(login);
            // The current user is set before loggedIn is emitted, because the main window and its
            // idle lock open on that signal.
            Constants::getInstance().setCurrentUser(
                Database::sharedInstance().findFirst<SystemUser>("username", "admin01"));
            emit login->loggedIn();
            QVERIFY(app.mainWindow().isVisible());
            auto* lock = app.mainWindow().findChild<IdleLock*>();
            QVERIFY(lock);
            QVERIFY(!lock->isArmed());
            // Saving a non-zero idle time arms the existing lock without a new login.
            QVERIFY(ComplianceSettings::setSecurityPolicy({3, 1, 30}));
            QVERIFY(lock->isArmed());
            QVERIFY(lock->timer().isActive());
            // Cleared so later tests start with no one logged in.
            Constants::getInstance().setCurrentUser(std::nullopt);
        }
        QSettings().remove("fda");
        AppDelegate::applicationWillTerminate(test_wait::kHang);
    }

    void unopenableStoreIsAnError() {
        QTemporaryDir dir;
        const QString path = dir.filePath("database.db");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));  // not a database
        file.close();
        AppDelegate app;
        QString error;
        // A failed launch returns false and fills the error text.
        QVERIFY(!app.applicationDidFinishLaunching(&error, path));
        QVERIFY(!error.isEmpty());
    }

    // Plug in, unplug, plug in again; an unlisted device and a second logger.
    void connectionsAndTabs() {
        MainWindow window;
        window.show();
        ViewController* vc = window.viewController();
        // deviceHandled carries one int; for the unlisted device it is -1.
        QSignalSpy handled(vc, &ViewController::deviceHandled);
        QStringList disconnects;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::DeviceDisconnect, nullptr,
            [&](const Notification& n) { disconnects << n.objectAs<QString>(); });
        // The list is set as monitoring would set it.
        vc->startMonitor(monitor(), kList);

        opened_ = 0;
        // Location 7 is the number the later disconnect reports, and the notification carries it
        // as the text "7".
        vc->didDeviceConnected(0x9999, 0x1234, 7, "/dev/sim/A1");
        QVERIFY(handled.wait(test_wait::kHangMs));
        QCOMPARE(handled.takeFirst().at(0).toInt(), -1);
        QCOMPARE(opened_, 0);  // unlisted: no logger object asked for

        vc->didDeviceConnected(0x0001, 0x1234, 7, "/dev/sim/A1");
        QVERIFY(handled.wait(test_wait::kHangMs));
        QCOMPARE(vc->count(), 1);
        QCOMPARE(vc->tabText(0), QString("Wexa477Q"));
        QCOMPARE(vc->tabImage(0), QString("green"));
        auto* tab = qobject_cast<DeviceTabViewController*>(vc->widget(0));
        QVERIFY(tab);
        const auto first = tab->firstDevice();
        QVERIFY(first->isConnecting());
        QVERIFY(vc->toolbarState().readData);

        // Unplugging keeps the tab but grays it, drops the logger's location to -1 and disables
        // reading.
        vc->didDeviceDisconnected(7);
        QCOMPARE(disconnects, QStringList{"7"});
        QCOMPARE(vc->tabImage(0), QString("gray"));
        QVERIFY(!first->isConnecting());
        QCOMPARE(first->location(), -1);
        QVERIFY(!vc->toolbarState().readData);
        // A repeated report for the same location must leave the logger untouched.
        vc->didDeviceDisconnected(7);  // a second report finds no tab any more
        QCOMPARE(first->location(), -1);

        // Same path at a new location: the gray tab is reused with a fresh logger object.
        vc->didDeviceConnected(0x0001, 0x1234, 8, "/dev/sim/A1");
        QVERIFY(handled.wait(test_wait::kHangMs));
        QCOMPARE(vc->count(), 1);  // the same tab, a new logger object
        QCOMPARE(vc->tabImage(0), QString("green"));
        QVERIFY(tab->firstDevice() != first);

        // A different path gives serial "B2", so a second tab opens and becomes current.
        vc->didDeviceConnected(0x0001, 0x1234, 9, "/dev/sim/B2");
        QVERIFY(handled.wait(test_wait::kHangMs));
        QCOMPARE(vc->count(), 2);
        QCOMPARE(vc->tabText(1), QString("Wexa477Q"));
        QCOMPARE(vc->currentIndex(), 1);

        // Unplugging the logger of a tab that is not selected leaves the toolbar alone.
        vc->setCurrentIndex(1);
        const auto before = vc->toolbarState();
        vc->didDeviceDisconnected(8);
        QCOMPARE(vc->tabImage(0), QString("gray"));
        QCOMPARE(vc->toolbarState(), before);
    }

  private:
    // Built once with no event sources, so it raises no events of its own; the test feeds
    // connections directly to the controller. The object lives for the whole run.
    DeviceMonitor& monitor() {
        static DeviceMonitor* instance =
            new DeviceMonitor(std::vector<std::unique_ptr<DeviceEventSource>>{});
        return *instance;
    }
    // Counts logger objects asked of the transport factory.
    int opened_ = 0;
};

QTEST_MAIN(MainWindowTest)
#include "MainWindow_qtest.moc"
