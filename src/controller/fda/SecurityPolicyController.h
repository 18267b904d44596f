#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// The security policy page of the compliance settings window: login attempts, idle minutes
// before the lock and password lifetime, stored by its save button after SecurityPolicyRules.
class SecurityPolicyController : public QWidget {
    Q_OBJECT
  public:
    explicit SecurityPolicyController(QWidget* parent = nullptr);

    QLineEdit* trylogincount() const { return trylogincount_; }
    QLineEdit* protecttime() const { return protecttime_; }
    QLineEdit* expiretime() const { return expiretime_; }
    QPushButton* saveBtn() const { return saveBtn_; }

  public slots:
    void save();

  private:
    QLineEdit* trylogincount_ = nullptr;
    QLineEdit* protecttime_ = nullptr;
    QLineEdit* expiretime_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
};
