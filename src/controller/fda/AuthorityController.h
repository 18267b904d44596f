#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

#include "base/NotificationCenter.h"
#include "controller/fda/AccountTable.h"
#include "model/SystemUser.h"

class QListWidget;
class QPushButton;
class QTableWidget;

// The administrators' rights editor, a page of the compliance settings window: the accounts,
// and for the selected ordinary account the rights it lacks (outline1) and holds (outline2),
// with buttons to grant or revoke one right or all of them. Administrators' rights are shown
// but cannot be changed: an administrator passes every rights check anyway.
class AuthorityController : public QWidget {
    Q_OBJECT
  public:
    struct Right {
        int id = 0;    // bit number
        QString name;  // translated when the page was built
    };

    explicit AuthorityController(QWidget* parent = nullptr);

    const QList<Right>& authList() const { return authList_; }
    const QList<SystemUser>& userList() const { return tableView_->accounts(); }
    const QList<Right>& auth1() const { return auth1_; }
    const QList<Right>& auth2() const { return auth2_; }
    std::optional<SystemUser> selectedUser() const;

    QTableWidget* tableView() const { return tableView_; }
    QListWidget* outline1() const { return outline1_; }
    QListWidget* outline2() const { return outline2_; }
    QPushButton* btnSetAll() const { return btnSetAll_; }
    QPushButton* btnSetOne() const { return btnSetOne_; }
    QPushButton* btnRemoveOne() const { return btnRemoveOne_; }
    QPushButton* btnRemoveAll() const { return btnRemoveAll_; }

  public slots:
    void loadUser();
    void getUserAuths();
    void setAll();
    void setOne();
    void removeOne();
    void removeAll();

  private:
    void outlineSelectionChanged(QListWidget* outline, QPushButton* button);
    // Gives the selected account `authority` and stores it; the audit entries for `granted`
    // and `revoked` rights are written once the store has it.
    void applyAuthority(int authority, const QList<int>& granted, const QList<int>& revoked);
    static void fillOutline(QListWidget* outline, const QList<Right>& rights);

    QList<Right> authList_;
    QList<Right> auth1_;
    QList<Right> auth2_;
    AccountTable* tableView_ = nullptr;
    QListWidget* outline1_ = nullptr;
    QListWidget* outline2_ = nullptr;
    QPushButton* btnSetAll_ = nullptr;
    QPushButton* btnSetOne_ = nullptr;
    QPushButton* btnRemoveOne_ = nullptr;
    QPushButton* btnRemoveAll_ = nullptr;
};
