#pragma once

#include <QString>
#include <optional>

// The three security policy values as they are stored.
struct SecurityPolicy {
    int trylogincount = 3;
    int protecttime = 5;
    int expiretime = 30;
};

// The security mailbox as typed into its screen.
struct SecurityMailInput {
    QString smtp;
    QString sendmail;
    QString password;
    QString receivemail;
    QString port;
    bool ssl = false;
};

// The checks of the security policy and security mail screens, free of widgets. Each check
// answers the untranslated message of the first failing rule, or nullopt when all pass.
class SecurityPolicyRules {
  public:
    // The integer reading of a typed text that the settings screens have always used: leading
    // blanks skipped, an optional sign and the leading digits read, the rest ignored, no digits
    // reading as 0, values beyond 32 bits clamped to the nearest limit.
    static int intValue(const QString& text);
    // One or more decimal digits and nothing else.
    static bool isAllDigits(const QString& text);
    // The whole text is an address of the form name@domain.tld (tld 2 to 4 letters).
    static bool validateEmail(const QString& text);

    // The ranges are read before the digits are checked, so "abc" is refused as below 3 and
    // "12x" as above 10: both messages say more to the user than "integers only".
    static std::optional<const char*> checkPolicy(const QString& trylogincount,
                                                  const QString& protecttime,
                                                  const QString& expiretime);
    static std::optional<const char*> checkMail(const SecurityMailInput& mail);
};
