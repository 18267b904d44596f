#pragma once

#include <QString>
#include <optional>

#include "model/SystemUser.h"

// What the account screens (user list and rights editor) show of an account, and which of the
// user list's buttons an account allows.
class UserListRules {
  public:
    // The five columns of both account tables, in display order.
    static const QStringList& columns();

    // The untranslated header of a column ("用户名", ...); empty for another identifier.
    static QString columnTitle(const QString& column);

    // The cell text of `column` for `user`: the username, name and position as stored, the
    // translated type ("管理员"/"普通用户") and status ("正常"/"锁定"); empty for another column.
    static QString cellText(const QString& column, const SystemUser& user);

    struct Buttons {
        bool lock = false;
        bool unlock = false;
        bool update = false;
        bool reset = false;
        bool operator==(const Buttons&) const = default;
    };
    // An administrator can be edited and reset but never locked or unlocked; an ordinary
    // account can be locked while normal and unlocked while locked; nothing without a selection.
    static Buttons buttons(const std::optional<SystemUser>& selected);
};
