#pragma once

#include <QString>
#include <QVariant>

#include "controller/fda/SecurityPolicyRules.h"

// The security mailbox of the lockout mail, as stored by the security mail settings.
struct SecurityMailSettings {
    QVariant smtp;  // "security_smtp"; absent (invalid) means no mail is sent
    QString sendmail;
    QString receivemail;
    QString port;
    bool ssl = false;
};

// The settings of compliance mode that the login and account windows read and write, in one
// place: their keys, defaults and the one accessor of the security mailbox's server password.
class ComplianceSettings {
  public:
    // Attempts per login window: "trylogincount" when its integer value is above 0, else 3.
    static int tryLoginCount();
    static int tryLoginCount(const QVariant& stored);

    // "lastusername": the name preset into the login window.
    static QVariant lastUsername();
    static void setLastUsername(const QString& username);

    // The password given to new accounts and to reset ones ("defaultpassword", 480913 when the
    // setting is absent or empty). An administrator can change it without a new build.
    static QString defaultPassword();
    static QString defaultPassword(const QVariant& stored);

    // The lockout mail's mailbox, without the server password.
    static SecurityMailSettings securityMail();
    // The mailbox server's password ("security_password"): from the secret store when one is
    // running, else from the settings file (SecretSettings); never write it to a log.
    static QString securityPasswordKey();
    static QString securityPassword();
    // Stores the whole mailbox; the password goes only through here, like its reader.
    static void setSecurityMail(const SecurityMailSettings& mail, const QString& password);

    // The security policy is kept in the database (Setting rows "trylogincount",
    // "protecttime", "expiretime"), not in the settings file, and changed only through the
    // security policy page. Each value is held within its bounds: a value outside them (written
    // into the database by hand) counts as the nearest bound, an absent one as its default.
    static constexpr int kTryLoginMin = 3, kTryLoginMax = 10;
    static constexpr int kProtectMin = 0, kProtectMax = 100;  // 0: no idle lock
    static constexpr int kExpireMin = 30, kExpireMax = 100;
    static SecurityPolicy securityPolicy();
    // Posted (no object) on the default notification centre once a policy has been stored.
    static constexpr char kPolicyChangeNotification[] = "security_policy_change";
    static SecurityPolicy withinBounds(const SecurityPolicy& policy);
    // Stores the policy; false when the database did not take it.
    static bool setSecurityPolicy(const SecurityPolicy& policy);
    // The audit detail of a policy change, with the old and the new values (translated).
    static QString policyChange(const SecurityPolicy& before, const SecurityPolicy& after);

    // Start-up, once the store is open: policy values in the settings file are not the
    // policy. A store without a policy takes them once (an earlier version kept them there);
    // otherwise they were written outside the program: ignored and recorded. Either way they
    // leave the file. Answers the audit detail written, empty when the file held none.
    static QString takePolicyOutOfSettingsFile();
    // Start-up, after that: stored values outside their bounds (or not numbers) were written
    // into the database outside the program. The policy in effect (each value at its nearest
    // bound, or its default) is written back, so the finding is recorded once, and the finding
    // names what was found and what is in effect. Answers the audit detail, empty when none.
    static QString checkStoredPolicy();
};
