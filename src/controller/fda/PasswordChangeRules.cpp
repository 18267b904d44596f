/*
 * Runs a password change's checks in order and returns the first failing check's message as
 * untranslated text, leaving translation to the caller.
 */
#include "controller/fda/PasswordChangeRules.h"

#include "base/StringHelper.h"
#include "until/audit/PasswordHasher.h"

std::optional<QString> PasswordChangeRules::check(const QString& oldPassword,
                                                  const QString& newPassword,
                                                  const QString& confirmation,
                                                  const QString& storedPassword) {
    if (oldPassword.isEmpty()) return QString::fromUtf8(translatable("请输入原密码"));
    if (newPassword.isEmpty()) return QString::fromUtf8(translatable("请输入新密码"));
    // Example: "abc12" has 5 code units and fails; a 6-unit password goes on to the confirmation
    // checks.
    if (newPassword.size() < kMinimumLength) {
        return QString::fromUtf8(translatable("新密码长度至少6位"));
    }
    if (confirmation.isEmpty()) return QString::fromUtf8(translatable("请输入新密码确认"));
    if (newPassword != confirmation) return QString::fromUtf8(translatable("两次输入新密码不一致"));
    if (!PasswordHasher::verify(storedPassword, oldPassword)) {
        return QString::fromUtf8(translatable("原密码错误"));
    }
    // By this point the confirmation equals the new password, so this compares the old password
    // with the new one.
    if (oldPassword == confirmation)
        return QString::fromUtf8(translatable("新密码不能与原密码相同"));
    return std::nullopt;
}
