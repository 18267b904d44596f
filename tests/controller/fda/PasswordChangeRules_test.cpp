/*
 * Checks PasswordChangeRules::check, which takes old, new and confirmation text plus the account's
 * stored password. It returns the first failing rule's message, or nothing when the change is
 * accepted. The order shown is: missing old, missing new, new too short, missing confirmation,
 * mismatch, wrong old, new equal to old. The whole table runs against both a PasswordHasher hash
 * and an MD5 digest of the same old password, so the two stored forms must answer alike.
 */
#include "controller/fda/PasswordChangeRules.h"

#include <gtest/gtest.h>

#include "base/StringHelper.h"
#include "until/audit/PasswordHasher.h"

TEST(PasswordChangeRules, ChecksRunInOrderAndTheFirstFailureIsTold) {
    const QString stored = PasswordHasher::hash(QStringLiteral("old-pass"));
    const QString legacy = StringHelper::MD5(QStringLiteral("old-pass"));
    const struct {
        const char* oldPassword;
        const char* newPassword;
        const char* confirmation;
        const char* expected;  // nullptr: accepted
    } cases[] = {
        {"", "", "", "请输入原密码"},
        {"old-pass", "", "new-pass", "请输入新密码"},
        // Too short is told before the wrong old password and before the missing confirmation.
        {"wrong", "12345", "", "新密码长度至少6位"},
        {"old-pass", "new-pass", "", "请输入新密码确认"},
        {"wrong", "new-pass", "new-pasS", "两次输入新密码不一致"},
        {"wrong", "new-pass", "new-pass", "原密码错误"},
        {"old-pass", "old-pass", "old-pass", "新密码不能与原密码相同"},
        {"old-pass", "123456", "123456", nullptr},  // exactly six is enough
        // Lengths count UTF-16 units: six Chinese characters are six.
        {"old-pass", "新密码新密码", "新密码新密码", nullptr},
        {"old-pass", "新密码新密", "新密码新密", "新密码长度至少6位"},
    };
    // Both stored forms of "old-pass" must give identical results for every row.
    for (const QString& form : {stored, legacy}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.oldPassword) + " / " + c.newPassword + " / " +
                         c.confirmation);
            const auto result = PasswordChangeRules::check(QString::fromUtf8(c.oldPassword),
                                                           QString::fromUtf8(c.newPassword),
                                                           QString::fromUtf8(c.confirmation), form);
            if (c.expected) {
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(*result, QString::fromUtf8(c.expected));
            } else {
                // The streamed text is evaluated only when the expectation fails, that is when
                // result holds a message, so the dereference prints that unexpected message.
                EXPECT_FALSE(result.has_value()) << result->toStdString();
            }
        }
    }
}

// A null stored password is never matched: a blank old password is still reported as missing
// first, and any typed old password is wrong.
TEST(PasswordChangeRules, AnAccountWithoutAStoredPasswordNeverMatches) {
    EXPECT_EQ(PasswordChangeRules::check("", "new-pass", "new-pass", QString()),
              QString::fromUtf8("请输入原密码"));
    EXPECT_EQ(PasswordChangeRules::check("x", "new-pass", "new-pass", QString()),
              QString::fromUtf8("原密码错误"));
}
