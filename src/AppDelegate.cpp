#include "AppDelegate.h"

#include <QLoggingCategory>
#include <QSettings>

#include "MainWindow.h"
#include "ViewController.h"
#include "model/Database.h"
#include "model/SystemUser.h"
#include "until/Constants.h"

namespace {
Q_LOGGING_CATEGORY(lcApp, "quillmere.app")
}

AppDelegate::FirstWindow AppDelegate::chooseFirstWindow(bool complianceMode,
                                                        bool hasAdministrator) {
    if (!complianceMode) return FirstWindow::Main;
    return hasAdministrator ? FirstWindow::Login : FirstWindow::AdminInit;
}

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationDidFinishLaunching(QString* error, const QString& databasePath) {
    Database& db = Database::sharedInstance();
    const bool opened = databasePath.isEmpty() ? db.open() : db.open(databasePath);
    if (!opened) {
        if (error) *error = db.lastError();
        return false;
    }
    QSettings().remove(QStringLiteral("signretry"));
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
    MainWindow& window = mainWindow();
    window.windowDidLoad();
    switch (chooseFirstWindow(compliance, hasAdministrator)) {
        case FirstWindow::Main:
            window.viewController()->startMonitor();
            break;
        case FirstWindow::Login:
        case FirstWindow::AdminInit:
            // The login and administrator set-up windows are not built yet; until they are, the
            // main window opens without a login and monitoring starts as it would after one.
            qCWarning(lcApp)
                << "compliance-mode login window not available; opening the main window";
            window.viewController()->startMonitor();
            break;
    }
    window.show();
    window.raise();
    window.activateWindow();
}

void AppDelegate::applicationWillTerminate(std::chrono::milliseconds wait) {
    Database& db = Database::sharedInstance();
    if (db.isOpen() && !db.close(wait))
        qCWarning(lcApp) << "the store closed before every save was written";
}
