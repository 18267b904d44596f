#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QMessageBox>

#include "AppDelegate.h"
#include "ExitAfterFirstPaint.h"
#include "MainWindow.h"
#include "Simulation.h"
#include "SingleInstance.h"
#include "base/LocalizedStringManager.h"
#include "base/MemoryPolicy.h"
#include "base/QtTranslations.h"
#include "base/SecretStore.h"
#include "base/StringHelper.h"
#include "controller/common/settings/SystemSettingViewController.h"
#include "controller/fda/FDASettingController.h"
#include "devices/DeviceMonitor.h"
#include "devices/LoggerModels.h"
#include "until/KeychainSecretStore.h"
#include "until/mail/MailScriptSender.h"
#include "until/mail/MailSending.h"
#include "until/widgets/TransientWindowFocus.h"

int main(int argc, char** argv) {
    MemoryPolicy::apply();
    // A chosen interface language also writes the dates of Qt's file dialogs, which follow the
    // system locale's time category (LC_ALL, when set, is the user's to keep).
    if (!qEnvironmentVariable("QUILLMERE_LANGUAGE").trimmed().isEmpty() &&
        !qEnvironmentVariableIsSet("LC_ALL")) {
        qputenv("LC_TIME",
                QtTranslations::systemTimeLocale(LocalizedStringManager::interfaceLanguageTag()));
    }
    QApplication::setOrganizationName("Varnholt");
    QApplication::setApplicationName("Quillmere");
    QApplication app(argc, argv);
    ExitAfterFirstPaint::installIfAsked();
    // The installed desktop entry and icon (cmake/Install.cmake) carry this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillmere.Quillmere"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quillmere.Quillmere")));
    // Qt's own dialogs and calendar speak the interface language too.
    QtTranslations::install(app, LocalizedStringManager::interfaceLanguageTag());
    // The keyboard never stays with a window that is gone (a progress window the window manager
    // focused only after it had closed).
    TransientWindowFocus::watchApplication();
    // One copy per session: a second start shows the first one's window and ends. A restart
    // (compliance set-up) waits for the copy that is ending instead.
    const bool restarted = qEnvironmentVariableIsSet("QUILLMERE_RESTARTED");
    qunsetenv("QUILLMERE_RESTARTED");
    SingleInstance instance;
    if (!instance.start(restarted ? std::chrono::seconds(20) : std::chrono::seconds(0))) return 0;
    LoggerModels::registerAll();
    // Report mails and the lockout mail go through the mail script.
    MailSending::setDefaultSender(std::make_shared<MailScriptSender>());
    // Mail passwords live in the desktop's keyring when one is running.
    SecretStore::setShared(
        std::make_unique<KeychainSecretStore>(QCoreApplication::applicationName()));
    // The system settings open the compliance settings window.
    SystemSettingViewController::setComplianceSettingsOpener(
        [](QWidget* parent) { FDASettingController::open(parent); });

    AppDelegate delegate;
    QString error;
    if (!delegate.applicationDidFinishLaunching(&error)) {
        // Running on without a store would silently lose every read the user saves.
        QMessageBox::critical(nullptr, localizedString("提示"),
                              localizedString("无法打开数据库") + QStringLiteral("\n") + error);
        return 1;
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { AppDelegate::applicationWillTerminate(); });
    // Simulated loggers (QUILLMERE_SIMULATE=usb,serial) are plugged in before monitoring starts.
    std::unique_ptr<Simulation> simulation;
    if (const QStringList kinds = Simulation::kindsFromEnvironment(); !kinds.isEmpty()) {
        simulation = std::make_unique<Simulation>(kinds);
        QString simulationError;
        if (!simulation->start(DeviceMonitor::shareInstance(), &simulationError))
            qWarning("simulated loggers: %s", qPrintable(simulationError));
    }
    delegate.showFirstWindow();
    QObject::connect(&instance, &SingleInstance::activationRequested, &app, [&delegate] {
        QWidget* shown = delegate.complianceWindow() && delegate.complianceWindow()->isVisible()
                             ? static_cast<QWidget*>(delegate.complianceWindow())
                             : &delegate.mainWindow();
        if (shown->isMinimized()) shown->showNormal();
        shown->show();
        shown->raise();
        shown->activateWindow();
    });
    return app.exec();
}
