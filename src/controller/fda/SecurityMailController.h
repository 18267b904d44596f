#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The security mailbox page of the compliance settings window: the server and addresses the
// login window's lockout mail is sent through. The password is only ever shown masked.
class SecurityMailController : public QWidget {
    Q_OBJECT
  public:
    explicit SecurityMailController(QWidget* parent = nullptr);

    QLineEdit* smtp() const { return smtp_; }
    QLineEdit* sendmail() const { return sendmail_; }
    QLineEdit* password() const { return password_; }
    // The line under the password saying it is kept in the settings file (no keyring running).
    QLabel* passwordNotice() const { return passwordNotice_; }
    QLineEdit* receivemail() const { return receivemail_; }
    QLineEdit* port() const { return port_; }
    QCheckBox* ssl() const { return ssl_; }
    QPushButton* saveBtn() const { return saveBtn_; }

  public slots:
    void save();

  private:
    QLineEdit* smtp_ = nullptr;
    QLineEdit* sendmail_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLabel* passwordNotice_ = nullptr;
    QLineEdit* receivemail_ = nullptr;
    QLineEdit* port_ = nullptr;
    QCheckBox* ssl_ = nullptr;
    QPushButton* saveBtn_ = nullptr;
};
