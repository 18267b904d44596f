/*
 * Builds the security policy form and shows the stored policy with its allowed ranges. On Save it
 * checks the three texts with SecurityPolicyRules, asks SessionGuard for an administrator, stores
 * the parsed values and records the change. The stored policy is read before and after the store,
 * so the audit entry from ComplianceSettings::policyChange holds both the old and the new values.
 */
#include "controller/fda/SecurityPolicyController.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/SecurityPolicyRules.h"
#include "controller/fda/SessionGuard.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
constexpr int kOptSecurityPolicy = 14;  // "修改安全策略"
constexpr int kLogTypeUser = 0;
}  // namespace

SecurityPolicyController::SecurityPolicyController(QWidget* parent) : QWidget(parent) {
    trylogincount_ = new QLineEdit(this);
    protecttime_ = new QLineEdit(this);
    expiretime_ = new QLineEdit(this);
    saveBtn_ = new QPushButton(localizedString("保存"), this);

    auto* form = new QFormLayout;
    form->addRow(localizedString("登录尝试次数"), trylogincount_);
    form->addRow(localizedString("登录保护时间(分钟)"), protecttime_);
    form->addRow(localizedString("密码过期时间(天)"), expiretime_);
    // The bounds the program holds the policy in, and where it is kept.
    auto* bounds = new QLabel(
        StringHelper::format(
            localizedString(
                "允许范围:登录尝试次数%@-%@次;登录保护时间%@-%@分钟(0表示不锁定);密码过期"
                "时间%@-%@天。安全策略保存在数据库中,只能在此修改,每次修改连同旧值和新值"
                "记入审计追踪。"),
            {QString::number(ComplianceSettings::kTryLoginMin),
             QString::number(ComplianceSettings::kTryLoginMax),
             QString::number(ComplianceSettings::kProtectMin),
             QString::number(ComplianceSettings::kProtectMax),
             QString::number(ComplianceSettings::kExpireMin),
             QString::number(ComplianceSettings::kExpireMax)}),
        this);
    // The object name lets the label be looked up with findChild.
    bounds->setObjectName(QStringLiteral("bounds"));
    bounds->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(bounds);
    layout->addWidget(saveBtn_, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(saveBtn_, &QPushButton::clicked, this, &SecurityPolicyController::save);

    const SecurityPolicy policy = ComplianceSettings::securityPolicy();
    // The fields start with the stored values as decimal text.
    trylogincount_->setText(QString::number(policy.trylogincount));
    protecttime_->setText(QString::number(policy.protecttime));
    expiretime_->setText(QString::number(policy.expiretime));
    ViewControllerHelper::localized(this);
}

void SecurityPolicyController::save() {
    const QString tries = trylogincount_->text();
    const QString protect = protecttime_->text();
    const QString expire = expiretime_->text();
    // The texts are checked before intValue parses them, so intValue is reached only by texts that
    // checkPolicy accepted.
    if (const auto error = SecurityPolicyRules::checkPolicy(tries, protect, expire)) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString(*error));
        return;
    }
    if (!SessionGuard::checkAdminister(this)) return;
    // Read after the administrator check and before the store, so it holds the policy being
    // replaced.
    const SecurityPolicy before = ComplianceSettings::securityPolicy();
    // A false return stops here, with the failure alert and no audit entry.
    if (!ComplianceSettings::setSecurityPolicy({SecurityPolicyRules::intValue(tries),
                                                SecurityPolicyRules::intValue(protect),
                                                SecurityPolicyRules::intValue(expire)})) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString("保存失败"));
        return;
    }
    ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString("保存成功"));
    // The new side is read back from storage rather than taken from the fields, so the entry shows
    // what was stored.
    Constants::addLog(
        kOptSecurityPolicy, kLogTypeUser,
        ComplianceSettings::policyChange(before, ComplianceSettings::securityPolicy()));
}
