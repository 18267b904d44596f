#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "base/NotificationCenter.h"
#include "model/SystemUser.h"

class MainWindow;
class SystemUser;
class QDialog;

// Start-up and termination of the application: opens the store, clears the signing-failure
// counters, chooses the first window, and on quit closes the store once the saves it accepted
// are written.
class AppDelegate {
  public:
    // Which window opens first.
    enum class FirstWindow {
        Main,       // compliance mode off
        Login,      // compliance mode on, an administrator account exists
        AdminInit,  // compliance mode on, no administrator yet
    };
    static FirstWindow chooseFirstWindow(bool complianceMode, bool hasAdministrator);
    // After a login: the password must be changed now when an administrator set it (initFlag 0)
    // or when it is older than `expireDays` whole days (0 or less: passwords never expire; an
    // account without a change time never expires).
    static bool mustChangePassword(const SystemUser& user, int expireDays, const QDateTime& now);
    // After the first password change of an administrator the compliance settings open once
    // ("initFDA" not yet set); never for an ordinary user.
    static bool opensFirstComplianceSettings(bool initFDASet,
                                             const std::optional<SystemUser>& user);

    AppDelegate();
    ~AppDelegate();

    // Opens the store (at its default place unless `databasePath` is given) and clears
    // "signretry". NO, with the reason in `error`, when the store cannot be opened: the program
    // must not run on without one, since every read it saved would be lost.
    bool applicationDidFinishLaunching(QString* error, const QString& databasePath = {});

    // The main window, made on first use.
    MainWindow& mainWindow();

    // Shows the first window: the main window, or (compliance mode) the login or administrator
    // set-up window. Hot-plug monitoring starts with the main window outside compliance mode.
    void showFirstWindow();

    // The compliance window shown instead of the main window (login or administrator set-up);
    // null outside compliance mode. Kept (hidden) after a login until the delegate goes.
    QDialog* complianceWindow() const;

    // Closes the store after the saves already queued are written, waiting at most `wait`.
    static void applicationWillTerminate(std::chrono::milliseconds wait = std::chrono::seconds(10));

  private:
    // Shows the main window and starts monitoring (at start outside compliance mode, else after
    // the first login).
    void showMainWindow();
    // Starts hot-plug monitoring once the main window has first been painted.
    static void startMonitorOnceShown(MainWindow& window);

    std::unique_ptr<MainWindow> mainWindow_;
    std::unique_ptr<QDialog> complianceWindow_;
    bool storageWarned_ = false;
    // A user who must change the password first: the loggers are read once it is changed.
    bool monitorAfterPasswordChange_ = false;
    NotificationObserver updatePassObserver_;
};
