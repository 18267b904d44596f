#pragma once

#include <QDialog>
#include <QPointer>

#include "controller/common/tabs/PasswordInputDelegate.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The logger password prompt ("PasswordWindow"): a small sheet over the window of the tab that
// asks. It collects one line of text and hands it, unchanged, to its delegate; it does not judge
// the password itself. A new prompt is made for every request and deletes itself when it ends.
//
// The delegate is not owned. The asking tab is the prompt's parent, so the prompt (and with it
// every chance of calling the delegate) goes away with the tab.
class PasswordViewcontroller : public QDialog {
    Q_OBJECT
  public:
    explicit PasswordViewcontroller(QWidget* parent = nullptr);

    PasswordInputDelegate* delegate() const { return delegate_; }
    void setDelegate(PasswordInputDelegate* delegate) { delegate_ = delegate; }

    bool firstTime() const { return firstTime_; }
    // YES: "请输入密码"; NO: the previous answer was wrong, "您输入的密码有误,请重新输入".
    void setFirstTime(bool firstTime);

    QLineEdit* passInput() const { return passInput_; }
    QLabel* label() const { return label_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // Opens the prompt as a sheet (window-modal) over its parent's window without blocking. A
    // message still open over that window is answered first: the prompt opens after it
    // (SheetQueue), and so it does once the program has the keyboard.
    void beginSheet();
    // Whether the prompt is open or waiting to open.
    bool isAsking() const { return waiting_ || isVisible(); }

  public slots:
    void doOK();
    void doCancel();

  private:
    PasswordInputDelegate* delegate_ = nullptr;
    QLabel* label_ = nullptr;
    QLineEdit* passInput_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool firstTime_ = true;
    bool waiting_ = false;
};
