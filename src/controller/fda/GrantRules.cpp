/*
 * Decides one signer re-authentication attempt, checking in a fixed order: empty fields, unknown
 * or mismatched account, locked account, wrong password, and missing signing right. It returns at
 * the first check that fails, so each result has exactly one outcome and one message. It also
 * counts wrong passwords per user name in a map the caller stores.
 */
#include "controller/fda/GrantRules.h"

#include "base/StringHelper.h"
#include "controller/fda/LoginRules.h"
#include "until/audit/PasswordHasher.h"

GrantCheckResult GrantRules::check(const QString& name, const QString& password,
                                   const std::optional<SystemUser>& account) {
    using Outcome = GrantCheckResult::Outcome;
    GrantCheckResult result;
    if (const std::optional<LoginRules::MissingField> missing =
            LoginRules::missingField(name, password)) {
        // LoginRules chooses which empty field is reported. No audit detail is set, so empty
        // fields leave no log entry.
        result.outcome = missing->name ? Outcome::EmptyName : Outcome::EmptyPassword;
        result.message = missing->message;
        return result;
    }
    // Names are compared exactly: an account that merely resembles the typed name is no account.
    if (!account || !account->username || *account->username != name) {
        result.outcome = Outcome::NoAccount;
        result.message = localizedString("用户不存在");
        result.auditDetail =
            LoginRules::fill(localizedString("签名数据时,用户授权失败,用户不存在%@"), name);
        return result;
    }
    if (account->status == 1) {
        result.outcome = Outcome::Locked;
        result.message = localizedString("用户被锁定");
        result.auditDetail =
            LoginRules::fill(localizedString("签名数据时,用户授权失败,用户已锁定%@"), name);
        return result;
    }
    // Salted hashes and the legacy digests of older stores are both checked by the hasher.
    if (!PasswordHasher::verify(account->password.value_or(QString()), password)) {
        result.outcome = Outcome::WrongPassword;
        result.message = localizedString("密码错误");
        result.auditDetail =
            LoginRules::fill(localizedString("签名数据时,用户授权失败,密码错误%@"), name);
        return result;
    }
    // Administrators may always sign; ordinary accounts need the signing right.
    if (account->type == 1 && (account->authority & kAuthSignData) == 0) {
        result.outcome = Outcome::NoRight;
        result.message = LoginRules::fill(localizedString("用户%@没有签名数据权限"),
                                          account->username.value_or(QString()));
        // The refusal shown to the user doubles as the audit detail.
        result.auditDetail = result.message;
        return result;
    }
    result.outcome = Outcome::Success;
    return result;
}

int GrantRules::countFailure(QVariantMap& retry, const QString& username) {
    // An unknown name starts from 0, so its first failure returns 1.
    const int count = retry.value(username, 0).toInt() + 1;
    retry.insert(username, count);
    return count;
}
