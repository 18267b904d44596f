/*
 * Reads and writes the compliance settings, which are split between the settings file (last login
 * name, default password, security mailbox) and database Setting rows (the security policy). Every
 * policy read goes through securityPolicy, which fills absent values from SecurityPolicy's
 * defaults and clamps each one with withinBounds. setSecurityPolicy stores the clamped values in
 * one write and posts kPolicyChangeNotification. At start-up, takePolicyOutOfSettingsFile runs and
 * then checkStoredPolicy; both can write the policy back, and each returns the audit detail it
 * recorded.
 */
#include "controller/fda/ComplianceSettings.h"

#include <QSettings>
#include <algorithm>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "model/Database.h"
#include "model/Setting.h"
#include "until/SecretSettings.h"
#include "until/audit/AuditTrail.h"
#include "until/audit/Constants.h"

namespace {
constexpr int kDefaultTryLoginCount = 3;
constexpr char kDefaultPassword[] = "480913";
constexpr int kOptSecurityPolicy = 14;  // "修改安全策略"
constexpr int kLogTypeUser = 0;
// Listed in the same order as the value and target arrays below; every loop indexes them together
// by position.
const char* const kPolicyKeys[] = {"trylogincount", "protecttime", "expiretime"};

std::optional<int> storedPolicyValue(const char* key) {
    const std::optional<Setting> row = Database::sharedInstance().findFirst<Setting>(
        QStringLiteral("name"), QString::fromLatin1(key));
    // A missing row, a null value or text that is not an integer, such as "abc", gives nullopt, so
    // the caller falls back to the default.
    if (!row || !row->value) return std::nullopt;
    bool ok = false;
    const int value = row->value->toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

// The stored text of one policy value; nullopt when there is no row.
std::optional<QString> storedPolicyText(const char* key) {
    const std::optional<Setting> row = Database::sharedInstance().findFirst<Setting>(
        QStringLiteral("name"), QString::fromLatin1(key));
    if (!row) return std::nullopt;
    // A row with a null value counts as present, with empty text.
    return row->value.value_or(QString());
}

QString policyText(const SecurityPolicy& policy) {
    // Values appear as try/protect/expire, e.g. 5/10/90.
    return QStringLiteral("%1/%2/%3")
        .arg(policy.trylogincount)
        .arg(policy.protecttime)
        .arg(policy.expiretime);
}
}  // namespace

int ComplianceSettings::tryLoginCount(const QVariant& stored) {
    bool ok = false;
    const int value = stored.isValid() ? stored.toInt(&ok) : 0;
    // Example: a stored "5" gives 5; "0", "-2", "abc" or no value give the default of 3.
    return ok && value > 0 ? value : kDefaultTryLoginCount;
}

int ComplianceSettings::tryLoginCount() {
    return securityPolicy().trylogincount;
}

QVariant ComplianceSettings::lastUsername() {
    return QSettings().value(QStringLiteral("lastusername"));
}

void ComplianceSettings::setLastUsername(const QString& username) {
    QSettings().setValue(QStringLiteral("lastusername"), username);
}

QString ComplianceSettings::defaultPassword(const QVariant& stored) {
    const QString text = stored.isValid() ? stored.toString() : QString();
    // An empty string counts as absent, so the built-in default is used.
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
    // The password is handed to SecretSettings instead of being written with the other keys below.
    SecretSettings::write(securityPasswordKey(), password);
    QSettings settings;
    settings.setValue(QStringLiteral("security_smtp"), mail.smtp.toString());
    settings.setValue(QStringLiteral("security_sendmail"), mail.sendmail);
    settings.setValue(QStringLiteral("security_receivemail"), mail.receivemail);
    settings.setValue(QStringLiteral("security_port"), mail.port);
    settings.setValue(QStringLiteral("security_ssl"), mail.ssl);
}

SecurityPolicy ComplianceSettings::withinBounds(const SecurityPolicy& policy) {
    SecurityPolicy bounded;
    // Example: trylogincount 15 becomes 10, expiretime 7 becomes 30, and protecttime 0 stays 0.
    bounded.trylogincount = std::clamp(policy.trylogincount, kTryLoginMin, kTryLoginMax);
    bounded.protecttime = std::clamp(policy.protecttime, kProtectMin, kProtectMax);
    bounded.expiretime = std::clamp(policy.expiretime, kExpireMin, kExpireMax);
    return bounded;
}

SecurityPolicy ComplianceSettings::securityPolicy() {
    SecurityPolicy policy;
    // Each value absent from the store keeps SecurityPolicy's own default before clamping.
    policy.trylogincount = storedPolicyValue(kPolicyKeys[0]).value_or(policy.trylogincount);
    policy.protecttime = storedPolicyValue(kPolicyKeys[1]).value_or(policy.protecttime);
    policy.expiretime = storedPolicyValue(kPolicyKeys[2]).value_or(policy.expiretime);
    return withinBounds(policy);
}

bool ComplianceSettings::setSecurityPolicy(const SecurityPolicy& policy) {
    const SecurityPolicy bounded = withinBounds(policy);
    const int values[] = {bounded.trylogincount, bounded.protecttime, bounded.expiretime};
    const bool stored = Database::sharedInstance().saveAndWait([values](WriteContext& context) {
        // Each key is updated when its row exists and inserted otherwise; the first failing update
        // or insert ends the write with false.
        for (int i = 0; i < 3; ++i) {
            const QString name = QString::fromLatin1(kPolicyKeys[i]);
            std::optional<Setting> row = context.findFirst<Setting>(QStringLiteral("name"), name);
            if (row) {
                row->value = QString::number(values[i]);
                if (!context.update(*row)) return false;
                continue;
            }
            Setting setting;
            setting.name = name;
            setting.value = QString::number(values[i]);
            if (!context.insert(setting)) return false;
        }
        return true;
    });
    // What holds the policy in force (the idle lock) takes the new values at once.
    if (stored)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kPolicyChangeNotification));
    return stored;
}

QString ComplianceSettings::policyChange(const SecurityPolicy& before,
                                         const SecurityPolicy& after) {
    // The before and after values alternate, so each pair fills consecutive %@ placeholders.
    return StringHelper::format(
        localizedString(
            "安全策略已修改:登录尝试次数%@→%@次,登录保护时间%@→%@分钟,密码过期时间%@→%@天"),
        {QString::number(before.trylogincount), QString::number(after.trylogincount),
         QString::number(before.protecttime), QString::number(after.protecttime),
         QString::number(before.expiretime), QString::number(after.expiretime)});
}

QString ComplianceSettings::takePolicyOutOfSettingsFile() {
    QSettings settings;
    bool inFile = false;
    SecurityPolicy fromFile;
    // Pointers into fromFile, indexed like kPolicyKeys, so each parsed key lands in its own field.
    int* targets[] = {&fromFile.trylogincount, &fromFile.protecttime, &fromFile.expiretime};
    for (int i = 0; i < 3; ++i) {
        const QString key = QString::fromLatin1(kPolicyKeys[i]);
        if (!settings.contains(key)) continue;
        // A key that is present counts even when its value is not an integer; that field then
        // keeps its default.
        inFile = true;
        bool ok = false;
        const int value = settings.value(key).toInt(&ok);
        if (ok) *targets[i] = value;
    }
    if (!inFile) return {};
    bool stored = false;
    // The store counts as holding a policy when any one of the three rows has an integer value.
    for (const char* key : kPolicyKeys) stored = stored || storedPolicyValue(key).has_value();
    QString detail;
    if (!stored) {
        // before is read ahead of the write so the detail can show old and new values; the after
        // values are read back, so they show the clamped ones.
        const SecurityPolicy before = securityPolicy();
        if (!setSecurityPolicy(fromFile)) return {};  // tried again at the next start
        detail = localizedString("安全策略从设置文件移入数据库") + QStringLiteral(";") +
                 policyChange(before, securityPolicy());
    } else {
        detail = StringHelper::format(
            localizedString("设置文件中的安全策略(%@)是在程序外写入的,已忽略;生效的安全策略为%@"),
            {policyText(fromFile), policyText(securityPolicy())});
    }
    for (const char* key : kPolicyKeys) settings.remove(QString::fromLatin1(key));
    // The ignored-file case is recorded through AuditTrail::recordFinding, and the migration as an
    // ordinary entry under the System user.
    if (stored)
        AuditTrail::recordFinding(kOptSecurityPolicy, detail);
    else
        Constants::addLog(QStringLiteral("System"), kOptSecurityPolicy, kLogTypeUser, detail);
    return detail;
}

QString ComplianceSettings::checkStoredPolicy() {
    const SecurityPolicy effective = securityPolicy();
    const int values[] = {effective.trylogincount, effective.protecttime, effective.expiretime};
    QStringList found;
    bool outside = false;
    for (int i = 0; i < 3; ++i) {
        const std::optional<QString> text = storedPolicyText(kPolicyKeys[i]);
        // A missing row is shown as "-" and does not count as outside, so an empty store yields no
        // finding.
        if (!text) {
            found << QStringLiteral("-");
            continue;
        }
        found << *text;
        bool ok = false;
        const int value = text->toInt(&ok);
        // Any text that is not an integer, or whose value was moved by clamping, marks the policy
        // as outside; e.g. a stored protecttime "250" is in effect 100.
        outside = outside || !ok || value != values[i];
    }
    if (!outside) return {};
    if (!setSecurityPolicy(effective)) return {};  // tried again at the next start
    const QString detail = StringHelper::format(
        localizedString("数据库中的安全策略(%@)超出允许范围,是在程序外写入的;生效的安全策略为%@"
                        "(登录尝试次数/登录保护时间/密码过期时间)"),
        {found.join(QLatin1Char('/')), policyText(effective)});
    AuditTrail::recordFinding(kOptSecurityPolicy, detail);
    return detail;
}
