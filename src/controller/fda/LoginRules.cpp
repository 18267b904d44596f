#include "controller/fda/LoginRules.h"

#include <QRegularExpression>

#include "until/PasswordHasher.h"
#include "until/StringHelper.h"

namespace {
constexpr int kOperationLogin = 7;
constexpr int kLogTypeUser = 0;
const QString kSystem = QStringLiteral("System");
}  // namespace

QString LoginRules::fill(QString format, const QString& value) {
    const qsizetype at = format.indexOf(QLatin1String("%@"));
    if (at >= 0) format.replace(at, 2, value);
    return format;
}

QString LoginRules::fill(QString format, int value) {
    const qsizetype at = format.indexOf(QLatin1String("%d"));
    if (at >= 0) format.replace(at, 2, QString::number(value));
    return format;
}

LoginAttemptResult LoginRules::attempt(int loginCount, const QString& name, const QString& password,
                                       const std::optional<SystemUser>& account) {
    using Outcome = LoginAttemptResult::Outcome;
    LoginAttemptResult result;
    result.loginCount = loginCount;
    if (name.isEmpty()) {
        result.outcome = Outcome::EmptyName;
        result.message = localizedString("请输入用户名");
        return result;
    }
    if (password.isEmpty()) {
        result.outcome = Outcome::EmptyPassword;
        result.message = localizedString("请输入密码");
        return result;
    }
    // Every attempt with both fields filled counts, the successful one included.
    result.loginCount = loginCount - 1;
    const bool exhausted = result.loginCount <= 0;
    // An account that does not match the typed name exactly is no account.
    const bool found = account && account->username && *account->username == name;

    if (!found) {
        result.outcome = Outcome::NoAccount;
        result.message =
            exhausted ? localizedString("用户不存在,超出尝试次数,禁止登录")
                      : fill(localizedString("用户不存在,您还可以尝试%d次"), result.loginCount);
        result.disableLogin = exhausted;
        result.audit =
            AuditRecord{kSystem, kOperationLogin, kLogTypeUser,
                        fill(localizedString("用户不存在或账户%@异常,请与管理员联系"), name)};
        return result;
    }
    if (!PasswordHasher::verify(account->password.value_or(QString()), password)) {
        result.outcome = Outcome::WrongPassword;
        result.message =
            exhausted ? localizedString("密码错误,超出尝试次数,禁止登录")
                      : fill(localizedString("密码错误,您还可以尝试%d次"), result.loginCount);
        result.disableLogin = exhausted;
        // The mail goes out for an administrator too; only ordinary accounts are locked.
        result.sendLockMail = exhausted;
        result.lockAccount = exhausted && account->type == 1;
        result.audit =
            AuditRecord{kSystem, kOperationLogin, kLogTypeUser,
                        fill(localizedString("用户%@登录失败,用户名或密码不正确"), name)};
        return result;
    }
    if (account->status == 1) {
        result.outcome = Outcome::Locked;
        result.message = localizedString("用户被锁定,不能登录,请与管理员联系");
        result.disableLogin = exhausted;
        result.lockAccount = exhausted && account->type == 1;
        result.audit =
            AuditRecord{kSystem, kOperationLogin, kLogTypeUser,
                        fill(localizedString("用户不存在或账户%@异常,请与管理员联系"), name)};
        return result;
    }
    result.outcome = Outcome::Success;
    result.upgradePassword = PasswordHasher::needsUpgrade(account->password.value_or(QString()));
    result.audit = AuditRecord{name, kOperationLogin, kLogTypeUser,
                               fill(localizedString("用户%@登录成功"), name)};
    return result;
}

std::optional<MailMessage> LoginRules::lockMail(const SecurityMailSettings& mailbox,
                                                const QString& password, const QString& typedName) {
    if (!mailbox.smtp.isValid() || mailbox.smtp.isNull()) return std::nullopt;
    MailMessage mail;
    mail.recipient = mailbox.receivemail;
    mail.subject = QStringLiteral("SecurityEmail");
    mail.password = password;
    mail.username = mailbox.sendmail;
    mail.host = mailbox.smtp.toString();
    // The port's integer value as a number text would give it: leading digits, else 0.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch match = leadingNumber.match(mailbox.port);
    mail.port = QString::number(match.hasMatch() ? match.captured(1).toLongLong() : 0);
    mail.sender = mailbox.sendmail;
    mail.body = fill(localizedString("用户登录超出次数，锁定用户 %@ 成功"), typedName);
    mail.ssl = mailbox.ssl;
    return mail;
}
