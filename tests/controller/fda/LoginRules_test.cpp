/*
 * Drives LoginRules::attempt and LoginRules::lockMail as pure functions. Each call takes the
 * attempts left in the window, the typed name and password, the account a lookup found (or none)
 * and a policy carrying the clock. The tests check the fields of the LoginAttemptResult it
 * returns, not any stored state. Where a test needs a sequence, it feeds each result's
 * accountUpdate back in as the next call's account, so failure counts, locks and administrator
 * delays carry over only through that value. ComplianceSettings::tryLoginCount is checked for how
 * a stored setting becomes the attempt count per window.
 */
#include "controller/fda/LoginRules.h"

#include <gtest/gtest.h>

#include "base/StringHelper.h"
#include "controller/fda/ComplianceSettings.h"
#include "until/audit/PasswordHasher.h"

namespace {
using Outcome = LoginAttemptResult::Outcome;

// Literals are read as UTF-8, so the Chinese expected messages compare equal to the QStrings the
// code under test builds.
QString u(const char* text) {
    return QString::fromUtf8(text);
}

// In the cases below, type 0 is the administrator kind and 1 the operator kind; status 1 makes the
// account locked.
SystemUser account(const char* username, const char* password, qint16 type, qint16 status = 0) {
    SystemUser user;
    user.username = u(username);
    // Since this is an MD5 digest rather than PasswordHasher::hash, a successful login with these
    // accounts asks for a password upgrade, as the upgrade test checks.
    user.password = StringHelper::MD5(u(password));  // a store of earlier versions
    user.type = type;
    user.status = status;
    return user;
}

const SystemUser kOperator = account("operator1", "pass01", 1);
const SystemUser kAdmin = account("admin01", "admin1pw", 0);
// Same password as kOperator but status 1, so the right and a wrong password both give
// Outcome::Locked.
const SystemUser kLockedOperator = account("locked01", "pass01", 1, 1);
// Puts an account two failures in, so the next wrong password is its third and reaches the limit:
// an operator is locked, an administrator is delayed.
SystemUser failedTwice(SystemUser user) {
    user.failedCount = 2;
    return user;
}
// A fixed UTC instant, so delays are computed from a known clock rather than the wall clock.
const QDateTime kNow(QDate(2026, 12, 14), QTime(13, 0), Qt::UTC);
// Only the clock is set; every other LoginPolicy field keeps its default.
LoginPolicy policyAt(const QDateTime& now) {
    LoginPolicy policy;
    policy.now = now;
    return policy;
}
}  // namespace

// A missing, zero, negative or non-numeric setting falls back to 3; a positive number, stored as
// an int or as numeric text, is used as given.
TEST(LoginRules, AttemptsPerWindowFollowTheSetting) {
    const struct {
        QVariant stored;
        int expected;
    } cases[] = {
        {QVariant(), 3},  {QVariant(0), 3},   {QVariant(-4), 3},  {QVariant("x"), 3},
        {QVariant(5), 5}, {QVariant("7"), 7}, {QVariant(10), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(ComplianceSettings::tryLoginCount(c.stored), c.expected);
    }
}

// One row per kind of attempt: what it shows, whether it counts, disables, locks, mails and
// how it is recorded.
TEST(LoginRules, EachOutcomeWithItsMessageAndEffects) {
    // countBefore is the attempts left before the call and countAfter after it. The two
    // blank-input outcomes leave it unchanged; every other outcome, success included, uses one, so
    // 3 becomes 2 and 1 becomes 0.
    const struct {
        const char* label;
        int countBefore;
        const char* name;
        const char* password;
        // std::nullopt is a lookup that found nothing.
        std::optional<SystemUser> account;
        Outcome outcome;
        int countAfter;
        const char* message;
        bool disable, lock, mail;
        const char* auditUser;  // nullptr: no entry
        const char* auditDetail;
    } cases[] = {
        {"empty name", 3, "", "pass01", std::nullopt, Outcome::EmptyName, 3, "请输入用户名", false,
         false, false, nullptr, nullptr},
        {"empty password", 3, "operator1", "", kOperator, Outcome::EmptyPassword, 3, "请输入密码",
         false, false, false, nullptr, nullptr},
        {"no account: the typed text is not recorded", 3, "nobody", "pass01", std::nullopt,
         Outcome::NoAccount, 2, "用户不存在,您还可以尝试2次", false, false, false, "System",
         "用户不存在或账户未知用户异常,请与管理员联系"},
        {"no account, last", 1, "nobody", "pass01", std::nullopt, Outcome::NoAccount, 0,
         "用户不存在,超出尝试次数,禁止登录", true, false, false, "System",
         "用户不存在或账户未知用户异常,请与管理员联系"},
        {"wrong password", 3, "operator1", "pass02", kOperator, Outcome::WrongPassword, 2,
         "密码错误,您还可以尝试2次", false, false, false, "System",
         "用户operator1登录失败,用户名或密码不正确"},
        {"wrong password, last of the window: the account is not at its limit", 1, "operator1",
         "pass02", kOperator, Outcome::WrongPassword, 0, "密码错误,超出尝试次数,禁止登录", true,
         false, false, "System", "用户operator1登录失败,用户名或密码不正确"},
        {"wrong password, the account's third: locked and mailed", 3, "operator1", "pass02",
         failedTwice(kOperator), Outcome::WrongPassword, 2, "用户被锁定,不能登录,请与管理员联系",
         false, true, true, "System", "用户operator1登录失败,用户名或密码不正确"},
        {"administrator at the limit: delayed and mailed, never locked", 3, "admin01", "wrong1",
         failedTwice(kAdmin), Outcome::WrongPassword, 2, "登录失败次数过多,请5秒后再试", false,
         false, true, "System", "用户admin01登录失败,用户名或密码不正确"},
        {"locked account, right password", 3, "locked01", "pass01", kLockedOperator,
         Outcome::Locked, 2, "用户被锁定,不能登录,请与管理员联系", false, false, false, "System",
         "用户不存在或账户locked01异常,请与管理员联系"},
        {"locked account, wrong password: the same answer", 3, "locked01", "nope01",
         kLockedOperator, Outcome::Locked, 2, "用户被锁定,不能登录,请与管理员联系", false, false,
         false, "System", "用户不存在或账户locked01异常,请与管理员联系"},
        {"locked account, last", 1, "locked01", "pass01", kLockedOperator, Outcome::Locked, 0,
         "用户被锁定,不能登录,请与管理员联系", true, false, false, "System",
         "用户不存在或账户locked01异常,请与管理员联系"},
        {"success, counted, under the typed name", 3, "operator1", "pass01", kOperator,
         Outcome::Success, 2, "", false, false, false, "operator1", "用户operator1登录成功"},
        {"success on the last attempt", 1, "admin01", "admin1pw", kAdmin, Outcome::Success, 0, "",
         false, false, false, "admin01", "用户admin01登录成功"},
    };
    // Each row calls attempt once with the fixed clock and compares the message, the three effect
    // flags and the audit record field by field.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const LoginAttemptResult r =
            LoginRules::attempt(c.countBefore, u(c.name), u(c.password), c.account, policyAt(kNow));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.loginCount, c.countAfter);
        EXPECT_EQ(r.message, u(c.message));
        EXPECT_EQ(r.disableLogin, c.disable);
        EXPECT_EQ(r.lockAccount, c.lock);
        EXPECT_EQ(r.sendLockMail, c.mail);
        if (c.auditUser) {
            ASSERT_TRUE(r.audit.has_value());
            // Every recorded attempt carries 7 and 0 in its second and third fields. Failures are
            // recorded under System and successes under the typed name.
            EXPECT_EQ(*r.audit, (AuditRecord{u(c.auditUser), 7, 0, u(c.auditDetail)}));
        } else {
            EXPECT_FALSE(r.audit.has_value());
        }
    }
}

// The typed name must equal the account's username exactly, case and surrounding blanks included,
// even though the account is handed in directly.
TEST(LoginRules, NamesAreComparedExactly) {
    // Even if a lookup handed back an account whose name differs in case or by a blank, the
    // attempt is judged as "no account".
    for (const char* typed : {"Operator1", "operator1 ", " operator1", "OPERATOR1"}) {
        SCOPED_TRACE(typed);
        const auto r = LoginRules::attempt(3, u(typed), u("pass01"), kOperator);
        EXPECT_EQ(r.outcome, Outcome::NoAccount);
    }
}

// Failures are counted on the account, across windows: a new window does not start the count
// again, a success clears it.
TEST(LoginRules, FailuresAreCountedPerAccount) {
    // Each wrong password raises failedCount by one, but only because the update is fed back:
    // counts 1, 2, 3, with lockAccount set on the third and status ending at 1.
    SystemUser user = kOperator;
    for (int i = 1; i <= 3; ++i) {
        const auto r = LoginRules::attempt(3, u("operator1"), u("bad123"), user, policyAt(kNow));
        ASSERT_TRUE(r.accountUpdate);
        EXPECT_EQ(r.accountUpdate->failedCount, i);
        EXPECT_EQ(r.lockAccount, i == 3);
        user = *r.accountUpdate;
    }
    EXPECT_EQ(user.status, 1);
    // Once locked, even the right password is answered with Locked.
    EXPECT_EQ(LoginRules::attempt(3, u("operator1"), u("pass01"), user, policyAt(kNow)).outcome,
              Outcome::Locked);

    // Two failures followed by a success: the update resets failedCount to 0, so a later failure
    // starts counting from 1 again.
    SystemUser once = kOperator;
    once.failedCount = 2;
    const auto ok = LoginRules::attempt(3, u("operator1"), u("pass01"), once, policyAt(kNow));
    EXPECT_EQ(ok.outcome, Outcome::Success);
    ASSERT_TRUE(ok.accountUpdate);
    EXPECT_EQ(ok.accountUpdate->failedCount, 0);
}

// The administrator's waiting time doubles from 5 s with every failure past the limit; while
// it runs even the right password is turned away with the same answer, and each delay is an
// audit entry and a mail that does not claim a lock.
TEST(LoginRules, AdministratorWaitsLongerAfterEachFailure) {
    // From two failures on, the third to sixth wrong passwords set delaySeconds to 5, 10, 20 and
    // 40. Status stays 0, and each adds one extra audit of opttype 4 and a mail naming that delay.
    SystemUser admin = failedTwice(kAdmin);
    QDateTime now = kNow;
    for (const int expected : {5, 10, 20, 40}) {
        const auto r = LoginRules::attempt(3, u("admin01"), u("wrong1"), admin, policyAt(now));
        ASSERT_TRUE(r.accountUpdate);
        EXPECT_EQ(r.accountUpdate->delaySeconds, expected);
        EXPECT_EQ(r.accountUpdate->status, 0);
        EXPECT_FALSE(r.lockAccount);
        EXPECT_EQ(r.mailBody, u("管理员admin01登录失败次数超限,下次登录需等待%1秒").arg(expected));
        ASSERT_EQ(r.extraAudits.size(), 1);
        EXPECT_EQ(r.extraAudits[0].opttype, 4);
        admin = *r.accountUpdate;
        for (const char* pw : {"admin1pw", "wrong1"}) {
            // One second before the delay ends, both passwords give Delayed with expected -
            // (expected - 1) = 1 second left. There is no account update, so waiting neither
            // counts a failure nor lengthens the delay.
            const auto waiting = LoginRules::attempt(3, u("admin01"), u(pw), admin,
                                                     policyAt(now.addSecs(expected - 1)));
            EXPECT_EQ(waiting.outcome, Outcome::Delayed);
            EXPECT_EQ(waiting.message, u("登录失败次数过多,请1秒后再试"));
            EXPECT_FALSE(waiting.accountUpdate);
        }
        // Moving on by exactly the delay ends the wait, so the next wrong password is judged and
        // doubles it.
        now = now.addSecs(expected);
    }
    // After the last 40 s wait the right password succeeds, and its update clears both
    // delaySeconds and delayUntil.
    const auto in = LoginRules::attempt(3, u("admin01"), u("admin1pw"), admin, policyAt(now));
    EXPECT_EQ(in.outcome, Outcome::Success);
    ASSERT_TRUE(in.accountUpdate);
    EXPECT_EQ(in.accountUpdate->delaySeconds, 0);
    EXPECT_FALSE(in.accountUpdate->delayUntil);
}

// Only a success against an MD5-stored password asks for an upgrade; a failure against it, or a
// success against a PasswordHasher hash, does not.
TEST(LoginRules, PasswordUpgradeOnlyForLegacyDigestsOnSuccess) {
    SystemUser modern = kOperator;
    modern.password = PasswordHasher::hash(u("pass01"));
    EXPECT_TRUE(LoginRules::attempt(3, u("operator1"), u("pass01"), kOperator).upgradePassword);
    EXPECT_FALSE(LoginRules::attempt(3, u("operator1"), u("bad123"), kOperator).upgradePassword);
    const auto r = LoginRules::attempt(3, u("operator1"), u("pass01"), modern);
    EXPECT_EQ(r.outcome, Outcome::Success);
    EXPECT_FALSE(r.upgradePassword);
}

// lockMail returns nothing while the box has no SMTP host. Otherwise it copies host, sender,
// recipient, port and SSL, uses the sender as login name, takes the password as its own argument
// and puts the typed name into a fixed body.
TEST(LoginRules, LockMailNamesTheTypedUserAndCarriesTheMailbox) {
    SecurityMailSettings box;
    EXPECT_FALSE(LoginRules::lockMail(box, u("pw"), u("operator1")).has_value());  // no host

    box.smtp = u("smtp.example.org");
    box.sendmail = u("alarm@example.org");
    box.receivemail = u("qa@example.org");
    box.port = u("465");
    box.ssl = true;
    const auto mail = LoginRules::lockMail(box, u("s3cret"), u("operator1"));
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->host, u("smtp.example.org"));
    EXPECT_EQ(mail->username, u("alarm@example.org"));
    EXPECT_EQ(mail->sender, u("alarm@example.org"));
    EXPECT_EQ(mail->recipient, u("qa@example.org"));
    EXPECT_EQ(mail->port, u("465"));
    EXPECT_EQ(mail->subject, u("SecurityEmail"));
    EXPECT_EQ(mail->body, u("用户登录超出次数，锁定用户 operator1 成功"));
    EXPECT_EQ(mail->password, u("s3cret"));
    EXPECT_TRUE(mail->ssl);
    EXPECT_TRUE(mail->attachments.isEmpty());

    // The port is the number the text starts with; a name holding "%@" is taken literally.
    for (const auto& [port, expected] :
         {std::pair{"25", "25"}, {" 587 ", "587"}, {"25abc", "25"}, {"", "0"}, {"smtp", "0"}}) {
        // Leading and trailing blanks are dropped and reading stops at the first non-digit: " 587
        // " gives 587, "25abc" gives 25, and empty or letters give 0.
        box.port = u(port);
        EXPECT_EQ(LoginRules::lockMail(box, {}, u("a%@b"))->port, u(expected)) << port;
    }
    EXPECT_EQ(LoginRules::lockMail(box, {}, u("a%@b"))->body,
              u("用户登录超出次数，锁定用户 a%@b 成功"));
}
