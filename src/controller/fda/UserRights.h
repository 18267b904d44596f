#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "model/SystemUser.h"

// The rights of compliance-mode accounts: bit i of SystemUser::authority, and the one rule by
// which every guarded operation tests them.
class UserRights {
  public:
    enum Right : int {
        AuthConfigLogger = 1,
        AuthSignData = 2,
        AuthSystemSetting = 4,
        AuthDeleteData = 8,
        AuthViewAudit = 16,
    };
    static constexpr int kRightCount = 5;
    static constexpr int kAllRights = 31;

    // Refused only for an ordinary account (type 1) whose authority lacks any bit of `mask`.
    // An administrator passes whatever its bits hold, and so does a program without a logged-in
    // user (compliance mode off).
    static bool allows(const std::optional<SystemUser>& user, int mask);

    // The untranslated display name of right `id` (bit number 0 to 4); empty for another id.
    static QString rightName(int id);

    // The bit numbers that `authority` holds (held) or lacks (lacking), each in bit order.
    static QList<int> held(int authority);
    static QList<int> lacking(int authority);
};
