#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "base/NotificationCenter.h"
#include "controller/fda/AccountTable.h"
#include "model/SystemUser.h"

class QPushButton;
class QTableWidget;
class AdminInitController;

// The administrators' account list, a page of the compliance settings window: shows every
// account with its type and status, locks and unlocks ordinary accounts, resets a password to
// the default password and opens the account form to add or edit an account.
class UserController : public QWidget {
    Q_OBJECT
  public:
    explicit UserController(QWidget* parent = nullptr);

    const QList<SystemUser>& userList() const { return tableView_->accounts(); }
    // The account of the selected row, if any.
    std::optional<SystemUser> selectedUser() const;

    QTableWidget* tableView() const { return tableView_; }
    QPushButton* addBtn() const { return addBtn_; }
    QPushButton* lockBtn() const { return lockBtn_; }
    QPushButton* unlockBtn() const { return unlockBtn_; }
    QPushButton* resetBtn() const { return resetBtn_; }
    QPushButton* updateBtn() const { return updateBtn_; }

  public slots:
    // Reads every account again and redraws the table (the selection is cleared).
    void loadUser();
    void lockUser();
    void unlockUser();
    void resetUser();
    // Open the account form as a sheet: for a new ordinary account, or for the selected one.
    // The form is returned for callers that want to follow it (null without a selection).
    AdminInitController* newUser();
    AdminInitController* updateUser();

  private:
    void reloadTable();
    void selectionChanged();
    void setStatus(int status);
    AdminInitController* openForm(AdminInitController* form, const QString& title);

    AccountTable* tableView_ = nullptr;
    QPushButton* addBtn_ = nullptr;
    QPushButton* lockBtn_ = nullptr;
    QPushButton* unlockBtn_ = nullptr;
    QPushButton* resetBtn_ = nullptr;
    QPushButton* updateBtn_ = nullptr;
};
