#pragma once

#include <QDialog>

class QTabWidget;
class UserController;
class AuthorityController;
class SignController;
class SecurityPolicyController;
class SecurityMailController;

// The compliance settings window ("FDASetting"): accounts, rights, signature meanings,
// security policy and security mailbox as the tabs of one modal window.
class FDASettingController : public QDialog {
    Q_OBJECT
  public:
    explicit FDASettingController(QWidget* parent = nullptr);

    // Opens the window modally over `parent` and returns when it is closed. This is what the
    // system settings window's compliance command opens.
    static void open(QWidget* parent);

    QTabWidget* tabView() const { return tabView_; }
    UserController* userPage() const { return userPage_; }
    AuthorityController* authorityPage() const { return authorityPage_; }
    SignController* signPage() const { return signPage_; }
    SecurityPolicyController* policyPage() const { return policyPage_; }
    SecurityMailController* mailPage() const { return mailPage_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QTabWidget* tabView_ = nullptr;
    UserController* userPage_ = nullptr;
    AuthorityController* authorityPage_ = nullptr;
    SignController* signPage_ = nullptr;
    SecurityPolicyController* policyPage_ = nullptr;
    SecurityMailController* mailPage_ = nullptr;
    bool placed_ = false;
};
