#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "model/SystemUser.h"

class QLineEdit;
class QPushButton;

// The own password change (tab 1 of "UserInfoWindow"). In forced mode (initMode 1, after a
// login with a password set by an administrator or an expired one) the window cannot be left
// until the password has been changed.
class UpdatePassController : public QWidget {
    Q_OBJECT
  public:
    explicit UpdatePassController(QWidget* parent = nullptr);

    int initMode() const { return initMode_; }
    void setInitMode(int mode) { initMode_ = mode; }
    bool isForced() const { return initMode_ == 1; }
    // The password was changed in this window.
    bool changed() const { return changed_; }
    // Whose password changes: the logged-in user's unless a name is set (a signer who must
    // replace an administrator-set password before signing).
    void setAccountName(const QString& username) { accountName_ = username; }
    const QString& accountName() const { return accountName_; }

    QLineEdit* password1() const { return password1_; }
    QLineEdit* password2() const { return password2_; }
    QLineEdit* password3() const { return password3_; }
    QPushButton* saveBtn() const { return saveBtn_; }
    QPushButton* cancelBtn() const { return cancelBtn_; }

  public slots:
    void save();
    void cancel();

  signals:
    // The password of `username` was stored.
    void passwordChanged(const QString& username);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void finish();
    std::optional<SystemUser> account() const;

    QString accountName_;
    int initMode_ = 0;
    bool changed_ = false;
    bool saving_ = false;
    QLineEdit* password1_ = nullptr;
    QLineEdit* password2_ = nullptr;
    QLineEdit* password3_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;
};
