/*
 * Judges one login attempt as plain data. The window's remaining attempt count, the typed name and
 * password, the account found under that name and a policy go in. A LoginAttemptResult comes out,
 * naming the outcome, the alert, the audit entries and any new failure state to store. The checks
 * run in a fixed order: empty fields, unknown account, lock, wait, password. A locked or waiting
 * account is therefore answered before its password is verified. lockMail builds the lockout mail
 * separately from the mailbox settings, and the fill helpers put one value into an already
 * translated text.
 */
#include "controller/fda/LoginRules.h"

#include <QRegularExpression>
#include <algorithm>

#include "base/StringHelper.h"
#include "until/audit/PasswordHasher.h"

namespace {
// Codes written into AuditRecord's opttype and type fields; every entry made here uses
// kLogTypeUser.
constexpr int kOperationLogin = 7;
constexpr int kOperationLockUser = 4;
constexpr int kLogTypeUser = 0;
// Every entry except a successful login's is recorded under this name rather than the typed one.
const QString kSystem = QStringLiteral("System");
}  // namespace

// Replaces only the first "%@"; a format without one comes back unchanged and the value is
// dropped.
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

std::optional<LoginRules::MissingField> LoginRules::missingField(const QString& name,
                                                                 const QString& password) {
    // The name is checked first, so with both fields empty only the name is asked for.
    if (name.isEmpty()) return MissingField{true, localizedString("请输入用户名")};
    if (password.isEmpty()) return MissingField{false, localizedString("请输入密码")};
    return std::nullopt;
}

LoginAttemptResult LoginRules::attempt(int loginCount, const QString& name, const QString& password,
                                       const std::optional<SystemUser>& account,
                                       const LoginPolicy& policy) {
    using Outcome = LoginAttemptResult::Outcome;
    LoginAttemptResult result;
    result.loginCount = loginCount;
    // An empty field returns with loginCount as passed in: it costs no attempt and writes no audit
    // entry.
    if (const std::optional<MissingField> missing = missingField(name, password)) {
        result.outcome = missing->name ? Outcome::EmptyName : Outcome::EmptyPassword;
        result.message = missing->message;
        return result;
    }
    // Every attempt with both fields filled counts, the successful one included.
    result.loginCount = loginCount - 1;
    // Example: with 3 left this attempt leaves 2; with 1 left it leaves 0, and exhausted turns the
    // button off for every outcome except success.
    const bool exhausted = result.loginCount <= 0;
    result.disableLogin = exhausted;
    // An account that does not match the typed name exactly is no account.
    const bool found = account && account->username && *account->username == name;

    if (!found) {
        result.outcome = Outcome::NoAccount;
        result.message =
            exhausted ? localizedString("用户不存在,超出尝试次数,禁止登录")
            // One attempt left has a text of its own: the other languages say it in the singular.
            : result.loginCount == 1
                ? fill(localizedString("用户不存在,您还可以尝试%d次|one"), result.loginCount)
                : fill(localizedString("用户不存在,您还可以尝试%d次"), result.loginCount);
        // What was typed is not recorded: it may well be a password typed into the wrong field.
        result.audit = AuditRecord{kSystem, kOperationLogin, kLogTypeUser,
                                   fill(localizedString("用户不存在或账户%@异常,请与管理员联系"),
                                        localizedString("未知用户"))};
        return result;
    }
    // A locked account, and an administrator who must still wait, answer the same whatever the
    // password: the answer must not tell a guesser that he found it.
    if (account->status == 1) {
        result.outcome = Outcome::Locked;
        result.message = localizedString("用户被锁定,不能登录,请与管理员联系");
        // The typed name is recorded here because it matched an account, unlike the
        // unknown-account entry.
        result.audit =
            AuditRecord{kSystem, kOperationLogin, kLogTypeUser,
                        fill(localizedString("用户不存在或账户%@异常,请与管理员联系"), name)};
        return result;
    }
    // An invalid policy.now skips this wait check entirely.
    if (account->delayUntil && policy.now.isValid() && *account->delayUntil > policy.now) {
        // Rounds the remaining wait up to whole seconds: 1500 ms left shows 2, and 1 ms shows 1,
        // so the alert never says 0.
        const qint64 wait = (policy.now.msecsTo(*account->delayUntil) + 999) / 1000;
        result.outcome = Outcome::Delayed;
        result.message = fill(localizedString("登录失败次数过多,请%d秒后再试"), int(wait));
        result.audit =
            AuditRecord{kSystem, kOperationLogin, kLogTypeUser,
                        fill(localizedString("用户%@在登录等待时间内尝试登录,已拒绝"), name)};
        return result;
    }
    // A missing stored password is verified as an empty string.
    if (!PasswordHasher::verify(account->password.value_or(QString()), password)) {
        result.outcome = Outcome::WrongPassword;
        result.message =
            exhausted ? localizedString("密码错误,超出尝试次数,禁止登录")
            : result.loginCount == 1
                ? fill(localizedString("密码错误,您还可以尝试%d次|one"), result.loginCount)
                : fill(localizedString("密码错误,您还可以尝试%d次"), result.loginCount);
        result.audit =
            AuditRecord{kSystem, kOperationLogin, kLogTypeUser,
                        fill(localizedString("用户%@登录失败,用户名或密码不正确"), name)};
        // The update copies the whole account and changes only the failure fields, so storing it
        // writes every other field back as read.
        SystemUser update = *account;
        update.failedCount = account->failedCount + 1;
        // The count keeps rising past the limit, so every further failure comes here again and an
        // administrator's delay keeps doubling. A limit of 0 or below counts as 1: the first wrong
        // password already locks or delays.
        if (update.failedCount >= std::max(1, policy.limit)) {
            result.sendLockMail = true;
            // Only type 1 is locked; any other type gets the growing delay instead.
            if (account->type == 1) {
                update.status = 1;
                result.lockAccount = true;
                // The locking attempt shows the locked text in place of the attempts-left text,
                // even if the window still has attempts.
                result.message = localizedString("用户被锁定,不能登录,请与管理员联系");
                result.mailBody = fill(localizedString("用户登录超出次数，锁定用户 %@ 成功"), name);
                result.extraAudits.append(
                    {kSystem, kOperationLockUser, kLogTypeUser,
                     fill(localizedString("用户%@登录失败次数超限,已自动锁定"), name)});
            } else {
                // Nobody locks the administrator out (he alone can unlock the others); a
                // guesser is slowed down instead, more with every further failure.
                const int delay = std::min(policy.maxDelaySeconds, account->delaySeconds > 0
                                                                       ? account->delaySeconds * 2
                                                                       : policy.firstDelaySeconds);
                // With the defaults, no earlier delay gives 5 s, then 10, 20 and so on; a stored
                // 2000 would double to 4000 and is capped at 3600.
                update.delaySeconds = delay;
                // Counted from policy.now; the Delayed check compares against this on the next
                // attempt.
                update.delayUntil = policy.now.addSecs(delay);
                result.message = fill(localizedString("登录失败次数过多,请%d秒后再试"), delay);
                const QString detail = StringHelper::format(
                    localizedString("管理员%@登录失败次数超限,下次登录需等待%@秒"),
                    {name, QString::number(delay)});
                result.mailBody = detail;
                result.extraAudits.append({kSystem, kOperationLockUser, kLogTypeUser, detail});
            }
        }
        // Set on every wrong password, since failedCount always changes.
        result.accountUpdate = update;
        return result;
    }
    result.outcome = Outcome::Success;
    // A success on the last attempt leaves the button on, overriding exhausted.
    result.disableLogin = false;
    result.upgradePassword = PasswordHasher::needsUpgrade(account->password.value_or(QString()));
    result.audit = AuditRecord{name, kOperationLogin, kLogTypeUser,
                               fill(localizedString("用户%@登录成功"), name)};
    // Failure state is cleared only when some of it is set, so a clean account yields no update.
    if (account->failedCount != 0 || account->delaySeconds != 0 || account->delayUntil) {
        SystemUser update = *account;
        update.failedCount = 0;
        update.delaySeconds = 0;
        update.delayUntil.reset();
        result.accountUpdate = update;
    }
    return result;
}

std::optional<MailMessage> LoginRules::lockMail(const SecurityMailSettings& mailbox,
                                                const QString& password, const QString& typedName) {
    // No mail when the SMTP setting is invalid or null.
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
    // The body is filled from typedName here, independently of LoginAttemptResult::mailBody.
    mail.body = fill(localizedString("用户登录超出次数，锁定用户 %@ 成功"), typedName);
    mail.ssl = mailbox.ssl;
    return mail;
}
