#pragma once

#include <QDialog>
#include <functional>

#include "model/SystemUser.h"

class GrantDelegate;
class QLineEdit;
class QPushButton;

// The signer re-authentication dialog ("GrantController"), the first step of signing a saved
// data set in compliance mode. The signer (not necessarily the logged-in user) gives user name
// and password; an account that may sign becomes the current user and is handed to the
// delegate's didGrant(). Wrong passwords are counted per user name for the whole program run
// (setting "signretry"); at the limit ("trylogincount", 3 by default) the delegate's
// didGrantFail() ends signing of the data set on screen.
//
// The main window opens it modally and is its delegate:
//   auto* dialog = new GrantController(this);
//   dialog->setAttribute(Qt::WA_DeleteOnClose);
//   dialog->setDelegate(this);
//   dialog->open();
class GrantController : public QDialog {
    Q_OBJECT
  public:
    explicit GrantController(QWidget* parent = nullptr);
    ~GrantController() override;

    // Not owned; it must outlive the dialog (the main window does).
    void setDelegate(GrantDelegate* delegate) { delegate_ = delegate; }
    GrantDelegate* delegate() const { return delegate_; }

    QLineEdit* username() const { return username_; }
    QLineEdit* password() const { return password_; }
    QPushButton* okBtn() const { return okBtn_; }
    QPushButton* cancelBtn() const { return cancelBtn_; }

    // The background save after the attempts ran out for `account` on the data set `logid`:
    // sets DeviceLog.signDisabled of that data set and, for an ordinary account, locks it
    // (status 1). An administrator's account is never locked this way. `completion` (may be
    // empty) runs on the main thread once the save is stored (true) or failed (false).
    static void disableSigning(const QString& logid, const SystemUser& account,
                               std::function<void(bool saved)> completion = {});
    // An administrator lifts that lock again: clears DeviceLog.signDisabled of `logid`, records
    // who lifted it and announces the change ("notification_sign_data", object: the logid) so
    // that the signature list and the sign command follow. The caller checks the right first.
    static void liftSigningLock(const QString& logid,
                                std::function<void(bool saved)> completion = {});

  public slots:
    // The confirm button: one attempt with the fields' texts as typed.
    void grant();
    // The cancel button: closes the dialog; nothing is counted or recorded.
    void cancel();

  private:
    // One more wrong password for `account`; at the limit signing ends.
    void loginFai(const SystemUser& account);
    // The signer's password must be replaced first; signing goes on once it is.
    void changeSignerPassword(const SystemUser& user);
    // Brings the main window (the dialog's parent window) to the front.
    void raiseMainWindow();

    QLineEdit* username_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* okBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
    GrantDelegate* delegate_ = nullptr;
};
