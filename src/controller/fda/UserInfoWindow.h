#pragma once

#include <QDialog>

class QTabWidget;
class UpdatePassController;
class UserInfoController;

// "UserInfoWindow": the own account (tab 0) and the own password change (tab 1). Opened by the
// main window's user information command, and after a login that must change the password
// with tab 1 selected and initMode 1: then the window has no close control and cannot be
// closed (Escape, window manager) until the password was changed.
class UserInfoWindow : public QDialog {
    Q_OBJECT
  public:
    explicit UserInfoWindow(QWidget* parent = nullptr);

    QTabWidget* tabView() const { return tabs_; }
    UserInfoController* userInfoController() const { return info_; }
    UpdatePassController* updatePassController() const { return updatePass_; }

    // Selects tab 1 and the forced mode in one call (the main window's forced change).
    void setInitMode(int mode);
    void selectTab(int index);

    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    bool mayClose() const;

    QTabWidget* tabs_ = nullptr;
    UserInfoController* info_ = nullptr;
    UpdatePassController* updatePass_ = nullptr;
};
