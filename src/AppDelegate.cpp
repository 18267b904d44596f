#include "AppDelegate.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include "MainWindow.h"
#include "ViewController.h"
#include "base/PrivateFiles.h"
#include "base/StringHelper.h"
#include "controller/common/history/SavedReads.h"
#include "controller/fda/AdminInitController.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/FDASettingController.h"
#include "controller/fda/IdleLock.h"
#include "controller/fda/LoginController.h"
#include "controller/fda/SessionGuard.h"
#include "controller/fda/UserInfoWindow.h"
#include "model/Database.h"
#include "model/SystemUser.h"
#include "until/SecretSettings.h"
#include "until/audit/AuditTrail.h"
#include "until/audit/ComplianceModeSwitch.h"
#include "until/audit/Constants.h"
#include "until/mail/MailSettings.h"
#include "until/widgets/AfterFirstPaint.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
Q_LOGGING_CATEGORY(lcApp, "quillmere.app")
}

AppDelegate::FirstWindow AppDelegate::chooseFirstWindow(bool complianceMode,
                                                        bool hasAdministrator) {
    if (!complianceMode) return FirstWindow::Main;
    return hasAdministrator ? FirstWindow::Login : FirstWindow::AdminInit;
}

AppDelegate::AppDelegate() {
    // The first administrator's first password change leads on to the compliance settings.
    updatePassObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(NotificationName::UpdatePassFinish), this, [this](const Notification&) {
            QTimer::singleShot(0, qApp, [this] {
                if (monitorAfterPasswordChange_ && mainWindow_) {
                    monitorAfterPasswordChange_ = false;
                    mainWindow_->viewController()->startMonitor();
                }
                QSettings settings;
                if (!opensFirstComplianceSettings(settings.contains(QStringLiteral("initFDA")),
                                                  Constants::getInstance().currentUser()))
                    return;
                settings.setValue(QStringLiteral("initFDA"), true);
                FDASettingController::open(&mainWindow());
            });
        });
}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching(QString* error, const QString& databasePath) {
    Database& db = Database::sharedInstance();
    // Accounts, the audit trail and mail passwords are the user's alone.
    if (!PrivateFiles::secureApplicationFiles(
            databasePath.isEmpty() ? Database::defaultPath() : databasePath,
            QSettings().fileName()))
        qCWarning(lcApp) << "the data or settings files could not be made private";
    // Mail passwords an earlier start left in the settings file move into the keyring.
    SecretSettings::moveToStore(
        {MailSettings::passwordKey(), ComplianceSettings::securityPasswordKey()});
    // The audit trail's key comes from its anchor outside the store, before the store opens:
    // the upgrade that seals a trail from before the chain uses it.
    AuditTrail::prepare();
    const bool opened = databasePath.isEmpty() ? db.open() : db.open(databasePath);
    if (!opened) {
        if (error) *error = db.lastError();
        return false;
    }
    QSettings().remove(QStringLiteral("signretry"));
    // Compliance mode switched off outside the program comes back on (first, so what follows
    // is recorded), and only an administrator may log in to this run.
    if (ComplianceModeSwitch::reconcile() == ComplianceModeSwitch::Finding::SwitchedOffOutside)
        LoginController::setAdministratorRequired(true);
    // The trail is checked against its anchor; what is wrong is recorded, never repaired.
    AuditTrail::checkAtStart(db);
    // The security policy lives in the store; values found in the settings file are not it.
    ComplianceSettings::takePolicyOutOfSettingsFile();
    // Nor are values outside its bounds written into the database by hand.
    ComplianceSettings::checkStoredPolicy();
    return true;
}

MainWindow& AppDelegate::mainWindow() {
    if (!mainWindow_) mainWindow_ = std::make_unique<MainWindow>();
    return *mainWindow_;
}

void AppDelegate::showFirstWindow() {
    const bool compliance = Constants::isComplianceMode();
    bool hasAdministrator = false;
    if (compliance) {
        hasAdministrator =
            Database::sharedInstance().findFirst<SystemUser>(QStringLiteral("type"), 0).has_value();
    }
    switch (chooseFirstWindow(compliance, hasAdministrator)) {
        case FirstWindow::Main:
            showMainWindow();
            return;
        case FirstWindow::Login: {
            // The main window stays closed until somebody has logged in.
            auto login = std::make_unique<LoginController>();
            QObject::connect(login.get(), &LoginController::loggedIn, login.get(),
                             [this] { showMainWindow(); });
            complianceWindow_ = std::move(login);
            break;
        }
        case FirstWindow::AdminInit: {
            // The set-up window is the only window: cancelling it ends the program, and a
            // successful set-up restarts it into the login window.
            auto setup = std::make_unique<AdminInitController>();
            setup->setType(0);
            complianceWindow_ = std::move(setup);
            break;
        }
    }
    complianceWindow_->show();
    complianceWindow_->raise();
    complianceWindow_->activateWindow();
}

QDialog* AppDelegate::complianceWindow() const {
    return complianceWindow_.get();
}

bool AppDelegate::opensFirstComplianceSettings(bool initFDASet,
                                               const std::optional<SystemUser>& user) {
    return !initFDASet && user && user->type != 1;
}

bool AppDelegate::mustChangePassword(const SystemUser& user, int expireDays, const QDateTime& now) {
    if (user.initFlag == 0) return true;
    if (expireDays <= 0 || !user.updatePassTime) return false;
    const qint64 days = user.updatePassTime->secsTo(now) / 86400;
    return days > expireDays;
}

void AppDelegate::showMainWindow() {
    MainWindow& window = mainWindow();
    const std::optional<SystemUser> user = Constants::getInstance().currentUser();
    if (!window.isVisible()) {
        window.windowDidLoad();
        // Nothing is read from a logger, nor saved, under a password somebody else set or one
        // that expired: the loggers are read once it is changed.
        if (user && SessionGuard::mustChangePassword(*user))
            monitorAfterPasswordChange_ = true;
        else
            startMonitorOnceShown(window);
    }
    window.show();
    window.raise();
    window.activateWindow();
    // A database that cannot be written is said at once, not at the first failed save.
    const QString problem = SavedReads::storageProblem(Database::sharedInstance().path());
    if (!problem.isEmpty() && !storageWarned_) {
        storageWarned_ = true;
        ViewControllerHelper::showAlert(&window, localizedString("提示"),
                                        SavedReads::storageWarning(problem));
    }

    // Compliance mode locks an idle program behind the login window. The lock is there for the
    // whole session even while the policy has it off (0 minutes): it arms as soon as an
    // administrator saves an idle time.
    if (user && Constants::isComplianceMode() && !window.findChild<IdleLock*>())
        new IdleLock(&window);
    // A reset or expired password is changed before anything else (asked once, even when both
    // hold).
    if (user) SessionGuard::promptPasswordChangeIfNeeded(&window);
}

void AppDelegate::startMonitorOnceShown(MainWindow& window) {
    // The loggers already plugged in are looked for once the window is on screen: the scan and
    // their opening are nothing the first sight of the window needs.
    QPointer<MainWindow> shown(&window);
    AfterFirstPaint::run(&window, [shown] {
        if (shown) shown->viewController()->startMonitor();
    });
}

void AppDelegate::applicationWillTerminate(std::chrono::milliseconds wait) {
    Database& db = Database::sharedInstance();
    // The last entries' anchor updates may not run any more: the anchor takes them in here.
    if (db.isOpen() && db.flush(wait)) AuditTrail::followTrail(db);
    if (db.isOpen() && !db.close(wait))
        qCWarning(lcApp) << "the store closed before every save was written";
}
