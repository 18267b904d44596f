/*
 * Runs the signer re-authentication dialog. grant() reads both fields, looks up the account whose
 * user name matches exactly, and hands the decision to GrantRules::check. A failure shows an alert
 * and writes its audit entry. A wrong password also goes to loginFai, which keeps per-name counts
 * in QSettings and, at the ComplianceSettings limit, tells the delegate to end signing. A success
 * records the verification, then either closes with didGrant or first requires a new password. The
 * static disableSigning and liftSigningLock make the background store writes that block and
 * unblock signing of one data set.
 */
#include "controller/fda/GrantController.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/GrantDelegate.h"
#include "controller/fda/GrantRules.h"
#include "controller/fda/LoginRules.h"
#include "controller/fda/SessionGuard.h"
#include "controller/fda/UpdatePassController.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// QSettings key of a map from user name to that name's count of wrong signing passwords.
const QString kSignRetry = QStringLiteral("signretry");
}

GrantController::GrantController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GrantController"));
    setWindowTitle(QString::fromUtf8(translatable("用户授权")));

    username_ = new QLineEdit(this);
    username_->setObjectName(QStringLiteral("username"));
    username_->setMinimumWidth(220);
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);

    okBtn_ = new QPushButton(QString::fromUtf8(translatable("确定")), this);
    okBtn_->setObjectName(QStringLiteral("okBtn"));
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton(QString::fromUtf8(translatable("取消")), this);
    cancelBtn_->setObjectName(QStringLiteral("cancelBtn"));
    cancelBtn_->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QString::fromUtf8(translatable("用户名")), this), username_);
    form->addRow(new QLabel(QString::fromUtf8(translatable("密码")), this), password_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(okBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // A fixed size constraint pins the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(okBtn_, &QPushButton::clicked, this, &GrantController::grant);
    connect(cancelBtn_, &QPushButton::clicked, this, &GrantController::cancel);

    ViewControllerHelper::localized(this);
}

GrantController::~GrantController() = default;

void GrantController::cancel() {
    reject();
}

void GrantController::raiseMainWindow() {
    if (QWidget* owner = parentWidget()) {
        QWidget* main = owner->window();
        main->raise();
        main->activateWindow();
    }
}

void GrantController::grant() {
    using Outcome = GrantCheckResult::Outcome;
    const QString name = username_->text();
    const QString password = password_->text();
    std::optional<SystemUser> account;
    // With either field empty the store is not read at all; check then reports the missing field
    // from the texts alone.
    if (!name.isEmpty() && !password.isEmpty())
        account =
            Database::sharedInstance().findFirst<SystemUser>(QStringLiteral("username"), name);

    const GrantCheckResult result = GrantRules::check(name, password, account);
    if (result.outcome != Outcome::Success) {
        // The sheet comes first, then its audit entry (under the logged-in user).
        ViewControllerHelper::showAlert(this, localizedString("提示"), result.message);
        // Empty-field outcomes carry no audit detail, so only attempts with both fields filled are
        // recorded.
        if (result.auditDetail)
            Constants::addLog(GrantRules::kOperationSignData, GrantRules::kLogTypeData,
                              *result.auditDetail);
        // Dereferencing is valid here because check returns WrongPassword only after it has
        // confirmed an account with exactly this name.
        if (result.outcome == Outcome::WrongPassword) loginFai(*account);
        return;
    }

    // Proving who signs never changes who is logged in.
    const SystemUser user = *account;
    // Recorded as what it is, not as a login: nobody logged in or out.
    Constants::addLog(name, GrantRules::kOperationSignData, GrantRules::kLogTypeUser,
                      LoginRules::fill(localizedString("用户%@签名身份验证成功"), name));
    if (SessionGuard::mustChangePassword(user)) {
        // A default, reset or expired password is not the signer's own: it is replaced before
        // anything is signed with it.
        changeSignerPassword(user);
        return;
    }
    // The main window is raised before the dialog closes, so focus goes back to it and whatever
    // the delegate opens next appears there.
    raiseMainWindow();
    accept();
    // didGrant comes after accept(), so the dialog is already hidden when the delegate opens the
    // meaning chooser; with no delegate the dialog just closes.
    if (delegate_) delegate_->didGrant(user);
}

void GrantController::changeSignerPassword(const SystemUser& user) {
    const QString username = user.username.value_or(QString());
    // The password window's parent is the grant dialog's parent, not the grant dialog, so it
    // survives the accept() below; WA_DeleteOnClose deletes it when it closes.
    auto* window = new QDialog(parentWidget());
    window->setObjectName(QStringLiteral("SignerPasswordChange"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(localizedString("修改密码"));
    auto* change = new UpdatePassController(window);
    change->setAccountName(username);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(change);
    // The lambda copies the delegate and the owner instead of capturing `this`, because the grant
    // dialog may already be deleted once it is accepted.
    GrantDelegate* delegate = delegate_;
    QPointer<QWidget> owner = parentWidget();
    // Using the password window as the connection's context drops the lambda together with that
    // window.
    connect(window, &QDialog::finished, window, [change, username, delegate, owner] {
        if (!change->changed()) return;  // no new password, no signature
        // The account is read again so that didGrant receives the stored record after the change,
        // not the copy taken before it.
        const std::optional<SystemUser> fresh =
            Database::sharedInstance().findFirst<SystemUser>(QStringLiteral("username"), username);
        // didGrant runs only when the account still exists, a delegate was set and the main window
        // has not been destroyed.
        if (fresh && delegate && owner) delegate->didGrant(*fresh);
    });
    raiseMainWindow();
    // The grant dialog closes before the password window appears, so the two are never on screen
    // together.
    accept();
    window->setWindowModality(Qt::ApplicationModal);
    ViewControllerHelper::showAlert(window, localizedString("提示"),
                                    localizedString("请修改您的密码"));
    window->show();
}

void GrantController::loginFai(const SystemUser& account) {
    QSettings settings;
    // The counts live in QSettings. Each failure reads the whole map, bumps one name and writes
    // the map back.
    QVariantMap retry = settings.value(kSignRetry).toMap();
    const int limit = ComplianceSettings::tryLoginCount();
    // countFailure changes `retry` in place, which is why the map is stored again on the next
    // line.
    const int count = GrantRules::countFailure(retry, account.username.value_or(QString()));
    settings.setValue(kSignRetry, retry);
    // Below the limit the dialog stays open for another try. For example, with a limit of 3 and a
    // stored count of 2 for "ann", the count becomes 3, is not below 3, and signing ends.
    if (count < limit) return;

    // The alert's handler may run after the dialog is gone, so it holds a QPointer rather than
    // `this`.
    QPointer<GrantController> self(this);
    ViewControllerHelper::showAlert(this, localizedString("提示"),
                                    localizedString("登录失败,超出尝试次数,禁止签名"), [self](int) {
                                        if (!self) return;
                                        self->raiseMainWindow();
                                        self->reject();
                                    });
    // Signing ends at once, whether or not the sheet has been dismissed yet.
    if (delegate_) delegate_->didGrantFail(account);
}

void GrantController::disableSigning(const QString& logid, const SystemUser& account,
                                     std::function<void(bool saved)> completion) {
    const QString username = account.username.value_or(QString());
    // Type 1 is the ordinary account, the one GrantRules requires the signing right of; any other
    // type keeps its status.
    const bool lockAccount = account.type == 1;
    // save takes a write function and a completion that receives whether the write succeeded. Any
    // failed update returns false, so a partial change is reported as a failure.
    Database::sharedInstance().save(
        [logid, username, lockAccount](WriteContext& context) {
            // With an empty logid no data set is marked, and only the account lock is attempted.
            if (!logid.isEmpty()) {
                // Every DeviceLog with this logid is marked. Finding none still counts as success,
                // unlike in liftSigningLock.
                for (DeviceLog log : context.fetch<DeviceLog>(
                         DeviceLog::fetchRequest().where(QStringLiteral("logid"), logid))) {
                    log.signDisabled = true;
                    if (!context.update(log)) return false;
                }
            }
            if (lockAccount && !username.isEmpty()) {
                std::optional<SystemUser> stored =
                    context.findFirst<SystemUser>(QStringLiteral("username"), username);
                // A user name missing from the store is passed over without failing the save.
                if (stored) {
                    stored->status = 1;
                    if (!context.update(*stored)) return false;
                }
            }
            return true;
        },
        [logid, username, lockAccount, completion = std::move(completion)](bool saved) {
            if (saved) {
                // The audit entries are written only after the store has accepted the change, so
                // the log never claims a lock that was not saved.
                Constants::addLog(
                    GrantRules::kOperationSignData, GrantRules::kLogTypeData,
                    StringHelper::format(
                        localizedString("用户%@签名授权失败次数超限,数据%@已禁止签名"),
                        {username, logid}));
                if (lockAccount)
                    Constants::addLog(
                        4, GrantRules::kLogTypeUser,
                        LoginRules::fill(localizedString("用户%@登录失败次数超限,已自动锁定"),
                                         username));
            }
            // The completion runs whether or not the save succeeded, so callers always hear back.
            if (completion) completion(saved);
        });
}

void GrantController::liftSigningLock(const QString& logid,
                                      std::function<void(bool saved)> completion) {
    Database::sharedInstance().save(
        [logid](WriteContext& context) {
            bool found = false;
            for (DeviceLog log : context.fetch<DeviceLog>(
                     DeviceLog::fetchRequest().where(QStringLiteral("logid"), logid))) {
                found = true;
                log.signDisabled = false;
                if (!context.update(log)) return false;
            }
            // When no data set has this logid the save reports failure, so no audit entry is
            // written and no notification is posted.
            return found;
        },
        [logid, completion = std::move(completion)](bool saved) {
            if (saved) {
                // The administrator's name comes from the logged-in user and is left empty when
                // nobody is logged in.
                const std::optional<SystemUser> user = Constants::getInstance().currentUser();
                Constants::addLog(
                    GrantRules::kOperationSignData, GrantRules::kLogTypeData,
                    StringHelper::format(
                        localizedString("管理员%@解除了数据%@的签名锁定"),
                        {user ? user->username.value_or(QString()) : QString(), logid}));
                // The notification's object is the logid, so observers can tell which data set
                // changed.
                NotificationCenter::defaultCenter().post(
                    QString::fromLatin1(NotificationName::SignData), logid);
            }
            if (completion) completion(saved);
        });
}
