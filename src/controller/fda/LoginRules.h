#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "controller/fda/ComplianceSettings.h"
#include "model/SystemUser.h"
#include "until/mail/MailSending.h"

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
    enum class Outcome {
        EmptyName,
        EmptyPassword,
        NoAccount,
        WrongPassword,
        Locked,
        Delayed,
        Success
    };

    Outcome outcome = Outcome::EmptyName;
    int loginCount = 0;            // attempts left after this one
    QString message;               // the alert under "提示", translated; empty on success
    bool disableLogin = false;     // no attempts left: the login button goes off
    bool lockAccount = false;      // this attempt locked the (ordinary) account
    bool sendLockMail = false;     // the lockout mail goes out before the alert
    QString mailBody;              // its text, translated
    bool upgradePassword = false;  // success on a legacy digest: store a new hash
    std::optional<AuditRecord> audit;
    // The tried account's new failure state (count, lock, delay) to store; none when unchanged.
    std::optional<SystemUser> accountUpdate;
    // Entries of an automatic lock or delay, written after `audit`.
    QList<AuditRecord> extraAudits;
};

// What the attempt is judged against besides the window's own count.
struct LoginPolicy {
    int limit = 3;               // failed passwords per account before a lock or a delay
    QDateTime now;               // when the attempt is made
    int firstDelaySeconds = 5;   // an administrator's first delay; each next one doubles
    int maxDelaySeconds = 3600;  // the delay stops growing here
};

class LoginRules {
  public:
    // A field of a name-and-password form left empty: the name before the password, with the
    // alert that asks for it.
    struct MissingField {
        bool name = false;  // else the password
        QString message;
    };
    // The first empty field of the two; nothing when both are filled. The login and the
    // signer's re-authentication ask for them alike.
    static std::optional<MissingField> missingField(const QString& name, const QString& password);

    // One attempt with `loginCount` attempts left before it. `account` is the account whose
    // user name equals `name` exactly (case and blanks count), if any.
    //
    // Failed passwords are counted per account (SystemUser::failedCount); at `policy.limit` an
    // ordinary account is locked and an administrator must wait before his next attempt. A
    // locked or waiting account gets the same answer whatever password was typed.
    static LoginAttemptResult attempt(int loginCount, const QString& name, const QString& password,
                                      const std::optional<SystemUser>& account,
                                      const LoginPolicy& policy = {});

    // The lockout mail naming `typedName`; none when the mailbox has no SMTP host.
    static std::optional<MailMessage> lockMail(const SecurityMailSettings& mailbox,
                                               const QString& password, const QString& typedName);

    // Fills the first "%@" of an already translated format.
    static QString fill(QString format, const QString& value);
    // Fills the first "%d" of an already translated format.
    static QString fill(QString format, int value);
};
