#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

#include "model/SystemUser.h"

// The decision of one signer re-authentication attempt: what to show and what to record. The
// dialog carries it out; the rules touch neither the store nor the screen.
struct GrantCheckResult {
    enum class Outcome {
        EmptyName,
        EmptyPassword,
        NoAccount,
        Locked,
        WrongPassword,
        NoRight,
        Success
    };

    Outcome outcome = Outcome::EmptyName;
    QString message;  // the alert under "提示", translated; empty on success
    // Detail of the "签名数据" (19) / data (1) audit entry under the logged-in user, if any.
    std::optional<QString> auditDetail;
};

class GrantRules {
  public:
    static constexpr int kOperationSignData = 19;
    static constexpr int kOperationLogin = 7;
    static constexpr int kLogTypeUser = 0;
    static constexpr int kLogTypeData = 1;
    static constexpr qint16 kAuthSignData = 2;

    // One attempt with the texts as typed. `account` is the account whose user name equals
    // `name` exactly (case and blanks count), if any.
    static GrantCheckResult check(const QString& name, const QString& password,
                                  const std::optional<SystemUser>& account);

    // Counts one more wrong password for `username` in the per-name failure counts ("signretry")
    // and returns the new count. Other names' counts are left as they are.
    static int countFailure(QVariantMap& retry, const QString& username);
};
