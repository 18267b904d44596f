#include "controller/fda/ComplianceSettings.h"

#include <QSettings>

#include "until/SecretSettings.h"

namespace {
constexpr int kDefaultTryLoginCount = 3;
constexpr char kDefaultPassword[] = "480913";
}  // namespace

int ComplianceSettings::tryLoginCount(const QVariant& stored) {
    bool ok = false;
    const int value = stored.isValid() ? stored.toInt(&ok) : 0;
    return ok && value > 0 ? value : kDefaultTryLoginCount;
}

int ComplianceSettings::tryLoginCount() {
    return tryLoginCount(QSettings().value(QStringLiteral("trylogincount")));
}

QVariant ComplianceSettings::lastUsername() {
    return QSettings().value(QStringLiteral("lastusername"));
}

void ComplianceSettings::setLastUsername(const QString& username) {
    QSettings().setValue(QStringLiteral("lastusername"), username);
}

QString ComplianceSettings::defaultPassword(const QVariant& stored) {
    const QString text = stored.isValid() ? stored.toString() : QString();
    return text.isEmpty() ? QString::fromLatin1(kDefaultPassword) : text;
}

QString ComplianceSettings::defaultPassword() {
    return defaultPassword(QSettings().value(QStringLiteral("defaultpassword")));
}

SecurityMailSettings ComplianceSettings::securityMail() {
    const QSettings settings;
    SecurityMailSettings mail;
    mail.smtp = settings.value(QStringLiteral("security_smtp"));
    mail.sendmail = settings.value(QStringLiteral("security_sendmail")).toString();
    mail.receivemail = settings.value(QStringLiteral("security_receivemail")).toString();
    mail.port = settings.value(QStringLiteral("security_port")).toString();
    mail.ssl = settings.value(QStringLiteral("security_ssl")).toBool();
    return mail;
}

QString ComplianceSettings::securityPasswordKey() {
    return QStringLiteral("security_password");
}

QString ComplianceSettings::securityPassword() {
    return SecretSettings::read(securityPasswordKey());
}

void ComplianceSettings::setSecurityMail(const SecurityMailSettings& mail,
                                         const QString& password) {
    SecretSettings::write(securityPasswordKey(), password);
    QSettings settings;
    settings.setValue(QStringLiteral("security_smtp"), mail.smtp.toString());
    settings.setValue(QStringLiteral("security_sendmail"), mail.sendmail);
    settings.setValue(QStringLiteral("security_receivemail"), mail.receivemail);
    settings.setValue(QStringLiteral("security_port"), mail.port);
    settings.setValue(QStringLiteral("security_ssl"), mail.ssl);
}

SecurityPolicy ComplianceSettings::securityPolicy() {
    const QSettings settings;
    SecurityPolicy policy;
    policy.trylogincount = settings.value(QStringLiteral("trylogincount"), 3).toInt();
    policy.protecttime = settings.value(QStringLiteral("protecttime"), 5).toInt();
    policy.expiretime = settings.value(QStringLiteral("expiretime"), 30).toInt();
    return policy;
}

void ComplianceSettings::setSecurityPolicy(const SecurityPolicy& policy) {
    QSettings settings;
    settings.setValue(QStringLiteral("trylogincount"), policy.trylogincount);
    settings.setValue(QStringLiteral("protecttime"), policy.protecttime);
    settings.setValue(QStringLiteral("expiretime"), policy.expiretime);
}
