/*
 * Lets an administrator grant and revoke the rights of the selected account. The account table
 * drives the two outlines, the outlines enable the single-move buttons, and each of the four
 * buttons computes a new authority bit mask and hands it to applyAuthority. authList_ holds one
 * Right per bit number, with its index equal to its id, so ids are looked up by position.
 * applyAuthority updates the table's cached account at once and saves asynchronously. It writes
 * audit entries only after a successful save and reloads from the store after a failure.
 */
#include "controller/fda/AuthorityController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/AccountTable.h"
#include "controller/fda/SessionGuard.h"
#include "controller/fda/UserListRules.h"
#include "controller/fda/UserRights.h"
#include "model/Database.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Operation and category numbers passed to Constants::addLog for each granted or revoked right.
constexpr int kOptChangeRights = 13;
constexpr int kLogTypeUser = 0;
}  // namespace

AuthorityController::AuthorityController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AuthorityController"));
    setWindowTitle(QString::fromUtf8(translatable("权限管理")));
    tableView_ = new AccountTable(this);
    tableView_->setObjectName(QStringLiteral("tableView"));

    outline1_ = new QListWidget(this);
    outline1_->setObjectName(QStringLiteral("outline1"));
    outline2_ = new QListWidget(this);
    outline2_->setObjectName(QStringLiteral("outline2"));
    btnSetAll_ = ViewControllerHelper::commandButton(this, "btnSetAll", ">>");
    btnSetOne_ = ViewControllerHelper::commandButton(this, "btnSetOne", ">");
    btnRemoveOne_ = ViewControllerHelper::commandButton(this, "btnRemoveOne", "<");
    btnRemoveAll_ = ViewControllerHelper::commandButton(this, "btnRemoveAll", "<<");
    // All four move buttons start disabled; getUserAuths enables them once an ordinary account is
    // selected.
    for (QPushButton* b : {btnSetAll_, btnSetOne_, btnRemoveOne_, btnRemoveAll_}) {
        b->setEnabled(false);
    }

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* b : {btnSetAll_, btnSetOne_, btnRemoveOne_, btnRemoveAll_}) {
        moves->addWidget(b);
    }
    moves->addStretch();
    auto* lists = new QHBoxLayout;
    lists->addWidget(outline1_);
    lists->addLayout(moves);
    lists->addWidget(outline2_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tableView_, 3);
    layout->addLayout(lists, 2);

    connect(tableView_, &QTableWidget::itemSelectionChanged, this,
            &AuthorityController::getUserAuths);
    connect(outline1_, &QListWidget::itemSelectionChanged, this,
            [this] { outlineSelectionChanged(outline1_, btnSetOne_); });
    connect(outline2_, &QListWidget::itemSelectionChanged, this,
            [this] { outlineSelectionChanged(outline2_, btnRemoveOne_); });
    connect(btnSetAll_, &QPushButton::clicked, this, &AuthorityController::setAll);
    connect(btnSetOne_, &QPushButton::clicked, this, &AuthorityController::setOne);
    connect(btnRemoveOne_, &QPushButton::clicked, this, &AuthorityController::removeOne);
    connect(btnRemoveAll_, &QPushButton::clicked, this, &AuthorityController::removeAll);

    loadUser();
    ViewControllerHelper::localized(this);
    // Filled in id order, so authList_[id].id == id and value(id) finds a right by its bit number;
    // an out-of-range id yields a default Right with an empty name.
    for (int id = 0; id < UserRights::kRightCount; ++id) {
        authList_.append({id, localizedString(UserRights::rightName(id))});
    }
    // The table reloads through loadUser whenever accounts are added, so the outlines follow the
    // new rows.
    tableView_->reloadWhenAccountsAdded([this] { loadUser(); });
}

std::optional<SystemUser> AuthorityController::selectedUser() const {
    return tableView_->selectedUser();
}

void AuthorityController::loadUser() {
    tableView_->fetchAccounts();
    {
        // The blocker keeps each clearing step from firing getUserAuths; it is called once below,
        // after the rows are rebuilt.
        const QSignalBlocker blocker(tableView_);
        tableView_->clearContents();
        tableView_->clearSelection();
        tableView_->showUserListRows();
    }
    getUserAuths();
}

void AuthorityController::fillOutline(QListWidget* outline, const QList<Right>& rights) {
    // Blocking signals stops clear() from firing itemSelectionChanged and running
    // outlineSelectionChanged while the list is emptied.
    const QSignalBlocker blocker(outline);
    outline->clear();
    for (const Right& right : rights) outline->addItem(right.name);
}

void AuthorityController::getUserAuths() {
    auth1_.clear();
    auth2_.clear();
    const std::optional<SystemUser> account = selectedUser();
    if (account) {
        // outline2 lists the held rights and outline1 the lacking ones, in the order UserRights
        // returns their ids.
        for (int id : UserRights::held(account->authority)) auth2_.append(authList_.value(id));
        for (int id : UserRights::lacking(account->authority)) auth1_.append(authList_.value(id));
    }
    // Without an ordinary account selected nothing can be moved.
    const bool editable = account && account->type != 0;
    btnSetAll_->setEnabled(editable && !auth1_.isEmpty());
    btnRemoveAll_->setEnabled(editable && !auth2_.isEmpty());
    // The single-move buttons stay off because the outlines are refilled with nothing selected;
    // selecting an item turns its button on.
    btnSetOne_->setEnabled(false);
    btnRemoveOne_->setEnabled(false);
    fillOutline(outline1_, auth1_);
    fillOutline(outline2_, auth2_);
}

void AuthorityController::outlineSelectionChanged(QListWidget* outline, QPushButton* button) {
    const std::optional<SystemUser> account = selectedUser();
    // An account of type 0 never enables a single-move button, matching the same check in
    // applyAuthority.
    if (!account || account->type == 0) return;
    button->setEnabled(!outline->selectedItems().isEmpty());
}

void AuthorityController::applyAuthority(int authority, const QList<int>& granted,
                                         const QList<int>& revoked) {
    const std::optional<SystemUser> account = selectedUser();
    if (!account || account->type == 0) return;
    // Nothing changes when SessionGuard::checkAdminister answers false.
    if (!SessionGuard::checkAdminister(this)) return;
    // The cached row is changed before the save, so getUserAuths at the end shows the new rights
    // at once.
    const int row = int(tableView_->accounts().indexOf(*account));
    tableView_->accounts()[row].authority = qint16(authority);
    const QString username = account->username.value_or(QString());
    // The details are built now, one per right, and captured by value, because the completion may
    // run after the selection has changed.
    QStringList details;
    for (int id : granted) {
        details << StringHelper::format(localizedString("添加用户%@权限:%@成功"),
                                        {username, authList_.value(id).name});
    }
    for (int id : revoked) {
        details << StringHelper::format(localizedString("移除用户%@权限:%@成功"),
                                        {username, authList_.value(id).name});
    }
    // The QPointer becomes null if the page is destroyed before the save completes, so the failure
    // branch does not touch a deleted widget.
    QPointer<AuthorityController> self(this);
    Database::sharedInstance().save(
        [username, authority](WriteContext& context) {
            // The write looks the account up again by user name and returns false when it is gone,
            // which reports the save as failed.
            std::optional<SystemUser> stored =
                context.findFirst<SystemUser>(QStringLiteral("username"), username);
            if (!stored) return false;
            stored->authority = qint16(authority);
            return context.update(*stored);
        },
        [self, details](bool saved) {
            // On success, one audit entry is written per granted or revoked right; a failed save
            // logs nothing.
            if (saved) {
                for (const QString& detail : details) {
                    Constants::addLog(kOptChangeRights, kLogTypeUser, detail);
                }
                return;
            }
            // Show what is really stored rather than the change that was lost.
            if (!self) return;
            self->loadUser();
            ViewControllerHelper::showAlert(self, localizedString("提示"),
                                            localizedString("保存失败"));
        });
    getUserAuths();
}

void AuthorityController::setOne() {
    const std::optional<SystemUser> account = selectedUser();
    const int row = outline1_->currentRow();
    if (!account || row < 0 || row >= auth1_.size() || outline1_->selectedItems().isEmpty()) return;
    const int id = auth1_.at(row).id;
    // Example: authority 0b0101 with id 1 selected gives 0b0111. The outline's current row indexes
    // auth1_ because fillOutline added the items in the same order.
    applyAuthority(account->authority | (1 << id), {id}, {});
}

void AuthorityController::removeOne() {
    const std::optional<SystemUser> account = selectedUser();
    const int row = outline2_->currentRow();
    if (!account || row < 0 || row >= auth2_.size() || outline2_->selectedItems().isEmpty()) return;
    const int id = auth2_.at(row).id;
    // Example: authority 0b0111 with id 2 selected gives 0b0011, clearing only that bit.
    applyAuthority(account->authority & ~(1 << id), {}, {id});
}

void AuthorityController::setAll() {
    const std::optional<SystemUser> account = selectedUser();
    if (!account) return;
    // Every right is granted at once; the audit entries name only the rights that were lacking.
    applyAuthority(UserRights::kAllRights, UserRights::lacking(account->authority), {});
}

void AuthorityController::removeAll() {
    const std::optional<SystemUser> account = selectedUser();
    if (!account) return;
    // Clearing the mask to 0 revokes everything; the audit entries name each right that was held.
    applyAuthority(0, {}, UserRights::held(account->authority));
}
