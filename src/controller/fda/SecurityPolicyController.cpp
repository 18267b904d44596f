#include "controller/fda/SecurityPolicyController.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/SecurityPolicyRules.h"
#include "controller/fda/SessionGuard.h"
#include "until/Constants.h"
#include "until/StringHelper.h"
#include "until/ViewControllerHelper.h"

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
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(saveBtn_, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(saveBtn_, &QPushButton::clicked, this, &SecurityPolicyController::save);

    const SecurityPolicy policy = ComplianceSettings::securityPolicy();
    trylogincount_->setText(QString::number(policy.trylogincount));
    protecttime_->setText(QString::number(policy.protecttime));
    expiretime_->setText(QString::number(policy.expiretime));
    ViewControllerHelper::localized(this);
}

void SecurityPolicyController::save() {
    const QString tries = trylogincount_->text();
    const QString protect = protecttime_->text();
    const QString expire = expiretime_->text();
    if (const auto error = SecurityPolicyRules::checkPolicy(tries, protect, expire)) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString(*error));
        return;
    }
    if (!SessionGuard::checkAdminister(this)) return;
    ComplianceSettings::setSecurityPolicy({SecurityPolicyRules::intValue(tries),
                                           SecurityPolicyRules::intValue(protect),
                                           SecurityPolicyRules::intValue(expire)});
    ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString("保存成功"));
    Constants::addLog(kOptSecurityPolicy, kLogTypeUser, localizedString("保存成功"));
}
