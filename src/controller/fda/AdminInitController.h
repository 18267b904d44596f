#pragma once

#include <QDialog>
#include <optional>

#include "controller/fda/AccountFormRules.h"
#include "model/SystemUser.h"

class QLineEdit;
class QPushButton;

// The account form ("AdminInitWindow"): creates the first administrator at start-up
// (type 0, no user; the program then restarts and shows the login window), adds an ordinary
// user (type 1, no user) or edits an account (setUser: position and, optionally, password).
// The checks and stored values are AccountFormRules'; this class shows them and stores.
class AdminInitController : public QDialog {
    Q_OBJECT
  public:
    // The longest user name a new account may have.
    static constexpr int kMaxUserNameLength = 12;

    explicit AdminInitController(QWidget* parent = nullptr);

    // 0 the first administrator (default), 1 add a user; an edit takes the account's type.
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    const std::optional<SystemUser>& user() const { return user_; }
    // The account to edit; its type becomes the form's.
    void setUser(std::optional<SystemUser> user);

    QLineEdit* username() const { return username_; }
    QLineEdit* name() const { return name_; }
    QLineEdit* password() const { return password_; }
    QLineEdit* passwordconfirm() const { return passwordconfirm_; }
    QLineEdit* position() const { return position_; }
    QPushButton* saveBtn() const { return saveBtn_; }
    QPushButton* closeBtn() const { return closeBtn_; }

    AccountFormInput input() const;

  public slots:
    void save();
    // Closes the form's window (at start-up the program then ends, having no window).
    void close();

  signals:
    // A new account was stored (after the "user_added" notification).
    void userAdded();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void viewDidAppear();
    void addUser();
    void updateUser();
    void addUserSuccess();
    void restart();
    void alert(const QString& untranslated);

    int type_ = 0;
    std::optional<SystemUser> user_;
    bool filled_ = false;
    bool saving_ = false;
    QLineEdit* username_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* passwordconfirm_ = nullptr;
    QLineEdit* position_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
};
