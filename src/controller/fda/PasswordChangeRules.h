#pragma once

#include <QString>
#include <optional>

// The checks of a password change, in the order the user meets them.
class PasswordChangeRules {
  public:
    static constexpr int kMinimumLength = 6;

    // The first failing check's untranslated message, or nothing when the change may be stored.
    // `storedPassword` is the account's stored form (PasswordHasher); the old password is
    // tested only after the new one and its confirmation. Lengths count UTF-16 code units.
    static std::optional<QString> check(const QString& oldPassword, const QString& newPassword,
                                        const QString& confirmation, const QString& storedPassword);
};
