#pragma once

#include <QDateTime>
#include <QDialog>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "model/SystemUser.h"

class MailSending;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The compliance-mode login window ("LoginWindow"). Opened alone at start-up and as a modal
// window by the main window's idle lock; every opening is a new window with a fresh attempt
// counter ("trylogincount", 3 by default). It cannot be closed except by a successful login
// (accept(), loggedIn()) or the exit button, which ends the program.
//
// Attempts are judged by LoginRules; this class carries out their outcome: alerts, the disabled
// button, the lock of the account, the lockout mail, the audit entries, the current user.
class LoginController : public QDialog {
    Q_OBJECT
  public:
    explicit LoginController(QWidget* parent = nullptr);
    ~LoginController() override;

    QComboBox* username() const { return username_; }
    QLineEdit* password() const { return password_; }
    QPushButton* loginBtn() const { return loginBtn_; }
    QPushButton* exitBtn() const { return exitBtn_; }
    int loginCount() const { return loginCount_; }

    // Where the lockout mail goes; MailSending::defaultSender() unless set. Null sends nothing.
    void setMailSender(std::shared_ptr<MailSending> sender);

    // The time attempts are judged at (an administrator's waiting time); tests set their own,
    // an empty one restores the system clock.
    using Clock = std::function<QDateTime()>;
    static void setClock(Clock clock);

    // How long the login button stays off once the window's attempts are used up; each further
    // time in the same window it stays off twice as long (up to an hour). Then the window counts
    // its attempts afresh: nobody, the administrator least, is locked out of the program by
    // another account's failures, only slowed down. Tests set a short pause.
    static void setWindowPause(std::chrono::milliseconds first);

    // This run found compliance mode switched off outside the program: the window says so and
    // lets only an administrator in, until one has logged in.
    static void setAdministratorRequired(bool required);
    static bool administratorRequired();
    // The notice shown while an administrator is required (hidden otherwise).
    QLabel* notice() const { return notice_; }

  public slots:
    // One login attempt with the fields' texts as typed.
    void login();
    // Records the exit and ends the program.
    void exit();

  signals:
    // A login succeeded: the current user is set and the window is closing.
    void loggedIn();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Enter belongs to the fields: the dialog's own handling would press the default button of
    // any child window, such as the message that a login just failed.
    void keyPressEvent(QKeyEvent* event) override;
    // Escape must not leave the window.
    void reject() override;

  private:
    static Clock& clock();
    void onEnterInName();
    void onEnterInPassword();
    // At no attempts left: disables the login button for the window's pause.
    void setLoginEnable();
    // Stores the tried account's failure count, lock and delay.
    void storeFailureState(const SystemUser& update);
    void sendLockEmail(const QString& typedName, const QString& body);

    QComboBox* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* loginBtn_ = nullptr;
    QPushButton* exitBtn_ = nullptr;
    QLabel* notice_ = nullptr;
    int loginCount_ = 0;
    int pauses_ = 0;  // how often this window's attempts were used up
    bool mayClose_ = false;
    std::shared_ptr<MailSending> mailSender_;
};
