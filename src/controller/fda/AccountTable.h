#pragma once

#include <QList>
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <optional>

#include "base/NotificationCenter.h"
#include "model/SystemUser.h"

// The table of accounts that the user, rights and signature-meaning windows share: read-only,
// one whole row selected at a time, no row numbers, the last column stretched. It holds the
// accounts its rows show (in store order) and answers which one is selected; each window fills
// the cells its own way.
class AccountTable : public QTableWidget {
    Q_OBJECT
  public:
    AccountTable(const QStringList& headers, QWidget* parent);
    // The columns of the account list (UserListRules), as the user and rights windows show it.
    explicit AccountTable(QWidget* parent);
    ~AccountTable() override;

    // Every stored account, fetched afresh; the rows are the caller's to fill.
    QList<SystemUser>& fetchAccounts();
    QList<SystemUser>& accounts() { return accounts_; }
    const QList<SystemUser>& accounts() const { return accounts_; }
    // One row per account with the account list's cell texts (UserListRules).
    void showUserListRows();
    // The account of the first selected row, or nothing.
    std::optional<SystemUser> selectedUser() const;

    // Calls `reload` on the main thread whenever an account is added ("user_added"), from
    // whatever thread the form posts it; never after this table is gone.
    void reloadWhenAccountsAdded(std::function<void()> reload);

  private:
    QList<SystemUser> accounts_;
    NotificationObserver userAdded_;
};
