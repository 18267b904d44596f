#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "base/StringHelper.h"
#include "controller/fda/LoginRules.h"
#include "model/SystemUser.h"

// The texts of the account form as typed, untrimmed.
struct AccountFormInput {
    QString username;
    QString name;
    QString password;
    QString passwordconfirm;
    QString position;
};

// The checks and the stored values of the account form (first administrator, add, edit).
// Messages are the untranslated Chinese texts; the form translates them when it shows them.
class AccountFormRules {
  public:
    static constexpr qint16 kAllRights = 31;

    // The first failing check of a new account, in the form's order; none when all pass.
    // `usernameExists`: an account with exactly this user name is stored.
    static std::optional<QString> checkNewAccount(const AccountFormInput& input,
                                                  bool usernameExists);
    // The same for an edit (user name and full name are not editable; the password only
    // changes when one of its fields is filled).
    // `username` (trimmed) cannot be a new account's name: it equals an existing one but for
    // case or surrounding blanks, or it is the reserved "System".
    static bool usernameTaken(const QString& username, const QList<SystemUser>& accounts);
    // "System", in any case and with blanks around it: the name the program records its own
    // entries under, so no account may carry it. Refused with kReservedNameMessage.
    static bool isReservedName(const QString& username);
    static constexpr const char* kReservedNameMessage =
        translatable("“System”是系统保留的用户名,不能使用");
    static std::optional<QString> checkEditedAccount(const AccountFormInput& input);

    // The account to store for a new one made by a form of `formType` (0 the first
    // administrator, with every right; 1 an ordinary user without rights). `passwordHash` is the
    // stored form of the typed password. Status and initFlag stay 0: the password must be changed
    // at the first login.
    static SystemUser newAccount(const AccountFormInput& input, int formType,
                                 const QString& passwordHash, const QDateTime& now);
    // `stored` after an edit: full name, position and the edit's time; the password only when
    // `passwordHash` is given.
    static SystemUser editedAccount(SystemUser stored, const AccountFormInput& input,
                                    const std::optional<QString>& passwordHash,
                                    const QDateTime& now);

    // The audit entry of a new account: the first administrator's is written under "System", an
    // added user's under the logged-in administrator (`currentUsername`).
    static AuditRecord addedAudit(int formType, const QString& newUsername,
                                  const QString& currentUsername);
    static AuditRecord editedAudit(const QString& username, const QString& currentUsername);

    // Window title: "初始化管理员", "添加用户" or "修改用户" (untranslated).
    static QString windowTitle(int formType, bool editing);
};
