#pragma once

#include <QString>
#include <optional>

#include "model/SystemUser.h"

class QWidget;

// Who may do what, decided when a change is committed rather than when its window opened. A
// window can outlive its user (an idle lock, another login, an administrator who withdrew a
// right in the meantime); every command that changes accounts, rights, policy, signatures or
// the trail therefore asks here, against the account as it is stored now.
class SessionGuard {
  public:
    // The logged-in account as stored now; nullopt when nobody is logged in or the account no
    // longer exists under that name.
    static std::optional<SystemUser> storedCurrentUser();

    // Changes to accounts, rights, meanings, the policy and the security mailbox: outside
    // compliance mode always; in it only for a logged-in administrator whose stored account
    // is not locked.
    static bool mayAdminister();
    // The rights rule (UserRights::allows) applied to the stored account of the logged-in
    // user; a locked or vanished account holds no rights. Nobody logged in follows the rule.
    static bool allowsNow(int mask);
    // `account` as stored now may sign: it exists, is not locked, and is an administrator or
    // holds the sign right.
    static bool maySign(const QString& username);

    // mayAdminister(), telling the user on refusal (a sheet over `parent`).
    static bool checkAdminister(QWidget* parent);
    // allowsNow(mask), telling the user on refusal with `refusalFormat` (one "%@": the user
    // name), untranslated.
    static bool checkRight(QWidget* parent, int mask, const char* refusalFormat);

    // The password must be changed now: an administrator set it (initFlag 0), or it is older
    // than "expiretime" days. Asked at every authentication: login, idle-lock login, signing.
    static bool mustChangePassword(const SystemUser& user);
    // After a login: when the logged-in user must change the password, the compulsory change
    // window opens over `window`.
    static void promptPasswordChangeIfNeeded(QWidget* window);

    // The previous user's session ends (idle lock, another user): every window and sheet
    // except `keep` and login windows is closed, whatever it was showing. Windows that refuse
    // to close (a forced password change) are hidden all the same.
    static void closeSessionWindows(const QWidget* keep);
};
