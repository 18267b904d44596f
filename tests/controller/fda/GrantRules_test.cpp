/*
 * Unit tests of the sign-off rules without database or widgets. check judges one attempt from the
 * typed name, the password and the looked-up account. countFailure keeps per-name wrong-password
 * counts in a QVariantMap. The case table pins each outcome together with its alert text and
 * optional audit detail. Where several conditions apply, the expected winner fixes the order in
 * which check tests them.
 */
#include "controller/fda/GrantRules.h"

#include <gtest/gtest.h>

#include "base/StringHelper.h"
#include "until/audit/PasswordHasher.h"

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

// status defaults to 0, an unlocked account. The password is stored as given, already hashed or
// digested.
SystemUser account(const QString& name, const QString& storedPassword, qint16 type,
                   qint16 authority, qint16 status = 0) {
    SystemUser user;
    user.username = name;
    user.password = storedPassword;
    user.type = type;
    user.authority = authority;
    user.status = status;
    return user;
}

}  // namespace

TEST(GrantRules, JudgesEachAttemptInOrder) {
    using Outcome = GrantCheckResult::Outcome;
    // argon is PasswordHasher's hash and md5 is the StringHelper::MD5 digest of the same "pw-ok",
    // so both stored formats are tested.
    const QString argon = PasswordHasher::hash("pw-ok");
    const QString md5 = StringHelper::MD5("pw-ok");
    struct Case {
        const char* title;
        QString name;
        QString password;
        // nullopt means the lookup found no account.
        std::optional<SystemUser> account;
        Outcome outcome;
        QString message;
        // nullopt means no audit entry is expected, as for empty input and for success.
        std::optional<QString> audit;
    };
    const Case cases[] = {
        {"empty name wins over everything", "", "", std::nullopt, Outcome::EmptyName,
         u("请输入用户名"), std::nullopt},
        {"empty password", "op", "", account("op", argon, 1, 2), Outcome::EmptyPassword,
         u("请输入密码"), std::nullopt},
        {"no account", "ghost", "x", std::nullopt, Outcome::NoAccount, u("用户不存在"),
         u("签名数据时,用户授权失败,用户不存在ghost")},
        // The lookup is exact; an account handed over under another spelling is no match.
        {"case differs", "OP", "pw-ok", account("op", argon, 1, 2), Outcome::NoAccount,
         u("用户不存在"), u("签名数据时,用户授权失败,用户不存在OP")},
        {"trailing blank", "op ", "pw-ok", account("op", argon, 1, 2), Outcome::NoAccount,
         u("用户不存在"), u("签名数据时,用户授权失败,用户不存在op ")},
        // Locked is reported before the password is even looked at.
        {"locked, right password", "op", "pw-ok", account("op", argon, 1, 2, 1), Outcome::Locked,
         u("用户被锁定"), u("签名数据时,用户授权失败,用户已锁定op")},
        {"locked, wrong password", "op", "bad", account("op", argon, 1, 2, 1), Outcome::Locked,
         u("用户被锁定"), u("签名数据时,用户授权失败,用户已锁定op")},
        {"wrong password", "op", "bad", account("op", argon, 1, 2), Outcome::WrongPassword,
         u("密码错误"), u("签名数据时,用户授权失败,密码错误op")},
        // The digest itself typed as password must not pass.
        {"digest typed as password", "op", md5, account("op", md5, 1, 2), Outcome::WrongPassword,
         u("密码错误"), u("签名数据时,用户授权失败,密码错误op")},
        {"ordinary without the signing right", "op", "pw-ok", account("op", argon, 1, 31 & ~2),
         Outcome::NoRight, u("用户op没有签名数据权限"), u("用户op没有签名数据权限")},
        {"ordinary with the signing right", "op", "pw-ok", account("op", argon, 1, 2),
         Outcome::Success, "", std::nullopt},
        {"legacy digest still verifies", "op", "pw-ok", account("op", md5, 1, 2), Outcome::Success,
         "", std::nullopt},
        {"administrator needs no right bit", "boss", "pw-ok", account("boss", argon, 0, 0),
         Outcome::Success, "", std::nullopt},
        {"empty stored password never matches", "op", "pw-ok", account("op", "", 1, 2),
         Outcome::WrongPassword, u("密码错误"), u("签名数据时,用户授权失败,密码错误op")},
    };
    for (const Case& c : cases) {
        // Adds the case title to every failure message, because all cases run inside one test.
        SCOPED_TRACE(c.title);
        // The account is passed in as found, and check compares the typed name with it, as the
        // "case differs" row shows.
        const GrantCheckResult result = GrantRules::check(c.name, c.password, c.account);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(result.auditDetail, c.audit);
    }
}

TEST(GrantRules, CountsWrongPasswordsPerName) {
    // admin starts at 2, so its next failure returns 3.
    QVariantMap retry{{"admin", 2}};
    // Increments the map in place and returns the new count, and a name not yet present starts
    // from 0.
    EXPECT_EQ(GrantRules::countFailure(retry, "op"), 1);
    EXPECT_EQ(GrantRules::countFailure(retry, "op"), 2);
    EXPECT_EQ(GrantRules::countFailure(retry, "admin"), 3);
    // Names are kept apart exactly, case included.
    EXPECT_EQ(GrantRules::countFailure(retry, "OP"), 1);
    EXPECT_EQ(retry.value("op").toInt(), 2);
    EXPECT_EQ(retry.value("admin").toInt(), 3);
    // The map holds three keys: admin, op and OP.
    EXPECT_EQ(retry.size(), 3);
}
