#include "controller/fda/GrantController.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/GrantDelegate.h"
#include "controller/fda/GrantRules.h"
#include "controller/fda/LoginRules.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "until/Constants.h"
#include "until/StringHelper.h"
#include "until/ViewControllerHelper.h"

namespace {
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
    if (!name.isEmpty() && !password.isEmpty())
        account =
            Database::sharedInstance().findFirst<SystemUser>(QStringLiteral("username"), name);

    const GrantCheckResult result = GrantRules::check(name, password, account);
    if (result.outcome != Outcome::Success) {
        // The sheet comes first, then its audit entry (under the logged-in user).
        ViewControllerHelper::showAlert(this, localizedString("提示"), result.message);
        if (result.auditDetail)
            Constants::addLog(GrantRules::kOperationSignData, GrantRules::kLogTypeData,
                              *result.auditDetail);
        if (result.outcome == Outcome::WrongPassword) loginFai(*account);
        return;
    }

    const SystemUser user = *account;
    Constants::getInstance().setCurrentUser(user);
    ComplianceSettings::setLastUsername(user.username.value_or(QString()));
    Constants::addLog(name, GrantRules::kOperationLogin, GrantRules::kLogTypeUser,
                      LoginRules::fill(localizedString("用户%@登录成功"), name));
    raiseMainWindow();
    accept();
    if (delegate_) delegate_->didGrant(user);
}

void GrantController::loginFai(const SystemUser& account) {
    QSettings settings;
    QVariantMap retry = settings.value(kSignRetry).toMap();
    const int limit = ComplianceSettings::tryLoginCount();
    const int count = GrantRules::countFailure(retry, account.username.value_or(QString()));
    settings.setValue(kSignRetry, retry);
    if (count < limit) return;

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
    const bool lockAccount = account.type == 1;
    Database::sharedInstance().save(
        [logid, username, lockAccount](WriteContext& context) {
            if (!logid.isEmpty()) {
                for (DeviceLog log : context.fetch<DeviceLog>(
                         DeviceLog::fetchRequest().where(QStringLiteral("logid"), logid))) {
                    log.signDisabled = true;
                    if (!context.update(log)) return false;
                }
            }
            if (lockAccount && !username.isEmpty()) {
                std::optional<SystemUser> stored =
                    context.findFirst<SystemUser>(QStringLiteral("username"), username);
                if (stored) {
                    stored->status = 1;
                    if (!context.update(*stored)) return false;
                }
            }
            return true;
        },
        [completion = std::move(completion)](bool saved) {
            if (completion) completion(saved);
        });
}
