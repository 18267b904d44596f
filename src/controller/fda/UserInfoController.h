#pragma once

#include <QWidget>

class QLineEdit;

// The logged-in account's information (tab 0 of "UserInfoWindow"): user name, full name and
// the time the account was created or last edited. Nothing here can be changed.
class UserInfoController : public QWidget {
    Q_OBJECT
  public:
    explicit UserInfoController(QWidget* parent = nullptr);

    QLineEdit* username() const { return username_; }
    QLineEdit* name() const { return name_; }
    QLineEdit* time() const { return time_; }

    // Fills the fields from the current user again.
    void reload();

  private:
    QLineEdit* username_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* time_ = nullptr;
};
