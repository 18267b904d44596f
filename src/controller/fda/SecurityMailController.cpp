/*
 * Builds the security mailbox form and fills it from the stored settings. On Save it validates the
 * typed values, asks SessionGuard for an administrator, stores the values and writes an audit
 * entry. The password travels apart from the other fields. It is read through
 * ComplianceSettings::securityPassword and handed to setSecurityMail as its own argument, never
 * placed in SecurityMailSettings.
 */
#include "controller/fda/SecurityMailController.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "controller/fda/SecurityPolicyRules.h"
#include "controller/fda/SessionGuard.h"
#include "until/SecretSettings.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
constexpr int kOptSecurityMail = 23;  // "修改安全邮箱"
constexpr int kLogTypeUser = 0;
}  // namespace

SecurityMailController::SecurityMailController(QWidget* parent) : QWidget(parent) {
    smtp_ = new QLineEdit(this);
    sendmail_ = new QLineEdit(this);
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    receivemail_ = new QLineEdit(this);
    port_ = new QLineEdit(this);
    ssl_ = new QCheckBox(QStringLiteral("SSL"), this);
    saveBtn_ = new QPushButton(localizedString("保存"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("SMTP"), smtp_);
    form->addRow(localizedString("发件人邮箱"), sendmail_);
    form->addRow(localizedString("密码"), password_);
    // Said only while no keyring takes the password.
    passwordNotice_ =
        new QLabel(localizedString("未检测到密钥环,邮件密码保存在仅本人可读的设置文件中"), this);
    passwordNotice_->setWordWrap(true);
    // Visibility is decided once, when the page is built.
    passwordNotice_->setVisible(SecretSettings::usesFallback());
    form->addRow(QString(), passwordNotice_);
    form->addRow(localizedString("收件人邮箱"), receivemail_);
    form->addRow(localizedString("端口"), port_);
    form->addRow(QString(), ssl_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(saveBtn_, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(saveBtn_, &QPushButton::clicked, this, &SecurityMailController::save);

    // The fields stay empty unless a valid SMTP value is stored; the password is then read on its
    // own.
    const SecurityMailSettings mail = ComplianceSettings::securityMail();
    if (mail.smtp.isValid()) {
        smtp_->setText(mail.smtp.toString());
        sendmail_->setText(mail.sendmail);
        password_->setText(ComplianceSettings::securityPassword());
        receivemail_->setText(mail.receivemail);
        port_->setText(mail.port);
        ssl_->setChecked(mail.ssl);
    }
    ViewControllerHelper::localized(this);
}

void SecurityMailController::save() {
    const SecurityMailInput input{smtp_->text(),        sendmail_->text(), password_->text(),
                                  receivemail_->text(), port_->text(),     ssl_->isChecked()};
    // Validation comes before the administrator check, so a malformed form is rejected without
    // calling SessionGuard.
    if (const auto error = SecurityPolicyRules::checkMail(input)) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString(*error));
        return;
    }
    // When checkAdminister returns false, nothing is stored, shown or logged.
    if (!SessionGuard::checkAdminister(this)) return;
    SecurityMailSettings mail;
    mail.smtp = input.smtp;
    mail.sendmail = input.sendmail;
    mail.receivemail = input.receivemail;
    mail.port = input.port;
    mail.ssl = input.ssl;
    ComplianceSettings::setSecurityMail(mail, input.password);
    ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString("保存成功"));
    // The audit entry carries only the success text, not the values saved.
    Constants::addLog(kOptSecurityMail, kLogTypeUser, localizedString("保存成功"));
}
