/*
 * Lists every account in an AccountTable and acts on the selected one. Lock and unlock write the
 * status, reset stores the hashed default password, and add or edit open AdminInitController as a
 * sheet that reloads the list when done. Each write first asks SessionGuard::checkAdminister, then
 * blocks in saveAndWait, then patches the table's cached accounts and writes an audit log entry.
 * The enabled buttons follow UserListRules for the selected account and are recomputed on every
 * selection change and redraw.
 */
#include "controller/fda/UserController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/AccountTable.h"
#include "controller/fda/AdminInitController.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/SessionGuard.h"
#include "controller/fda/UserListRules.h"
#include "model/Database.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Operation codes and the log type passed to Constants::addLog.
constexpr int kOptLockUser = 4;
constexpr int kOptUnlockUser = 5;
constexpr int kOptChangePassword = 6;
constexpr int kLogTypeUser = 0;

// Alert whose message is the localized text of a translatable key.
void alert(QWidget* controller, const char* message) {
    ViewControllerHelper::showAlert(controller, localizedString("提示"), localizedString(message));
}
}  // namespace

UserController::UserController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UserController"));
    setWindowTitle(QString::fromUtf8(translatable("用户管理")));
    tableView_ = new AccountTable(this);
    tableView_->setObjectName(QStringLiteral("tableView"));

    addBtn_ = ViewControllerHelper::commandButton(this, "addBtn", translatable("添加用户"));
    updateBtn_ =
        ViewControllerHelper::commandButton(this, "updateBtn", translatable("修改用户信息"));
    lockBtn_ = ViewControllerHelper::commandButton(this, "lockBtn", translatable("锁定用户"));
    unlockBtn_ = ViewControllerHelper::commandButton(this, "unlockBtn", translatable("解锁用户"));
    resetBtn_ = ViewControllerHelper::commandButton(this, "resetBtn", translatable("重置密码"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {addBtn_, updateBtn_, lockBtn_, unlockBtn_, resetBtn_}) {
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tableView_);
    layout->addLayout(buttons);

    connect(tableView_, &QTableWidget::itemSelectionChanged, this,
            &UserController::selectionChanged);
    connect(addBtn_, &QPushButton::clicked, this, &UserController::newUser);
    connect(updateBtn_, &QPushButton::clicked, this, &UserController::updateUser);
    connect(lockBtn_, &QPushButton::clicked, this, &UserController::lockUser);
    connect(unlockBtn_, &QPushButton::clicked, this, &UserController::unlockUser);
    connect(resetBtn_, &QPushButton::clicked, this, &UserController::resetUser);

    // The first read happens here. Afterwards the table calls back whenever accounts are added.
    loadUser();
    tableView_->reloadWhenAccountsAdded([this] { loadUser(); });
    ViewControllerHelper::localized(this);
}

std::optional<SystemUser> UserController::selectedUser() const {
    return tableView_->selectedUser();
}

void UserController::loadUser() {
    tableView_->fetchAccounts();
    reloadTable();
}

void UserController::reloadTable() {
    // Signals are blocked while rows are rebuilt, so clearing and reselecting do not fire
    // selectionChanged step by step. It is called once at the end instead.
    const QSignalBlocker blocker(tableView_);
    const int selected = tableView_->currentRow();
    const bool hadSelection = !tableView_->selectedRanges().isEmpty();
    tableView_->clearContents();
    tableView_->showUserListRows();
    // The old row is selected again only if there was a selection and it still fits the list. With
    // row 3 selected and only 3 accounts left (rows 0 to 2), nothing is selected.
    if (hadSelection && selected >= 0 && selected < tableView_->accounts().size())
        tableView_->selectRow(selected);
    // Needed because the blocked signals never reported the new selection.
    selectionChanged();
}

void UserController::selectionChanged() {
    const UserListRules::Buttons state = UserListRules::buttons(selectedUser());
    lockBtn_->setEnabled(state.lock);
    unlockBtn_->setEnabled(state.unlock);
    updateBtn_->setEnabled(state.update);
    resetBtn_->setEnabled(state.reset);
}

void UserController::lockUser() {
    setStatus(1);
}

void UserController::unlockUser() {
    setStatus(0);
}

void UserController::setStatus(int status) {
    const std::optional<SystemUser> account = selectedUser();
    // Administrators are never locked here, whatever calls this.
    if (!account || account->type == 0) return;
    // The administrator check comes after the selection check, so nobody is asked without a
    // selection.
    if (!SessionGuard::checkAdminister(this)) return;
    const QString username = account->username.value_or(QString());
    const bool saved =
        Database::sharedInstance().saveAndWait([username, status](WriteContext& context) {
            std::optional<SystemUser> stored =
                context.findFirst<SystemUser>(QStringLiteral("username"), username);
            if (!stored) return false;
            stored->status = qint16(status);
            return context.update(*stored);
        });
    if (!saved) {
        alert(this, translatable("保存失败"));
        return;
    }
    // The cached row is patched instead of reading all accounts again. It is found by equality
    // with the copy taken at selection, so if no row matches, nothing is patched.
    const int row = int(tableView_->accounts().indexOf(*account));
    if (row >= 0) tableView_->accounts()[row].status = qint16(status);
    // Cleared before the redraw so reloadTable does not select the row again.
    tableView_->clearSelection();
    reloadTable();
    const char* detail =
        status == 1 ? translatable("锁定用户%@成功") : translatable("解锁用户%@成功");
    // Logged only after a successful save.
    Constants::addLog(status == 1 ? kOptLockUser : kOptUnlockUser, kLogTypeUser,
                      StringHelper::format(localizedString(detail), {username}));
    alert(this, status == 1 ? translatable("锁定用户成功") : translatable("解锁用户成功"));
}

void UserController::resetUser() {
    const std::optional<SystemUser> account = selectedUser();
    if (!account) return;
    const QString username = account->username.value_or(QString());
    // The confirm callback can run after the controller is gone, so self guards every use.
    QPointer<UserController> self(this);
    ViewControllerHelper::showConfirmAlert(
        this, localizedString("提示"),
        StringHelper::format(localizedString("您确定要重置用户%@的密码吗"), {username}),
        [self, username](int response) {
            // Only the first button confirms. Any other response, or a deleted controller, ends
            // here.
            if (!self || response != ViewControllerHelper::FirstButtonReturn) return;
            if (!SessionGuard::checkAdminister(self)) return;
            // The plain default password is kept so it can be shown to the administrator at the
            // end.
            const QString initial = ComplianceSettings::defaultPassword();
            const QString hashed = PasswordHasher::hash(initial);
            std::optional<SystemUser> result;
            // An empty hash short-circuits, so nothing is written and the failure alert appears.
            const bool saved =
                !hashed.isEmpty() &&
                Database::sharedInstance().saveAndWait([&](WriteContext& context) {
                    std::optional<SystemUser> stored =
                        context.findFirst<SystemUser>(QStringLiteral("username"), username);
                    if (!stored) return false;
                    stored->password = hashed;
                    stored->initFlag = 0;  // the account must choose its own at the next login
                    // The updated record is captured by reference, so the cached rows can take it
                    // once the wait returns.
                    result = stored;
                    return context.update(*stored);
                });
            if (!saved) {
                alert(self, translatable("保存失败"));
                return;
            }
            // Every cached row with this user name takes the stored record. The table is not
            // redrawn here.
            for (SystemUser& user : self->tableView_->accounts()) {
                if (user.username == username) user = *result;
            }
            Constants::addLog(
                kOptChangePassword, kLogTypeUser,
                StringHelper::format(localizedString("重置用户%@的密码成功"), {username}));
            ViewControllerHelper::showAlert(self, localizedString("提示"),
                                            localizedString("重置密码成功,新密码:") + initial);
        });
}

// With WA_DeleteOnClose the form deletes itself when closed. The returned pointer is therefore
// valid only until then.
AdminInitController* UserController::openForm(AdminInitController* form, const QString& title) {
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(title);
    QPointer<UserController> self(this);
    // An edit posts nothing: read the accounts again when the form is done so the rows show
    // the stored values.
    connect(form, &QDialog::finished, this, [self] {
        // Reloads only if the controller still exists when the form finishes.
        if (self) self->loadUser();
    });
    // open returns at once, so the reload happens on finished, not after this line.
    form->open();
    return form;
}

AdminInitController* UserController::newUser() {
    auto* form = new AdminInitController(this);
    // Type 1 is used for a new account, the ordinary kind the header names.
    form->setType(1);
    return openForm(form, localizedString("添加用户"));
}

AdminInitController* UserController::updateUser() {
    const std::optional<SystemUser> account = selectedUser();
    if (!account) return nullptr;
    auto* form = new AdminInitController(this);
    form->setUser(account);
    // The form takes the selected account's own type, so an administrator is edited as an
    // administrator.
    form->setType(account->type);
    return openForm(form, localizedString("修改用户信息"));
}
