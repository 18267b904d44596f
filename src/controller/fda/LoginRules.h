#pragma once

#include <QString>
#include <optional>

#include "controller/fda/ComplianceSettings.h"
#include "model/SystemUser.h"
#include "until/MailSending.h"

// One audit entry to write under an explicit user name.
struct AuditRecord {
    QString username;
    int opttype = 0;
    int type = 0;
    QString detail;

    bool operator==(const AuditRecord&) const = default;
};

// The decisions of one login attempt: what to show, count, lock, mail and record. The login
// window carries them out; the rules themselves touch neither the store nor the screen.
struct LoginAttemptResult {
    enum class Outcome { EmptyName, EmptyPassword, NoAccount, WrongPassword, Locked, Success };

    Outcome outcome = Outcome::EmptyName;
    int loginCount = 0;            // attempts left after this one
    QString message;               // the alert under "提示", translated; empty on success
    bool disableLogin = false;     // no attempts left: the login button goes off
    bool lockAccount = false;      // lock the (ordinary) account that was tried
    bool sendLockMail = false;     // the lockout mail goes out before the alert
    bool upgradePassword = false;  // success on a legacy digest: store a new hash
    std::optional<AuditRecord> audit;
};

class LoginRules {
  public:
    // One attempt with `loginCount` attempts left before it. `account` is the account whose
    // user name equals `name` exactly (case and blanks count), if any.
    static LoginAttemptResult attempt(int loginCount, const QString& name, const QString& password,
                                      const std::optional<SystemUser>& account);

    // The lockout mail naming `typedName`; none when the mailbox has no SMTP host.
    static std::optional<MailMessage> lockMail(const SecurityMailSettings& mailbox,
                                               const QString& password, const QString& typedName);

    // Fills the first "%@" of an already translated format.
    static QString fill(QString format, const QString& value);
    // Fills the first "%d" of an already translated format.
    static QString fill(QString format, int value);
};
